#pragma once

// A font's characters and metrics: the stored (or rendered) character records,
// their lookups by code, size, style and scale, case folding and kerning.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Math/Rect.h"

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
    FontImpl();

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
    std::map<Key, CharacterInfo> m_CharacterSet;
};
} // namespace TextRendering
