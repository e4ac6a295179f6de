// The game screen's status popups driven by link events raised through the
// C callbacks on another thread and delivered by the dispatcher's drain: what
// each event opens, changes or closes, the pause they hold, the pause menu
// giving way, no screen, and a factory that cannot make a popup.
#include "scripts/app/framework/Localization.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/ui/widgets/Selectable.h"
#include "tests/scripts/app/platform/StatusSceneDouble.h"

namespace
{
namespace status_manager_tests
{
using Kavrim::StatusPopup;

enum LinkEvent
{
    kPeerPaused = 0,
    kRunning = 1,
    kServerPeerLeft = 2,
    kClientLost = 3,
    kRefused = 4,
};

class StatusManagerTest : public StatusSceneTest
{
protected:
    bool Paused() { return driver->get_State() == Kavrim::kEmuPaused; }
    std::string MethodOf(ScriptRuntime::DelegateObject* d) { return d ? ScriptRuntime::GetMethodName(d->method) : "null"; }
};

TEST_F(StatusManagerTest, RunningWithNoPopupChangesNothing)
{
    RaiseLinkEvent(kRunning);
    EXPECT_EQ(manager->statusPopup, nullptr);
    EXPECT_EQ(StackCount(), 0);
    EXPECT_FALSE(Paused());
}

TEST_F(StatusManagerTest, TwoPeerPausedEventsOpenTwoNoticesAndTheGameStaysPaused)
{
    RaiseLinkEvent(kPeerPaused);
    StatusPopup* first = manager->statusPopup;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->state, Kavrim::kStatusNotice);
    EXPECT_TRUE(Paused());
    EXPECT_EQ(MethodOf(first->firstResult), "OnStatusResult");
    RaiseLinkEvent(kPeerPaused);
    ASSERT_NE(manager->statusPopup, nullptr);
    EXPECT_NE(manager->statusPopup, first);
    EXPECT_EQ(StackCount(), 2);
    EXPECT_TRUE(Paused());
    // The peer runs again: the notice closes and play goes on.
    RaiseLinkEvent(kRunning);
    EXPECT_EQ(manager->statusPopup, nullptr);
    EXPECT_FALSE(Paused());
    EXPECT_FLOAT_EQ(manager->resumeDelay, Kavrim::kControlsRestoreSeconds);
}

TEST_F(StatusManagerTest, TheServersPeerLeavingShowsTheHostsCodeInTheOpenNotice)
{
    RaiseLinkEvent(kPeerPaused);
    StatusPopup* notice = manager->statusPopup;
    ASSERT_NE(notice, nullptr);
    RaiseLinkEvent(kServerPeerLeft, "335653056"); // 192.168.1.20 as the link layer writes it
    EXPECT_EQ(manager->statusPopup, notice);
    EXPECT_EQ(StackCount(), 1);
    EXPECT_EQ(notice->state, Kavrim::kStatusInvitation);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(notice->code), "5JU7K0");
    EXPECT_NE(TextOf(notice).find("5JU7K0"), std::string::npos) << TextOf(notice);
    EXPECT_TRUE(notice->timed);
    // Its countdown's end tells the host that the partner did not come back.
    EXPECT_EQ(MethodOf(notice->secondResult), "OnPartnerWaitOver");
}

TEST_F(StatusManagerTest, TheClientLosingItsServerSwitchesTheOpenPopupToModeTwoWhoseLeaveLeaves)
{
    RaiseLinkEvent(kPeerPaused);
    StatusPopup* popup = manager->statusPopup;
    popup->secondResult = Recorder("mine");
    popup->action = Recorder("mine");
    RaiseLinkEvent(kClientLost);
    EXPECT_EQ(manager->statusPopup, popup);
    EXPECT_EQ(popup->state, Kavrim::kStatusConnectionLost);
    EXPECT_TRUE(ShownButton(popup->secondButton));
    EXPECT_EQ(MethodOf(popup->secondResult), "OnLinkLostLeave");
    EXPECT_EQ(MethodOf(popup->action), "OnStatusAction");
    EXPECT_TRUE(Paused());
}

TEST_F(StatusManagerTest, AnEventWhileThePauseMenuIsOpenHidesItFirst)
{
    for (int event : {kPeerPaused, kServerPeerLeft, kClientLost, kRefused})
    {
        manager->statusPopup = nullptr;
        driver->set_State(Kavrim::kEmuRunning);
        manager->pauseMenuPrefab = NewPrefab("PauseMenu");
        Call(AppClass("StatusPopupManager"), "OpenPauseMenu", manager);
        auto* menu = static_cast<PopupScene::TestPopup*>(manager->pauseMenu);
        ASSERT_NE(menu, nullptr) << event;
        ASSERT_TRUE(Paused());
        RaiseLinkEvent(event, "1");
        EXPECT_EQ(menu->closes, 1) << event;
        ASSERT_NE(manager->statusPopup, nullptr) << event;
        EXPECT_TRUE(Paused());
    }
}

// A refused link says why in words, in a popup of its own or in the one open
// (the peer's pause notice), never the bare word of a notice.
TEST_F(StatusManagerTest, ARefusedLinkSaysWhyInANewPopupOrTheOpenOne)
{
    const auto localized = [](const char* key) { return ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(ScriptRuntime::InternString(key))); };
    for (bool noticeOpen : {false, true})
    {
        if (noticeOpen) RaiseLinkEvent(kPeerPaused);
        RaiseLinkEvent(kRefused);
        ASSERT_NE(manager->statusPopup, nullptr) << noticeOpen;
        EXPECT_EQ(manager->statusPopup->state, Kavrim::kStatusNotice);
        EXPECT_EQ(TextOf(manager->statusPopup), "\n" + localized(Kavrim::kStatusRefusedKey) + "\n") << noticeOpen;
        EXPECT_TRUE(Paused());
        Call(AppClass("StatusPopupManager"), "ClosePopup", manager);
        Frames(5, 0.2);
        ASSERT_EQ(StackCount(), 0);
    }
}

TEST_F(StatusManagerTest, WithNoGameScreenTheEventIsDropped)
{
    world.Destroy(manager);
    for (int event : {kPeerPaused, kRunning, kServerPeerLeft, kClientLost, kRefused}) RaiseLinkEvent(event, "5");
    EXPECT_EQ(StackCount(), 0);
    EXPECT_FALSE(Paused());
}

TEST_F(StatusManagerTest, AFailedFactoryRetriesNoticeAndAlertAfterHalfASecondAndGivesUpOnTheOthers)
{
    hub->isReady = false; // the factory makes nothing
    for (int event : {kServerPeerLeft, kClientLost}) RaiseLinkEvent(event, "5");
    hub->isReady = true;
    Frames(10, 0.2);
    EXPECT_EQ(StackCount(), 0);
    EXPECT_FALSE(Paused());
    for (int event : {kPeerPaused, kRefused})
    {
        hub->isReady = false;
        RaiseLinkEvent(event);
        EXPECT_EQ(manager->statusPopup, nullptr) << event;
        EXPECT_FALSE(Paused());
        hub->isReady = true;
        Frames(2, 0.2);
        EXPECT_EQ(StackCount(), 0) << "nothing before half a second";
        Frames(2, 0.2);
        ASSERT_EQ(StackCount(), 1) << event;
        ASSERT_NE(manager->statusPopup, nullptr);
        EXPECT_EQ(manager->statusPopup->state, Kavrim::kStatusNotice);
        EXPECT_TRUE(Paused());
        Frames(10, 0.2);
        EXPECT_EQ(StackCount(), 1) << "once";
        Call(AppClass("StatusPopupManager"), "ClosePopup", manager);
        EXPECT_FALSE(Paused());
        Frames(5, 0.2);
        ASSERT_EQ(StackCount(), 0);
    }
}
// A scene that gives the manager no status-popup prefab: every event gives up
// quietly, then and on the frames after it (no retry, no exception), and play
// goes on.
TEST_F(StatusManagerTest, WithNoStatusPrefabEveryEventGivesUpQuietly)
{
    manager->statusPopupPrefab = nullptr;
    for (int event : {kPeerPaused, kRunning, kServerPeerLeft, kClientLost, kRefused})
    {
        RaiseLinkEvent(event, "5");
        Frames(5, 0.2);
        EXPECT_EQ(StackCount(), 0) << event;
        EXPECT_EQ(manager->statusPopup, nullptr) << event;
        EXPECT_FALSE(Paused()) << event;
    }
}
// Escape twice within 0.1 s: the first press opens the pause menu; the
// second, made while the first is still being handled, is kept and acts once
// the 0.2 s are over (it closes the menu), as a quick double press means.
TEST_F(StatusManagerTest, EscapeTwiceInATenthOfASecondActsTwice)
{
    driver->set_State(Kavrim::kEmuRunning);
    manager->pauseMenuPrefab = NewPrefab("PauseMenu");
    manager->EnableBackToPause();
    Call(AppClass("StatusPopupManager"), "OnBack", manager);
    auto* menu = static_cast<PopupScene::TestPopup*>(manager->pauseMenu);
    ASSERT_NE(menu, nullptr);
    const int32_t open = StackCount();
    Frames(6, 1.0 / 60.0);
    manager->backOpensPause = false; // a second press would close the menu
    Call(AppClass("StatusPopupManager"), "OnBack", manager);
    EXPECT_EQ(StackCount(), open);
    EXPECT_EQ(menu->closes, 0) << "not while the first press is handled";
    Frames(10, 1.0 / 60.0);
    EXPECT_EQ(menu->closes, 1) << "the kept press acts after the wait";
}
// Backgrounding the app: in single play the pause menu opens; in link play
// none opens and the game keeps running. In every mode the link drops on the
// way out and reopens on the way back.
TEST_F(StatusManagerTest, BackgroundingOpensThePauseMenuOnlyOutsideLinkPlay)
{
    Kavrim::EmulatorBase* bridge = driver->bridge;
    driver->bridge = static_cast<Kavrim::EmulatorBase*>(ScriptRuntime::NewObject(AppClass("LinkRecordingEmulator", "StatusTests")));
    struct Case
    {
        int32_t mode;
        bool menu;
    };
    for (const Case& c : {Case{Kavrim::kPlayOneDevice, true}, Case{Kavrim::kPlayLocalLink, false}, Case{Kavrim::kPlayOnline, false}})
    {
        host->set_PlayMode(c.mode);
        driver->set_State(Kavrim::kEmuRunning);
        manager->pauseMenu = nullptr;
        manager->pauseMenuPrefab = NewPrefab("PauseMenu");
        StatusScene::Calls().clear();
        bool paused = true;
        Call(AppClass("StatusPopupManager"), "OnApplicationPause", manager, {&paused});
        EXPECT_EQ(manager->pauseMenu != nullptr, c.menu) << c.mode;
        EXPECT_EQ(Paused(), c.menu) << c.mode;
        EXPECT_EQ(StatusScene::Calls(), std::vector<std::string>{"link:disconnect"}) << c.mode;
        paused = false;
        Call(AppClass("StatusPopupManager"), "OnApplicationPause", manager, {&paused});
        EXPECT_EQ(Paused(), c.menu) << c.mode << ": coming back leaves the menu to the player";
        EXPECT_EQ(StatusScene::Calls(), (std::vector<std::string>{"link:disconnect", "link:reopen"})) << c.mode;
        if (manager->pauseMenu) manager->HidePauseMenu(Text(""));
    }
    driver->bridge = bridge;
}

// The game screen over the app's touch manager.
class ControlsResumeTest : public StatusManagerTest
{
protected:
    void SetUp() override
    {
        StatusManagerTest::SetUp();
        auto** instance = static_cast<ScriptRuntime::Object**>(Kavrim::StaticFieldNamed("TouchManager", "s_Instance"));
        if (!*instance) *instance = ScriptRuntime::NewObject(AppClass("TouchManager"));
        touch = *instance;
        manager->gameView = static_cast<VororEngine::GameObject*>(world.NewGameObject("GameView")->script);
    }
    void SetTouchControls(bool on) { Kavrim::CallNamed<void, bool>(touch, "set_TouchControlsFlag", on); }
    bool TouchControls() { return Kavrim::CallNamed<bool>(touch, "get_TouchControlsFlag"); }
    ScriptRuntime::Object* touch = nullptr;
};

// An overlay pauses the game and the controls go away with it; 0.1 s after
// the resume they are back as they were before the pause, not before.
TEST_F(ControlsResumeTest, ControlsReturnATenthOfASecondAfterAResumeAsTheyWere)
{
    for (bool before : {true, false})
    {
        SetTouchControls(before);
        Call(AppClass("StatusPopupManager"), "PauseForOverlay", manager);
        ASSERT_TRUE(Paused());
        SetTouchControls(false); // the overlay hides them
        manager->ResumePlay();
        EXPECT_FALSE(Paused());
        Frames(5, 1.0 / 60.0);
        EXPECT_FALSE(TouchControls()) << before << ": not yet";
        Frames(2, 1.0 / 60.0);
        EXPECT_EQ(TouchControls(), before);
        Frames(10, 1.0 / 60.0);
        EXPECT_EQ(TouchControls(), before) << "restored once";
    }
}
} // namespace status_manager_tests
} // namespace
