/*
 * Checks how a GUIDisplayState hands out control IDs, how Tab moves keyboard focus and which event
 * type a control gets to see. RunPass brackets the ID requests with BeginOnGUI and EndOnGUI on a
 * list owned by the caller; passing the same list again is what lets IDs persist from pass to
 * pass. The Tab cases collect IDs in a layout pass, rerun the passes under the key event and then
 * ask for the next control. The hot control lives outside the display state, so the test that sets
 * it also puts it back to 0.
 */
#include "Runtime/IMGUI/GUIState.h"

#include <gtest/gtest.h>

namespace
{
// One OnGUI pass over a behaviour that makes keyboard-focusable controls with the given hints.
std::vector<int32_t> RunPass(GUIDisplayState& state, GUIControlIDList& list, const std::vector<int32_t>& hints, int focusType = 1)
{
    state.BeginOnGUI(list);
    std::vector<int32_t> ids;
    for (int32_t hint : hints)
        ids.push_back(state.GetControlID(hint, focusType));
    state.EndOnGUI();
    return ids;
}

void MakeTabEvent(GUIDisplayState& state, bool shift)
{
    // Init comes first so that nothing from the preceding layout event is left to mix with the key
    // fields set below.
    state.Event().Init(0);
    state.Event().type = kGUIKeyDown;
    state.Event().character = 9;
    state.Event().modifiers = shift ? 1 : 0;
}
}

TEST(GUIControlIDs, SameHintsInSamePassOrderKeepTheirIDs)
{
    GUIDisplayState state;
    GUIControlIDList list;
    state.Event().type = kGUIRepaint;
    std::vector<int32_t> first = RunPass(state, list, {10, 20, 30});
    EXPECT_EQ(RunPass(state, list, {10, 20, 30}), first);
    // Created out of order: a hint whose record lies before the position is not found again.
    std::vector<int32_t> swapped = RunPass(state, list, {20, 10});
    // 20 matches the second record, which moves the position past the first one; 10 then finds
    // nothing ahead of it and gets a different ID.
    EXPECT_EQ(swapped[0], first[1]);
    EXPECT_NE(swapped[1], first[0]);
}

TEST(GUIControlIDs, OutsideOnGUIGivesConsecutiveNumbers)
{
    GUIDisplayState state;
    // Without BeginOnGUI there is no list to match against, so even an equal hint gets a new
    // number.
    int32_t a = state.GetControlID(1, 1);
    EXPECT_EQ(state.GetControlID(1, 1), a + 1);
}

TEST(GUIControlIDs, UsedEventGivesMinusOneAndLeavesTheListAlone)
{
    GUIDisplayState state;
    GUIControlIDList list;
    state.Event().type = kGUIUsed;
    state.pendingControlName = "field";
    // Both requests give -1 without adding a record, and the pending name looks up as -1 as well.
    EXPECT_EQ(RunPass(state, list, {5, 6}), (std::vector<int32_t>{-1, -1}));
    EXPECT_TRUE(list.records.empty());
    EXPECT_EQ(state.NameToControlID("field"), -1);
}

TEST(GUIControlIDs, PendingNameGoesToTheNextNamedControl)
{
    GUIDisplayState state;
    GUIControlIDList list;
    state.Event().type = kGUIRepaint;
    state.BeginOnGUI(list);
    state.pendingControlName = "name";
    state.GetControlID(1, 2); // focus type 2 leaves the name pending
    int32_t id = state.GetControlID(2, 1);
    state.EndOnGUI();
    EXPECT_EQ(state.NameToControlID("name"), id);
}

// Controls are named by list and position, since their real IDs are known only after a pass. A
// position counts only when its list isn't -1.
struct TabCase
{
    const char* what;
    std::vector<std::vector<int32_t>> behaviours; // hints per behaviour
    int focusedList, focusedIndex; // -1: nothing focused
    bool shift;
    int expectList, expectIndex; // -1: keyboard control 0
};

class GUITabOrder : public ::testing::TestWithParam<TabCase> {};

TEST_P(GUITabOrder, MovesKeyboardControl)
{
    const TabCase& c = GetParam();
    GUIDisplayState state;
    std::vector<GUIControlIDList> lists(c.behaviours.size());
    std::vector<std::vector<int32_t>> ids;
    state.Event().type = kGUILayout;
    for (size_t i = 0; i < lists.size(); ++i)
        ids.push_back(RunPass(state, lists[i], c.behaviours[i], c.behaviours[i].empty() ? 0 : 1));
    // In the first case list 0, index 1 picks the ID that hint 2 received in the layout pass.
    state.keyboardControl = c.focusedList < 0 ? 0 : ids[size_t(c.focusedList)][size_t(c.focusedIndex)];

    MakeTabEvent(state, c.shift);
    int direction = TabDirection(state.Event());
    ASSERT_EQ(direction, c.shift ? -1 : 1);
    std::vector<const GUIControlIDList*> pointers;
    // FindNextKeyboardControl is given only the lists and a direction, not the state, so
    // keyboardControl has to be set before these passes run. The expected ID comes from the layout
    // pass, so the case also relies on the rerun finding the same IDs.
    for (size_t i = 0; i < lists.size(); ++i)
    {
        RunPass(state, lists[i], c.behaviours[i]);
        pointers.push_back(&lists[i]);
    }
    int32_t expected = c.expectList < 0 ? 0 : ids[size_t(c.expectList)][size_t(c.expectIndex)];
    EXPECT_EQ(FindNextKeyboardControl(pointers, direction > 0), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, GUITabOrder, ::testing::Values(
    TabCase{"B focused, Tab", {{1, 2, 3}}, 0, 1, false, 0, 2},
    TabCase{"B focused, Shift+Tab", {{1, 2, 3}}, 0, 1, true, 0, 0},
    TabCase{"C focused, Tab wraps in the only list", {{1, 2, 3}}, 0, 2, false, 0, 0},
    TabCase{"A focused, Shift+Tab wraps to the last", {{1, 2, 3}}, 0, 0, true, 0, 2},
    TabCase{"C focused, Tab goes to the next list", {{1, 2, 3}, {4, 5}}, 0, 2, false, 1, 0},
    TabCase{"first of second list, Shift+Tab goes back", {{1, 2, 3}, {4, 5}}, 1, 0, true, 0, 2},
    TabCase{"nothing focused, Tab takes the first", {{1, 2}, {3}}, -1, 0, false, 0, 0},
    TabCase{"nothing focused, Shift+Tab takes the very last", {{1, 2}, {3}}, -1, 0, true, 1, 0},
    TabCase{"nothing focusable", {{}}, -1, 0, false, -1, 0}));

TEST(GUITabOrder, OnlyTabKeyDownsHaveADirection)
{
    InputEvent e;
    e.type = kGUIKeyDown;
    e.character = 25; // back-tab character
    // The back-tab character counts as Tab, but the direction follows the Shift modifier, which
    // isn't set here, so the answer is forward.
    EXPECT_EQ(TabDirection(e), 1);
    e.character = 'a';
    EXPECT_EQ(TabDirection(e), 0);
    e.type = kGUIKeyUp;
    e.character = 9;
    EXPECT_EQ(TabDirection(e), 0);
}

TEST(GUIEventTypes, DisabledGUIReadsPressesAsIgnore)
{
    GUIDisplayState state;
    struct Case { int32_t type; int enabled; int32_t seen; } cases[] = {
        {kGUIMouseDown, 0, kGUIIgnore}, {kGUIKeyDown, 0, kGUIIgnore}, {kGUIRepaint, 0, kGUIRepaint},
        {kGUILayout, 0, kGUILayout}, {kGUIUsed, 0, kGUIUsed}, {kGUIMouseDown, 1, kGUIMouseDown},
    };
    // Disabling hides presses and keys only; layout, repaint and used events come through
    // unchanged, so a disabled GUI can still be laid out and drawn.
    for (const Case& c : cases)
    {
        state.Event().Init(0);
        state.Event().type = c.type;
        state.ClipStack().BeginEvent(state.Event());
        state.enabled = c.enabled;
        EXPECT_EQ(GetEventType(state), c.seen) << c.type << " enabled " << c.enabled;
    }
}

TEST(GUIEventTypes, PressOutsideTheClipReadsIgnoreExceptForTheHotControl)
{
    GUIDisplayState state;
    state.Event().Init(0);
    state.Event().type = kGUIMouseDown;
    // The pointer is at x = 500, well outside the 100 wide clip pushed below.
    state.Event().mousePosition[0] = 500.f;
    state.ClipStack().BeginEvent(state.Event());
    float scroll[2] = {}, render[2] = {};
    state.ClipStack().Push(state.Event(), GUIRect{0, 0, 100, 100}, scroll, render, false);
    EXPECT_EQ(GetEventType(state), kGUIIgnore);
    GetGUIControlState().hotControl = 42;
    // The hot control keeps receiving mouse events beyond the clip, so a control that took a press
    // can follow it to the end; control 7 gets Ignore.
    EXPECT_EQ(GetEventTypeForControl(state, 42), kGUIMouseDown);
    EXPECT_EQ(GetEventTypeForControl(state, 7), kGUIIgnore);
    GetGUIControlState().hotControl = 0;
}
