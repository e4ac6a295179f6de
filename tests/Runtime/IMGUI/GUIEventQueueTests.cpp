#include <gtest/gtest.h>

#include <cfloat>
#include "Runtime/IMGUI/NamedControlMap.h"
#include "Runtime/IMGUI/TouchMouse.h"
#include "Runtime/Input/InputManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"

namespace
{
InputEvent Named(int display, const char* name)
{
    InputEvent e;
    e.Init(display);
    e.commandName = name;
    return e;
}

TEST(GUIEventQueue, FirstInFirstOutWithOwnedNames)
{
    GUIEventManager q;
    InputEvent out = Named(9, "keep");
    EXPECT_FALSE(q.Pop(out));
    EXPECT_EQ("keep", *out.commandName); // an empty pop leaves the out event alone

    InputEvent a = Named(0, "Copy");
    q.Push(a);
    a.commandName = "changed"; // the queue holds its own copy
    q.Push(Named(1, "Paste"));
    q.Push(Named(0, "Cut"));
    InputEvent nameless;
    nameless.Init(2);
    q.Push(nameless);

    ASSERT_NE(nullptr, q.FindLastForDisplay(0));
    EXPECT_EQ("Cut", *q.FindLastForDisplay(0)->commandName);
    EXPECT_EQ(nullptr, q.FindLastForDisplay(5));

    q.Erase(1);
    q.Erase(99); // outside the queue: nothing happens
    EXPECT_EQ(nullptr, q.At(3));
    ASSERT_EQ(3u, q.Count());
    ASSERT_TRUE(q.Pop(out));
    EXPECT_EQ("Copy", *out.commandName);
    ASSERT_TRUE(q.Pop(out));
    EXPECT_EQ("Cut", *out.commandName);
    ASSERT_TRUE(q.Pop(out));
    EXPECT_FALSE(out.commandName.has_value()); // the old name is dropped, not kept
    EXPECT_EQ(InputEvent::kFresh, out.type);
    q.Push(a);
    q.Clear();
    EXPECT_EQ(0u, q.Count());
}

TEST(NamedControls, AControlIdMovesToItsNewName)
{
    NamedControlMap map;
    map.Set("b", 7, 3);
    map.Set("a", 7); // "b" gives the ID up
    EXPECT_EQ(nullptr, map.Find("b"));
    ASSERT_NE(nullptr, map.Find("a"));
    EXPECT_EQ(-1, map.Find("a")->extra);
    map.Set("a", 8, 2); // same name, new ID: the entry is rewritten
    EXPECT_EQ(8, map.Find("a")->controlID);
    EXPECT_EQ(2, map.Find("a")->extra);
    map.Set("c", 8); // "a" gives up 8; only the first holder is removed
    EXPECT_EQ(nullptr, map.Find("a"));
    EXPECT_EQ(1u, map.Count());
}

struct TouchMouseTest : ::testing::Test
{
    InputManagerImpl* input = nullptr;
    GUIEventManager events;
    void SetUp() override
    {
        StartPlayerClasses();
        input = static_cast<InputManagerImpl*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, input);
    }
    void TearDown() override { Object::DestroySingle(input); }

    std::vector<InputEvent> Drain()
    {
        std::vector<InputEvent> all;
        InputEvent e;
        while (events.Pop(e))
            all.push_back(e);
        return all;
    }
};

TouchFrame Touches(std::initializer_list<TouchSample> list, int active = -1)
{
    TouchFrame f;
    f.touches = list;
    f.activeCount = active < 0 ? int(list.size()) : active;
    f.screenHeight = 480.f;
    return f;
}

TouchSample At(float x, float y, int taps = 1, int kind = 0)
{
    TouchSample t;
    t.position[0] = x;
    t.position[1] = y;
    t.tapCount = taps;
    t.kind = kind;
    return t;
}

TEST_F(TouchMouseTest, PressDragReleaseMakesTheEventSequence)
{
    TouchMouse mouse(*input, events);
    struct Step
    {
        TouchFrame frame;
        bool button0;
        std::vector<int> types;
        std::vector<int> buttons;
    };
    const Step steps[] = {
        // first touch: moves from (0,0) and presses button 0
        {Touches({At(10, 20, 2)}), true, {InputEvent::kMouseMove, InputEvent::kMouseDown}, {0, 0}},
        // held and moved: a drag
        {Touches({At(15, 20)}), true, {InputEvent::kMouseDrag}, {0}},
        // held still: nothing
        {Touches({At(15, 20)}), true, {}, {}},
        // lifted, no touches listed: release plus the far-away release
        {Touches({}), false, {InputEvent::kMouseUp, InputEvent::kMouseUp}, {0, 0}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        mouse.Simulate(0, steps[i].frame);
        EXPECT_EQ(steps[i].button0, input->GetMouseButton(0));
        const std::vector<InputEvent> got = Drain();
        ASSERT_EQ(steps[i].types.size(), got.size());
        for (size_t k = 0; k < got.size(); ++k)
        {
            EXPECT_EQ(steps[i].types[k], got[k].type);
            EXPECT_EQ(steps[i].buttons[k], got[k].button);
        }
        input->ClearFrameState();
        input->SetMouseDelta(0.f, 0.f);
    }
}

TEST_F(TouchMouseTest, EventFieldsAndTheFarAwayRelease)
{
    TouchMouse mouse(*input, events);
    // The kind-1 touch is left out of the sum but counted in the divisor.
    mouse.Simulate(3, Touches({At(100, 40, 3), At(500, 500, 1, 1)}));
    std::vector<InputEvent> got = Drain();
    ASSERT_GE(got.size(), 2u);
    const InputEvent& move = got[0];
    EXPECT_FLOAT_EQ(50.f, move.mousePosition[0]);
    EXPECT_FLOAT_EQ(480.f - 20.f, move.mousePosition[1]);
    EXPECT_FLOAT_EQ(50.f, move.delta[0]);
    EXPECT_FLOAT_EQ(1.f, move.pressure);
    EXPECT_EQ(3, move.clickCount);
    EXPECT_EQ(3, move.displayIndex);
    EXPECT_TRUE(input->GetMouseButton(1)); // two active touches press buttons 0 and 1

    input->ClearFrameState();
    input->SetMouseDelta(0.f, 0.f);
    mouse.Simulate(3, Touches({}));
    got = Drain();
    ASSERT_EQ(4u, got.size()); // buttons 0 and 1, each with its far-away release
    EXPECT_EQ(FLT_MAX, got[1].mousePosition[0]);
    EXPECT_EQ(0.f, got[1].pressure);
    EXPECT_EQ(1, got[2].button);
    EXPECT_FALSE(input->GetMouseButton(0));
    EXPECT_FALSE(input->GetMouseButton(1));
}

TEST_F(TouchMouseTest, ActiveCountBeyondTheListReadsNothingPastIt)
{
    TouchMouse mouse(*input, events);
    mouse.Simulate(0, Touches({At(1, 1, 7)}, 3));
    EXPECT_TRUE(input->GetMouseButton(2)); // the third button is a key only
    for (const InputEvent& e : Drain())
        EXPECT_EQ(7, e.clickCount);
}
} // namespace
