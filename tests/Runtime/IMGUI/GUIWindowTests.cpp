#include "Runtime/IMGUI/GUIWindows.h"
#include "tests/Runtime/IMGUI/GUILogText.h"

#include <gtest/gtest.h>

TEST(GUIWindows, SecondModalWindowIsRefused)
{
    GUIDisplayState state;
    GUILogText log;
    const GUIRect first{10, 10, 100, 100}, second{50, 50, 80, 80};
    GUIRect r = DoGUIWindow(state, 1, 0, first, "one", true, true);
    EXPECT_EQ(r.x, 10.f);
    EXPECT_EQ(log.Take(), "");
    r = DoGUIWindow(state, 2, 0, second, "two", true, true);
    EXPECT_NE(log.Take().find("You cannot show two modal windows at once"), std::string::npos);
    EXPECT_EQ(r.x, 50.f);
    EXPECT_EQ(state.windows->Find(2), nullptr);
    EXPECT_EQ(state.windows->modal->id, 1);
}

TEST(GUIWindows, ExistingWindowMadeModalWhileAnotherIsStaysInTheArray)
{
    GUIDisplayState state;
    GUILogText log;
    DoGUIWindow(state, 1, 0, GUIRect{0, 0, 10, 10}, "plain", true, false);
    DoGUIWindow(state, 2, 0, GUIRect{0, 0, 10, 10}, "modal", true, true);
    DoGUIWindow(state, 1, 0, GUIRect{5, 5, 10, 10}, "plain", true, true);
    EXPECT_NE(log.Take().find("Attempting to show modal windows at once; the newer windows will not be modal"), std::string::npos);
    ASSERT_EQ(state.windows->windows.size(), 1u);
    EXPECT_EQ(state.windows->windows[0]->rect.x, 5.f); // updated all the same
    EXPECT_EQ(state.windows->modal->id, 2);
}

TEST(GUIWindows, PlainWindowMovesIntoAnEmptyModalSlot)
{
    GUIDisplayState state;
    DoGUIWindow(state, 3, 0, GUIRect{0, 0, 10, 10}, "w", true, false);
    DoGUIWindow(state, 3, 0, GUIRect{0, 0, 10, 10}, "w", true, true);
    EXPECT_TRUE(state.windows->windows.empty());
    ASSERT_TRUE(state.windows->modal);
    EXPECT_EQ(state.windows->modal->id, 3);
}

TEST(GUIWindows, AMovedRectSurvivesTheNextWindowCall)
{
    GUIDisplayState state;
    DoGUIWindow(state, 4, 0, GUIRect{0, 0, 10, 10}, "w", true, false);
    MoveGUIWindow(state, 4, GUIRect{30, 40, 10, 10});
    GUIRect r = DoGUIWindow(state, 4, 0, GUIRect{0, 0, 10, 10}, "w", true, false);
    EXPECT_EQ(r.x, 30.f);
    r = DoGUIWindow(state, 4, 0, GUIRect{0, 0, 10, 10}, "w", true, false);
    EXPECT_EQ(r.x, 0.f);
    EXPECT_EQ(GetGUIWindowRect(state, 99).width, 0.f);
}

TEST(GUIWindows, WindowInsideAWindowFunctionIsRefused)
{
    GUIDisplayState state;
    DoGUIWindow(state, 1, 0, GUIRect{0, 0, 10, 10}, "w", true, false);
    state.windows->current = state.windows->Find(1);
    GUILogText log;
    GUIRect r = DoGUIWindow(state, 2, 0, GUIRect{1, 1, 10, 10}, "inner", true, false);
    EXPECT_EQ(r.width, 0.f);
    EXPECT_NE(log.Take().find("You called GUI.Window inside a another window's function"), std::string::npos);
}
