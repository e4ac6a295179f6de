// The scroll animator on a scroll view of the kit: a 100 x 100 view with a
// 300 x 300 content, moved linearly on the scaled clock to exactly its
// target, on the enabled axes only; a duration of 0 arrives at once; a time
// scale of 0 holds the tween.
#include <vector>

#include "scripts/app/framework/ScrollAnimator.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace scroll_tests
{
using VororEngine::UI::ScrollRect;

// Backs the transform's local position with the record's anchoredPosition, so that a scroll view
// can be moved and read back without a real layout. The fixture builds the view, its content and
// the animator on top of that; the tests start a tween through the animator, step frames by hand
// and read the result as normalized positions. SetUp leaves the view at horizontal 0.5 and
// vertical 0, and the numbers in the tests count from there.
void GetLocalPosition(ScriptRuntime::Object* self, VororEngine::Vector3* v)
{
    const VororEngine::Vector2 p = EngineDouble::OwnerOf(self)->anchoredPosition;
    *v = {p.x, p.y, 0};
}
void SetLocalPosition(ScriptRuntime::Object* self, VororEngine::Vector3* v) { EngineDouble::OwnerOf(self)->anchoredPosition = {v->x, v->y}; }

class Scrolling : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        EngineDouble::Add<&GetLocalPosition>("VororEngine.Transform::INTERNAL_get_localPosition");
        EngineDouble::Add<&SetLocalPosition>("VororEngine.Transform::INTERNAL_set_localPosition");
        EngineDouble::GameObjectRecord* view = world.NewGameObject("View");
        EngineDouble::GameObjectRecord* content = world.NewGameObject("Content", view);
        // The content must be larger than the view to scroll: 300 less the view's 100 leaves 200
        // units per axis, so a normalized 0.5 is 100 units.
        content->sizeDelta = {300, 300};
        scroll = static_cast<ScrollRect*>(world.AddComponent(view, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "ScrollRect")));
        scroll->m_ContentRect = static_cast<VororEngine::RectTransform*>(content->transform);
        animator = static_cast<Kavrim::ScrollAnimator*>(world.AddComponent(view, AppClass("ScrollAnimator")));
        Call(AppClass("ScrollAnimator"), "Awake", animator);
        scroll->set_horizontalNormalizedPosition(0.5f);
        scroll->set_verticalNormalizedPosition(0.0f);
    }
    float H() { return scroll->get_horizontalNormalizedPosition(); }
    float V() { return scroll->get_verticalNormalizedPosition(); }
    void Scroll(const char* method, float duration) { Call(AppClass("ScrollAnimator"), method, animator, {&duration}); }

    ScrollRect* scroll = nullptr;
    Kavrim::ScrollAnimator* animator = nullptr;
};

TEST_F(Scrolling, TheViewMovesLinearlyToExactlyItsTargetOnTheEnabledAxesOnly)
{
    // Checked first, because the closing check that the horizontal position stays at 0.5 means
    // little if it never got there.
    ASSERT_NEAR(H(), 0.5f, 1e-4f) << "the kit's view scrolls";
    scroll->m_ScrollsX = false;
    Scroll("ScrollToStart", 0.5f);
    std::vector<float> seen;
    for (int frame = 0; frame < 6; ++frame)
    {
        RunFrames(1, 0.1);
        seen.push_back(V());
    }
    // Each 0.1 s frame is a fifth of the 0.5 s tween, so the first four frames show 0.2, 0.4, 0.6
    // and 0.8.
    for (int frame = 0; frame < 4; ++frame) EXPECT_NEAR(seen[frame], 0.2f * float(frame + 1), 1e-3f) << frame;
    // Compared exactly, since an interpolated end could miss 1 by a rounding error; the sixth
    // frame shows that nothing moves past it.
    EXPECT_EQ(seen[4], 1.0f) << "the last write is the target itself";
    EXPECT_EQ(seen[5], 1.0f);
    EXPECT_NEAR(H(), 0.5f, 1e-4f) << "a vertical-only view keeps its horizontal position";
}

TEST_F(Scrolling, BothAxesGoToTheirEndsAndAZeroDurationArrivesAtOnce)
{
    Scroll("ScrollToEnd", 0.0f);
    RunFrames(1, 0.1);
    // The end is right and bottom: vertical positions count up from the bottom, so 0 is the lowest
    // point.
    EXPECT_EQ(H(), 1.0f);
    EXPECT_EQ(V(), 0.0f);
    Scroll("ScrollToMiddle", 0.0f);
    RunFrames(1, 0.1);
    EXPECT_EQ(H(), 0.5f);
    EXPECT_EQ(V(), 0.5f);
    float amount = 0.25f, duration = 0.0f;
    Call(AppClass("ScrollAnimator"), "ScrollVerticalFromTop", animator, {&amount, &duration});
    RunFrames(1, 0.1);
    EXPECT_EQ(V(), 0.75f) << "a quarter from the top";
}

TEST_F(Scrolling, AStoppedClockHoldsTheTween)
{
    float target = 1.0f, duration = 1.0f;
    Call(AppClass("ScrollAnimator"), "ScrollHorizontalTo", animator, {&target, &duration});
    RunFrames(3, 0.0);
    EXPECT_NEAR(H(), 0.5f, 1e-4f);
    // Half of the 1 s tween covers half the way from 0.5 to 1, giving 0.75; the three frames of
    // zero length added nothing.
    RunFrames(1, 0.5);
    EXPECT_NEAR(H(), 0.75f, 1e-3f);
}
} // namespace scroll_tests
} // namespace
