#pragma once

// A font's characters and metrics: the stored (or rendered) character records,
// their lookups by code, size, style and scale, case folding and kerning.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Math/Rect.h"

class Texture2D;
struct FT_FaceRec_;

namespace TextRendering
{
struct CharacterInfo
{
    uint32_t index = 0;
    Rectf uv;   // the glyph's area in the texture
    Rectf vert; // the quad from the pen on the baseline, y up
    float advance = 0;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;
};

enum { kFontConvertCaseDynamic = -2, kMaxFontRequestSize = 500 };

// Bits set by a request a texture font cannot serve.
enum { kFontErrorSize = 1, kFontErrorStyle = 2 };

class FontImpl
{
public:
    FontImpl() = default;

    // Rebuilds the lookup set from m_CharacterRects (index -1 takes the record's
    // position, size 0 the font size; the first record of a key wins).
    void RebuildCharacterSet();

    int32_t GetCharacterIndex(uint32_t code) const;
    bool IsDynamic() const { return m_ConvertCase == kFontConvertCaseDynamic; }
    // Size 0 is the font size, sizes above 500 count as 500; a texture font
    // serves only its own size and the plain style, and sets errorBits otherwise.
    void NormaliseRequest(int& size, int& style, uint32_t* errorBits) const;

    // Zero rectangles when there is no record for the request.
    void GetCharacterRenderInfo(uint32_t code, int size, int style, float scale, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetCharacterAdvance(uint32_t code, int size, int style, float scale) const;
    bool HasCharacter(uint32_t code, int32_t frame);
    // The kerning of the pair, false when there is none.
    bool GetKerning(uint32_t left, uint32_t right, float& value) const;

    // Serialised and stored state.
    int32_t m_FontSize = 0;
    float m_LineSpacing = 0.1f;
    float m_Ascent = 0, m_Descent = 0;
    float m_Tracking = 1.f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    uint32_t m_DefaultStyle = 0;
    std::map<std::pair<uint16_t, uint16_t>, float> m_KerningValues;
    std::vector<CharacterInfo> m_CharacterRects;
    // The glyph texture's size in texels, 0 when the font has no texture.
    int32_t m_TextureWidth = 0, m_TextureHeight = 0;
    int32_t m_FontRenderingMode = 0;
    std::vector<uint8_t> m_FontData; // the font file of a dynamic font

    // ---- Dynamic glyph texture ----

    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;
    // The texture glyphs are packed into (Alpha8); not owned.
    Texture2D* m_GlyphTexture = nullptr;
    // Renders the characters the font lacks at (size, style, scale); texture fonts succeed at once.
    bool RequestCharactersInTexture(const char16_t* characters, size_t count, int size, int style, float scale, int32_t frame);
    bool ResetCachedTexture();
    void GrowTexture(int glyphPixelSize);
    size_t GetRenderedGlyphCount() const { return m_GlyphsRendered; }
    bool HasCharacterInSet(uint32_t code, int size, int style, float scale) const { return Find(code, size, style, scale) != nullptr; }

private:
    struct Key
    {
        int32_t index, size, style;
        float scale;
        bool operator<(const Key& o) const
        {
            if (index != o.index)
                return index < o.index;
            if (size != o.size)
                return size < o.size;
            if (style != o.style)
                return style < o.style;
            return scale < o.scale;
        }
    };
    const CharacterInfo* Find(uint32_t code, int size, int style, float scale) const;
    bool AddCharacterToTexture(uint32_t code, int size, int style, float scale, int32_t frame);
    bool IsRectFree(int x, int y, int w, int h) const;
    FT_FaceRec_* OwnFace();
    std::map<Key, CharacterInfo> m_CharacterSet;

    struct Placed
    {
        int x, y, w, h;
    };
    struct Corner
    {
        int x, y;
        bool operator<(const Corner& o) const { return x + y != o.x + o.y ? x + y < o.x + o.y : x < o.x; }
    };
    std::vector<Placed> m_Placed;
    std::vector<Corner> m_Candidates; // ordered by x + y, then x
    size_t m_Cursor = 0;
    uint32_t m_TileIndex = 0, m_TileSize = 1;
    FT_FaceRec_* m_Face = nullptr;
    bool m_FaceTried = false;
    size_t m_GlyphsRendered = 0;
};
} // namespace TextRendering
