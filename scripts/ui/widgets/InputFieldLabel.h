// What the input field shows, as numbers: the label text (the value with the
// input method's composition, masked for hidden entry), the range of it that
// fits the text rect around the caret, and the caret and selection quads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/ui/widgets/InputFieldEditing.h"

namespace VororEngine::UI
{
// The value with the composition shown at the anchor; every character masked when hidden.
std::u16string LabelText(const std::u16string& value, int32_t anchor, const std::u16string& composition, bool hidden, char16_t mask);

// Moves [*start, *end) so that the caret stays in view: in one-line mode by
// character widths against extentX, in the multi-line modes by whole lines
// against extentY.
void FitShownRange(const LabelLayout& layout, bool multiLine, float extentX, float extentY, int32_t caret, int32_t* start, int32_t* end);

struct QuadEdges
{
    float left, bottom, right, top;
};

// The caret before character `index` of the drawn text, `thickness` wide, in
// the text rect's units (generator units divided by `scale`); false when the
// layout has no lines.
bool CaretQuad(const LabelLayout& drawn, int32_t index, float scale, float thickness, float xMax, QuadEdges* quad);
// One quad per line that the characters first..last (inclusive) cover; a run
// whose end lies outside [xMin, xMax] ends at xMax.
std::vector<QuadEdges> SelectionQuads(const LabelLayout& drawn, int32_t first, int32_t last, float scale, float xMin, float xMax);

// The line at a height of the text rect (y in rect units, `scale` the text's
// scale): 0 in one-line mode; the line count below the last line; in the
// leading above a line, the nearer of the two.
int32_t LineAtHeight(const LabelLayout& drawn, bool multiLine, float y, float scale);
// The character index a point of the text rect falls on: the first character
// of its line whose left edge is nearer than its right.
int32_t CharIndexAtPoint(const LabelLayout& drawn, bool multiLine, float x, float y, float scale);
} // namespace VororEngine::UI
