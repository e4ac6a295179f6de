#pragma once

// A font's characters and metrics: the stored (or rendered) character records,
// their lookups by code, size, style and scale, case folding and kerning.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/String.h"
#include "Runtime/Math/Rect.h"

class Texture2D;
struct FT_FaceRec_;
struct FT_LibraryRec_;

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

    // The stored record: index, uv, vert, advance and flipped.
    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class T>
    void Transfer(T& transfer);
};

// A face's family name and style bits (1 bold, 2 italic).
struct FontRef
{
    std::string family;
    int32_t style = 0;
    bool operator<(const FontRef& o) const { return family != o.family ? family < o.family : style < o.style; }
};

class Font;

// FreeType on the engine allocator, started on first use; null when it could not start.
FT_LibraryRec_* FreeTypeLibrary();
// Stops FreeType and forgets the operating-system font files.
void ShutdownFreeType();
// The built-in font every text falls back to (Liberation Sans, else DejaVu Sans), made on first use.
Font* GetBuiltinFont();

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
    std::vector<core::string> m_FontNames; // family names of the font's own faces, first name first
    std::vector<int32_t> m_FallbackFonts; // instance IDs of fonts searched for missing characters
    Font* m_Owner = nullptr;

    // ---- Faces ----

    // Opens the font file's faces into the face cache (once) and works out the
    // line metrics when the font has none.
    void LoadOwnFaces();
    // A face with a glyph for the code: own names, then the global fallback list.
    FT_FaceRec_* FindFaceForCharacter(int style, uint32_t code);
    // The face of (family, style) from this font, its fallbacks or the system's.
    FT_FaceRec_* FindFace(const FontRef& ref);
    size_t GetFaceCount() const { return m_FaceCache.size(); }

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
    FT_FaceRec_* FindFaceWithGlyph(const std::string& family, int style, uint32_t code);
    void CloseFaces();
    std::map<Key, CharacterInfo> m_CharacterSet;
    std::map<FontRef, FT_FaceRec_*> m_FaceCache;
    uint32_t m_FaceGeneration = 0; // the FreeType start the cached faces belong to
    bool m_OwnFacesLoaded = false;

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
    size_t m_GlyphsRendered = 0;
};
} // namespace TextRendering

template<class T>
void TextRendering::CharacterInfo::Transfer(T& transfer)
{
    struct StoredRect
    {
        Rectf& r;
        static const char* GetTypeString() { return "Rectf"; }
        void Transfer(T& t)
        {
            t.Transfer(r.x, "x");
            t.Transfer(r.y, "y");
            t.Transfer(r.width, "width");
            t.Transfer(r.height, "height");
        }
    };
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    StoredRect storedUv{ uv }, storedVert{ vert };
    transfer.Transfer(storedUv, "uv");
    transfer.Transfer(storedVert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (T::IsReading())
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
}
