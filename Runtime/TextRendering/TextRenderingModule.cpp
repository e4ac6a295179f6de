/*
 * Turns a string with its font and layout settings into a cached mesh, and answers cursor queries
 * from positions stored beside that mesh. A lookup compares the settings with the entries of one
 * shared list; a miss runs the text generator, copies its vertices into a mesh and adds an entry.
 * Hits and misses both stamp the entry with the current frame, which trimming reads to drop
 * entries not asked for lately. The list owns its entries, so a pointer handed out dies with the
 * trim or clear that removes its entry.
 */
#include "Runtime/TextRendering/TextRenderingModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace TextRendering
{
namespace
{
const int kMaxCachedFontSize = 500;
const int kUnusedFramesKept = 5;
// 16,383 whole quads, so the highest vertex index, 65,531, still fits the 16-bit index lists.
const uint32_t kMaxMeshVertices = 65532;

std::vector<CachedTextGenerator*> gCache;
TextRenderingModule* gModule = nullptr;
int32_t (*gFrameCount)() = nullptr;

void DestroyEntry(CachedTextGenerator* entry)
{
    if (entry->mesh && Object::IDToPointer(entry->mesh->GetInstanceID()) == entry->mesh)
        Object::DestroySingle(entry->mesh);
    delete entry;
}

// Fills the mesh, bounds and cursor arrays from the settings already stored in the entry, which
// must therefore be complete before the call.
void Generate(CachedTextGenerator& entry, Font& font)
{
    TextGenerationSettings s;
    s.text = entry.text;
    s.color = entry.color;
    s.size = entry.fontSize;
    s.wrapWidth = entry.wrapWidth;
    s.heightLimit = std::numeric_limits<float>::max();
    s.richText = entry.richText;
    s.style = entry.style;
    s.lineSpacing = entry.lineSpacing;
    s.pixelsPerUnit = entry.scale;
    s.alignment = entry.alignment;
    s.tabSize = int32_t(entry.tabSize);
    s.pixelSnap = entry.pixelCorrect;
    // The generator lays out at most 16,382 characters whatever the text's
    // length; one more keeps its error for a longer text.
    std::vector<UIVertex> vertices((std::min<size_t>(entry.text.size(), kMaxTextMeshCharacters + 1) + 1) * 4);
    // The generator writes through this pointer, so the vector must not be resized while it is in
    // use. Ten characters get 44 vertices, one quad more than the text needs.
    TextMeshGenerator generator(s, font.GetImpl(), vertices.data(), vertices.size());
    generator.Prepare(GetTextFrameCount());
    generator.Layout();
    entry.bounds = generator.GetBounds();

    if (!entry.mesh)
    {
        entry.mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemFont, kCreateObjectDefault));
        entry.mesh->SetHideFlags(kHideInHierarchy | kDontSaveInEditor | kNotEditable | kDontSaveInBuild | kDontUnloadUnusedAsset);
    }
    Mesh& mesh = *entry.mesh;
    mesh.Clear(false);
    // Takes the whole buffer, not just the written part. The largest buffer, 65,536 vertices, is
    // cut to 65,532 here.
    const uint32_t count = uint32_t(std::min<size_t>(vertices.size(), kMaxMeshVertices));
    std::vector<Vector3f> positions(count);
    std::vector<uint8_t> colors(size_t(count) * 4);
    std::vector<float> uvs(size_t(count) * 2);
    for (uint32_t i = 0; i < count; ++i)
    {
        const UIVertex& v = vertices[i];
        positions[i] = Vector3f(v.position[0], v.position[1], v.position[2]);
        colors[i * 4 + 0] = v.color.r;
        colors[i * 4 + 1] = v.color.g;
        colors[i * 4 + 2] = v.color.b;
        colors[i * 4 + 3] = v.color.a;
        uvs[i * 2 + 0] = v.uv0[0];
        uvs[i * 2 + 1] = v.uv0[1];
    }
    mesh.SetVertices(positions.data(), count);
    mesh.SetColors32(colors.data(), count);
    mesh.SetUVs(0, uvs.data(), 2, count);
    // Materials without indices get no submesh, so a submesh number is not a material number: with
    // only materials 0 and 2 in use, material 2 lands in submesh 1.
    uint32_t subMeshes = 0;
    for (int m = 0; m < generator.GetMaterialCount(); ++m)
        subMeshes += generator.GetIndices(m).empty() ? 0 : 1;
    mesh.SetSubMeshCount(std::max(subMeshes, 1u), false);
    uint32_t subMesh = 0;
    for (int m = 0; m < generator.GetMaterialCount(); ++m)
    {
        const std::vector<uint16_t>& indices = generator.GetIndices(m);
        if (indices.empty())
            continue;
        // Indices past the mesh's vertices (texts over 16,383 quads) are left out.
        std::vector<uint16_t> kept;
        kept.reserve(indices.size());
        // Steps by six indices, the two triangles of a quad, so that a quad is kept or dropped
        // whole.
        for (size_t i = 0; i + 6 <= indices.size(); i += 6)
            if (*std::max_element(indices.begin() + ptrdiff_t(i), indices.begin() + ptrdiff_t(i + 6)) < count)
                kept.insert(kept.end(), indices.begin() + ptrdiff_t(i), indices.begin() + ptrdiff_t(i + 6));
        mesh.SetIndices(kept.data(), uint32_t(kept.size()), subMesh++, kPrimitiveTriangles, Mesh::kIndices16Bit);
    }
    mesh.UploadMeshData(false);
    entry.cursorX = generator.GetCursorX();
    entry.cursorY = generator.GetCursorY();
}

// Scales the font's line spacing to the entry's size: a spacing of 20 at font size 16 becomes 40
// at size 32. Size 0 leaves the font's own spacing, and a null font gives 0.
float LineHeight(const CachedTextGenerator& entry, const Font* font)
{
    if (!font)
        return 0;
    float height = font->GetLineSpacing();
    const int size = std::min(entry.fontSize, kMaxCachedFontSize);
    if (size != 0 && font->GetFontSize() != 0)
        height = height * float(size) / float(font->GetFontSize());
    return entry.pixelCorrect ? std::floor(height + 0.5f) : height;
}
} // namespace

int32_t GetTextFrameCount()
{
    // With no source set the frame stays 0, so entries never age and trimming removes none.
    return gFrameCount ? gFrameCount() : 0;
}

void SetTextFrameCountSource(int32_t (*frameCount)())
{
    gFrameCount = frameCount;
}

CachedTextGenerator* TextRenderingModule::GetGenerator(const std::u16string& text, Font* font, int anchor, int alignment, bool richText,
    bool pixelCorrect, ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize, float lineSpacing, float scale, int style)
{
    if (!font)
        font = GetBuiltinFont();
    if (!font)
        return nullptr;
    // Noted before the next step zeroes both values, since the warning further down still needs to
    // know.
    const bool asked = fontSize != 0 || style != 0;
    if (!font->IsDynamic())
        fontSize = style = 0;
    // Capped before the search, so that requests for sizes 500 and 600 share one entry.
    fontSize = std::min(fontSize, kMaxCachedFontSize);
    // Alignment 3 means "take it from the anchor". Anchors 0 to 8 run in rows of three, so the
    // remainder is the column: anchor 5 gives 2, right.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = anchor % 3;
    const int32_t frame = GetTextFrameCount();
    const int32_t fontID = font->GetInstanceID();
    for (CachedTextGenerator* e : gCache)
    {
        // Anchor 9 accepts an entry with whatever anchor and alignment it has; the other settings
        // must still match exactly.
        if (e->font != fontID || (anchor != 9 && (e->anchor != anchor || e->alignment != alignment)))
            continue;
        if (e->wrapWidth == wrapWidth && e->tabSize == tabSize && e->lineSpacing == lineSpacing && e->text == text &&
            e->fontSize == fontSize && e->scale == scale && e->style == style && e->richText == richText &&
            e->pixelCorrect == pixelCorrect && e->color.r == color.r && e->color.g == color.g && e->color.b == color.b &&
            e->color.a == color.a)
        {
            e->lastUsed = frame;
            return e;
        }
    }
    // Reached only on a miss, so repeated calls served from the cache do not log again.
    if (!font->IsDynamic() && asked)
        LogWarning("Font size and style overrides are only supported for dynamic fonts.");
    CachedTextGenerator* e = new CachedTextGenerator();
    e->font = fontID;
    e->anchor = anchor == 9 ? 0 : anchor;
    e->alignment = alignment;
    e->pixelCorrect = pixelCorrect;
    e->wrapWidth = wrapWidth;
    e->lineSpacing = lineSpacing;
    e->tabSize = tabSize;
    e->richText = richText;
    e->fontSize = fontSize;
    e->scale = scale;
    e->style = style;
    e->color = color;
    e->text = text;
    Generate(*e, *font);
    e->lastUsed = frame;
    gCache.push_back(e);
    return e;
}

TextPoint TextRenderingModule::GetCursorPosition(const CachedTextGenerator& entry, TextPoint origin, int index)
{
    size_t i = index < 0 ? 0 : std::min(size_t(index), entry.text.size());
    // Indices from 16,383 up would need a vertex number above 65,535, so they fall back to 16,382.
    if (i * 4 + 4 > 65535)
        i = kMaxTextMeshCharacters;
    if (entry.cursorX.empty())
        return origin;
    // The layout may hold fewer cursors than the text has characters. Both arrays are read with
    // this one bound, so they must be equally long.
    i = std::min(i, entry.cursorX.size() - 1);
    return TextPoint{ entry.cursorX[i] + origin.x, entry.cursorY[i] + origin.y };
}

// Binary search over the cursors, which must run down the lines and rightwards within each. With
// cursors at 0, 10 and 20 on one line, x = 14 lies between the midpoints 5 and 15 and gives index
// 1. An empty layout gives 0.
int TextRenderingModule::GetCursorIndexAtPosition(const CachedTextGenerator& entry, TextPoint origin, TextPoint point)
{
    const float px = point.x - origin.x, py = point.y - origin.y;
    const Font* font = dynamic_object_cast<Font>(Object::IDToPointer(entry.font));
    const float lineHeight = LineHeight(entry, font);
    const int n = int(entry.cursorX.size());
    int lo = 0, hi = n - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const float cx = entry.cursorX[size_t(mid)], cy = entry.cursorY[size_t(mid)];
        // A line covers y from its cursor's y up to, but not including, one line height below.
        if (py - lineHeight >= cy)
        {
            if (mid >= hi)
                break;
            lo = mid + 1;
            continue;
        }
        if (py < cy)
        {
            hi = mid - 1;
            continue;
        }
        const bool rightOnLine = mid + 1 < n && entry.cursorY[size_t(mid + 1)] == cy;
        // A neighbour on another line is replaced by a far-off x, so a line's last cursor also
        // takes points well to its right. The very last cursor uses its own x, and the search then
        // ends on it anyway.
        const float rightX = mid + 1 >= n ? cx : rightOnLine ? entry.cursorX[size_t(mid + 1)] : 10000.f;
        if (px > (cx + rightX) / 2)
        {
            if (mid >= hi)
                break;
            lo = mid + 1;
            continue;
        }
        const bool leftOnLine = mid > 0 && entry.cursorY[size_t(mid - 1)] == cy;
        const float leftX = mid == 0 ? entry.cursorX[0] : leftOnLine ? entry.cursorX[size_t(mid - 1)] : -10000.f;
        if (px >= (cx + leftX) / 2)
            return mid;
        hi = mid - 1;
    }
    return std::max(hi, 0);
}

void TextRenderingModule::ClearGeneratorCache()
{
    // The qualifier is required: the bare name would find this member and recurse without end.
    TextRendering::ClearGeneratorCache();
}

// Counts the leading characters whose summed advances stay within the width; an exact fit counts.
// With advances of 10 and a width of 25 the third brings the sum to 30, so the result is 2. A zero
// advance met before that point gives -1.
int TextRenderingModule::GetCharactersThatFitWithinWidth(Font& font, const char16_t* characters, int count, int size, int style, float width)
{
    FontImpl& f = font.GetImpl();
    // Requests the whole run first, so the glyphs are asked for before the loop reads their
    // advances.
    f.RequestCharactersInTexture(characters, size_t(std::max(count, 0)), size, style, 1.f, GetTextFrameCount());
    float sum = 0;
    for (int i = 0; i < count; ++i)
    {
        const float advance = f.GetCharacterAdvance(characters[i], size, style, 1.f);
        if (advance == 0)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return count;
}

void ClearGeneratorCache()
{
    while (!gCache.empty())
    {
        DestroyEntry(gCache.back());
        gCache.pop_back();
    }
}

void TrimGeneratorCache()
{
    const int32_t frame = GetTextFrameCount();
    // Runs backwards, so an erase shifts only entries already checked. At frame 100 an entry last
    // used in frame 95 stays and one from 94 goes.
    for (size_t i = gCache.size(); i-- > 0;)
    {
        if (gCache[i]->lastUsed >= frame - kUnusedFramesKept)
            continue;
        DestroyEntry(gCache[i]);
        gCache.erase(gCache.begin() + ptrdiff_t(i));
    }
}

size_t GetGeneratorCacheSize()
{
    return gCache.size();
}

void InitializeTextRenderingModule()
{
    if (!gModule)
        gModule = new TextRenderingModule();
    SetTextRenderingInterface(gModule);
}

void CleanupTextRenderingModule()
{
    // Unregistered before the delete, so the interface never points to a freed module. Clearing
    // the cache destroys meshes, so the object system must still be running.
    SetTextRenderingInterface(nullptr);
    delete gModule;
    gModule = nullptr;
    ClearGeneratorCache();
}
} // namespace TextRendering
