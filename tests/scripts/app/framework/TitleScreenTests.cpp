// The title screen's start-up paths (a pending rate request, the first visit
// and a revisit), its resume answers, and the play menu's continue row and
// its play button, on the popup scene double with the real app manager,
// services and sign-in manager. Starts are counted by the title's own
// leaving line and by a listener on its start relay.
#include <string>
#include <vector>

#include "scripts/app/framework/PlayMenuScreen.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineEvents.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"
#include "tests/support/Files.h"

namespace
{
namespace title_screen_tests
{
using Kavrim::TitleScreen;

int g_Quits = 0;
std::vector<std::string> g_Started; // the start relay's texts, in order

struct StartEar : VororEngine::ScriptBehaviour
{
    void OnText(ScriptRuntime::String* text) { g_Started.push_back(ScriptRuntime::StringToUtf8(text)); }
};

class TitleTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        m.DefineClass<StartEar>("TitleTests", "StartEar").Parent<VororEngine::ScriptBehaviour>().Method<&StartEar::OnText>("OnText", {"text"});
    }

protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        UseStandardPrefabs();
        g_Quits = 0;
        g_Started.clear();
        EngineDouble::Add<&RecordQuit>("VororEngine.Application::Quit");

        EngineDouble::GameObjectRecord* main = world.NewGameObject("Main");
        app = static_cast<Kavrim::AppManager*>(world.AddComponent(main, AppClass("AppManager")));
        Call(AppClass("AppManager"), "Awake", app);
        signIn = static_cast<Kavrim::GameServicesManager*>(world.AddComponent(main, AppClass("GameServicesManager")));
        Call(AppClass("GameServicesManager"), "Awake", signIn);

        EngineDouble::GameObjectRecord* titleObject = world.NewGameObject("Title");
        title = static_cast<TitleScreen*>(world.AddComponent(titleObject, AppClass("TitleScreen")));
        title->root = host;
        host->menuScreen = title;
        auto* relay = static_cast<Kavrim::TextEventRelay*>(world.AddComponent(titleObject, AppClass("TextEventRelay")));
        VororEngine::PersistentCall* call = VororEngine::PersistentCall::New();
        call->m_Target = world.AddComponent(titleObject, AppClass("StartEar", "TitleTests"));
        call->m_MethodName = ScriptRuntime::NewString("OnText");
        call->m_Mode = VororEngine::kListenerEventDefined;
        relay->onText->m_PersistentCalls->Add(call);
        title->startEvent = relay;
    }
    static void RecordQuit() { ++g_Quits; }
    void Start() { Call(AppClass("TitleScreen"), "Start", title); }
    int LeavingLines()
    {
        int n = 0;
        // A developer's line: the log's detail, printed only with --verbose.
        for (const EngineDouble::LogLine& line : world.logs) n += line.text == "TitleScreen: leaving for the game" && line.detail;
        return n;
    }
    Kavrim::AppServices* Services() { return app->get_Services(); }
    int32_t Pref(const char* key) { return std::get<int32_t>(platform.prefs[key]); }
    // A non-empty file at a save slot's path.
    void WriteSlot(int32_t slot) { testsupport::writeFile(ScriptRuntime::StringToUtf8(Services()->GetSlotPath(slot)), std::vector<uint8_t>{1, 2, 3}); }

    Kavrim::AppManager* app = nullptr;
    Kavrim::GameServicesManager* signIn = nullptr;
    TitleScreen* title = nullptr;
};

// A pending rate request puts the prompt up and stops the start there: the
// hub is its own owner and open, but no start-up, sign-in or resume question
// follows. Back while the prompt is up quits.
TEST_F(TitleTest, ARateRequestRunsTheFirstStepsOnlyAndBackThenQuits)
{
    platform.prefs[Kavrim::kRatePromptRequestKey] = int32_t{1};
    signIn->launchFlag = true;
    app->resumeQuestion = false;
    platform.prefs["SignedIn"] = int32_t{1};
    Start();
    EXPECT_EQ(title->owner, title);
    EXPECT_EQ(spawner->owner, title) << "the scene's popups go on the title's stack";
    Frames(1, 0.1);
    ASSERT_NE(title->ratePrompt, nullptr);
    EXPECT_TRUE(title->ratePromptShowing);
    EXPECT_TRUE(signIn->launchFlag) << "no start-up sequence";
    EXPECT_FALSE(signIn->signInPending);
    EXPECT_FALSE(app->resumeQuestion) << "the resume question is not armed";

    Call(AppClass("TitleScreen"), "OnBack", title);
    EXPECT_EQ(g_Quits, 1);
}

// The first visit of a launch runs the start-up sequence (on a first launch
// it does the first-launch bookkeeping) and spends the launch flag; a later
// visit of the title (a new screen) runs none.
TEST_F(TitleTest, ARevisitRunsNoSecondStartUp)
{
    signIn->launchFlag = true;
    Start();
    EXPECT_FALSE(signIn->launchFlag);
    Frames(4, 1.0);
    EXPECT_EQ(Pref("FirstLaunch"), 0);
    EXPECT_EQ(Pref("AdSwitch"), 1);

    platform.prefs.erase("FirstLaunch");
    platform.prefs.erase("AdSwitch");
    auto* again = static_cast<TitleScreen*>(world.AddComponent(world.NewGameObject("Title2"), AppClass("TitleScreen")));
    again->root = host;
    again->startEvent = title->startEvent;
    Call(AppClass("TitleScreen"), "Start", again);
    Frames(4, 1.0);
    EXPECT_EQ(platform.prefs.count("FirstLaunch"), 0u) << "no second start-up";
    EXPECT_EQ(platform.prefs.count("AdSwitch"), 0u);
    EXPECT_FALSE(again->startupDone);
}

// Both answers to the resume question start the game once and clear the
// resume flag; a new game drops the auto-save and any pending path,
// continuing points the pending path at the auto-save's slot (-1).
TEST_F(TitleTest, TheResumeAnswers)
{
    struct Case
    {
        const char* method;
        bool autoSaveKept;
        bool pendingIsAutoSave;
    };
    const Case cases[] = {{"OnNewGame", false, false}, {"OnContinue", true, true}};
    for (const Case& c : cases)
    {
        g_Started.clear();
        WriteSlot(Kavrim::kResumeSlot);
        platform.prefs["ResumeGame"] = int32_t{1};
        Services()->set_PendingStatePath(ScriptRuntime::NewString("/somewhere/else.sav"));
        ASSERT_TRUE(app->HasResumeState());
        Call(AppClass("TitleScreen"), c.method, title, {ScriptRuntime::NewString("")});
        EXPECT_EQ(Pref("ResumeGame"), 0) << c.method;
        EXPECT_EQ(Services()->SlotExists(Kavrim::kResumeSlot), c.autoSaveKept) << c.method;
        ScriptRuntime::String* pending = Services()->get_PendingStatePath();
        if (c.pendingIsAutoSave)
        {
            ASSERT_NE(pending, nullptr) << c.method;
            EXPECT_EQ(ScriptRuntime::StringToUtf8(pending), ScriptRuntime::StringToUtf8(Services()->GetSlotPath(-1))) << c.method;
            EXPECT_NE(ScriptRuntime::StringToUtf8(pending).find("-1.sav"), std::string::npos) << c.method;
        }
        else
            EXPECT_EQ(pending, nullptr) << c.method;
        EXPECT_EQ(g_Started, (std::vector<std::string>{Kavrim::kLoadingSceneName})) << c.method;
        EXPECT_FALSE(app->HasResumeState()) << c.method;
    }
}

// The play menu as the title opens it: over a started title.
class PlayMenuTest : public TitleTest
{
protected:
    void SetUp() override
    {
        TitleTest::SetUp();
        Start();
    }
    Kavrim::PlayMenuScreen* OpenMenu()
    {
        auto* menu = static_cast<Kavrim::PlayMenuScreen*>(spawner->CreateFrom(NewPrefab("Play", "PlayMenuScreen"), Text("")));
        continueRow = world.NewGameObject("Continue", EngineDouble::OwnerOf(menu));
        menu->continueObject = static_cast<VororEngine::GameObject*>(continueRow->script);
        Call(AppClass("PlayMenuScreen"), "Begin", menu);
        return menu;
    }
    EngineDouble::GameObjectRecord* continueRow = nullptr;
};

// Continue shows only with a used save slot; the auto-save is no user slot.
TEST_F(PlayMenuTest, NoSavesHidesContinue)
{
    struct Case
    {
        std::vector<int32_t> slots;
        bool shown;
    };
    const Case cases[] = {{{}, false}, {{Kavrim::kResumeSlot}, false}, {{0}, true}, {{2}, true}};
    for (const Case& c : cases)
    {
        for (int32_t slot = Kavrim::kResumeSlot; slot <= Kavrim::kLastUserSlot; ++slot) Services()->DeleteSlotFile(slot);
        for (int32_t slot : c.slots) WriteSlot(slot);
        OpenMenu();
        EXPECT_EQ(continueRow->active, c.shown) << c.slots.size();
    }
}

// Two clicks on play before the menu is released start the game once; after
// the release a click starts again.
TEST_F(PlayMenuTest, TwoQuickClicksStartOnce)
{
    Kavrim::PlayMenuScreen* menu = OpenMenu();
    Call(AppClass("PlayMenuScreen"), "OnPlayClicked", menu);
    Frames(1, 0.1);
    Call(AppClass("PlayMenuScreen"), "OnPlayClicked", menu);
    EXPECT_EQ(g_Started.size(), 1u);
    EXPECT_EQ(LeavingLines(), 1);
    Frames(10, 0.1);
    Call(AppClass("PlayMenuScreen"), "OnPlayClicked", menu);
    EXPECT_EQ(g_Started.size(), 2u);
}
} // namespace title_screen_tests
} // namespace
