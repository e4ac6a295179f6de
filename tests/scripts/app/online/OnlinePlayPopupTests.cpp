// Online play on the game screen and in the match popups, on the status scene
// double with a live online client object: the play controller's popups for
// the client's events and the game's status messages, and the match code
// popup's countdown on the test's clock and its replies.
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/StatusPopup.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/online/MatchCodePopup.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/OnlineHandlers.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/LocaleEnvironment.h"
#include "tests/scripts/app/platform/StatusSceneDouble.h"
#include "tests/support/Files.h"
#include "tests/support/EngineDouble.h"

namespace
{
namespace online_play_popup_tests
{
using ScriptRuntime::String;

// Counts StartPlay calls on any MatchScreen. It outlives the fixtures, so SetUp puts it back to 0
// for each test.
int g_StartPlays = 0;

// A component of the doubles' world: the hub asks whether it is alive.
struct MatchScreen : VororEngine::ScriptBehaviour
{
    // Stands for the menu screen's start of a game; registered by name below, so that the code
    // under test can reach it through the script runtime.
    void StartPlay() { ++g_StartPlays; }
};

// Takes the place of the engine's DontDestroyOnLoad and does nothing, as no scene is loaded over
// this one.
void KeepOnLoad(ScriptRuntime::Object*) {}

// Adds three things to the status scene: a live client, a menu screen that counts its starts, and
// a message prefab whose text can be read back. The tests send client events by hand and look at
// the popups that result.
class OnlinePlayScene : public StatusSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        // The base registers the classes its own scene needs, so the call must stay.
        StatusSceneTest::DefineTestClasses(m);
        m.DefineClass<MatchScreen>("OnlinePlayTests", "MatchScreen").Parent<VororEngine::ScriptBehaviour>().Method<&MatchScreen::StartPlay>("StartPlay");
    }

protected:
    void SetUp() override
    {
        // Comes first, because the world and the host used below belong to the base fixture.
        StatusSceneTest::SetUp();
        g_StartPlays = 0;
        // Put in place before Awake is sent, so that a call made during Awake already finds it.
        EngineDouble::Add<&KeepOnLoad>("VororEngine.Object::DontDestroyOnLoad");
        client = static_cast<Kavrim::OnlineClient*>(world.AddComponent(world.NewGameObject("Online"), AppClass("OnlineClient")));
        // The test delivers the engine's messages itself, here and for OnDestroy in TearDown.
        EngineDouble::Send(client, "Awake");
        host->menuScreen = static_cast<VororEngine::Object*>(world.AddComponent(world.NewGameObject("Menu"), AppClass("MatchScreen", "OnlinePlayTests")));
        // Messages are made from this prefab, so it needs its text components: without
        // messageText, TopMessage could not tell what was shown.
        auto* message = static_cast<Kavrim::MessagePopup*>(NewPrefab("Message", "MessagePopup"));
        ScriptRuntime::Class* text = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text");
        message->titleText = static_cast<VororEngine::UI::Text*>(world.AddComponent(EngineDouble::OwnerOf(message), text));
        message->messageText = static_cast<VororEngine::UI::Text*>(world.AddComponent(world.NewGameObject("MessageText"), text));
        message->button = static_cast<VororEngine::GameObject*>(world.NewGameObject("Button")->script);
        host->messagePrefab = message;
    }
    // The text of the message popup on top of the stack.
    std::string TopMessage()
    {
        // The bracketed answers can't be mistaken for a real message, so a failed comparison says
        // whether the stack was empty or held another kind of popup.
        if (StackCount() < 1) return "(none)";
        auto* top = static_cast<ScriptRuntime::Object*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
        // As gives null when the object is of another class, which leads to "(not a message)".
        auto* m = static_cast<Kavrim::MessagePopup*>(ScriptRuntime::As(top, AppClass("MessagePopup")));
        return m && m->messageText ? ScriptRuntime::StringToUtf8(m->messageText->get_text()) : "(not a message)";
    }
    void TearDown() override
    {
        // Sent while the world still exists; the base's TearDown follows. The pointer is null if
        // SetUp stopped before making the client.
        if (client) EngineDouble::Send(client, "OnDestroy");
        StatusSceneTest::TearDown();
    }

    Kavrim::NetStatus* Status(int32_t code, const char* text = nullptr)
    {
        auto* s = Kavrim::NewNetMessage<Kavrim::NetStatus>();
        s->field1 = Kavrim::NetStatusCode(code);
        // Without a text the field keeps what the constructor put there.
        if (text) s->field2 = Text(text);
        return s;
    }
    ScriptRuntime::Object* Bool(bool value) { return ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Boolean"), &value); }
    // The client's event, delivered as its Update would.
    void Deliver(int32_t id, ScriptRuntime::Object* data = nullptr)
    {
        // Called by name through the runtime: the id is a value and goes by address, the data is
        // an object and goes as it is.
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("OnlineClient"), "Dispatch", client, {&id, data});
        // Ends only this helper; the calling test goes on.
        ASSERT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    }
    // A status message: the status the reply carried, then its event.
    void StatusMessage(int32_t id, int32_t code, ScriptRuntime::Object* data = nullptr, const char* text = nullptr)
    {
        // The status must be in place before the event, because the event's own data carries
        // something else, such as the pause flag or the lost peer.
        client->set_Status(Status(code, text));
        Deliver(id, data);
    }
    bool Registered(int32_t id) { return ScriptRuntime::DictionaryFind(client->handlers, &id) != nullptr; }
    // The lost player a state request names.
    ScriptRuntime::Object* LostPeer() { return Kavrim::NewNetMessage<Kavrim::NetPeer>(); }
    // Expected sentences come through the same lookup the popups use, so the tests hold in
    // whichever language is loaded.
    static std::string Localized(const char* key) { return ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(ScriptRuntime::InternString(key))); }
    bool Paused() { return driver->get_State() == Kavrim::kEmuPaused; }
    // Names the method a button is wired to, so a test can check where it leads without pressing
    // it.
    std::string MethodOf(ScriptRuntime::DelegateObject* d) { return d ? ScriptRuntime::GetMethodName(d->method) : "null"; }

    Kavrim::OnlineClient* client = nullptr;
};

// ---- the play controller ----------------------------------------------------------------

class OnlinePlayControllerPopups : public OnlinePlayScene
{
protected:
    void SetUp() override
    {
        OnlinePlayScene::SetUp();
        host->set_PlayMode(Kavrim::kPlayOnline);
        // Registering is what fills sessionStatus, so the controller can be read only afterwards.
        Call(AppClass("StatusPopupManager"), "RegisterOnlineHandlers", manager);
        controller = manager->sessionStatus;
    }
    // The manager's object at SetUp. Removing the handlers clears the manager's own pointer, not
    // this one.
    Kavrim::OnlinePlayController* controller = nullptr;
};

TEST_F(OnlinePlayControllerPopups, TheScreenRegistersBothHandlersAndRemovesThem)
{
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->screen, manager);
    EXPECT_EQ(controller->hub, host);
    // 4, the session's answer, tells a retry's player that it waits for the other.
    for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}) EXPECT_TRUE(Registered(id)) << id;
    // Event 10 has no listener, which shows that the list above is exact.
    EXPECT_FALSE(Registered(10));
    Call(AppClass("StatusPopupManager"), "UnregisterOnlineHandlers", manager);
    EXPECT_EQ(manager->sessionStatus, nullptr);
    for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}) EXPECT_FALSE(Registered(id)) << id;
}

TEST_F(OnlinePlayControllerPopups, TwoPeerPausesShowOneNoticeAndTheContinueReplyClosesIt)
{
    // The flag false means that the other player paused.
    StatusMessage(7, Kavrim::kNetStatusPaused, Bool(false));
    Kavrim::StatusPopup* notice = manager->statusPopup;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->state, Kavrim::kStatusNotice);
    EXPECT_EQ(MethodOf(notice->firstResult), "AskLeave") << "its button asks before it leaves";
    EXPECT_TRUE(Paused());
    StatusMessage(7, Kavrim::kNetStatusPaused, Bool(false));
    // The same object and a stack of one show that the second pause neither replaced the notice
    // nor put another above it.
    EXPECT_EQ(manager->statusPopup, notice);
    EXPECT_EQ(StackCount(), 1);
    EXPECT_EQ(controller->state, Kavrim::kOnlinePausedByPeer);

    // A continue reply with another code changes nothing; with code 4 play goes on.
    StatusMessage(8, Kavrim::kNetStatusPaused);
    // The code was the paused one again, so the reply must leave the notice alone.
    EXPECT_EQ(manager->statusPopup, notice);
    StatusMessage(8, Kavrim::kNetStatusPlaying);
    EXPECT_EQ(manager->statusPopup, nullptr);
    EXPECT_EQ(controller->state, Kavrim::kOnlinePlaying);
    EXPECT_FALSE(Paused());
}

TEST_F(OnlinePlayControllerPopups, ThisPlayersPauseOpensThePauseMenuThePeersTheNotice)
{
    manager->pauseMenuPrefab = NewPrefab("PauseMenu");
    // The reply's own flag decides; without it the status text names the player.
    client->PlayerId = Text("p1");
    struct Case
    {
        const char* name;
        ScriptRuntime::Object* mine;
        const char* statusText;
        bool pauseMenu;
    };
    // In the first two cases the flag and the text disagree on purpose: the flag says mine while
    // the text names p2, and the other way round, so only the flag can give the expected result.
    // The last two have no flag, and the text is compared with PlayerId.
    for (const Case& c : {Case{"flag: mine", Bool(true), "p2", true}, Case{"flag: the peer", Bool(false), "p1", false},
                          Case{"text: mine", nullptr, "p1", true}, Case{"text: the peer", nullptr, "p2", false}})
    {
        SCOPED_TRACE(c.name);
        // Each case must start from running play: a pause that is already showing makes the next
        // one do nothing. Only the manager's pointers are cleared, so the stack is not checked
        // here.
        controller->state = Kavrim::kOnlinePlaying;
        manager->statusPopup = nullptr;
        manager->pauseMenu = nullptr;
        driver->set_State(Kavrim::kEmuRunning);
        StatusMessage(7, Kavrim::kNetStatusPaused, c.mine, c.statusText);
        EXPECT_EQ(manager->pauseMenu != nullptr, c.pauseMenu);
        EXPECT_EQ(manager->statusPopup != nullptr, !c.pauseMenu);
        EXPECT_EQ(controller->state, c.pauseMenu ? Kavrim::kOnlinePausedHere : Kavrim::kOnlinePausedByPeer);
        EXPECT_TRUE(Paused());
    }
}

TEST_F(OnlinePlayControllerPopups, AnotherPauseReplyCodeShowsAMessageWithTheCodeAndText)
{
    const int32_t before = StackCount();
    StatusMessage(7, 2, Bool(false), "waiting");
    EXPECT_EQ(StackCount(), before + 1);
    // The message is built from the two fixed parts with the code between them and the reply's
    // text at the end.
    EXPECT_EQ(TopMessage(), std::string(Kavrim::kOnlineCodeOpen) + "2" + Kavrim::kOnlineCodeMiddle + "waiting");
    EXPECT_EQ(manager->statusPopup, nullptr);
    // Any code but the paused one leaves the game's state as it was.
    EXPECT_EQ(controller->state, Kavrim::kOnlinePlaying);
}

TEST_F(OnlinePlayControllerPopups, AFailedOrLostConnectionOpensOnePopupWithLeaveAndRetry)
{
    // Events 2 and 3 are the failed and the lost connection. The second must find the popup of the
    // first and keep it.
    Deliver(2);
    Kavrim::StatusPopup* popup = manager->statusPopup;
    ASSERT_NE(popup, nullptr);
    Deliver(3);
    EXPECT_EQ(manager->statusPopup, popup);
    EXPECT_EQ(StackCount(), 1);
    EXPECT_EQ(controller->state, Kavrim::kOnlineConnectionProblem);
    // The two buttons are checked by the methods behind them, leaving on the second result and
    // retrying on the action.
    EXPECT_EQ(MethodOf(popup->secondResult), "Leave");
    EXPECT_EQ(MethodOf(popup->action), "Retry");
    EXPECT_TRUE(Paused());
    Deliver(6, Status(2));
    EXPECT_EQ(manager->statusPopup, popup) << "status 2 changes nothing";
}

TEST_F(OnlinePlayControllerPopups, APeerLostShowsItsPopupOnceAndTheRestartClosesIt)
{
    client->SessionText = Text("room 7");
    client->SessionNumber = 12;
    StatusMessage(9, 2, LostPeer());
    Kavrim::StatusPopup* popup = manager->statusPopup;
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(TextOf(popup).find("room 7"), std::string::npos) << TextOf(popup);
    // Position 0 means the text begins with this sentence; the session's name only has to appear
    // somewhere.
    EXPECT_EQ(TextOf(popup).find(Localized(Kavrim::kStatusPeerLostKey)), 0u) << "what happened comes first: " << TextOf(popup);
    // Leaving a game whose peer is gone goes through a method of its own, not the Leave of the
    // connection popup.
    EXPECT_EQ(MethodOf(popup->secondResult), "LeaveLostGame");
    StatusMessage(9, 2, LostPeer());
    EXPECT_EQ(manager->statusPopup, popup);
    EXPECT_EQ(StackCount(), 1);
    EXPECT_EQ(controller->state, Kavrim::kOnlinePeerLost);
    // The restart with the playing code both closes the popup and lets the console run again.
    StatusMessage(11, Kavrim::kNetStatusPlaying);
    EXPECT_EQ(manager->statusPopup, nullptr);
    EXPECT_EQ(controller->state, Kavrim::kOnlinePlaying);
    EXPECT_FALSE(Paused());
}

// The lost peer's countdown (the session's number of seconds) runs out on
// the test's clock: the staying player is told that the game has ended, with
// the console paused under the message, the session is over (nothing of the
// old game reaches this screen any more), and closing the message leaves.
// Its Leave before that leaves at once.
TEST_F(OnlinePlayControllerPopups, ThePeerLostCountdownRunningOutTellsThePersonBeforeLeaving)
{
    client->SessionNumber = 30;
    StatusMessage(9, 2, LostPeer());
    Kavrim::StatusPopup* popup = manager->statusPopup;
    ASSERT_NE(popup, nullptr);
    // Moving the clock alone changes nothing on screen; the popup looks at the time when its
    // Update runs, which the test has to call.
    const auto tick = [&](double seconds) {
        AdvanceClock(seconds);
        Call(AppClass("StatusPopup"), "Update", popup);
    };
    tick(29.9);
    EXPECT_TRUE(manager->StatusPopupOpen()) << "a tenth of a second is left";
    // The countdown popup is still on top, so the game-ended message has not come early.
    EXPECT_EQ(TopMessage(), "(not a message)");
    EXPECT_TRUE(Registered(11)) << "the peer may still come back";
    // Brings the total to the session's 30 seconds.
    tick(0.1);
    // One entry, not two: the popup closes before the message opens.
    EXPECT_EQ(StackCount(), 1) << "the popup gave way to the message";
    EXPECT_EQ(TopMessage(), Localized(Kavrim::kPeerGoneKey));
    EXPECT_TRUE(Paused()) << "the game waits under the message";
    for (int32_t id : {6, 7, 8, 9, 11}) EXPECT_FALSE(Registered(id)) << "the session is over: " << id;
    // The text comparison above only matches when the top entry is a message popup, which this
    // cast relies on.
    auto* top = static_cast<Kavrim::MessagePopup*>(ScriptRuntime::ArrayGetRef(hub->popupStack->array, StackCount() - 1));
    EXPECT_EQ(MethodOf(top->acknowledgeCallback), "ExitGame") << "closing the message leaves the game";
}

// The game starting again after the peer was lost: the staying player is
// told in a message, and play goes on under it.
TEST_F(OnlinePlayControllerPopups, ThePeersReturnIsToldAndPlayGoesOn)
{
    StatusMessage(9, 2, LostPeer());
    // Without this, the closing checked below could pass with no popup ever opened.
    ASSERT_NE(manager->statusPopup, nullptr);
    StatusMessage(11, Kavrim::kNetStatusPlaying);
    EXPECT_EQ(manager->statusPopup, nullptr);
    EXPECT_EQ(TopMessage(), Localized(Kavrim::kPeerBackKey));
    EXPECT_FALSE(Paused());
    EXPECT_EQ(controller->state, Kavrim::kOnlinePlaying);
}

// The server asks for this console at a pair's start, naming no lost player: nothing to tell.
TEST_F(OnlinePlayControllerPopups, AStateRequestNamingNoLostPlayerShowsNothing)
{
    // The event comes without data, and that missing peer is what separates a pair's start from a
    // lost player.
    StatusMessage(9, Kavrim::kNetStatusBothIn);
    EXPECT_EQ(manager->statusPopup, nullptr);
    EXPECT_EQ(StackCount(), 0);
    EXPECT_EQ(controller->state, Kavrim::kOnlinePlaying);
}

// A retry's outcome on the lost connection's popup: no server yet, then in
// again with the other player still away, then gone again.
TEST_F(OnlinePlayControllerPopups, TheLostConnectionsPopupSaysWhatARetryFound)
{
    Deliver(3);
    Kavrim::StatusPopup* popup = manager->statusPopup;
    ASSERT_NE(popup, nullptr);
    // After the waiting answer the connection fails again, so the popup must be able to change its
    // outcome line back as well as forward.
    const struct
    {
        int32_t event;
        const char* key;
    } steps[] = {{2, Kavrim::kRetryUnansweredKey}, {4, Kavrim::kRetryWaitingKey}, {3, Kavrim::kRetryUnansweredKey}};
    for (const auto& step : steps)
    {
        Deliver(step.event);
        EXPECT_EQ(manager->statusPopup, popup) << step.event;
        // The first sentence has to stay beside the outcome: the player still needs to know that
        // the connection was lost.
        EXPECT_NE(TextOf(popup).find(Localized(Kavrim::kStatusLostOnlineKey)), std::string::npos) << TextOf(popup);
        EXPECT_NE(TextOf(popup).find(Localized(step.key)), std::string::npos) << step.event << ": " << TextOf(popup);
        EXPECT_EQ(MethodOf(popup->action), "Retry") << "the retry stays offered";
    }
    EXPECT_TRUE(Paused());
}

// The game server refuses in its own English words: the player is told in
// the text table's sentence, in each of the table's languages.
TEST_F(OnlinePlayControllerPopups, TheServersRefusalsAreToldInTheTextTablesWords)
{
    LocaleEnvironment locale("en_GB.UTF-8");
    // The scene's resources come from its asset table.
    auto table = std::make_unique<AppKit::TextAssetRecord>();
    table->path = Kavrim::kTextTablePath;
    // Reads the table from the source tree, so a sentence missing from the real file fails this
    // test.
    table->bytes = testsupport::readText(std::string(VR_SOURCE_DIR) + "/scripts/app/data/texts.csv");
    scene.assets[Kavrim::kTextTablePath] = EngineDouble::Bind(EngineDouble::EngineClassNamed("TextAsset"), std::move(table));
    // Drops any columns an earlier load left behind, so that the table supplied above is the one
    // consulted.
    Kavrim::Localization::languageColumns = nullptr;
    // The left side must match the server's sentence letter for letter, since that text is all the
    // client has to choose a key by.
    const struct
    {
        const char* reason;
        const char* key;
    } reasons[] = {
        {Kavrim::kServerFullReason, Kavrim::kSessionFullKey},
        {"A session token is needed.", "online_refused_no_token"},
        {"The session token is not known.", "online_refused_unknown_token"},
        {"The session is open already.", "online_refused_open_already"},
        {"The server is full.", "online_refused_server_full"},
        {"The server is busy; try again.", "online_refused_busy"},
        {Kavrim::kBadInputPeriodReason, "online_refused_input_period"},
    };
    for (int32_t language : {Kavrim::AppLanguage_English, Kavrim::AppLanguage_Japanese, Kavrim::AppLanguage_French, Kavrim::AppLanguage_German,
                             Kavrim::AppLanguage_Spanish, Kavrim::AppLanguage_Italian, Kavrim::AppLanguage_Korean, Kavrim::AppLanguage_Portuguese,
                             Kavrim::AppLanguage_Russian})
    {
        SCOPED_TRACE(language);
        Kavrim::Localization::LoadTable(language);
        // Collects one language's sentences; two reasons sharing a translation would leave fewer
        // than seven entries.
        std::set<std::string> shown;
        for (const auto& r : reasons)
        {
            SCOPED_TRACE(r.reason);
            // A refusal ends its session: each comes to a join of its own.
            Call(AppClass("StatusPopupManager"), "RegisterOnlineHandlers", manager);
            Deliver(5, Text(r.reason));
            EXPECT_FALSE(Registered(5)) << "the refused session is over";
            EXPECT_EQ(TopMessage(), Localized(r.key));
            // The busy server's English is its own words.
            if (language != Kavrim::AppLanguage_English)
            {
                EXPECT_NE(TopMessage(), r.reason);
            }
            // Seeing the key itself would mean that the lookup found no sentence for it.
            EXPECT_NE(TopMessage(), r.key) << "the table has the sentence";
            shown.insert(TopMessage());
        }
        EXPECT_EQ(shown.size(), std::size(reasons)) << "each refusal its own sentence";
        if (language == Kavrim::AppLanguage_English)
        {
            Call(AppClass("StatusPopupManager"), "RegisterOnlineHandlers", manager);
            Deliver(5, Text(Kavrim::kServerFullReason));
            // Written out in full, because the checks above use the same lookup on both sides and
            // would not notice a wrong sentence.
            EXPECT_EQ(TopMessage(), "This online game already has two players.");
        }
    }
}

TEST_F(OnlinePlayControllerPopups, AStatusEventOfAnotherTypeIsAnInvalidCast)
{
    int32_t id = 6;
    // Event 6 carries a NetStatus; a string is passed instead, straight to the controller. The
    // cast must raise an error and not read the string as a status.
    ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("OnlinePlayController"), "OnClientEvent", controller, {&id, Text("3")});
    ASSERT_NE(e, nullptr);
    EXPECT_NE(ScriptRuntime::DescribeException(e).find("InvalidCast"), std::string::npos) << ScriptRuntime::DescribeException(e);
}

// ---- the match code popup ---------------------------------------------------------------

class MatchCodePopupTest : public OnlinePlayScene
{
protected:
    // Builds a prefab with the parts the popup writes to, then lets the spawner create the popup
    // from it. The options are "online-host" followed directly by the match code.
    Kavrim::MatchCodePopup* Open(const char* options)
    {
        auto* prefab = static_cast<Kavrim::MatchCodePopup*>(NewPrefab("Match", "MatchCodePopup"));
        ScriptRuntime::Class* text = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text");
        prefab->messageText = static_cast<VororEngine::UI::Text*>(world.AddComponent(EngineDouble::OwnerOf(prefab), text));
        prefab->buttonText = static_cast<VororEngine::UI::Text*>(world.AddComponent(world.NewGameObject("Caption"), text));
        prefab->closeButton = static_cast<VororEngine::GameObject*>(world.NewGameObject("Close")->script);
        prefab->waitingPanel = static_cast<VororEngine::GameObject*>(world.NewGameObject("Waiting")->script);
        // The caller gets what the spawner returned, so its text and state are the ones to check,
        // not the prefab's.
        return static_cast<Kavrim::MatchCodePopup*>(spawner->CreateFrom(prefab, Text(options)));
    }
    std::string Message(Kavrim::MatchCodePopup* p) { return ScriptRuntime::StringToUtf8(p->messageText->get_text()); }
    std::string Caption(Kavrim::MatchCodePopup* p) { return ScriptRuntime::StringToUtf8(p->buttonText->get_text()); }
    void Tick(Kavrim::MatchCodePopup* p, double seconds)
    {
        // The clock moves first, so that this Update already sees the new time.
        AdvanceClock(seconds);
        Call(AppClass("MatchCodePopup"), "Update", p);
    }
    Kavrim::NetReply0* CodeReply(const char* code)
    {
        auto* r = Kavrim::NewNetMessage<Kavrim::NetReply0>();
        // Field 4 is where the reply carries the match code.
        r->field4 = Text(code);
        return r;
    }
    // The seconds the message shows, in its big line.
    std::string SecondsShown(Kavrim::MatchCodePopup* p)
    {
        const std::string m = Message(p);
        // Finds the last closing size tag and the nearest '>' before it. In "<size=9>30</size>"
        // these are at 10 and 7, so 10 - 7 - 1 = 2 characters, "30", are taken. A message with no
        // tag comes back whole.
        const size_t at = m.rfind('>', m.rfind("</size>"));
        return at == std::string::npos ? m : m.substr(at + 1, m.rfind("</size>") - at - 1);
    }
};

TEST_F(MatchCodePopupTest, TheCountdownShowsThirtyAndTimesOutAfterThirtyWholeSeconds)
{
    Kavrim::MatchCodePopup* p = Open("online-hostK7Q2");
    ASSERT_NE(p, nullptr);
    // The option's prefix is cut off and only the code is kept.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(p->matchCode), "K7Q2");
    EXPECT_NE(Message(p).find("K7Q2"), std::string::npos) << Message(p);
    EXPECT_EQ(SecondsShown(p), "30");
    // Compared with the key itself, so this test counts on the lookup finding no sentence and
    // showing the key.
    EXPECT_EQ(Caption(p), Kavrim::kMatchCancelKey);
    EXPECT_FALSE(ShownObject(p->closeButton));
    EXPECT_TRUE(Registered(4));
    // The seconds left are rounded up: 29.001 still shows 30.
    Tick(p, 0.999);
    EXPECT_EQ(SecondsShown(p), "30");
    // 28.999 seconds have passed and 1.001 are left, shown as 2; one second later 0.001 is left,
    // shown as 1, so 0 never appears while the popup counts.
    Tick(p, 28.0);
    EXPECT_EQ(SecondsShown(p), "2");
    Tick(p, 1.0);
    EXPECT_EQ(SecondsShown(p), "1");
    EXPECT_TRUE(p->counting);
    // Completes the 30 seconds exactly, and the wait ends on this very update.
    Tick(p, 0.001);
    EXPECT_FALSE(p->counting);
    EXPECT_EQ(p->state, Kavrim::kMatchResult);
    EXPECT_EQ(Message(p), Kavrim::kMatchTimeoutKey);
    EXPECT_EQ(Caption(p), Kavrim::kMatchCloseKey);
    EXPECT_TRUE(ShownObject(p->closeButton));
    EXPECT_FALSE(Registered(4)) << "the session was reset";
    // Time passing after the end must not bring the countdown back or change the result.
    Tick(p, 5);
    EXPECT_EQ(Message(p), Kavrim::kMatchTimeoutKey);
}

TEST_F(MatchCodePopupTest, ASecondCodeRestartsTheWaitAtThirty)
{
    Kavrim::MatchCodePopup* p = Open("online-hostFIRST");
    Tick(p, 20);
    EXPECT_EQ(SecondsShown(p), "10");
    // The new code arrives with 10 seconds left and starts a full wait; the popup and its handlers
    // stay.
    Deliver(4, CodeReply("SECOND"));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(p->matchCode), "SECOND");
    EXPECT_NE(Message(p).find("SECOND"), std::string::npos) << Message(p);
    EXPECT_EQ(SecondsShown(p), "30");
    EXPECT_TRUE(Registered(4));
    // By now 49.5 seconds have passed since the popup opened, but only 29.5 since the second code,
    // which is what counts.
    Tick(p, 29.5);
    EXPECT_EQ(p->state, Kavrim::kMatchWaiting);
    Tick(p, 0.5);
    EXPECT_EQ(p->state, Kavrim::kMatchResult);
}

TEST_F(MatchCodePopupTest, AStatusOtherThanThreeChangesNothingThreeStartsTheGame)
{
    Kavrim::MatchCodePopup* p = Open("online-hostK7Q2");
    // The codes around 3 on both sides, so a comparison such as "3 or more" would fail here.
    for (int32_t code : {1, 2, 4, 5})
    {
        Deliver(6, Status(code));
        EXPECT_EQ(p->state, Kavrim::kMatchWaiting) << code;
        EXPECT_TRUE(p->counting) << code;
        EXPECT_TRUE(Registered(6)) << code;
        // 0 is the mode the host starts with, so nothing has switched to online play yet.
        EXPECT_EQ(host->get_PlayMode(), 0) << code;
    }
    EXPECT_EQ(g_StartPlays, 0);
    Deliver(6, Status(3));
    EXPECT_EQ(host->get_PlayMode(), Kavrim::kPlayOnline);
    // Exactly one call, made through the menu screen set up by the fixture.
    EXPECT_EQ(g_StartPlays, 1);
    // With the handler gone, a repeated status can't start the game a second time.
    EXPECT_FALSE(Registered(6));
}

TEST_F(MatchCodePopupTest, FailureRepliesAndErrorsShowTheirTextsAndUnregister)
{
    struct Case
    {
        int32_t id;
        const char* reason;
        const char* shown;
    };
    // Three ways for event 5 to end: an unknown reason is shown as it came, the server's known
    // sentence becomes its key, and no reason at all gives the general error.
    for (const Case& c : {Case{2, nullptr, Kavrim::kOnlineConnectFailedKey}, Case{3, nullptr, Kavrim::kOnlineConnectionLostKey},
                          Case{5, "room_full", "room_full"}, Case{5, Kavrim::kServerFullReason, Kavrim::kSessionFullKey},
                          Case{5, nullptr, Kavrim::kOnlineErrorKey}})
    {
        SCOPED_TRACE(c.shown);
        // A result removes the popup's handlers, so each case needs a popup of its own.
        Kavrim::MatchCodePopup* p = Open("online-hostK7Q2");
        ASSERT_TRUE(Registered(c.id));
        Deliver(c.id, c.reason ? Text(c.reason) : nullptr);
        EXPECT_EQ(p->state, Kavrim::kMatchResult);
        EXPECT_FALSE(p->counting);
        EXPECT_EQ(Message(p), c.shown);
        EXPECT_TRUE(ShownObject(p->closeButton));
        // Whichever event ended the wait, all the reply handlers must go, or a late reply would
        // still reach a finished popup.
        for (int32_t id : Kavrim::kMatchReplyIds) EXPECT_FALSE(Registered(id)) << id;
    }
}
} // namespace online_play_popup_tests
} // namespace
