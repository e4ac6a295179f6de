// The game menu: the compact grid below 700 pixels of display height, the
// one-second hand-over that swallows a second tap, the online match's
// countdown, and the native ad's conditions.
#include "scripts/app/framework/GameMenuPopup.h"
#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/GameMenuScene.h"

namespace
{
using Kavrim::GameMenuPopup;

// The height outlives a test because SetUp does not restore it, so a test that depends on it sets
// it before building its menu.
int32_t g_DisplayHeight = 768;
void CurrentResolution(VororEngine::Resolution* r) { *r = VororEngine::Resolution{1024, g_DisplayHeight, 60}; }

class GameMenuPopupTest : public GameMenuSceneTest
{
protected:
    // The resolution getter is replaced once the base fixture stands. CurrentResolution reads the
    // height on each call, so a test can change it later without registering again.
    void SetUp() override
    {
        GameMenuSceneTest::SetUp();
        EngineDouble::Add<&CurrentResolution>("VororEngine.Screen::get_currentResolution");
    }
    // The static pointer is cleared before the base tears its scene down, so the next test does
    // not start with an online client from this one.
    void TearDown() override
    {
        Kavrim::OnlineClient::s_Instance = nullptr;
        GameMenuSceneTest::TearDown();
    }
    // The menu with its grid (two cells, each with a label and a bare child) and countdown panel, awake.
    GameMenuPopup* NewMenu()
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("GameMenu");
        auto* menu = static_cast<GameMenuPopup*>(world.AddComponent(go, AppClass("GameMenuPopup")));
        // No field of the menu is given the grid. Its name and its place under the menu's object
        // are the only links made here, so both matter.
        grid = world.NewGameObject(Kavrim::kButtonGridName, go);
        layout = static_cast<VororEngine::UI::GridLayoutGroup*>(world.AddComponent(grid, UiClass("GridLayoutGroup")));
        // This is the full size that the grid test compares against: a width of 160 in the compact
        // case is 0.8 of these 200 units.
        layout->m_CellSize = VororEngine::Vector2{200, 100};
        for (const char* name : {"Save", "Load"})
        {
            EngineDouble::GameObjectRecord* cell = world.NewGameObject(name, grid);
            EngineDouble::GameObjectRecord* label = world.NewGameObject("Label", cell);
            NewText(label);
            // Both lists grow with each menu built, so a test that builds several has to empty
            // them in between.
            labels.push_back(label);
            bare.push_back(world.NewGameObject("Icon", cell));
        }
        EngineDouble::GameObjectRecord* panel = world.NewGameObject("Countdown", go);
        countdown = NewText(panel);
        menu->countdownPanel = static_cast<VororEngine::GameObject*>(panel->script);
        // Awake is called by hand and last, when the grid, its cells and the countdown panel are
        // in place. Whatever Awake should see, such as the play mode, has to be set before
        // NewMenu.
        Call(AppClass("GameMenuPopup"), "Awake", menu);
        return menu;
    }
    float LocalY(EngineDouble::GameObjectRecord* go) { return popups.localPositions[go].y; }

    EngineDouble::GameObjectRecord* grid = nullptr;
    VororEngine::UI::GridLayoutGroup* layout = nullptr;
    VororEngine::UI::Text* countdown = nullptr;
    std::vector<EngineDouble::GameObjectRecord*> labels, bare;
};

// The heights 699 and 700 sit on either side of the threshold, which pins the comparison as
// strictly below 700. The case at 1080 shows that a larger display changes nothing further.
TEST_F(GameMenuPopupTest, ADisplayBelow700PixelsShrinksAndShiftsTheGrid)
{
    struct Case
    {
        int32_t height;
        float cellWidth, gridY, labelY;
    };
    // The labels fill their cells and stay in their middle without moving.
    for (const Case& k : {Case{699, 160, -25, 0}, Case{700, 200, 0, 0}, Case{1080, 200, 0, 0}})
    {
        g_DisplayHeight = k.height;
        // Without this the loops below would also check the cells of the menus built for earlier
        // cases.
        labels.clear();
        bare.clear();
        GameMenuPopup* menu = NewMenu();
        Call(AppClass("GameMenuPopup"), "Start", menu);
        EXPECT_FLOAT_EQ(layout->m_CellSize.x, k.cellWidth) << k.height;
        // The height is expected at half the width, 80 for 160 and 100 for 200, so shrinking keeps
        // the proportions of the cell.
        EXPECT_FLOAT_EQ(layout->m_CellSize.y, k.cellWidth / 2) << k.height;
        EXPECT_FLOAT_EQ(LocalY(grid), k.gridY) << k.height;
        for (EngineDouble::GameObjectRecord* label : labels) EXPECT_FLOAT_EQ(LocalY(label), k.labelY) << k.height;
        for (EngineDouble::GameObjectRecord* other : bare) EXPECT_FLOAT_EQ(LocalY(other), 0) << "a child without a label stays, " << k.height;
    }
}

// The taps fall at 0, 0.5 and 1.1 seconds. The third comes only 0.6 seconds after the swallowed
// one and still works, so an ignored tap must not start the wait again.
TEST_F(GameMenuPopupTest, TheSaveSlotEntryTappedTwiceWithinASecondOpensOnce)
{
    GameMenuPopup* menu = NewMenu();
    menu->onSaveSlots = Record("slots", "GameMenuPopup/GameObjectCallback", "OnObject", 1);
    Call(AppClass("GameMenuPopup"), "OnSaveSlotsButton", menu);
    Seconds(0.5);
    Call(AppClass("GameMenuPopup"), "OnSaveSlotsButton", menu);
    EXPECT_EQ(calls, std::vector<std::string>{"slots"});
    Seconds(0.6);
    Call(AppClass("GameMenuPopup"), "OnSaveSlotsButton", menu);
    EXPECT_EQ(calls, (std::vector<std::string>{"slots", "slots"})) << "a second later the entry works again";
}

TEST_F(GameMenuPopupTest, SlotsWaitingForTheCloudOpenOnlyAfterTheReconciliation)
{
    GameMenuPopup* menu = NewMenu();
    menu->onSaveSlots = Record("slots", "GameMenuPopup/GameObjectCallback", "OnObject", 1);
    // One marked slot is enough to hold the opening back, here the middle one of the three.
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 1) = true;
    Call(AppClass("GameMenuPopup"), "OpenSaveSlots", menu);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(OpenToasts().size(), 1u) << "the waiting toast";
    // The mark is dropped before the operation completes, so no slot is busy when the held opening
    // is taken up. The callback then arrives without a further tap, and the menu lets go of its
    // notice.
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 1) = false;
    manager->CompleteOperation();
    EXPECT_EQ(calls, std::vector<std::string>{"slots"});
    EXPECT_EQ(menu->syncNotice, nullptr);
}

TEST_F(GameMenuPopupTest, AnOnlineMatchCountsItsLimitDownAndStopsAtOne)
{
    auto* online = static_cast<Kavrim::OnlineClient*>(world.AddComponent(world.NewGameObject("Online"), AppClass("OnlineClient")));
    online->set_MatchTimeLimit(300);
    // The instance, its limit and the play mode are all set before NewMenu, since the panel's
    // visibility is checked straight after Awake.
    Kavrim::OnlineClient::s_Instance = online;
    host->playMode = 3;
    GameMenuPopup* menu = NewMenu();
    EXPECT_TRUE(EngineDouble::OwnerOf(menu->countdownPanel)->active);
    Call(AppClass("GameMenuPopup"), "Update", menu);
    EXPECT_EQ(TextOf(countdown), "menu_countdown 300");
    // The clock is moved directly and no frames run, so the text changes only through the explicit
    // Update calls. After 299 of the 300 seconds, one is left.
    GameMenuScene::NowMillis() += 299'000;
    Call(AppClass("GameMenuPopup"), "Update", menu);
    EXPECT_EQ(TextOf(countdown), "menu_countdown 1");
    // The steps add up: the first reaches exactly 300 seconds, where the remainder is zero, and
    // the second lies 60 seconds past the limit. Neither zero nor a negative number may appear.
    for (int64_t later : {1'000, 60'000})
    {
        GameMenuScene::NowMillis() += later;
        Call(AppClass("GameMenuPopup"), "Update", menu);
        EXPECT_EQ(TextOf(countdown), "menu_countdown 1") << "past the limit the text stays";
    }
}

// Neither Start nor Update is called by the test, so the panel has to be hidden by the time
// NewMenu returns.
TEST_F(GameMenuPopupTest, OutsideOnlinePlayTheCountdownIsHidden)
{
    host->playMode = 1;
    GameMenuPopup* menu = NewMenu();
    EXPECT_FALSE(EngineDouble::OwnerOf(menu->countdownPanel)->active);
}

TEST_F(GameMenuPopupTest, TheNativeAdShowsOnlyOnlineWithAdsAllowedAndDue)
{
    struct Case
    {
        const char* what;
        bool online, allowed;
        int32_t age, launches;
        bool shown;
    };
    // Each row after the first changes a single condition of the row that shows the ad, so a
    // failure points at the condition named in its text.
    for (const Case& k : {Case{"all good", true, true, -1, 5, true}, Case{"offline", false, true, -1, 5, false},
                          Case{"not allowed", true, false, -1, 5, false}, Case{"suppressed (a child)", true, true, 6, 5, false},
                          Case{"first launches", true, true, -1, 1, false}})
    {
        SetOnline(k.online);
        manager->userAge = k.age;
        platform.prefs[Kavrim::kLaunchCountPreference] = k.launches;
        GameMenuPopup* menu = NewMenu();
        // The flag is set after Awake, so the case's own value is the one the check meets.
        menu->adsAllowed = k.allowed;
        Call(AppClass("GameMenuPopup"), "ShowNativeAdIfReady", menu);
        EXPECT_EQ(menu->nativeAdShown, k.shown) << k.what;
    }
}

// Here a busy slot does not delay the screen, unlike in OpenSaveSlots: the marks are cleared and
// the popup opens within the same call.
TEST_F(GameMenuPopupTest, TheSlotsButtonOpensTheSaveScreenInSaveMode)
{
    GameMenuPopup* menu = NewMenu();
    auto* prefab = static_cast<Kavrim::SaveSlotScreen*>(NewPrefab("Slots", "SaveSlotScreen"));
    prefab->title = NewText(EngineDouble::OwnerOf(prefab));
    menu->slotsPopupPrefab = prefab;
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 0) = true;
    Call(AppClass("GameMenuPopup"), "OnSlotsButton", menu);
    EXPECT_FALSE(manager->IsAnySlotBusy()) << "the waiting marks are dropped";
    // A fatal check, because the cast below is unchecked and would read a wrong or null popup as a
    // save screen.
    ASSERT_EQ(TopTypeName(), "SaveSlotScreen");
    auto* screen = static_cast<Kavrim::SaveSlotScreen*>(Top());
    EXPECT_FALSE(screen->closeWithChain);
    EXPECT_EQ(TextOf(screen->title), Kavrim::kSlotSaveTitleKey);
}
} // namespace
