/*
 * Checks sliders, scrollbars and scroll views through their setters, through move events sent to
 * their objects, and through direct LateUpdate calls. Value changes are heard by a recorder that
 * adds lines to one shared list, so a test clears it before the change it wants to see. Scroll
 * views and scrollbar handles need rect transforms, which Make does not give, so those objects are
 * created directly and entered in the scene's lists by hand.
 */
#include <cmath>

#include "scripts/ui/widgets/Sliders.h"
#include "tests/scripts/ui/UiTestScene.h"

namespace UiTest
{
namespace
{
namespace V = VororEngine;
namespace VUI = VororEngine::UI;

using Sliders = Scene;

// Makes a new event for each send, so no case sees an event that an earlier one has already used.
ES::UiAxisEvent* MoveEvent(int32_t direction)
{
    ES::UiAxisEvent* e = ES::UiAxisEvent::New(ES::EventSystem::s_Primary);
    e->m_Direction = direction;
    return e;
}

TEST_F(Sliders, IntegerSlidersRoundHalvesToEvenAndNotifyOncePerChange)
{
    ::GameObject& go = Make("Slider");
    auto* s = static_cast<VUI::Slider*>(AddScript(go, "VororEngine.UI", "Slider"));
    // The recorder sits on a second object that is also called Slider; the name is what appears
    // before the colon in the lines heard.
    s->onValueChanged->AddListener(AddRecorder(Make("Slider"))->Listener("Valued"));
    s->set_maximum(10);
    s->set_integersOnly(true);
    struct Case
    {
        float set, stored;
    };
    // Halves go to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4. The other two cases are
    // clamped to the range 0 to 10.
    for (const Case& c : {Case{2.5f, 2}, Case{3.5f, 4}, Case{-1, 0}, Case{12, 10}})
    {
        s->set_current(c.set);
        EXPECT_EQ(s->m_Current, c.stored) << c.set;
    }
    // The cases above also notified, so their lines must go before changes are counted.
    Heard().clear();
    s->set_current(7);
    s->set_current(7);
    // Two equal sets leave one line: the second finds 7 already stored.
    EXPECT_EQ(Heard(), std::vector<std::string>{"Slider:7"});
    Heard().clear();
    // The stored 7 is now below the range, so it is raised to 8.
    s->set_minimum(8);
    EXPECT_EQ(Heard(), std::vector<std::string>{"Slider:8"}) << "a new minimum re-clamps and notifies";
    s->set_maximum(8);
    // Minimum and maximum are both 8, so there is no range to divide by and the fraction is 0.
    EXPECT_EQ(s->get_normalizedCurrent(), 0.0f);
}

// The slider's axis and direction as script methods found by name, in each fill direction.
TEST_F(Sliders, AxisAndReversalAreFoundByNameForEachDirection)
{
    ::GameObject& go = Make("Slider");
    auto* s = static_cast<VUI::Slider*>(AddScript(go, "VororEngine.UI", "Slider"));
    ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(s);
    const ScriptRuntime::Method* axis = ScriptRuntime::FindMethod(k, "get_axisIndex", 0);
    const ScriptRuntime::Method* reversed = ScriptRuntime::FindMethod(k, "get_isReversed", 0);
    // Stop here if a name is not found, since the loop invokes both methods.
    ASSERT_NE(axis, nullptr);
    ASSERT_NE(reversed, nullptr);
    struct Case
    {
        int32_t direction, axis;
        bool reversed;
    };
    // Axis 0 is horizontal and 1 vertical. Leftward and downward fills count as reversed, because
    // their value grows against the coordinate.
    for (const Case& c : {Case{VUI::TowardRight, 0, false}, Case{VUI::TowardLeft, 0, true}, Case{VUI::TowardBottom, 1, true}, Case{VUI::TowardTop, 1, false}})
    {
        s->set_fillDirection(c.direction);
        // Invoke hands back a boxed value, so the pointer from Unbox must be read as the method's
        // own return type, an int32_t here and a bool below.
        EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(ScriptRuntime::Invoke(axis, s, nullptr, nullptr))), c.axis) << c.direction;
        EXPECT_EQ(*static_cast<bool*>(ScriptRuntime::Unbox(ScriptRuntime::Invoke(reversed, s, nullptr, nullptr))), c.reversed) << c.direction;
    }
}

TEST_F(Sliders, MoveEventsAlongTheAxisStepTheValueAndAcrossItNavigate)
{
    MakeEventSystem();
    ::GameObject& go = Make("Slider");
    auto* s = static_cast<VUI::Slider*>(AddScript(go, "VororEngine.UI", "Slider"));
    s->set_maximum(10);
    s->set_current(5);
    struct Case
    {
        int32_t fillDirection, move;
        float expected;
    };
    // A move changes the value by 1, a tenth of the 0 to 10 range. The sign follows the fill, so a
    // left move on a leftward slider raises 5 to 6, and an up move on a horizontal slider leaves 5
    // alone.
    const Case cases[] = {
        {VUI::TowardRight, ES::NavLeft, 4},  {VUI::TowardRight, ES::NavRight, 6}, {VUI::TowardLeft, ES::NavLeft, 6},
        {VUI::TowardRight, ES::NavUp, 5},    {VUI::TowardTop, ES::NavUp, 6},      {VUI::TowardBottom, ES::NavUp, 4},
    };
    for (const Case& c : cases)
    {
        // Start from 5 again, or the steps of earlier cases would add up.
        s->set_current(5);
        s->set_fillDirection(c.fillDirection);
        ES::EventDispatch::Send(Script(go), MoveEvent(c.move), ES::KindMove);
        EXPECT_FLOAT_EQ(s->m_Current, c.expected) << c.fillDirection << " " << c.move;
    }
}

TEST_F(Sliders, ScrollbarStepsSnapPositionsAndPageByTheirSize)
{
    MakeEventSystem();
    ::GameObject& go = Make("Scrollbar");
    auto* b = static_cast<VUI::Scrollbar*>(AddScript(go, "VororEngine.UI", "Scrollbar"));
    b->set_stepCount(5);
    struct Case
    {
        float set, shown;
    };
    // Five steps mean four gaps, so positions snap to multiples of 0.25. 0.375 is 1.5 gaps and
    // 0.125 is half a gap; both halves go to the even count, giving 0.5 and 0. A position of 1.4
    // ends at 1.
    for (const Case& c : {Case{0.375f, 0.5f}, Case{0.125f, 0}, Case{0.8f, 0.75f}, Case{1.4f, 1}})
    {
        b->set_position(c.set);
        EXPECT_FLOAT_EQ(b->get_position(), c.shown) << c.set;
    }
    b->set_position(0.5f);
    ES::EventDispatch::Send(Script(go), MoveEvent(ES::NavRight), ES::KindMove);
    EXPECT_FLOAT_EQ(b->get_position(), 0.75f) << "one step of four";
    // With no step count the position is free, and a move event shifts it by 0.1 instead of one
    // gap.
    b->set_stepCount(0);
    b->set_position(0.5f);
    ES::EventDispatch::Send(Script(go), MoveEvent(ES::NavLeft), ES::KindMove);
    EXPECT_FLOAT_EQ(b->get_position(), 0.4f);
    // The handle size is a fraction of the track, so 1.5 is cut to 1.
    b->set_handleSize(1.5f);
    EXPECT_EQ(b->m_HandleSize, 1.0f);
}

TEST_F(Sliders, ScrollbarHandleAnchorsFollowDirectionAndPosition)
{
    ::GameObject& track = CreateGameObjectWithHideFlags("Track", true, 0, "RectTransform", nullptr);
    m_Objects.push_back(&track);
    m_Ids.push_back(track.GetInstanceID());
    ::GameObject& handle = CreateGameObjectWithHideFlags("Handle", true, 0, "RectTransform", nullptr);
    m_Objects.push_back(&handle);
    m_Ids.push_back(handle.GetInstanceID());
    // The handle's anchors are fractions of its parent, so the track has to be the parent for them
    // to mean places along it.
    handle.GetTransformPtr()->SetParent(track.GetTransformPtr());
    auto* b = static_cast<VUI::Scrollbar*>(AddScript(Make("Bar"), "VororEngine.UI", "Scrollbar"));
    auto* handleRect = static_cast<V::RectTransform*>(Scripting::GetOrCreateScriptObject(handle.GetTransformPtr()).Get());
    b->set_handlePart(handleRect);
    struct Case
    {
        int32_t direction;
        float position, minY, maxY;
    };
    // The handle takes 0.2 of the track, which leaves 0.8 for travel. At position 1 toward the top
    // it spans 0.8 to 1; toward the bottom the same span belongs to position 0.
    for (const Case& c : {Case{VUI::TowardTop, 0, 0, 0.2f}, Case{VUI::TowardBottom, 0, 0.8f, 1}, Case{VUI::TowardTop, 1, 0.8f, 1}})
    {
        b->set_scrollDirection(c.direction);
        b->set_position(c.position);
        b->RefreshHandleAnchors();
        EXPECT_NEAR(handleRect->get_anchorMin().y, c.minY, 1e-6) << c.direction;
        EXPECT_NEAR(handleRect->get_anchorMax().y, c.maxY, 1e-6) << c.direction;
        // Across the scroll axis the handle fills the whole track.
        EXPECT_EQ(handleRect->get_anchorMin().x, 0.0f);
        EXPECT_EQ(handleRect->get_anchorMax().x, 1.0f);
    }
}
} // namespace
} // namespace UiTest

#include "scripts/ui/widgets/ScrollRect.h"

namespace UiTest
{
namespace
{
namespace V = VororEngine;
namespace VUI = VororEngine::UI;

// A 300 × 300 view with a 300 × 900 content hanging from its top-left corner.
struct ScrollScene : Scene
{
    // Both pointers stay null until Build runs, so each test calls it first.
    VUI::ScrollRect* scroll = nullptr;
    V::RectTransform* content = nullptr;

    ::GameObject& MakeRect(const char* name, ::GameObject* parent)
    {
        ::GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", nullptr);
        m_Objects.push_back(&go);
        m_Ids.push_back(go.GetInstanceID());
        if (parent)
            go.GetTransformPtr()->SetParent(parent->GetTransformPtr());
        return go;
    }
    // The cast is unchecked: pass only objects created with a RectTransform.
    static V::RectTransform* Rect(::GameObject& go) { return static_cast<V::RectTransform*>(Scripting::GetOrCreateScriptObject(go.GetTransformPtr()).Get()); }

    void Build()
    {
        ::GameObject& view = MakeRect("View", nullptr);
        Rect(view)->set_sizeDelta(V::Vector2{300, 300});
        ::GameObject& c = MakeRect("Content", &view);
        content = Rect(c);
        // Both anchors and the pivot sit at the top left, so an anchored position of 0 lines up
        // the two top-left corners. A positive y then moves the content up and shows what lies
        // lower.
        content->set_anchorMin(V::Vector2{0, 1});
        content->set_anchorMax(V::Vector2{0, 1});
        content->set_pivot(V::Vector2{0, 1});
        content->set_sizeDelta(V::Vector2{300, 900});
        content->set_anchoredPosition(V::Vector2{0, 0});
        scroll = static_cast<VUI::ScrollRect*>(AddScript(view, "VororEngine.UI", "ScrollRect"));
        scroll->m_ContentRect = content;
    }
};

TEST_F(ScrollScene, AHorizontalWheelTickScrollsAVerticalOnlyView)
{
    Build();
    scroll->m_ScrollsX = false;
    ES::UiPointerEvent* e = ES::UiPointerEvent::New(nullptr);
    // The wheel moves only in x. With x scrolling off, its 3 units go to y rather than being lost.
    e->m_WheelDelta = V::Vector2{3, 0};
    scroll->ReceiveScroll(e);
    EXPECT_FLOAT_EQ(content->get_anchoredPosition().y, 3.0f);
    EXPECT_FLOAT_EQ(content->get_anchoredPosition().x, 0.0f);
}

TEST_F(ScrollScene, ContentPulledPastTheTopSpringsBack)
{
    Build();
    // At -100 the content's top hangs 100 units below the view's top.
    content->set_anchoredPosition(V::Vector2{0, -100});
    scroll->LateUpdate();
    const float afterOne = content->get_anchoredPosition().y;
    // A single update covers part of the way: the spring neither jumps to rest nor overshoots.
    EXPECT_GT(afterOne, -100.0f);
    EXPECT_LT(afterOne, 0.0f);
    for (int frame = 0; frame < 60; ++frame)
        scroll->LateUpdate();
    EXPECT_NEAR(content->get_anchoredPosition().y, 0.0f, 1.0f);
    // The speed must end at exactly 0, not merely become small.
    EXPECT_EQ(scroll->m_Speed.y, 0.0f) << "the spring comes to rest";
}

TEST_F(ScrollScene, AFlickGlidesWithDecayingSpeed)
{
    Build();
    // Without bounds no spring interferes, so only the decay acts on the speed.
    scroll->m_Movement = VUI::MovementUnbounded;
    scroll->m_Speed = V::Vector2{0, 1000};
    scroll->LateUpdate();
    // The speed decays before it moves the content: 1000 × 0.967 / 60 is about 16.12, whereas
    // moving first would give 16.67.
    EXPECT_NEAR(content->get_anchoredPosition().y, 1000 * std::pow(0.135f, 1 / 60.0f) / 60.0f, 0.01f);
    // The count starts at 1 because one update has already run; sixty in all make one second,
    // leaving 135.
    for (int frame = 1; frame < 60; ++frame)
        scroll->LateUpdate();
    EXPECT_NEAR(scroll->m_Speed.y, 135.0f, 0.5f);
}
} // namespace
} // namespace UiTest
