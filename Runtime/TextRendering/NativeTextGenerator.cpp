/*
 * Lays out one label and places it in its rectangle. Populate turns the parameters into layout
 * settings, then runs a fresh TextMeshGenerator for each size it tries, a binary search when best
 * fit is on. The last run's vertices, cursors and lines are kept, moved to the anchor and pivot,
 * and flipped from y down to y up. Results are cleared at the start and marked valid at the end,
 * so a populate without a font leaves none.
 */
#include "Runtime/TextRendering/NativeTextGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace
{
const int kMaxSize = TextRendering::kMaxFontRequestSize;

// TextMeshGenerator writes position, colour and first UV; the normal and tangent set here reach
// the final mesh unchanged.
UIVertex DefaultVertex()
{
    UIVertex v = {};
    v.normal[2] = -1;
    v.color = ColorRGBA32(255, 255, 255, 255);
    v.tangent[0] = 1;
    v.tangent[3] = -1;
    return v;
}

// The text's length in UTF-8 bytes: never fewer than its UTF-16 units.
size_t Utf8Length(const std::u16string& text)
{
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            bytes += 4, ++i;
        else
            bytes += 3;
    }
    return bytes;
}

int ClampedSize(float value)
{
    // The limits are tested while the value is still a float, so a huge product cannot overflow
    // the conversion: 3.9 gives 3, 700 gives 500, and negatives give 0.
    const float f = std::floor(value);
    return f >= float(kMaxSize) ? kMaxSize : f <= 0 ? 0 : int(f);
}
} // namespace

bool NativeTextGenerator::Populate(const TextGeneratorPopulateParameters& p, uint32_t& error)
{
    error = 0;
    m_Valid = false;
    m_Vertices.clear();
    m_Characters.clear();
    m_Lines.clear();
    m_SizesTried.clear();
    if (!p.font)
    {
        error = kTextGeneratorErrorNoFont;
        return false;
    }
    TextRendering::FontImpl& font = p.font->GetImpl();
    const float largest = std::numeric_limits<float>::max();
    // The small margin keeps text that measures exactly as wide or as high as the box from being
    // wrapped or cut by rounding.
    const float wrapWidth = p.horizontalOverflow == 1 ? largest : p.extentsX * p.scaleFactor + 1e-4f;
    const float heightLimit = p.verticalOverflow == 1 ? largest : p.extentsY * p.scaleFactor + 1e-4f;
    int fontSize = p.fontSize;
    if (fontSize == 0 && font.IsDynamic())
        fontSize = font.m_FontSize;

    // With both directions free to overflow no limit remains to fit against, so best fit is
    // switched off.
    const bool bestFit = p.resizeTextForBestFit && !(p.verticalOverflow == 1 && p.horizontalOverflow == 1);
    int minSize = ClampedSize(float(p.resizeTextMinSize) * p.scaleFactor);
    int maxSize = ClampedSize(float(std::max(p.resizeTextMinSize, p.resizeTextMaxSize)) * p.scaleFactor);
    const int requested = ClampedSize(float(fontSize) * p.scaleFactor);
    int layoutSize = requested;
    if (bestFit)
        layoutSize = requested < minSize ? minSize : requested > maxSize ? maxSize : requested;
    const int alignment = p.anchor >= 0 && p.anchor <= 8 ? p.anchor % 3 : kTextAlignLeft;

    // The size and style the font can serve decide the error bits.
    int checkedSize = layoutSize, checkedStyle = p.style;
    // Works on copies: the error bits are wanted here, while the layout keeps the size that was
    // asked for.
    font.NormaliseRequest(checkedSize, checkedStyle, &error);

    TextGenerationSettings s;
    s.text = p.text;
    s.color = ToColorRGBA32(p.color);
    s.size = layoutSize;
    s.wrapWidth = wrapWidth;
    s.heightLimit = heightLimit;
    s.richText = p.richText;
    s.style = p.style;
    s.scaleFactor = p.scaleFactor;
    s.lineSpacing = p.lineSpacing;
    s.pixelsPerUnit = 1;
    s.alignment = alignment;
    s.tabSize = 4;
    s.pixelSnap = true;
    s.generateOutOfBounds = p.generateOutOfBounds;
    s.alignByGeometry = p.alignByGeometry;

    // Sized to fit, a text keeps its Japanese and Chinese words whole while the
    // smallest size lets it: a short word shrinks rather than break; a
    // sentence that fits at no size so breaks between its characters.
    if (bestFit && minSize < maxSize)
    {
        s.breakIdeographs = false;
        // The base size stays fixed and the ratio carries the size being tried, so sizes given in
        // tags shrink along with the rest of the text.
        s.sizeRatio = layoutSize == 0 ? 1.f : float(minSize) / float(layoutSize);
        std::vector<UIVertex> probe(Utf8Length(p.text) * 4 + 4, DefaultVertex());
        TextMeshGenerator whole(s, font, probe.data(), probe.size());
        whole.Prepare(TextRendering::GetTextFrameCount());
        s.breakIdeographs = !whole.Layout();
    }

    int size = layoutSize;
    Rectf bounds;
    std::vector<float> cursorX, cursorY, advances;
    size_t written = 0;
    for (;;)
    {
        // Each run starts from default vertices, so nothing from a larger size is left behind.
        m_Vertices.assign(Utf8Length(p.text) * 4 + 4, DefaultVertex());
        s.sizeRatio = layoutSize == 0 ? 1.f : float(size) / float(layoutSize);
        TextMeshGenerator generator(s, font, m_Vertices.data(), m_Vertices.size());
        generator.Prepare(TextRendering::GetTextFrameCount());
        const bool fits = generator.Layout();
        m_SizesTried.push_back(size);
        if (bestFit && minSize < maxSize)
        {
            if (fits)
                minSize = size;
            else
                maxSize = size - 1;
            // Rounds up so that the range shrinks on each pass: with 10 and 11 left it tries 11,
            // where rounding down would repeat 10 forever. From 20 in the range 10 to 40, with 26
            // the largest fit, the sizes run 20, 30, 25, 27, 26, then 26 again as the final
            // layout.
            size = (minSize + maxSize + 1) / 2;
            continue;
        }
        bounds = generator.GetBounds();
        written = generator.GetVerticesWritten();
        cursorX = generator.GetCursorX();
        cursorY = generator.GetCursorY();
        advances = generator.GetAdvances();
        m_Lines = generator.GetLines();
        break;
    }
    m_FontSizeUsed = size;

    m_RectWidth = p.updateBounds && p.horizontalOverflow == 1 ? bounds.width : p.extentsX * p.scaleFactor + 1e-4f;
    m_RectHeight = p.updateBounds && p.verticalOverflow == 1 ? bounds.height : p.extentsY * p.scaleFactor + 1e-4f;
    float x = 0, y = 0;
    if (p.anchor >= 0 && p.anchor <= 8)
    {
        const int column = p.anchor % 3, row = p.anchor / 3;
        x = column == 0 ? 0 : column == 1 ? m_RectWidth / 2 : m_RectWidth;
        // Still y down, with bounds.y the top of the text. For a rectangle 100 high and bounds
        // from 2 with height 40, the middle row gives 30 - 2 = 28, so the text covers 30 to 70.
        y = row == 0 ? -bounds.y : row == 1 ? (m_RectHeight - bounds.height) / 2 - bounds.y : m_RectHeight - (bounds.y + bounds.height);
    }
    x -= p.pivotX * m_RectWidth;
    // The pivot counts from the bottom while the layout counts from the top, hence 1 - pivotY.
    y -= (1 - p.pivotY) * m_RectHeight;
    // Whole-pixel offsets keep the glyph edges on the grid the layout snapped them to.
    x = std::floor(x + 0.5f);
    y = std::floor(y + 0.5f);

    m_Vertices.resize(written);
    for (UIVertex& v : m_Vertices)
    {
        v.position[0] += x;
        v.position[1] = -(v.position[1] + y);
    }
    m_Characters.resize(cursorX.size());
    for (size_t i = 0; i < cursorX.size(); ++i)
        m_Characters[i] = UICharInfo{ cursorX[i] + x, -(cursorY[i] + y), i < advances.size() ? advances[i] : 0.f };
    for (UILineInfo& line : m_Lines)
        line.topY = -(line.topY + y);
    m_Valid = true;
    return true;
}
