/*
 * Checks how the dispatcher walks its registered behaviours with an event: focus movement, used
 * presses, queued input, repaints per display, and changes made during a walk. Two small
 * behaviours act as probes, one that makes controls and clips and one that records what it sees.
 * Both run their body through RunOnGUI, and results are read from the event, the probes and the
 * display's state. Behaviours are registered by pointer and handle events in the order of
 * registration.
 */
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "tests/Runtime/IMGUI/GUILogText.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Makes `count` keyboard-focusable controls; uses the event when it is a press.
class Controls : public IGUIBehaviour
{
public:
    explicit Controls(int count, int pushes = 0) : m_Count(count), m_Pushes(pushes) {}

    bool DoGUI(GUIDisplayState& state, bool) override
    {
        return RunOnGUI(state, controlIDs, [&] {
            // The list is rebuilt on every pass, so it holds the IDs of the latest pass alone.
            ids.clear();
            for (int i = 0; i < m_Count; ++i)
                ids.push_back(state.GetControlID(100 + i, 1));
            float scroll[2] = {}, render[2] = {};
            // These clips are never popped, so any count above 0 makes the body unbalanced on
            // purpose.
            for (int i = 0; i < m_Pushes; ++i)
                state.ClipStack().Push(state.Event(), GUIRect{0, 0, 5, 5}, scroll, render, false);
            if (usePresses && state.Event().type == kGUIMouseDown)
                state.Event().type = kGUIUsed;
            // A false result stands for a body that threw; no C++ exception is raised here.
            return !throws;
        });
    }

    std::vector<int32_t> ids;
    bool usePresses = false;
    bool throws = false;

private:
    int m_Count;
    int m_Pushes;
};

InputEvent Event(int type, uint16_t character = 0, int modifiers = 0)
{
    InputEvent e;
    e.type = type;
    e.character = character;
    e.modifiers = modifiers;
    return e;
}
}

TEST(GUIDispatcher, WithoutBehavioursEventsKeepTheirType)
{
    GUIDispatcher dispatcher;
    InputEvent e = Event(kGUIMouseDown);
    dispatcher.DispatchEvent(e, true);
    EXPECT_EQ(e.type, kGUIMouseDown);
    EXPECT_FALSE(dispatcher.MouseUsed());
}

// Focus runs through the controls of both behaviours as one ring: after the last control of b it
// returns to the first of a, and shift goes the other way round.
TEST(GUIDispatcher, TabMovesFocusAcrossBehaviours)
{
    GUIDispatcher dispatcher;
    Controls a(3), b(2);
    dispatcher.Register(&a);
    dispatcher.Register(&b);
    // One pass has to run first, because the ID lists that the steps below refer to are empty
    // until then.
    InputEvent repaint = Event(kGUIRepaint);
    dispatcher.DispatchEvent(repaint, false);
    GUIDisplayState& state = dispatcher.DisplayState(0);

    // The IDs are copied here once, so the test also relies on controls getting the same IDs in
    // every later pass.
    struct Step { bool shift; int32_t expect; } steps[] = {
        {false, a.ids[0]}, {false, a.ids[1]}, {false, a.ids[2]}, {false, b.ids[0]}, {false, b.ids[1]},
        {false, a.ids[0]}, {true, b.ids[1]}, {true, b.ids[0]}, {true, a.ids[2]},
    };
    for (const Step& s : steps)
    {
        // Character 9 is the tab, and modifier 1 is the shift key.
        InputEvent tab = Event(kGUIKeyDown, 9, s.shift ? 1 : 0);
        dispatcher.DispatchEvent(tab, true);
        EXPECT_EQ(state.keyboardControl, s.expect) << (s.shift ? "shift+tab" : "tab");
    }
}

TEST(GUIDispatcher, UnusedPressClearsKeyboardControl)
{
    GUIDispatcher dispatcher;
    Controls a(2);
    dispatcher.Register(&a);
    GUIDisplayState& state = dispatcher.DisplayState(0);
    // Any nonzero value will do; it stands for a control that holds the focus.
    state.keyboardControl = 5;
    InputEvent press = Event(kGUIMouseDown);
    dispatcher.DispatchEvent(press, true);
    EXPECT_EQ(state.keyboardControl, 0);
    EXPECT_EQ(press.type, kGUIMouseDown);

    // Once a behaviour uses the press, the focus is left to that behaviour, so 5 must survive.
    a.usePresses = true;
    state.keyboardControl = 5;
    press = Event(kGUIMouseDown);
    dispatcher.DispatchEvent(press, true);
    EXPECT_EQ(state.keyboardControl, 5);
    EXPECT_EQ(press.type, kGUIUsed);
    EXPECT_TRUE(dispatcher.MouseUsed());
}

TEST(GUIDispatcher, UnbalancedOnGUIIsReportedButAThrowingOneIsNot)
{
    GUIDispatcher dispatcher;
    Controls a(0, 1);
    dispatcher.Register(&a);
    GUILogText log;
    InputEvent repaint = Event(kGUIRepaint);
    dispatcher.DispatchEvent(repaint, false);
    EXPECT_NE(log.Take().find("You are pushing more GUIClips than you are popping"), std::string::npos);
    // The clip is still pushed and left open, but a body that broke off can't be expected to
    // balance its pushes. No message may appear, and the depth must still return to 0.
    a.throws = true;
    repaint = Event(kGUIRepaint);
    dispatcher.DispatchEvent(repaint, false);
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(dispatcher.DisplayState(0).ClipStack().Depth(), 0u);
}

namespace
{
// Records the event types it sees and the display being dispatched; uses presses when asked.
class Recorder : public IGUIBehaviour
{
public:
    bool DoGUI(GUIDisplayState& state, bool) override
    {
        return RunOnGUI(state, controlIDs, [&] {
            // Recorded before the event can be marked as used, so the list shows the type as it
            // arrived.
            seen.push_back(state.Event().type);
            currentDisplay = GetCurrentGUIDisplay();
            position[0] = state.Event().mousePosition[0];
            if (usePresses && state.Event().type == kGUIMouseDown)
                state.Event().type = kGUIUsed;
            return true;
        });
    }
    int DisplayMask() const override { return mask; }

    std::vector<int32_t> seen;
    int currentDisplay = -1;
    float position[2] = {};
    bool usePresses = false;
    // One bit for each display: 1 is display 0 and 2 is display 1.
    int mask = 1;
};
}

// Of four queued events the two presses are used and leave the queue. The key was dispatched but
// not used, and the move wasn't dispatched at all, so these two stay in their old order.
TEST(GUIDispatcher, InputStepSkipsMovesAndDropsUsedEvents)
{
    GUIDispatcher dispatcher;
    Recorder r;
    r.usePresses = true;
    dispatcher.Register(&r);
    GUIEventManager queue;
    for (int type : {kGUIMouseMove, kGUIMouseDown, kGUIKeyDown, kGUIMouseDown})
        queue.Push(Event(type));
    dispatcher.ProcessInputEvents(queue);
    // Each dispatched event gets a layout pass first.
    EXPECT_EQ(r.seen, (std::vector<int32_t>{kGUILayout, kGUIMouseDown, kGUILayout, kGUIKeyDown, kGUILayout, kGUIMouseDown}));
    ASSERT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.At(0)->type, kGUIMouseMove);
    EXPECT_EQ(queue.At(1)->type, kGUIKeyDown);
}

TEST(GUIDispatcher, RepaintUsesTheDisplaysLastQueuedPointerAndOnlyItsBehaviours)
{
    GUIDispatcher dispatcher;
    Recorder first, second;
    second.mask = 2;
    dispatcher.Register(&first);
    dispatcher.Register(&second);
    GUIEventManager queue;
    InputEvent e = Event(kGUIMouseMove);
    e.displayIndex = 1;
    e.mousePosition[0] = 42;
    queue.Push(e);
    // The move isn't dispatched, but its position is remembered for display 1, and the repaint
    // below must report that x of 42.
    dispatcher.ProcessInputEvents(queue);
    dispatcher.RepaintDisplay(1);
    EXPECT_TRUE(first.seen.empty());
    EXPECT_EQ(second.seen, (std::vector<int32_t>{kGUILayout, kGUIRepaint}));
    EXPECT_EQ(second.position[0], 42.f);
    EXPECT_EQ(second.currentDisplay, 1);
    EXPECT_EQ(GetCurrentGUIDisplay(), 0); // back outside dispatch
}

// The first behaviour unregisters the second while the walk is under way. The walk must notice
// this and not call the one that left, since its owner may already have destroyed it.
TEST(GUIDispatcher, ABehaviourLeavingDuringTheWalkIsSkipped)
{
    GUIDispatcher dispatcher;
    Recorder b;
    struct Leaver : Recorder
    {
        bool DoGUI(GUIDisplayState& state, bool layout) override
        {
            // This runs in the layout pass and again in the repaint, so the second call asks to
            // remove a behaviour that is already gone and must change nothing.
            if (other != nullptr)
                owner->Unregister(other);
            return Recorder::DoGUI(state, layout);
        }
        GUIDispatcher* owner = nullptr;
        IGUIBehaviour* other = nullptr;
    } leaver;
    leaver.owner = &dispatcher;
    leaver.other = &b;
    dispatcher.Register(&leaver);
    dispatcher.Register(&b);
    InputEvent repaint = Event(kGUIRepaint);
    dispatcher.DispatchEvent(repaint, false);
    EXPECT_TRUE(b.seen.empty());
    EXPECT_EQ(dispatcher.BehaviourCount(), 1u);
}

TEST(GUIDispatcher, ADispatchInsideOnGUIKeepsTheOuterWalk)
{
    GUIDispatcher dispatcher;
    // The first behaviour repaints another display from inside its OnGUI; the outer walk goes on.
    struct Nester : Recorder
    {
        bool DoGUI(GUIDisplayState& state, bool layout) override
        {
            // Waits for the repaint, so the nested dispatch happens in the middle of the outer
            // event and not during its layout pass.
            if (state.Event().type == kGUIRepaint && owner != nullptr)
            {
                // Clearing the pointer before the nested call makes sure that it is made just
                // once.
                GUIDispatcher* d = std::exchange(owner, nullptr);
                d->RepaintDisplay(1);
                // Read right after the nested repaint of display 1 returns; it must be 0 again, or
                // the rest of the outer walk would run under the wrong display.
                inner = GetCurrentGUIDisplay();
            }
            return Recorder::DoGUI(state, layout);
        }
        GUIDispatcher* owner = nullptr;
        int inner = -1;
    } nester;
    Recorder other, onOne;
    onOne.mask = 2;
    nester.owner = &dispatcher;
    dispatcher.Register(&nester);
    dispatcher.Register(&other);
    dispatcher.Register(&onOne);
    InputEvent repaint = Event(kGUIRepaint);
    dispatcher.DispatchEvent(repaint, false);
    EXPECT_EQ(nester.inner, 0); // back in the outer dispatch's display
    EXPECT_EQ(onOne.seen, (std::vector<int32_t>{kGUILayout, kGUIRepaint}));
    // Exactly one layout and one repaint each: the nested dispatch neither cut the outer walk
    // short nor made it call a behaviour twice.
    EXPECT_EQ(other.seen, (std::vector<int32_t>{kGUILayout, kGUIRepaint}));
    EXPECT_EQ(nester.seen, (std::vector<int32_t>{kGUILayout, kGUIRepaint}));
}
