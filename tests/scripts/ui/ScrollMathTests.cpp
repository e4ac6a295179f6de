/*
 * Checks the scrolling arithmetic on plain numbers and boxes, with no scene or widget behind it. Y
 * grows upward, so a content's top edge is its largest y. Glide and GrowToView write results back
 * through their arguments, so the tests read the same variables after the call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scripts/ui/widgets/ScrollRect.h"

namespace VororEngine::UI
{
namespace
{
Bounds Box(float x0, float y0, float x1, float y1)
{
    Bounds b{};
    b.SetMinMax(Vector3{x0, y0, 0}, Vector3{x1, y1, 0});
    return b;
}

TEST(ScrollMath, SpringPullResistsMoreTheFurtherTheContentIsPulled)
{
    EXPECT_NEAR(ScrollMath::SpringPull(100, 300), 46.48f, 0.01f);
    EXPECT_NEAR(ScrollMath::SpringPull(-100, 300), -46.48f, 0.01f);
    EXPECT_LT(ScrollMath::SpringPull(1e6f, 300), 300.0f);
    EXPECT_EQ(ScrollMath::SpringPull(10, 0), 0.0f) << "no view, no division by zero";
}

TEST(ScrollMath, AFlickKeepsItsMomentumFractionPerSecondAndStopsBelowOneUnit)
{
    float speed = 1000;
    float moved = 0;
    // Sixty steps of 1/60 s compound to one full second, so the speed falls to 1000 × 0.135 = 135.
    for (int frame = 0; frame < 60; ++frame)
        moved += ScrollMath::Glide(speed, 0.135f, 1 / 60.0f);
    EXPECT_NEAR(speed, 135.0f, 0.5f);
    EXPECT_GT(moved, 135.0f);
    EXPECT_LT(moved, 1000.0f);
    int frames = 0;
    // Decay alone only approaches zero, so reaching exactly 0 needs the cut-off. From 135 that
    // takes about 147 frames; the cap keeps an endless glide from hanging the test.
    while (speed != 0 && frames < 10000)
    {
        ScrollMath::Glide(speed, 0.135f, 1 / 60.0f);
        ++frames;
    }
    EXPECT_LT(frames, 10000) << "the glide stops";
}

TEST(ScrollMath, ASmallContentGrowsToTheViewAwayFromItsPivot)
{
    const Bounds view = Box(0, 0, 300, 300);
    Vector3 size{100, 50, 0}, centre{50, 275, 0};
    // The content spans x 0 to 100 and y 250 to 300. It gains 200 in width and 250 in height, so
    // with the pivot at the top left the centre moves by +100 and -125.
    ScrollMath::GrowToView(view, Vector2{0, 1}, size, centre);
    EXPECT_EQ(size.x, 300.0f);
    EXPECT_EQ(size.y, 300.0f);
    EXPECT_EQ(centre.x, 150.0f) << "grows right from a left pivot";
    EXPECT_EQ(centre.y, 150.0f) << "grows down from a top pivot";
    const Bounds grown = Bounds::Make(centre, size);
    // Content as large as the view leaves no range to divide by, and the position is 0.
    EXPECT_EQ(ScrollMath::NormalizedPosition(grown, view, 0), 0.0f);
}

TEST(ScrollMath, OverrunsAreMeasuredFromTheLeftAndTopEdgesFirst)
{
    const Bounds view = Box(0, 0, 300, 300);
    const Bounds content = Box(0, -600, 300, 300); // a tall content, top-aligned
    struct Case
    {
        Vector2 delta;
        int32_t movement;
        Vector2 expected;
    };
    // The result is the correction to add after the move. A delta of -100 puts the content's top
    // at 200, 100 short of the view's top; a delta of 700 puts its bottom at 100, so it must come
    // back down by 100.
    const Case cases[] = {
        {{0, -100}, MovementSpringback, {0, 100}},   // pulled down past the top edge
        {{0, 700}, MovementBounded, {0, -100}},      // pushed up past the bottom edge
        {{50, 0}, MovementBounded, {-50, 0}},        // the left edge
        {{0, -100}, MovementUnbounded, {0, 0}},
        {{0, 300}, MovementBounded, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const Vector2 o = ScrollMath::OverrunOffset(content, view, c.delta, c.movement, true, true);
        EXPECT_EQ(o.x, c.expected.x) << c.delta.x << "," << c.delta.y;
        EXPECT_EQ(o.y, c.expected.y) << c.delta.x << "," << c.delta.y;
    }
    EXPECT_EQ(ScrollMath::OverrunOffset(content, view, Vector2{50, 0}, MovementBounded, false, true).x, 0.0f) << "a disabled axis";
    EXPECT_NEAR(ScrollMath::NormalizedPosition(content, view, 1), 1.0f, 1e-6) << "top edge at the view's top";
}
} // namespace
} // namespace VororEngine::UI
