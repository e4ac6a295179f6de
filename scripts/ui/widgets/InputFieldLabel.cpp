/*
 * Works out from a text layout which characters the field shows, where its caret and selection
 * rectangles lie and which character a point hits. The functions keep no state and share
 * LabelLayout, whose numbers are in generator units; the drawing and hit functions use the scale
 * to go between these and rect units. Heights grow upwards, so a line's bottom is its top minus
 * its height.
 */
#include "scripts/ui/widgets/InputFieldLabel.h"

#include <algorithm>
#include <cstddef>

#include "scripts/ui/widgets/InputFieldSession.h"

namespace VororEngine::UI
{
std::u16string LabelText(const std::u16string& value, int32_t anchor, const std::u16string& composition, bool hidden, char16_t mask)
{
    std::u16string full = value;
    if (!composition.empty())
    {
        // substr throws when its start lies past the end, so the anchor is first held within the
        // value.
        const size_t at = size_t(std::clamp(anchor, 0, int32_t(value.size())));
        full = value.substr(0, at) + composition + value.substr(at);
    }
    // One mask sign stands for each UTF-16 unit, so a surrogate pair shows two and indices into
    // the label stay the same as without the mask.
    return hidden ? std::u16string(full.size(), mask) : full;
}

namespace
{
// An index outside the vector reads as 0, so a layout whose vectors differ in length is never read
// past an end.
float ValueAt(const std::vector<float>& v, int32_t i) { return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : 0.0f; }

// A line's bottom; the last line reaches down over its leading too.
float LineBottom(const LabelLayout& g, int32_t line)
{
    const int32_t last = int32_t(g.lineStarts.size()) - 1;
    return ValueAt(g.lineTops, line) - ValueAt(g.lineHeights, line) + (line == last ? ValueAt(g.lineLeadings, line) : 0.0f);
}
} // namespace

void FitShownRange(const LabelLayout& g, bool multiLine, float extentX, float extentY, int32_t caret, int32_t* start, int32_t* end)
{
    const int32_t lines = int32_t(g.lineStarts.size());
    if (lines == 0)
        return;
    if (!multiLine)
    {
        const size_t visible = size_t(std::clamp(g.visibleCount, 0, int32_t(g.widths.size())));
        FitShownRangeOneLine(std::vector<float>(g.widths.begin(), g.widths.begin() + std::ptrdiff_t(visible)), extentX, caret, start, end);
        return;
    }
    const int32_t caretLine = g.LineOfChar(caret);
    int32_t startLine;
    float bottom;
    // A caret past the end makes its own line the last one shown, and the start is then found by
    // walking upwards. Otherwise the start is kept, or moved up to the caret's line, and the end
    // is found by walking downwards.
    if (caret > *end)
    {
        *end = g.LineEndIndex(caretLine);
        bottom = LineBottom(g, caretLine);
        startLine = caretLine;
    }
    else
    {
        if (caret < *start)
            *start = g.LineStartIndex(caretLine);
        startLine = g.LineOfChar(*start);
        const float top = ValueAt(g.lineTops, startLine);
        int32_t endLine = startLine;
        bottom = LineBottom(g, endLine);
        while (endLine + 1 < lines && top - LineBottom(g, endLine + 1) <= extentY)
            bottom = LineBottom(g, ++endLine);
        *end = g.LineEndIndex(endLine);
    }
    // Room left below fills with the lines above.
    while (startLine > 0 && ValueAt(g.lineTops, startLine - 1) - bottom <= extentY)
        --startLine;
    *start = g.LineStartIndex(startLine);
}

bool CaretQuad(const LabelLayout& g, int32_t index, float scale, float thickness, float xMax, QuadEdges* quad)
{
    if (g.lineStarts.empty() || !(scale > 0))
        return false;
    index = std::max(index, 0);
    // An index past the known cursor positions puts the caret at x = 0.
    float x = index < int32_t(g.cursorX.size()) ? g.cursorX[size_t(index)] / scale : 0.0f;
    x = std::min(x, xMax);
    const int32_t line = g.LineOfChar(index);
    const float top = ValueAt(g.lineTops, line) / scale, height = ValueAt(g.lineHeights, line) / scale;
    *quad = {x, top - height, x + thickness, top};
    return true;
}

std::vector<QuadEdges> SelectionQuads(const LabelLayout& g, int32_t first, int32_t last, float scale, float xMin, float xMax)
{
    std::vector<QuadEdges> quads;
    if (g.lineStarts.empty() || !(scale > 0))
        return quads;
    first = std::max(first, 0);
    int32_t line = g.LineOfChar(first);
    int32_t lineEnd = g.LineEndIndex(line);
    const int32_t count = std::min(g.characterCount, int32_t(g.cursorX.size()));
    for (int32_t c = first; c <= last && c < count; ++c)
    {
        // A quad closes only at a line's end or at the last character. If the first line ends at 4
        // and 2..7 is selected, c = 4 closes 2..4, first moves to 5, and c = 7 closes 5..7.
        if (c != lineEnd && c != last)
            continue;
        const float top = ValueAt(g.lineTops, line) / scale;
        float right = (ValueAt(g.cursorX, c) + ValueAt(g.widths, c)) / scale;
        if (right > xMax || right < xMin)
            right = xMax;
        quads.push_back({ValueAt(g.cursorX, first) / scale, top - ValueAt(g.lineHeights, line) / scale, right, top});
        first = c + 1;
        ++line;
        lineEnd = g.LineEndIndex(line);
    }
    return quads;
}
int32_t LineAtHeight(const LabelLayout& g, bool multiLine, float y, float scale)
{
    if (!multiLine)
        return 0;
    y *= scale;
    float previousBottom = 0;
    const int32_t lines = int32_t(g.lineStarts.size());
    for (int32_t i = 0; i < lines; ++i)
    {
        const float top = ValueAt(g.lineTops, i);
        if (y > top)
            return y > top - 0.5f * (top - previousBottom) ? i - 1 : i;
        const float bottom = top - ValueAt(g.lineHeights, i);
        if (y > bottom)
            return i;
        previousBottom = bottom;
    }
    return lines;
}

int32_t CharIndexAtPoint(const LabelLayout& g, bool multiLine, float x, float y, float scale)
{
    const int32_t lines = int32_t(g.lineStarts.size());
    if (lines == 0 || !(scale > 0))
        return 0;
    const int32_t line = LineAtHeight(g, multiLine, y, scale);
    if (line < 0)
        return 0;
    if (line >= lines)
        return g.visibleCount;
    const int32_t end = g.LineEndIndex(line);
    for (int32_t i = g.LineStartIndex(line); i < end && i < g.visibleCount; ++i)
    {
        const float left = ValueAt(g.cursorX, i) / scale, width = ValueAt(g.widths, i) / scale;
        // This compares the distances to both edges: with left 10 and width 8, x = 13 gives 3 < 5
        // and picks this character, while x = 15 gives 5 < 3 and goes on to the next.
        if (x - left < left + width - x)
            return i;
    }
    return end;
}
} // namespace VororEngine::UI
