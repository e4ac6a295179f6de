/*
 * Checks the arithmetic behind drawing a GUI style: where an image and its text land in a content
 * rect, how large the two are together, and which of a style's states gets drawn. Each test calls
 * its function with literal numbers and compares the results exactly, which works because the
 * expected floats are small whole numbers. Inputs arrive as plain arguments, so no renderer,
 * texture or font has to be set up first.
 */
#include "Runtime/IMGUI/GUIStylePlacement.h"
#include "Runtime/IMGUI/GUIStyle.h"

#include <gtest/gtest.h>

namespace
{
// A zero content offset, so the expected positions follow from rect, sizes and alignment alone.
const float kNoOffset[2] = {0.f, 0.f};

void ExpectRect(const GUIRect& r, float x, float y, float w, float h, const char* what)
{
    EXPECT_EQ(r.x, x) << what;
    EXPECT_EQ(r.y, y) << what;
    EXPECT_EQ(r.width, w) << what;
    EXPECT_EQ(r.height, h) << what;
}
}

TEST(GUIStylePlacement, ImageBesideText)
{
    // A 16 x 16 image left of 40 x 10 text in a 100 x 30 content rect at (10, 20).
    const GUIRect content{10, 20, 100, 30};
    GUIContentPlacement p = PlaceGUIContent(content, 16, 16, 40, 10, kImageLeft, 0, kNoOffset);
    ExpectRect(p.image, 10, 20, 16, 16, "upper-left image");
    ExpectRect(p.text, 27, 23, 40, 10, "text one pixel right of the image, centred on it");
    // The one pixel gap is not part of the total: 16 + 40 = 56, and that is the width the centring
    // below works with.
    EXPECT_EQ(p.totalWidth, 56.f);
    EXPECT_EQ(p.totalHeight, 16.f);

    // Centred (alignment 4): X = 10 + (100 - 56) / 2, Y = 20 + (30 - 16) / 2.
    p = PlaceGUIContent(content, 16, 16, 40, 10, kImageLeft, 4, kNoOffset);
    ExpectRect(p.image, 32, 27, 16, 16, "middle-centre image");
    ExpectRect(p.text, 49, 30, 40, 10, "middle-centre text");

    // Alignment beyond 8 places at the content rect's origin.
    p = PlaceGUIContent(content, 16, 16, 40, 10, kImageLeft, 9, kNoOffset);
    EXPECT_EQ(p.image.x, 10.f);
    EXPECT_EQ(p.image.y, 20.f);

    // Too little room: the image shrinks to what the text leaves.
    p = PlaceGUIContent(GUIRect{0, 0, 50, 30}, 20, 20, 40, 10, kImageLeft, 0, kNoOffset);
    // The text takes 40 of the 50, leaving 10, so the 20 x 20 image is halved on both sides and
    // keeps its shape.
    ExpectRect(p.image, 0, 0, 10, 10, "shrunk image");
    EXPECT_EQ(p.text.x, 11.f);
}

TEST(GUIStylePlacement, OtherImagePositions)
{
    const GUIRect content{0, 0, 100, 100};
    GUIContentPlacement p = PlaceGUIContent(content, 20, 20, 40, 10, kImageAbove, 0, kNoOffset);
    // (40 - 20) / 2 = 10 centres the image on the wider text. Stacked parts have no gap, so the
    // text starts at y = 20 exactly.
    ExpectRect(p.image, 10, 0, 20, 20, "image above, centred over the text");
    ExpectRect(p.text, 0, 20, 40, 10, "text below the image");
    p = PlaceGUIContent(content, 200, 100, 40, 10, kImageOnly, 0, kNoOffset);
    // Width is the tighter limit: 200 x 100 scaled by 100 / 200 gives 100 x 50.
    ExpectRect(p.image, 0, 0, 100, 50, "image only fits the rect");
    ExpectRect(p.text, 0, 0, 0, 0, "no text");
    p = PlaceGUIContent(content, 20, 20, 40, 10, kTextOnly, 0, kNoOffset);
    ExpectRect(p.image, 0, 0, 0, 0, "no image");
    ExpectRect(p.text, 0, 0, 40, 10, "text only");
    p = PlaceGUIContent(content, 20, 20, 40, 10, 7, 0, kNoOffset);
    EXPECT_EQ(p.totalHeight, 0.f);
}

TEST(GUIStyleSize, ImageShrinksUnderConstraints)
{
    float w, h;
    // The last two inputs limit width and height, and 0 means no limit. Text 100 wide leaves 20 of
    // 120, so the 64 x 32 image becomes 20 x 10 and the 12 high text decides the height.
    CalcGUIContentSize(kImageLeft, 100, 12, 64, 32, 120, 0, w, h);
    EXPECT_EQ(w, 120.f);
    EXPECT_EQ(h, 12.f); // the image became 20 x 10
    CalcGUIContentSize(kImageLeft, 0, 0, 64, 32, 0, 16, w, h);
    // With no text the height limit alone scales the image: 32 to 16 halves 64 to 32.
    EXPECT_EQ(w, 32.f);
    EXPECT_EQ(h, 16.f);
    CalcGUIContentSize(kImageAbove, 30, 10, 64, 32, 0, 26, w, h);
    // Stacked, the text's 10 leaves 16 of 26 for the image, which becomes 32 x 16 and is then
    // wider than the 30 of the text.
    EXPECT_EQ(w, 32.f);
    EXPECT_EQ(h, 26.f);
}

TEST(GUIStyleState, ChoosesADrawableState)
{
    enum { N = GUIStyle::kNormal, H = GUIStyle::kHover, A = GUIStyle::kActive, F = GUIStyle::kFocused,
           ON = GUIStyle::kOnNormal, OH = GUIStyle::kOnHover };
    struct Case { const char* what; std::initializer_list<int> has; bool hover, active, on, focus, enabled; int expect; } cases[] = {
        {"hover without background shows normal", {N}, true, false, false, false, true, N},
        {"hover with background", {N, H}, true, false, false, false, true, H},
        {"pressed while hovered", {N, H, A}, true, true, false, false, true, A},
        {"focus falls back to hover", {N, H}, false, false, false, true, true, H},
        {"focus", {N, H, F}, false, false, false, true, true, F},
        {"disabled shows normal", {N, H, A}, true, true, false, false, false, N},
        {"disabled on-style with onNormal", {N, ON, OH}, true, false, true, false, false, ON},
        {"disabled on-style without onNormal", {N, OH}, true, false, true, false, false, N},
        {"on and hovered", {N, ON, OH}, true, false, true, false, true, OH},
    };
    for (const Case& c : cases)
    {
        // Indexed by state number and reset for each case, so a state listed in one case cannot
        // leak into the next.
        bool has[8] = {};
        for (int s : c.has)
            has[s] = true;
        EXPECT_EQ(GetGUIStyleStateForDraw(has, c.hover, c.active, c.on, c.focus, c.enabled), c.expect) << c.what;
    }
}
