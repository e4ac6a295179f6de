// The page system: page changes, preloads spread over frames, the history,
// popups, the overlay, the timed notice and the countdown timer.
#include <string>
#include <vector>

#include "scripts/app/framework/PageFlow.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"

namespace
{
using Kavrim::FlowScreen;
using Kavrim::PageManager;
using Kavrim::PageScreen;
using ScriptRuntime::String;

String* PageText(const std::string& s) { return ScriptRuntime::NewStringWithLength(s.data(), s.size()); }
// The list hands out the address of the slot, not the element, hence the pointer to a pointer. The
// element type is not checked, so T must match what the list holds.
template <class T> T* At(ScriptRuntime::ListObject* list, int32_t i) { return *static_cast<T**>(ScriptRuntime::ListElementAddress(list, i)); }

// Runs the page manager with the page table it builds itself. Tests that need other pages or
// screens clear the list or make their own with NewScreen.
class Pages : public PageSceneTest
{
protected:
    void SetUp() override
    {
        PageSceneTest::SetUp();
        MakeCanvases();
        EngineDouble::GameObjectRecord* go = world.NewGameObject("PageManager");
        manager = static_cast<PageManager*>(world.AddComponent(go, AppClass("PageManager")));
        EngineDouble::Send(manager, "Awake");
    }
    // Makes a screen that belongs to no page yet. A test adds it with AddScreen or hands it
    // straight to the manager.
    PageScreen* NewScreen(int32_t id, bool preload, bool pageLevel = false)
    {
        auto* s = static_cast<PageScreen*>(ScriptRuntime::NewObject(AppClass("PageScreen")));
        s->Construct(id, PageText("Screen" + std::to_string(id)), preload, false, pageLevel);
        return s;
    }
    Kavrim::UiPage* Page(int32_t id)
    {
        for (int32_t i = 0; i < ScriptRuntime::ListCount(manager->pages); ++i)
            if (At<Kavrim::UiPage>(manager->pages, i)->id == id) return At<Kavrim::UiPage>(manager->pages, i);
        return nullptr;
    }
    // Looks through the page's list of screens and gives null when the id is not there. The
    // page-level screen is not in that list; it is reached through mainScreen.
    PageScreen* ScreenOf(Kavrim::UiPage* page, int32_t id)
    {
        for (int32_t i = 0; i < ScriptRuntime::ListCount(page->screens); ++i)
            if (At<PageScreen>(page->screens, i)->id == id) return At<PageScreen>(page->screens, i);
        return nullptr;
    }
    // Frames until the page is shown (state 6), at most `limit`.
    void RunUntilShown(Kavrim::UiPage* page, int limit = 20)
    {
        // The condition is tested before each frame, so no frame runs once the page is shown. That
        // matters to tests that count the frames afterwards.
        for (int i = 0; i < limit && !(manager->currentPage == page && page->state == 6); ++i)
            RunFrames(1);
        // Running out of frames shows up here as a failure. A fatal assertion in a helper ends the
        // helper and not the test that called it.
        ASSERT_EQ(manager->currentPage, page);
        ASSERT_EQ(page->state, 6);
    }
    PageManager* manager = nullptr;
};

TEST_F(Pages, TheTableHoldsBothPages)
{
    Kavrim::UiPage* first = Page(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->mainScreen, nullptr);
    EXPECT_EQ(first->mainScreen->id, 2) << "the page-level screen is the main screen";
    // The six are screens 3 to 8. Screen 2 is page-level and is held in mainScreen, so it does not
    // count.
    EXPECT_EQ(ScriptRuntime::ListCount(first->screens), 6);
    ASSERT_NE(Page(3), nullptr);
    EXPECT_EQ(ScriptRuntime::ListCount(Page(3)->screens), 1);
}

TEST_F(Pages, LeavingAPageUnloadsItAndClearsHistoryAndPopups)
{
    Kavrim::UiPage* first = Page(2);
    // Screen 0 matches no id in the table, so the page opens with its main screen and no other
    // screen is asked for.
    manager->GoToPage(2, 0);
    RunUntilShown(first);
    EXPECT_TRUE(first->mainScreen->loaded);
    EXPECT_TRUE(ScreenOf(first, 3)->loaded) << "a preload screen";
    EXPECT_FALSE(ScreenOf(first, 4)->loaded);
    EXPECT_TRUE(scene.sceneLoads.empty()) << "the page's scene is the active one";
    // The map has one entry per object whose order was set, so 2 means both canvases got one,
    // however often it was set.
    EXPECT_EQ(scene.sortingOrders.size(), 2u);
    // Screen 4 is not a preload, so it is loaded now. The four frames cover its loading as well as
    // its showing.
    manager->ShowScreen(4);
    RunFrames(4);
    EXPECT_EQ(manager->currentScreen, ScreenOf(first, 4));
    EXPECT_EQ(manager->currentScreen->state, 4);
    EXPECT_EQ(ScriptRuntime::ListCount(manager->history), 1);
    // Opened so that leaving the page has a popup to clear, besides the one entry in the history.
    ASSERT_NE(manager->OpenPopup(1), nullptr);

    Kavrim::UiPage* second = Page(3);
    manager->GoToPage(3, 1);
    RunFrames(2); // the shown page turns to leaving, then leaves
    EXPECT_EQ(ScriptRuntime::ListCount(manager->history), 0);
    EXPECT_EQ(ScriptRuntime::ListCount(manager->popups), 0);
    // Screen 3 was loaded as a preload and screen 4 on demand, so both ways of loading are undone.
    // Screen 5 was not loaded at all and has to stay so.
    for (int32_t id : {3, 4, 5})
        EXPECT_FALSE(ScreenOf(first, id)->loaded) << id;
    RunUntilShown(second);
    EXPECT_EQ(scene.sceneLoads, (std::vector<std::string>{Kavrim::kSecondPageScene}));
    // The count starts at 0 in SetUp, so the 2 are the change to page 2 and the change to page 3.
    EXPECT_EQ(scene.unloads, 2) << "one release per page change";
    // The page counts as shown before the screen asked for with it is up. These frames let screen
    // 1 get to state 4.
    RunFrames(3);
    EXPECT_EQ(manager->currentScreen, ScreenOf(second, 1));
    EXPECT_EQ(manager->currentScreen->state, 4);
}

TEST_F(Pages, FivePreloadsLoadOverThreeFrames)
{
    // Takes out the table's pages, so that the page built here is the only one the manager can
    // find.
    ScriptRuntime::ListClear(manager->pages);
    auto* page = static_cast<Kavrim::UiPage*>(ScriptRuntime::NewObject(AppClass("UiPage")));
    page->Construct(9, PageText("Menu"));
    for (int32_t id = 1; id <= 6; ++id)
        page->AddScreen(NewScreen(id, id != 3)); // five preloads, one that waits
    // The list reads its element through a pointer, so the address of the reference is passed and
    // not the reference itself.
    ScriptRuntime::ListAdd(manager->pages, &page);
    manager->GoToPage(9, 0);
    // State 5 is the one in which preloads are loaded. Counting starts on reaching it, so the
    // frames spent on the scene change do not blur the result.
    while (page->state != 5)
        RunFrames(1);
    std::vector<int> loadedAfterFrame;
    for (int frame = 0; frame < 3; ++frame)
    {
        RunFrames(1);
        int loaded = 0;
        // The flag adds 1 for a loaded screen and 0 otherwise, which gives the running total after
        // this frame.
        for (int32_t i = 0; i < ScriptRuntime::ListCount(page->screens); ++i)
            loaded += At<PageScreen>(page->screens, i)->loaded;
        loadedAfterFrame.push_back(loaded);
    }
    // Two screens at most are loaded in a frame, so five take three frames: 2, then 4, then the
    // one left over. The page turns to state 6 in the same frame as the last load.
    EXPECT_EQ(loadedAfterFrame, (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(page->state, 6);
}

TEST_F(Pages, HistoryKeepsEightAndPopsPastTheCurrentScreen)
{
    std::vector<PageScreen*> screens;
    for (int32_t id = 1; id <= 9; ++id)
    {
        // Nine pushes against a limit of eight: screen 1 drops out and screen 2, at index 1 of the
        // vector, moves to the front.
        screens.push_back(NewScreen(id, false));
        manager->PushHistory(screens.back());
    }
    ASSERT_EQ(ScriptRuntime::ListCount(manager->history), Kavrim::kHistoryLimit);
    EXPECT_EQ(At<FlowScreen>(manager->history, 0), screens[1]) << "the oldest went";

    ScriptRuntime::ListClear(manager->history);
    PageScreen* four = NewScreen(4, false);
    PageScreen* five = NewScreen(5, false);
    for (PageScreen* s : {four, five, five})
        manager->PushHistory(s);
    // The history is now 4, 5, 5 with 5 current. Popping throws away both entries of 5, since
    // going back to the shown screen would change nothing, and then removes and returns 4, which
    // leaves the list empty.
    manager->currentScreen = five;
    EXPECT_EQ(manager->PopHistory(), four);
    EXPECT_EQ(ScriptRuntime::ListCount(manager->history), 0);
    EXPECT_EQ(manager->PopHistory(), five) << "an empty history gives the current screen";
}

TEST_F(Pages, APopupOfTheSameTypeReplacesTheOlderAndUnknownTypesGiveNull)
{
    Kavrim::PopupScreen* first = manager->OpenPopup(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->state, 2) << "loaded in the call";
    Kavrim::PopupScreen* other = manager->OpenPopup(3);
    // The list goes from 2, 3 to 3, 2: the older popup of type 2 is taken out and the new one is
    // added at the end, which is why index 0 is now the popup of type 3.
    Kavrim::PopupScreen* second = manager->OpenPopup(2);
    ASSERT_EQ(ScriptRuntime::ListCount(manager->popups), 2);
    EXPECT_EQ(At<Kavrim::PopupScreen>(manager->popups, 0), other);
    EXPECT_EQ(At<Kavrim::PopupScreen>(manager->popups, 1), second);
    RunFrames(3);
    EXPECT_EQ(first->state, 2) << "the replaced popup is no longer stepped";
    EXPECT_EQ(second->state, 4);

    // The count is taken beforehand and compared as a difference, so log lines from the popups
    // opened above do not matter.
    const int errors = world.CountLogs(0);
    EXPECT_EQ(manager->OpenPopup(5), nullptr);
    EXPECT_EQ(world.CountLogs(0), errors + 1);

    // With false the popups close over the following frames. Their entries turn to null and stay
    // in the list, so the second call has to cope with nulls.
    manager->CloseAllPopups(false);
    RunFrames(2);
    EXPECT_EQ(At<Kavrim::PopupScreen>(manager->popups, 0), nullptr) << "a hidden popup leaves an empty entry";
    manager->CloseAllPopups(true); // passes over the empty entries
}

TEST_F(Pages, NoticeOf2500MillisecondsHidesAfterTwoAndAHalfSeconds)
{
    manager->ShowNoticeMs(PageText("Saved"), 2500);
    EngineDouble::GameObjectRecord* notice = PageScene::Child(front, Kavrim::kNoticeName);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->active);
    EXPECT_EQ(PageScene::ChildNames(front).back(), Kavrim::kNoticeName);
    // Nine steps of 0.25 s make 2.25 s and the tenth makes 2.5 s, exactly the 2500 ms asked for. A
    // quarter is exact in binary, so no rounding can move the limit by a frame.
    RunFrames(9, 0.25);
    EXPECT_TRUE(notice->active) << "2.25 s";
    RunFrames(1, 0.25);
    EXPECT_FALSE(notice->active) << "2.5 s";
    // The timer is dropped when the notice hides, so a null timer means that no notice is running.
    EXPECT_EQ(manager->notice->timer, nullptr);
}

TEST_F(Pages, OverlayShowsTheVariantOfItsKindBelowTheNotice)
{
    // The notice comes first, so the overlay cannot get its place merely by being added earlier.
    // No frame runs in this test, so the 100 ms do not pass.
    manager->ShowNoticeMs(PageText("x"), 100);
    manager->ShowOverlay(1);
    EngineDouble::GameObjectRecord* overlay = PageScene::Child(front, Kavrim::kOverlayName);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->active);
    const std::vector<std::string> order = PageScene::ChildNames(front);
    // Later siblings are drawn over earlier ones. The last place belongs to the notice, so the
    // overlay must be last but one.
    EXPECT_EQ(order[order.size() - 2], Kavrim::kOverlayName);
    EngineDouble::GameObjectRecord* variants = PageScene::Child(overlay, "Variants");
    ASSERT_NE(variants, nullptr);
    std::vector<bool> on;
    for (auto* v : variants->children)
        on.push_back(v->active);
    // The kind is an index from 0 into the variants, so kind 1 turns on the second of the three
    // and turns the others off.
    EXPECT_EQ(on, (std::vector<bool>{false, true, false}));
    manager->ShowOverlay(7); // no such variant: all off, the overlay still shows
    for (auto* v : variants->children)
        EXPECT_FALSE(v->active);
    EXPECT_TRUE(overlay->active);
    manager->HideOverlay();
    EXPECT_FALSE(overlay->active);
}

TEST_F(Pages, CountdownTimerEdges)
{
    auto* timer = static_cast<Kavrim::CountdownTimer*>(ScriptRuntime::NewObject(AppClass("CountdownTimer")));
    timer->ConstructWith(0);
    // A duration of 0 has to give full progress instead of dividing 0 by 0, and the timer counts
    // as done without a tick.
    EXPECT_FLOAT_EQ(timer->Progress(), 1.0f);
    EXPECT_TRUE(timer->IsDone());
    EXPECT_TRUE(timer->ConsumeDone());
    EXPECT_FALSE(timer->ConsumeDone()) << "once";
    timer->Restart(1.5f);
    EXPECT_FALSE(timer->ConsumeDone());
    timer->Tick(1.0f);
    // One of the 1.5 s has passed and 0.5 s remain, so the progress is 1 - 0.5 / 1.5, about 0.667.
    EXPECT_FLOAT_EQ(timer->Progress(), 1.0f - 0.5f / 1.5f);
    // Far more than the 0.5 s that remain, so that remaining would go to -3.5 without its lower
    // bound.
    timer->Tick(4.0f);
    EXPECT_EQ(timer->remaining, 0.0f) << "never below 0";
    EXPECT_TRUE(timer->ConsumeDone());
}
// An opener with delay 0 opens as it starts; one with a delay opens on the
// first frame at or past it; any later opener of the run stays idle.
TEST_F(Pages, DelayedOpenersOpenOncePerRun)
{
    auto* later = static_cast<Kavrim::DelayedPageOpener*>(world.AddComponent(world.NewGameObject("Later"), AppClass("DelayedPageOpener")));
    later->pageId = 3;
    later->screenId = 1;
    later->delay = 1.5f;
    // Two frames of 0.5 s stay below the delay of 1.5 s. The third reaches it exactly, and being
    // equal is enough to open.
    RunFrames(2, 0.5);
    EXPECT_EQ(manager->targetPage, nullptr) << "1.0 s";
    RunFrames(1, 0.5);
    ASSERT_NE(manager->targetPage, nullptr) << "1.5 s";
    EXPECT_EQ(manager->targetPage->id, 3);

    auto* again = static_cast<Kavrim::DelayedPageOpener*>(world.AddComponent(world.NewGameObject("Again"), AppClass("DelayedPageOpener")));
    // The delay is left at its default, with which an opener opens during Start, as the next test
    // shows. That the target stays page 3 is therefore due to the first opener having opened
    // already.
    again->pageId = 2;
    EngineDouble::Send(again, "Start");
    RunFrames(2, 0.5);
    EXPECT_EQ(manager->targetPage->id, 3) << "a second opener does nothing";
}

// Opening works here whatever tests ran before, so the mark that one opener has opened must not
// carry over from test to test.
TEST_F(Pages, AnOpenerWithoutDelayOpensAsItStarts)
{
    auto* now = static_cast<Kavrim::DelayedPageOpener*>(world.AddComponent(world.NewGameObject("Now"), AppClass("DelayedPageOpener")));
    now->pageId = 2;
    EngineDouble::Send(now, "Start");
    // No frame has run since Start, so the target must have been set within that call.
    ASSERT_NE(manager->targetPage, nullptr);
    EXPECT_EQ(manager->targetPage->id, 2);
}
} // namespace
