/*
 * Checks the arithmetic behind an input field's label on layouts built by hand, so no font or
 * canvas is needed. Each layout gives line starts, tops and heights, plus a position and width for
 * its characters, and the functions under test turn these into shown ranges, caret and selection
 * quads, or the index under a point. The shown range is passed in and out, so successive calls in
 * a test depend on the range the previous call left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/ui/widgets/InputFieldLabel.h"

namespace VororEngine::UI
{
namespace
{
// Lines of `perLine` characters, each 10 wide, lines 20 high from the top down.
LabelLayout Lines(int32_t lines, int32_t perLine)
{
    LabelLayout g;
    for (int32_t l = 0; l < lines; ++l)
    {
        g.lineStarts.push_back(l * perLine);
        // Heights run downwards from zero, so the second line's top is -20 and its bottom -40.
        g.lineTops.push_back(-20.0f * float(l));
        g.lineHeights.push_back(20);
        g.lineLeadings.push_back(0);
        for (int32_t c = 0; c < perLine; ++c)
        {
            // Positions restart at zero on each line: Lines(2, 4) gives 0, 10, 20, 30 twice, then
            // 40 for the end position.
            g.cursorX.push_back(10.0f * float(c));
            g.widths.push_back(10);
        }
    }
    g.cursorX.push_back(10.0f * float(perLine)); // the end position
    g.widths.push_back(0);
    // The end position counts as one more character of no width, so a caret after the last visible
    // one has an entry to stand on.
    g.characterCount = lines * perLine + 1;
    g.visibleCount = lines * perLine;
    return g;
}

TEST(InputFieldLabel, TheCompositionShowsAtTheAnchorAndHiddenEntryMasksEveryCharacter)
{
    EXPECT_EQ(LabelText(u"abcd", 2, u"xy", false, u'*'), u"abxycd");
    EXPECT_EQ(LabelText(u"abcd", 9, u"x", false, u'*'), u"abcdx") << "an anchor past the end is clamped";
    EXPECT_EQ(LabelText(u"ab", 1, u"x", true, u'#'), u"###");
    EXPECT_EQ(LabelText(u"", 0, u"", true, u'*'), u"");
}

TEST(InputFieldLabel, AManyLineRangeFollowsTheCaretLineByLine)
{
    // Six lines of 4 characters, room for two lines (40 high).
    const LabelLayout g = Lines(6, 4);
    int32_t start = 0, end = 0;
    FitShownRange(g, true, 100, 40, 0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7) << "lines 0 and 1";
    FitShownRange(g, true, 100, 40, 13, &start, &end); // on line 3
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 15) << "lines 2 and 3: the caret's line at the bottom";
    FitShownRange(g, true, 100, 40, 5, &start, &end); // back up on line 1
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 11) << "lines 1 and 2: the caret's line at the top";
    // On the last line the end is the full count of 24; on earlier lines it is one less than the
    // next line's start, as with 7, 11 and 15.
    FitShownRange(g, true, 100, 40, 23, &start, &end); // the last line
    EXPECT_EQ(start, 16);
    EXPECT_EQ(end, 24);
}

TEST(InputFieldLabel, AOneLineRangeShowsTheEndWhileTheCaretIsThere)
{
    const LabelLayout g = Lines(1, 20); // 200 wide in a rect of 55
    int32_t start = 0, end = 0;
    // Five characters take 50 of the 55; a sixth would need 60. With the caret at 20 the range is
    // therefore 15 to 20.
    FitShownRange(g, false, 55, 20, 20, &start, &end);
    EXPECT_EQ(start, 15);
    EXPECT_EQ(end, 20);
    FitShownRange(g, false, 55, 20, 12, &start, &end);
    EXPECT_EQ(start, 12) << "moving left past the start scrolls";
    EXPECT_EQ(end, 17);
}

TEST(InputFieldLabel, TheCaretSitsBeforeItsCharacterOnItsLineAndStopsAtTheRectsEdge)
{
    const LabelLayout g = Lines(2, 4);
    QuadEdges q{};
    ASSERT_TRUE(CaretQuad(g, 5, 2, 1, 1000, &q));
    EXPECT_FLOAT_EQ(q.left, 5); // 10 / 2
    EXPECT_FLOAT_EQ(q.right, 6);
    EXPECT_FLOAT_EQ(q.top, -10);
    EXPECT_FLOAT_EQ(q.bottom, -20);
    ASSERT_TRUE(CaretQuad(g, 3, 1, 2, 25, &q));
    EXPECT_FLOAT_EQ(q.left, 25) << "30 lies beyond the rect";
    EXPECT_FALSE(CaretQuad(LabelLayout{}, 0, 1, 1, 100, &q)) << "no lines, no caret";
}

TEST(InputFieldLabel, ASelectionOverTwoLinesDrawsTwoQuadsTheFirstToItsLinesEnd)
{
    const LabelLayout g = Lines(2, 4);
    // The last index is included: character 5 starts at 10 and is 10 wide, so the second quad ends
    // at 20.
    const std::vector<QuadEdges> quads = SelectionQuads(g, 2, 5, 1, 0, 1000);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].left, 20);
    EXPECT_FLOAT_EQ(quads[0].right, 40) << "to the end of character 3";
    EXPECT_FLOAT_EQ(quads[0].top, 0);
    EXPECT_FLOAT_EQ(quads[1].left, 0);
    EXPECT_FLOAT_EQ(quads[1].right, 20);
    EXPECT_FLOAT_EQ(quads[1].top, -20);
    const std::vector<QuadEdges> cut = SelectionQuads(g, 0, 3, 1, 0, 25);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_FLOAT_EQ(cut[0].right, 25) << "an end beyond the rect is drawn to its right edge";
}
} // namespace
} // namespace VororEngine::UI

namespace VororEngine::UI
{
namespace
{
TEST(InputFieldLabel, APointFallsOnTheCharacterWhoseLeftEdgeIsNearer)
{
    LabelLayout g;
    g.lineStarts = {0, 4};
    g.lineTops = {0, -20};
    g.lineHeights = {20, 20};
    g.lineLeadings = {0, 0};
    for (int32_t i = 0; i < 8; ++i)
    {
        g.cursorX.push_back(10.0f * float(i % 4));
        g.widths.push_back(10);
    }
    g.characterCount = 9;
    g.visibleCount = 8;
    struct Case
    {
        bool multiLine;
        float x, y;
        int32_t index;
    };
    const Case cases[] = {
        {false, 12, -5, 1},  // left of character 1's middle
        {false, 16, -40, 2}, // one line: every height is line 0; past character 1's middle
        {true, 16, -25, 6},  // second line
        {true, 16, -60, 8},  // below the last line: the end
        {true, 16, 5, 0},    // above the first line
        {true, 500, -5, 3},  // beyond the line's end: its last index
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharIndexAtPoint(g, c.multiLine, c.x, c.y, 1), c.index) << c.x << "," << c.y;
}
} // namespace
} // namespace VororEngine::UI
