/*
 * Exercises GUI windows from the single call that shows one up to whole event passes. A window
 * shown by DoGUIWindow becomes a record in the display state, either in an array ordered front to
 * back or in the one modal slot. The pass tests show windows in a layout pass and then send a
 * press, release or repaint through them, while a script hook stands in for the window functions
 * and records who was called. That hook is global, so each test that sets it also clears it.
 */
#include "Runtime/IMGUI/GUIScriptHooks.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "tests/Runtime/IMGUI/GUILogText.h"

#include <gtest/gtest.h>

namespace
{
// Shows one window outside of any pass, with only the modal flag filled in, and returns the rect
// DoGUIWindow settled on.
GUIRect Show(GUIDisplayState& state, int32_t id, const GUIRect& rect, bool modal)
{
    GUIWindowCall call;
    call.modal = modal;
    return DoGUIWindow(state, id, 0, rect, call);
}
}

TEST(GUIWindows, SecondModalWindowIsRefused)
{
    GUIDisplayState state;
    GUILogText log;
    const GUIRect first{10, 10, 100, 100}, second{50, 50, 80, 80};
    GUIRect r = Show(state, 1, first, true);
    EXPECT_EQ(r.x, 10.f);
    EXPECT_EQ(log.Take(), "");
    r = Show(state, 2, second, true);
    EXPECT_NE(log.Take().find("You cannot show two modal windows at once"), std::string::npos);
    // The refused call hands back the rect it was given, but leaves no record behind and does not
    // disturb window 1 in the slot.
    EXPECT_EQ(r.x, 50.f);
    EXPECT_EQ(state.windows->Find(2), nullptr);
    EXPECT_EQ(state.windows->modal->id, 1);
}

TEST(GUIWindows, ExistingWindowMadeModalWhileAnotherIsStaysInTheArray)
{
    GUIDisplayState state;
    GUILogText log;
    Show(state, 1, GUIRect{0, 0, 10, 10}, false);
    Show(state, 2, GUIRect{0, 0, 10, 10}, true);
    // Window 1 already has a record, so this differs from a refused new window: it only fails to
    // become modal, and its rect is still updated.
    Show(state, 1, GUIRect{5, 5, 10, 10}, true);
    EXPECT_NE(log.Take().find("Attempting to show modal windows at once; the newer windows will not be modal"), std::string::npos);
    ASSERT_EQ(state.windows->windows.size(), 1u);
    EXPECT_EQ(state.windows->windows[0]->rect.x, 5.f); // updated all the same
    EXPECT_EQ(state.windows->modal->id, 2);
}

TEST(GUIWindows, PlainWindowMovesIntoAnEmptyModalSlot)
{
    GUIDisplayState state;
    Show(state, 3, GUIRect{0, 0, 10, 10}, false);
    Show(state, 3, GUIRect{0, 0, 10, 10}, true);
    // The record moves and is not copied, so one ID is never in both the array and the slot here.
    EXPECT_TRUE(state.windows->windows.empty());
    ASSERT_TRUE(state.windows->modal);
    EXPECT_EQ(state.windows->modal->id, 3);
}

TEST(GUIWindows, AMovedRectSurvivesTheNextWindowCall)
{
    GUIDisplayState state;
    Show(state, 4, GUIRect{0, 0, 10, 10}, false);
    // A rect set this way outranks the caller's rect for one call. The next Show returns x = 30
    // and the one after it returns the caller's 0 again.
    MoveGUIWindow(state, 4, GUIRect{30, 40, 10, 10});
    GUIRect r = Show(state, 4, GUIRect{0, 0, 10, 10}, false);
    EXPECT_EQ(r.x, 30.f);
    r = Show(state, 4, GUIRect{0, 0, 10, 10}, false);
    EXPECT_EQ(r.x, 0.f);
    // An ID with no record gives a rect of zero width.
    EXPECT_EQ(GetGUIWindowRect(state, 99).width, 0.f);
}

TEST(GUIWindows, WindowInsideAWindowFunctionIsRefused)
{
    GUIDisplayState state;
    Show(state, 1, GUIRect{0, 0, 10, 10}, false);
    // Setting the current window by hand puts the state in the condition it has while window 1's
    // function runs.
    state.windows->current = state.windows->Find(1);
    GUILogText log;
    GUIRect r = Show(state, 2, GUIRect{1, 1, 10, 10}, false);
    // Here the refusal returns an empty rect, unlike the second modal window, which got its own
    // rect back.
    EXPECT_EQ(r.width, 0.f);
    EXPECT_NE(log.Take().find("You called GUI.Window inside a another window's function"), std::string::npos);
}

namespace
{
// Window functions as the tests see them: every call is recorded, and a window
// function that sees a press uses it.
std::vector<std::pair<int32_t, int32_t>>& WindowCalls()
{
    // Pairs of window ID and event type, in call order.
    static std::vector<std::pair<int32_t, int32_t>> calls;
    return calls;
}

// Installs the recording hook for one test and removes it at scope end, also when an ASSERT leaves
// the test early.
struct WindowHooks
{
    WindowHooks()
    {
        WindowCalls().clear();
        GetGUIScriptHooks().callWindowFunction = [](GUIWindowRecord& w, GUIDisplayState& s) {
            // Recorded before the event is marked used, so a press is kept as kGUIMouseDown.
            WindowCalls().push_back({w.id, s.Event().type});
            if (s.Event().type == kGUIMouseDown)
                s.Event().type = kGUIUsed;
        };
    }
    ~WindowHooks() { GetGUIScriptHooks().callWindowFunction = nullptr; }
};

// Shows windows during the layout pass of one frame; the function handle is any non-zero value.
void ShowWindows(GUIDisplayState& state, std::initializer_list<std::pair<int32_t, GUIRect>> windows, int modal = -1)
{
    // DoGUIWindow calls go between BeginGUIWindows and EndGUIWindows of a layout pass. That pass
    // also decides which windows live on, so leaving an ID out of the list removes its window.
    state.Event().type = kGUILayout;
    BeginGUIWindows(state, false, false);
    for (const auto& [id, rect] : windows)
    {
        GUIWindowCall call;
        call.function = 1;
        // The default of -1 matches none of the IDs used in these tests, so no window is modal
        // unless asked for.
        call.modal = id == modal;
        DoGUIWindow(state, id, 0, rect, call);
    }
    // EndGUIWindows runs inside a begun clip stack event, whereas BeginGUIWindows above is called
    // outside one.
    state.ClipStack().BeginEvent(state.Event());
    EndGUIWindows(state, false);
    state.ClipStack().EndEvent(state.Event());
}

// Sends a fresh mouse press through the windows and returns what is left of it: kGUIUsed if a
// window function took it, kGUIMouseDown if it hit none.
int32_t Press(GUIDisplayState& state, float x, float y)
{
    InputEvent& e = state.Event();
    // Overwriting the whole event clears whatever the previous pass left in it.
    e = InputEvent();
    e.type = kGUIMouseDown;
    e.mousePosition[0] = x;
    e.mousePosition[1] = y;
    BeginGUIWindows(state, true, false);
    return e.type;
}
} // namespace

TEST(GUIWindowPasses, PressRaisesAndFocusesTheWindowUnderThePointer)
{
    WindowHooks hooks;
    GUIDisplayState state;
    ShowWindows(state, {{1, GUIRect{0, 0, 100, 100}}, {2, GUIRect{50, 50, 100, 100}}});
    ASSERT_EQ(state.windows->windows.size(), 2u);
    EXPECT_EQ(state.windows->windows[0]->id, 1); // front

    WindowCalls().clear();
    // The windows cover 0 to 100 and 50 to 150 on both axes, so (120, 120) lies in the second one
    // alone.
    EXPECT_EQ(Press(state, 120, 120), kGUIUsed); // only window 2 is there
    ASSERT_EQ(WindowCalls().size(), 1u);
    EXPECT_EQ(WindowCalls()[0].first, 2);
    EXPECT_EQ(state.windows->focusedWindowID, 2);
    EXPECT_EQ(state.windows->windows[0]->id, 2); // raised to the front

    EXPECT_EQ(Press(state, 500, 500), kGUIMouseDown);
    // A press that hits no window takes the focus away, and -1 stands for no focus.
    EXPECT_EQ(state.windows->focusedWindowID, -1);
}

TEST(GUIWindowPasses, AWindowNotShownInALayoutPassIsGone)
{
    WindowHooks hooks;
    GUIDisplayState state;
    ShowWindows(state, {{1, GUIRect{0, 0, 10, 10}}, {2, GUIRect{0, 0, 10, 10}}});
    // Both windows cover (5, 5). Window 1 was shown first, so it is in front and gets the press.
    Press(state, 5, 5);
    EXPECT_EQ(state.windows->focusedWindowID, 1);
    ShowWindows(state, {{2, GUIRect{0, 0, 10, 10}}});
    ASSERT_EQ(state.windows->windows.size(), 1u);
    EXPECT_EQ(state.windows->windows[0]->id, 2);
    EXPECT_EQ(state.windows->focusedWindowID, -1); // the focused window went with it

    // Shown again, it is a new record with the rect given now.
    ShowWindows(state, {{2, GUIRect{0, 0, 10, 10}}, {1, GUIRect{30, 30, 10, 10}}});
    EXPECT_EQ(GetGUIWindowRect(state, 1).x, 30.f);
}

TEST(GUIWindowPasses, ModalWindowTakesPressesAndEverythingElseSeesIgnore)
{
    WindowHooks hooks;
    GUIDisplayState state;
    ShowWindows(state, {{1, GUIRect{0, 0, 100, 100}}, {9, GUIRect{200, 200, 50, 50}}}, 9);
    ASSERT_TRUE(state.windows->modal);
    WindowCalls().clear();
    // A press outside the modal window still goes to it first, then reads as ignore.
    InputEvent& e = state.Event();
    e = InputEvent();
    // A release and not a press, because the hook marks presses as used. The kGUIIgnore checked
    // below can therefore only come from the window code.
    e.type = kGUIMouseUp;
    e.mousePosition[0] = 5;
    e.mousePosition[1] = 5;
    BeginGUIWindows(state, true, false);
    ASSERT_EQ(WindowCalls().size(), 1u);
    EXPECT_EQ(WindowCalls()[0].first, 9);
    EXPECT_EQ(state.Event().type, kGUIIgnore);

    // Repaint: the array's windows back to front, the modal window last and with hover allowed.
    WindowCalls().clear();
    e = InputEvent();
    e.type = kGUIRepaint;
    // Array windows and the modal window are repainted by separate calls, each in its own clip
    // stack event. The order of the two calls puts the modal window on top.
    state.ClipStack().BeginEvent(e);
    EndGUIWindows(state, true);
    state.ClipStack().EndEvent(e);
    state.ClipStack().BeginEvent(e);
    RepaintGUIModalWindow(state);
    state.ClipStack().EndEvent(e);
    ASSERT_EQ(WindowCalls().size(), 2u);
    EXPECT_EQ(WindowCalls()[0].first, 1);
    EXPECT_EQ(WindowCalls()[1].first, 9);
    EXPECT_TRUE(GetGUIControlState().hoverAllowed);
}

TEST(GUIWindowPasses, WindowFunctionsRunInTheWindowsClipWithItsOwnControlIDs)
{
    GUIDisplayState state;
    ShowWindows(state, {{4, GUIRect{100, 40, 60, 60}}});
    GUIWindowRecord* window = state.windows->Find(4);
    // Static locals, because the hook lambda captures nothing. The values are copied out during
    // the call, as the state is reset once the window function returns.
    static GUIWindowRecord* s_Current;
    static float s_Local[2];
    static GUIControlIDList* s_List;
    GetGUIScriptHooks().callWindowFunction = [](GUIWindowRecord&, GUIDisplayState& s) {
        s_Current = s.windows->current;
        s_Local[0] = s.Event().mousePosition[0];
        s_Local[1] = s.Event().mousePosition[1];
        s_List = s.CurrentList();
    };
    Press(state, 110, 50);
    GetGUIScriptHooks().callWindowFunction = nullptr;
    EXPECT_EQ(s_Current, window);
    // The pointer is seen relative to the window's corner: 110 - 100 = 10 and 50 - 40 = 10.
    EXPECT_EQ(s_Local[0], 10.f);
    EXPECT_EQ(s_Local[1], 10.f);
    EXPECT_EQ(s_List, &window->controlIDs);
    // The current window and the clip pushed for it are both undone after the call.
    EXPECT_EQ(state.windows->current, nullptr);
    EXPECT_EQ(state.ClipStack().Depth(), 0u);
}
