// The page table's screens on the page system: their buttons, the hub's
// overlay countdown, the progress screen's text, coroutine and background
// work, the template, the language switch, the pool and the way back.
#include <string>
#include <vector>

#include "scripts/app/framework/HoldButton.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PoolManager.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/PageTableScreens.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/CoroutineDouble.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"

namespace
{
using EngineDouble::GameObjectRecord;
using Kavrim::PageManager;
using Kavrim::PageScreen;
using Kavrim::UiPage;

// The slot's address comes back from the list, so it is read through a pointer to a pointer. T is
// not checked against the element.
template <class T> T* ScreenAt(ScriptRuntime::ListObject* list, int32_t i) { return *static_cast<T**>(ScriptRuntime::ListElementAddress(list, i)); }

// Runs the table's real screens on the doubles. A test places the roots it needs before opening a
// page, then drives the screens with clicks and frames.
class Screens : public PageSceneTest
{
protected:
    void SetUp() override
    {
        PageSceneTest::SetUp();
        // The coroutine double goes in before the manager wakes, so that coroutines started by
        // scripts land in it and are moved on by Frames.
        CoroutineDouble::Install();
        MakeCanvases();
        manager = static_cast<PageManager*>(world.AddComponent(world.NewGameObject("PageManager"), AppClass("PageManager")));
        EngineDouble::Send(manager, "Awake");
        // The layers have to exist before a test places a root. The hub's root goes in the front
        // layer, and the other roots of these tests in the back one.
        backLayer = world.NewGameObject(Kavrim::kScreenLayerName, back);
        frontLayer = world.NewGameObject(Kavrim::kScreenLayerName, front);
    }
    ScriptRuntime::Class* UiClass(const char* name)
    {
        return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name);
    }
    // A screen's root placed under its layer, with buttons (of the class) and texts by name.
    GameObjectRecord* PlaceRoot(GameObjectRecord* layer, const char* resource, std::vector<const char*> buttons, ScriptRuntime::Class* buttonClass = nullptr,
                                std::vector<const char*> texts = {})
    {
        // The root bears the resource's name so that the screen finds it under the layer. Buttons
        // and texts go one level deeper, under Panel, so a screen has to search below its root's
        // direct children.
        GameObjectRecord* root = world.NewGameObject(resource, layer);
        GameObjectRecord* panel = world.NewGameObject("Panel", root);
        for (const char* name : buttons)
        {
            GameObjectRecord* b = world.NewGameObject(name, panel);
            // A null class means the plain Button. The launcher's test passes HoldButton instead,
            // which is used as a Button by ButtonOf.
            world.AddComponent(b, buttonClass ? buttonClass : UiClass("Button"));
            world.AddComponent(world.NewGameObject(Kavrim::kHoldButtonLabelName, b), UiClass("Text"));
        }
        for (const char* name : texts)
            world.AddComponent(world.NewGameObject(name, panel), UiClass("Text"));
        return root;
    }
    // Moves the coroutines on after each frame's updates, as the engine does, so a coroutine
    // started in a frame gets its first step in that same pass. RunFrames alone would leave them
    // standing still.
    void Frames(int count, double seconds = 1.0 / 60.0)
    {
        for (int i = 0; i < count; ++i)
        {
            RunFrames(1, seconds);
            CoroutineDouble::StepAll();
        }
    }
    UiPage* Page(int32_t id)
    {
        for (int32_t i = 0; i < ScriptRuntime::ListCount(manager->pages); ++i)
            if (ScreenAt<UiPage>(manager->pages, i)->id == id) return ScreenAt<UiPage>(manager->pages, i);
        return nullptr;
    }
    PageScreen* ScreenOf(int32_t page, int32_t id)
    {
        UiPage* p = Page(page);
        for (int32_t i = 0; i < ScriptRuntime::ListCount(p->screens); ++i)
            if (ScreenAt<PageScreen>(p->screens, i)->id == id) return ScreenAt<PageScreen>(p->screens, i);
        // The page-level screen is not in the list, so it is compared separately. The page itself
        // must exist, as it is not checked for null.
        return p->mainScreen && p->mainScreen->id == id ? p->mainScreen : nullptr;
    }
    // Page 2 shown with its main screen up and, when asked, a screen current.
    void OpenPage2(int32_t screen = 0)
    {
        manager->GoToPage(2, screen);
        // The page can be shown before its main screen is, so both states are awaited. The check
        // comes before the frame, so none is wasted once both hold.
        for (int i = 0; i < 20 && !(Page(2)->state == 6 && Page(2)->mainScreen->state == 4); ++i)
            Frames(1);
        ASSERT_EQ(Page(2)->mainScreen->state, 4);
    }
    void ShowAndSettle(int32_t id)
    {
        manager->ShowScreen(id);
        // Waits until the screen is current as well as shown, because the old screen stays current
        // for a while after the request. Works for screens of page 2 only.
        for (int i = 0; i < 20 && !(manager->currentScreen == ScreenOf(2, id) && manager->currentScreen->state == 4); ++i)
            Frames(1);
        ASSERT_EQ(manager->currentScreen, ScreenOf(2, id));
        ASSERT_EQ(manager->currentScreen->state, 4);
    }
    static VororEngine::UI::Button* ButtonOf(ScriptRuntime::Array* buttons, int32_t i)
    {
        // The index is the button's place in the screen's own array, which the tests match with
        // the order of names given to PlaceRoot.
        return static_cast<VororEngine::UI::Button*>(ScriptRuntime::ArrayGetRef(buttons, i));
    }
    static void Click(VororEngine::UI::Button* b) { b->m_OnClick->Invoke(); }
    static std::string TextOf(VororEngine::UI::Text* t) { return ScriptRuntime::StringToUtf8(t->get_text()); }
    PageManager* manager = nullptr;
    GameObjectRecord* backLayer = nullptr;
    GameObjectRecord* frontLayer = nullptr;
};

// The table's classes with their flags (preload, clicks, page-level).
TEST_F(Screens, TheTableMakesEachScreenOfItsClass)
{
    struct Row
    {
        int32_t page, id;
        const char* klass;
        bool preload, clicks, pageLevel;
    };
    const Row rows[] = {
        {2, 2, "HubScreen", true, false, true},          {2, 3, "LauncherScreen", true, true, false},
        {2, 4, "ProgressScreen", false, false, false},    {2, 5, "TemplateTextScreen", false, false, false},
        {2, 6, "LanguagePickScreen", false, false, false}, {2, 7, "PoolScreen", false, false, false},
        {2, 8, "GizmoScreen", false, false, false},       {3, 1, "ReturnScreen", false, false, false},
    };
    for (const Row& r : rows)
    {
        PageScreen* s = ScreenOf(r.page, r.id);
        ASSERT_NE(s, nullptr) << r.klass;
        // The class is checked, not just the name, because the casts in the tests below are
        // unchecked and rely on it.
        EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(s)), r.klass);
        EXPECT_EQ(ScriptRuntime::StringToUtf8(s->name), r.klass);
        // The three flags are compared as one value, so a failure prints all of them together with
        // the class.
        EXPECT_EQ(std::vector<bool>({s->preload, s->tracksClicks, s->pageLevel}), std::vector<bool>({r.preload, r.clicks, r.pageLevel})) << r.klass;
    }
}

// The hub's overlay goes 5 s of frame time after its button, through the hub's tick;
// its notice button shows the notice; its last button asks for the launcher.
TEST_F(Screens, TheHubsOverlayGoesAfterFiveSeconds)
{
    PlaceRoot(frontLayer, "HubScreen", {"BackButton", "PopupButton", "OverlayButton", "NoticeButton", "LauncherButton"});
    OpenPage2();
    auto* hub = static_cast<Kavrim::HubScreen*>(Page(2)->mainScreen);
    // The buttons by index are 0 back, 1 popup, 2 overlay, 3 notice and 4 launcher.
    Click(ButtonOf(hub->buttons, 2));
    GameObjectRecord* overlay = PageScene::Child(front, Kavrim::kOverlayName);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->active);
    // Nineteen frames of 0.25 s make 4.75 s and the twentieth makes 5 s. A quarter of a second is
    // exact in binary, so the limit falls on that frame.
    Frames(19, 0.25);
    EXPECT_TRUE(overlay->active) << "4.75 s";
    ASSERT_NE(hub->countdown, nullptr);
    Frames(1, 0.25);
    EXPECT_FALSE(overlay->active) << "5 s";
    // The countdown is dropped with the overlay, so later ticks of the hub have nothing to count.
    EXPECT_EQ(hub->countdown, nullptr);

    Click(ButtonOf(hub->buttons, 3));
    GameObjectRecord* notice = PageScene::Child(front, Kavrim::kNoticeName);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->active);
    Click(ButtonOf(hub->buttons, 1));
    ASSERT_EQ(ScriptRuntime::ListCount(manager->popups), 1);
    EXPECT_EQ(ScreenAt<Kavrim::PopupScreen>(manager->popups, 0)->id, 4);
    Click(ButtonOf(hub->buttons, 4));
    // No frame has run since the click, so the request is visible in targetScreen while the
    // current screen has not changed yet.
    EXPECT_EQ(manager->targetScreen, ScreenOf(2, 3));
}

// Back goes to the screen before the current one, from the history.
TEST_F(Screens, TheHubGoesBackThroughTheHistory)
{
    PlaceRoot(frontLayer, "HubScreen", {"BackButton", "PopupButton", "OverlayButton", "NoticeButton", "LauncherButton"});
    OpenPage2(5);
    auto* hub = static_cast<Kavrim::HubScreen*>(Page(2)->mainScreen);
    ShowAndSettle(5);
    ShowAndSettle(7);
    // The history ends with 5 and 7, and 7 is current. Going back passes over 7 and asks for 5.
    Click(ButtonOf(hub->buttons, 0));
    EXPECT_EQ(manager->targetScreen, ScreenOf(2, 5));
    ScriptRuntime::ListClear(manager->history);
    // An empty history gives the current screen, so that is cleared too; the hub then gets null.
    // The target still being screen 5 shows that the click asked for nothing new.
    manager->currentScreen = nullptr;
    Click(ButtonOf(hub->buttons, 0)); // nothing to go back to
    EXPECT_EQ(manager->targetScreen, ScreenOf(2, 5));
}

// Hold buttons open screens 4 to 8 and carry their labels; listeners exist once per show.
TEST_F(Screens, TheLaunchersHoldButtonsOpenTheirScreens)
{
    // The names are in the order of screens 4 to 8, so button i belongs to screen 4 + i. The loop
    // below depends on that.
    GameObjectRecord* root = PlaceRoot(backLayer, "LauncherScreen", {"ProgressButton", "TemplateButton", "LanguageButton", "PoolButton", "GizmoButton"},
                                       AppClass("HoldButton"));
    OpenPage2(3);
    ASSERT_EQ(manager->currentScreen, ScreenOf(2, 3));
    Frames(3);
    auto* launcher = static_cast<Kavrim::LauncherScreen*>(ScreenOf(2, 3));
    auto* first = static_cast<Kavrim::HoldButton*>(ButtonOf(launcher->buttons, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextOf(first->FindLabel()), "Progress");
    // One listener after the first show. A count of 2 would mean that it was added twice and that
    // one hold would run it twice.
    EXPECT_EQ(first->onHold->m_Calls->m_RuntimeCalls.count, 1);
    for (int32_t i = 1; i < 5; ++i)
    {
        Click(ButtonOf(launcher->buttons, i));
        EXPECT_EQ(manager->targetScreen, ScreenOf(2, 4 + i)) << "button " << i;
    }
    // Button 0 is left out of the loop because its click also writes a log line. The number of
    // lines is taken just before, so that one line can be told from the earlier ones.
    const size_t logs = world.logs.size();
    Click(ButtonOf(launcher->buttons, 0));
    EXPECT_EQ(world.logs.size(), logs + 1) << "a line in the engine log";
    EXPECT_EQ(manager->targetScreen, ScreenOf(2, 4));
    // The last click asked for screen 4, so these frames hide the launcher, which must take its
    // listeners off both events.
    Frames(3);
    EXPECT_EQ(first->m_OnClick->m_Calls->m_RuntimeCalls.count, 0) << "hidden: no listeners";
    EXPECT_EQ(first->onHold->m_Calls->m_RuntimeCalls.count, 0);
    // No root or asset exists for screen 4, so the launcher's root remains the layer's only child.
    // It is switched off, not removed.
    EXPECT_EQ(PageScene::ChildNames(backLayer), (std::vector<std::string>{"LauncherScreen"}));
    EXPECT_FALSE(root->active);
}

// 0 in the first tick, 100 in the tick in which the 3 s run out, then the text
// stays; the status follows the coroutine; the background work logs twice.
TEST_F(Screens, TheProgressScreenCountsUpOnceAndShowsItsStatus)
{
    PlaceRoot(backLayer, "ProgressScreen", {}, nullptr, {"ProgressText"});
    OpenPage2();
    // Counted once the page is up, so the lines compared below begin with the showing of the
    // progress screen.
    const size_t logs = world.logs.size();
    manager->ShowScreen(4);
    auto* progress = static_cast<Kavrim::ProgressScreen*>(ScreenOf(2, 4));
    Frames(2); // load, show
    // The background work writes to the log, so its threads must have ended before the lines are
    // read. Without the wait the second line could be missing.
    ASSERT_TRUE(Kavrim::SceneUtils::WaitForThreads(60));
    std::vector<std::string> lines;
    for (size_t i = logs; i < world.logs.size(); ++i)
        lines.push_back(world.logs[i].text);
    EXPECT_EQ(lines, (std::vector<std::string>{Kavrim::kProgressWorkLog, Kavrim::kProgressDoneLog}));
    ASSERT_NE(progress->text, nullptr);
    Frames(1); // shown
    const std::string join = Kavrim::kProgressJoin;
    const std::string working = std::string(Kavrim::kStatusWorking);
    // A percent of 3 s takes 0.03 s, so one more millisecond still shows 0.
    Frames(1, 0.001);
    EXPECT_EQ(TextOf(progress->text), Kavrim::kProgressPrefix + std::string("0") + Kavrim::kProgressSuffix + join + working);
    // Half of the 3 s. The little time that passed before is less than the 0.03 s of another
    // percent, so the text says 50.
    Frames(1, 1.5);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(progress->progressText), Kavrim::kProgressPrefix + std::string("50") + Kavrim::kProgressSuffix);
    // 0.001, 1.5 and 1.499 add up to the full 3 s. The next frame of 0.5 s goes clearly past the
    // end, so the result does not hang on how the sum is rounded.
    Frames(1, 1.499);
    Frames(1, 0.5);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(progress->progressText), Kavrim::kProgressPrefix + std::string("100") + Kavrim::kProgressSuffix);
    EXPECT_EQ(TextOf(progress->text), Kavrim::kProgressPrefix + std::string("100") + Kavrim::kProgressSuffix + join + Kavrim::kStatusFinished);
    // Puts in a text the screen would not produce. A tick that still built the text would
    // overwrite it, whereas comparing with 100 again would not show that.
    progress->progressText = ScriptRuntime::NewString("kept");
    Frames(1);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(progress->progressText), "kept") << "done: the text stays";
    ASSERT_NE(EngineDouble::OwnerOf(progress->root)->components.size(), 0u);
}

TEST_F(Screens, TheTemplateScreenFillsItsText)
{
    PlaceRoot(backLayer, "TemplateTextScreen", {}, nullptr, {"TemplateText"});
    OpenPage2();
    ShowAndSettle(5);
    auto* screen = static_cast<Kavrim::TemplateTextScreen*>(ScreenOf(2, 5));
    // The whole sentence is compared, so a placeholder left unfilled or filled with the wrong
    // value would fail.
    EXPECT_EQ(TextOf(screen->text), "Hello Player, you reached level 25.");
}

TEST_F(Screens, TheLanguageButtonsSwitchTheLanguage)
{
    PlaceRoot(backLayer, "LanguagePickScreen", {"FirstLanguageButton", "SecondLanguageButton"});
    OpenPage2();
    ShowAndSettle(6);
    auto* screen = static_cast<Kavrim::LanguagePickScreen*>(ScreenOf(2, 6));
    Click(ButtonOf(screen->buttons, 0));
    // The two clicks must lead to different values, 9 and then 2, so the second check cannot pass
    // on what the first click left behind.
    EXPECT_EQ(Kavrim::Localization::currentLanguage, 9);
    Click(ButtonOf(screen->buttons, 1));
    EXPECT_EQ(Kavrim::Localization::currentLanguage, 2);
}

// Taken instances go under the container at a random place; giving back an empty list does nothing.
TEST_F(Screens, ThePoolScreenTakesAndGivesBackLastFirst)
{
    GameObjectRecord* root = PlaceRoot(backLayer, "PoolScreen", {"TakeAButton", "GiveBackAButton", "TakeBButton", "GiveBackBButton"});
    // Taken instances are put under this object. PlaceRoot makes only buttons and texts, so it is
    // added by hand, under the same panel.
    GameObjectRecord* container = world.NewGameObject("Container", PageScene::Child(root, "Panel"));
    // Load returns the object stored under the full path, so the folder is part of the key. Prefab
    // B is left out on purpose for the failing take at the end.
    scene.assets[std::string("Pool/Rows/") + Kavrim::kPoolScreenPrefabA] = world.NewGameObject("RowPrefab")->script;
    OpenPage2();
    ShowAndSettle(7);
    auto* screen = static_cast<Kavrim::PoolScreen*>(ScreenOf(2, 7));
    // Both lists are still empty here, so these clicks must pass without taking an element from an
    // empty list.
    Click(ButtonOf(screen->buttons, 1)); // nothing to give back
    Click(ButtonOf(screen->buttons, 3));
    Click(ButtonOf(screen->buttons, 0));
    Click(ButtonOf(screen->buttons, 0));
    ASSERT_EQ(ScriptRuntime::ListCount(screen->listA), 2);
    // The later of the two instances, which is the one that must go first when giving back.
    auto* second = ScreenAt<VororEngine::GameObject>(screen->listA, 1);
    GameObjectRecord* taken = EngineDouble::OwnerOf(second);
    EXPECT_TRUE(taken->active);
    EXPECT_EQ(taken->parent, container);
    // The first two ranges belong to the first take: x from -200 to 200, then y from -50 to 50.
    EXPECT_EQ(scene.randomRanges.front(), std::make_pair(-200, 200));
    EXPECT_EQ(scene.randomRanges.at(1), std::make_pair(-50, 50));
    const VororEngine::Vector3 at = scene.localPositions.at(taken->transform);
    // The random double answers the low end of each range, so the second instance also lands at
    // -200, -50, with z at 0.
    EXPECT_EQ(std::vector<float>({at.x, at.y, at.z}), std::vector<float>({-200, -50, 0}));
    Click(ButtonOf(screen->buttons, 1));
    // One instance remains in the list and the one taken last is switched off, so giving back goes
    // from the end.
    ASSERT_EQ(ScriptRuntime::ListCount(screen->listA), 1);
    EXPECT_FALSE(taken->active) << "given back to the pool";
    Click(ButtonOf(screen->buttons, 2)); // prefab B is missing: a warning, nothing taken
    EXPECT_EQ(ScriptRuntime::ListCount(screen->listB), 0);
}

TEST_F(Screens, TheReturnScreenGoesBackToTheLauncher)
{
    GameObjectRecord* root = PlaceRoot(backLayer, "ReturnScreen", {"ReturnButton"});
    manager->GoToPage(3, 1);
    // There is no current screen until page 3 is up, so the pointer is tested before its state is
    // read.
    for (int i = 0; i < 20 && !(manager->currentScreen && manager->currentScreen->state == 4); ++i)
        Frames(1);
    ASSERT_NE(manager->currentScreen, nullptr);
    // The page's scene load kept the canvases of the double's one world.
    auto* screen = static_cast<Kavrim::ReturnScreen*>(ScreenOf(3, 1));
    ASSERT_NE(screen->button, nullptr);
    EXPECT_EQ(EngineDouble::OwnerOf(screen->root), root);
    Click(screen->button);
    // The way back names both the page and the launcher on it. No frame runs after the click, so
    // the targets are checked and not the page change itself.
    EXPECT_EQ(manager->targetPage, Page(2));
    EXPECT_EQ(manager->targetScreen, ScreenOf(2, 3));
}
} // namespace
