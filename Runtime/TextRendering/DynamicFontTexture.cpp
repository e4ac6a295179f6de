// Rendering a dynamic font's glyphs with FreeType and packing them into its Alpha8 texture.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Image/ImageBlitter.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace TextRendering
{
namespace
{
// Result of RenderGlyph. Rows are packed with no padding bytes, so pixel (c, r) sits at r * width
// + c. A default-constructed Glyph (no pixels, zero advance) stands for a character that could not
// be rendered.
struct Glyph
{
    std::vector<uint8_t> pixels; // rows × width, pitch = width
    int width = 0, rows = 0;
    Rectf vert;
    float advance = 0;
};

// Rounds up by doubling: 100 gives 128, 64 stays 64 and 0 gives 1, so a tile size derived from it
// is not zero. v must not exceed 2^31, past which p would wrap to zero and the loop would not end.
uint32_t NextPowerOfTwo(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
} // namespace

FontImpl::~FontImpl()
{
    CloseFaces();
}

// Coordinates are relative to the current tile, since m_Placed holds that tile's rectangles alone.
// Rectangles are half-open: two that share an edge don't overlap.
bool FontImpl::IsRectFree(int x, int y, int w, int h) const
{
    const int tile = int(m_TileSize);
    if (x < 0 || y < 0 || x + w > tile || y + h > tile)
        return false;
    for (const Placed& p : m_Placed)
        if (x < p.x + p.w && p.x < x + w && y < p.y + p.h && p.y < y + h)
            return false;
    return true;
}

// Only changes the sizes; ResetCachedTexture must follow to apply them. Doubling alternates sides,
// 256x256 to 256x512 to 512x512. The tile grows to at least four glyph sizes where the width
// allows it: a 100 pixel glyph asks for 400, rounded up to 512, but a 256 wide texture holds it at
// 256.
void FontImpl::GrowTexture(int glyphPixelSize)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    m_TileSize = std::min<uint32_t>(uint32_t(m_TextureWidth), std::max(m_TileSize, NextPowerOfTwo(uint32_t(4 * std::max(glyphPixelSize, 0)))));
}

bool FontImpl::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    if (m_TextureWidth <= 0 || m_TextureHeight <= 0)
        m_TextureWidth = m_TextureHeight = 256;
    // A 4096 side that GrowTexture doubled again ends here. This is how the retry loop in
    // RequestCharactersInTexture stops when the characters don't fit.
    const int limit = 4096;
    if (m_TextureWidth > limit || m_TextureHeight > limit)
    {
        LogFormat(kLogModeError, 0,
            "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max size %i). Try using less text or a smaller font size.",
            "font", limit);
        m_TextureWidth = m_TextureHeight = limit;
        return false;
    }
    m_CharacterRects.clear();
    m_CharacterSet.clear();
    if (!m_GlyphTexture)
        return false;
    SharedTextureData* data = m_GlyphTexture->GetImageData();
    // An existing texture of the right size and format is kept and only cleared; otherwise its
    // storage is made anew.
    if (!data || !data->HasPixels() || m_GlyphTexture->GetDataWidth() != m_TextureWidth || m_GlyphTexture->GetDataHeight() != m_TextureHeight ||
        data->GetFormat() != 1)
    {
        if (!m_GlyphTexture->InitTexture(m_TextureWidth, m_TextureHeight, 1, 0, 1, -1, nullptr))
            return false;
    }
    // The pixels are about to be written in place, so the data must belong to this texture alone.
    // The pointer is fetched again because unsharing may replace the data.
    m_GlyphTexture->UnshareTextureData();
    data = m_GlyphTexture->GetImageData();
    if (!data || !data->HasPixels())
        return false;
    std::memset(data->GetData(), 0, size_t(m_TextureWidth) * size_t(m_TextureHeight));
    m_GlyphTexture->UpdateImageDataDontTouchMipmap();
    m_Placed.clear();
    // Packing restarts with a single free corner at the origin of the first tile.
    // RequestCharactersInTexture takes an empty list as the sign that the texture still has to be
    // set up.
    m_Candidates.assign(1, Corner{ 0, 0 });
    m_Cursor = 0;
    m_TileIndex = 0;
    // A tile spans at least eight font sizes, capped at the texture width: size 16 gives 128, or
    // four tiles in a 256x256 texture. The 64-bit product and the 2^30 cap keep huge font sizes
    // from overflowing.
    m_TileSize = std::min<uint32_t>(uint32_t(m_TextureWidth), std::max(m_TileSize, NextPowerOfTwo(uint32_t(std::min(8 * int64_t(std::max(m_FontSize, 0)), int64_t(1) << 30)))));
    return true;
}

namespace
{
// A glyph's 8-bit bitmap and metrics; no pixels when the font has no such glyph.
Glyph RenderGlyph(FT_Face face, uint32_t code, int size, int style, float scale, int renderingMode)
{
    Glyph glyph;
    if (!face)
        return glyph;
    // The matrix is 16.16 fixed point: 0x14000 stretches x by 1.25 to imitate bold, and 0x4000
    // slants by a quarter to imitate italic. Each is applied only if the face lacks that style
    // itself. The transform stays on the face, so it is set on every call, even when it is the
    // identity.
    FT_Matrix matrix = { (style & 1) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? 0x14000 : 0x10000,
        (style & 2) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0, 0, 0x10000 };
    FT_Set_Transform(face, &matrix, nullptr);
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: size 16 at scale 2 passes 2048,
    // which is 32 pixels.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(float(size) * scale * 64.f), 72, 72) != 0)
        return glyph;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (!index)
        return glyph;
    FT_Int32 flags = FT_LOAD_NO_HINTING;
    // An unknown mode is logged and then renders like modes 0 and 3, unhinted and in grey.
    switch (renderingMode)
    {
    case 0: case 3: break;
    case 1: flags = FT_LOAD_DEFAULT; break;
    case 2: flags = FT_LOAD_TARGET_MONO; break;
    default: LogError("Unknown font rendering mode."); break;
    }
    if (FT_Load_Glyph(face, index, flags) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, renderingMode == 2 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* bitmap = &slot->bitmap;
    int levels = 256;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        // Conversion gives one byte per pixel with rows aligned to 4 bytes, so the copy below must
        // step by pitch, not by width.
        if (FT_Bitmap_Convert(FreeTypeLibrary(), bitmap, &converted, 4) != 0)
            return glyph;
        levels = converted.num_grays;
        bitmap = &converted;
    }
    glyph.width = int(bitmap->width);
    glyph.rows = int(bitmap->rows);
    glyph.pixels.resize(size_t(glyph.width) * size_t(glyph.rows));
    for (int r = 0; r < glyph.rows; ++r)
        for (int c = 0; c < glyph.width; ++c)
        {
            uint8_t v = bitmap->buffer[ptrdiff_t(r) * bitmap->pitch + c];
            // Converted values run from 0 to levels - 1 and are spread over 0 to 255: with 2
            // levels 1 becomes 255, with 16 levels 5 becomes 85.
            if (levels != 256 && levels > 1)
                v = uint8_t(unsigned(v) * 255u / unsigned(levels - 1));
            glyph.pixels[size_t(r) * glyph.width + c] = v;
        }
    FT_Bitmap_Done(FreeTypeLibrary(), &converted);
    // Dividing by scale brings the metrics back to unscaled units. The rectangle starts at the
    // glyph's top edge and has a negative height, as y points up.
    glyph.vert = Rectf(float(slot->bitmap_left) / scale, float(slot->bitmap_top) / scale, float(glyph.width) / scale,
        -float(glyph.rows) / scale);
    // The advance is rounded to a whole unit: 1300/64 at scale 2 is 10.16, stored as 10.
    glyph.advance = std::floor(float(slot->advance.x) / 64.f / scale + 0.5f);
    return glyph;
}
} // namespace

// Renders one character, finds it a place, copies its pixels and records it. False means that no
// remaining tile has room; the caller then resets the texture and tries again. A character without
// a glyph is recorded too, so later requests find it instead of rendering it again.
bool FontImpl::AddCharacterToTexture(uint32_t code, int size, int style, float scale, int32_t frame)
{
    // The default style affects rendering only. The record keeps the requested style, or the key
    // looked up by the next request would not match.
    const int renderStyle = style | int(m_DefaultStyle);
    if (!m_OwnFacesLoaded)
        LoadOwnFaces();
    FT_Face face = FindFaceForCharacter(renderStyle, code);
    if (!face)
    {
        Font* builtin = GetBuiltinFont();
        if (builtin && &builtin->GetImpl() != this)
            face = builtin->GetImpl().FindFaceForCharacter(renderStyle, code);
    }
    Glyph glyph = RenderGlyph(face, code, size ? size : m_FontSize, renderStyle, scale, m_FontRenderingMode);
    ++m_GlyphsRendered;
    bool flipped = false;
    if (glyph.width > glyph.rows)
    {
        // Wide glyphs are stored on their side.
        std::vector<uint8_t> turned(glyph.pixels.size());
        const int w = glyph.rows, h = glyph.width;
        // The last column, read from the bottom up, becomes the first row: rows abc, def turn into
        // fc, eb, da. glyph.width and glyph.rows must keep their old values until the loop is
        // done. glyph.vert still describes the upright glyph.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                turned[size_t(r) * w + c] = glyph.pixels[size_t(glyph.rows - 1 - c) * glyph.width + (glyph.width - 1 - r)];
        glyph.pixels.swap(turned);
        glyph.width = w;
        glyph.rows = h;
        flipped = true;
    }
    const int padding = m_CharacterPadding;
    const float p = float(padding) / scale;
    Rectf vert(glyph.vert.x - p, glyph.vert.y + p, glyph.vert.width + 2 * p, glyph.vert.height - 2 * p);
    // Padding surrounds the glyph and is part of its drawn rectangle; spacing is added once, at
    // the right and bottom, and only keeps neighbours apart.
    const int w = glyph.width + m_CharacterSpacing + 2 * padding, h = glyph.rows + m_CharacterSpacing + 2 * padding;

    // An index equal to the list's size means nothing was found. The search starts at the cursor,
    // near the last placement, and falls back to the whole list.
    size_t found = m_Candidates.size();
    for (;;)
    {
        for (size_t i = m_Cursor; i < m_Candidates.size() && found == m_Candidates.size(); ++i)
            if (IsRectFree(m_Candidates[i].x, m_Candidates[i].y, w, h))
                found = i;
        if (found == m_Candidates.size() && m_Cursor != 0)
            for (size_t i = 0; i < m_Candidates.size() && found == m_Candidates.size(); ++i)
                if (IsRectFree(m_Candidates[i].x, m_Candidates[i].y, w, h))
                    found = i;
        if (found != m_Candidates.size())
            break;
        const uint32_t tiles = (uint32_t(m_TextureHeight) / m_TileSize) * (uint32_t(m_TextureWidth) / m_TileSize);
        if (m_TileIndex + 1 >= tiles)
            return false;
        // A tile once left is not revisited, so its rectangles can be forgotten. A glyph larger
        // than a tile fails in each remaining one and ends in the return above.
        ++m_TileIndex;
        m_Placed.clear();
        m_Candidates.assign(1, Corner{ 0, 0 });
        m_Cursor = 0;
        found = m_Candidates.size();
    }
    int x = m_Candidates[found].x, y = m_Candidates[found].y;
    // Slides the rectangle left and then up against its neighbours to close gaps. IsRectFree fails
    // at negative coordinates, which ends both loops.
    while (IsRectFree(x - 1, y, w, h))
        --x;
    while (IsRectFree(x, y - 1, w, h))
        --y;
    m_Placed.push_back(Placed{ x, y, w, h });
    m_Candidates.erase(m_Candidates.begin() + ptrdiff_t(found));
    m_Cursor = found;
    for (const Corner c : { Corner{ x + w, y }, Corner{ x, y + h } })
    {
        if ((c.x == x + w && c.x >= int(m_TileSize)) || (c.y == y + h && c.x == x && c.y >= int(m_TileSize)))
            continue;
        // The list stays sorted and free of duplicates. An insertion before the cursor moves the
        // cursor along, so it still points at the same candidate.
        const auto at = std::lower_bound(m_Candidates.begin(), m_Candidates.end(), c);
        if (at == m_Candidates.end() || at->x != c.x || at->y != c.y)
        {
            if (size_t(at - m_Candidates.begin()) < m_Cursor)
                ++m_Cursor;
            m_Candidates.insert(at, c);
        }
    }
    // Turns tile coordinates into texture coordinates. With width 256 and tile size 128, tile 3
    // gives corner 384, so x grows by 128 and y by 128.
    const uint32_t corner = m_TileSize * m_TileIndex;
    x += int(corner % uint32_t(m_TextureWidth));
    y += int(m_TileSize * (corner / uint32_t(m_TextureWidth)));

    if (m_GlyphTexture && glyph.width * glyph.rows > 0)
    {
        SharedTextureData* data = m_GlyphTexture->GetImageData();
        if (data && data->HasPixels())
        {
            ImageView target = data->GetImageReference(0, 0);
            BlitImageAt(ImageView(glyph.width, glyph.rows, glyph.width, 1, glyph.pixels.data()), target, x + padding, y + padding);
        }
    }
    const float tw = float(m_TextureWidth), th = float(m_TextureHeight);
    CharacterInfo info;
    info.index = uint32_t(GetCharacterIndex(code));
    // The rectangle starts at the far y edge and runs back with a negative height, matching vert:
    // at y 0, 20 rows and padding 1 in a 256 high texture give 22/256 and -22/256. For a turned
    // glyph these are the turned dimensions.
    info.uv = Rectf(float(x) / tw, float(y + glyph.rows + 2 * padding) / th, float(glyph.width + 2 * padding) / tw,
        -float(glyph.rows + 2 * padding) / th);
    info.vert = vert;
    info.advance = glyph.advance;
    info.size = size ? size : m_FontSize;
    info.style = style;
    info.scale = scale;
    info.lastUsedFrame = frame;
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    m_CharacterSet.emplace(Key{ int32_t(info.index), info.size, info.style, info.scale }, info);
    return true;
}

// Makes sure that the texture holds all requested characters. Each missing one is added in turn;
// when one doesn't fit, the texture is reset, usually larger, and the whole set is added again
// from the start.
bool FontImpl::RequestCharactersInTexture(const char16_t* characters, size_t count, int size, int style, float scale, int32_t frame)
{
    if (!IsDynamic())
        return true;
    if (!m_GlyphTexture)
        return false;
    if (m_Candidates.empty() && !ResetCachedTexture())
        return false;
    const int requestSize = std::min(size ? size : m_FontSize, int(kMaxFontRequestSize));
    std::set<Key> request;
    int largest = 0;
    // The sum of squared sizes stands in for the area that the requested glyphs need.
    double sum = 0;
    auto addKey = [&](const Key& k) {
        if (request.insert(k).second)
        {
            largest = std::max(largest, k.size);
            sum += double(k.size) * double(k.size);
        }
    };
    for (size_t i = 0; i < count; ++i)
        addKey(Key{ GetCharacterIndex(characters[i]), requestSize, style, scale });

    bool added = false, failedOnce = false, reset = false;
    for (auto it = request.begin(); it != request.end();)
    {
        // Turns the index back into a character code, wrapped to 16 bits. Control codes below 32
        // are passed over and get no record.
        const uint32_t code = (uint32_t(it->index) + uint32_t(m_AsciiStartOffset)) & 0xFFFF;
        if (code < 32)
        {
            ++it;
            continue;
        }
        const auto known = m_CharacterSet.find(*it);
        if (known != m_CharacterSet.end())
        {
            // The stamp decides which glyphs outlive a reset: those used in the current frame are
            // requested again below.
            known->second.lastUsedFrame = frame;
            ++it;
            continue;
        }
        if (AddCharacterToTexture(code, it->size, it->style, it->scale, frame))
        {
            added = true;
            ++it;
            continue;
        }
        const int grow = int(std::floor(float(largest) * scale + 0.5f));
        if (!failedOnce)
        {
            failedOnce = true;
            double total = 0;
            for (const auto& entry : m_CharacterSet)
            {
                total += double(entry.first.size) * double(entry.first.size);
                if (entry.second.lastUsedFrame == frame)
                    addKey(entry.first);
            }
            // The glyph area that went in per texel predicts the size needed, with a tenth to
            // spare. If 98304 went into 256x256, density is 1.5; a request of 150000 then needs
            // 110000 texels, and one doubling to 131072 suffices. If the area is already enough,
            // nothing grows and the reset merely drops glyphs not used this frame.
            const double density = total == 0 ? 2.0 : total / (double(m_TextureWidth) * double(m_TextureHeight));
            const double needed = double(int64_t(sum / density * 1.1 + 0.5));
            while (double(m_TextureWidth) * double(m_TextureHeight) < needed)
                GrowTexture(grow);
        }
        else
            GrowTexture(grow);
        if (!ResetCachedTexture())
            return false;
        reset = true;
        // The reset emptied m_CharacterSet, so characters added earlier in this loop must be added
        // again too.
        it = request.begin();
    }
    if (added || reset)
        m_GlyphTexture->UpdateImageDataDontTouchMipmap();
    if (reset)
    {
        // Texts laid out before hold the old texture coordinates. A rebuild
        // announced while another is being announced raises no second event.
        static int nesting = 0;
        ++nesting;
        // Cleared before the event, so that a handler laying out text doesn't meet layouts with
        // old coordinates.
        ClearGeneratorCache();
        --nesting;
        if (nesting == 0 && m_Owner)
            NotifyFontTextureRebuilt(*m_Owner);
    }
    return true;
}
} // namespace TextRendering
