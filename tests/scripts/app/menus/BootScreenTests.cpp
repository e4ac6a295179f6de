// The request notice (its popup, the bridge's three answers and any other,
// each answered once) and the boot screen on the engine's video player (a
// settled answer goes straight to the title; a clip that stops at once
// raises the title in the frame of its play request; a skip or a clip that
// cannot be played ends the intro once), on the popup scene double. The video
// player's calls are faked by name.
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/menus/BootScreen.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/standins/NativeRequestBridgeStandIn.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineVideo.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace boot_screen_tests
{
using ScriptRuntime::String;

std::vector<std::string> g_Raised;
struct TitleListener : VororEngine::ScriptBehaviour
{
    void OnText(String* text) { g_Raised.push_back(ScriptRuntime::StringToUtf8(text)); }
};

// The clip: prepared after that many asks, playing for that many asks.
struct Clip
{
    int preparedAfter = 0;
    int playingFor = 0;
    std::vector<std::string> calls;
} g_Clip;
void Prepare(ScriptRuntime::Object*) { g_Clip.calls.push_back("prepare"); }
bool IsPrepared(ScriptRuntime::Object*) { return g_Clip.preparedAfter-- <= 0; }
void Play(ScriptRuntime::Object*) { g_Clip.calls.push_back("play"); }
bool IsPlaying(ScriptRuntime::Object*) { return g_Clip.playingFor-- > 0; }
ScriptRuntime::Object* NoTexture(ScriptRuntime::Object*) { return nullptr; }

class BootScreenTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        m.DefineClass<TitleListener>("", "TitleListener").Parent<VororEngine::ScriptBehaviour>().Method<&TitleListener::OnText>("OnText", {"text"});
    }

protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        g_Raised.clear();
        g_Clip = {};
        Kavrim::NativeRequestBridge::resultReceived = nullptr;
        EngineDouble::Add<&Prepare>("VororEngine.Video.VideoPlayer::INTERNAL_CALL_Prepare");
        EngineDouble::Add<&IsPrepared>("VororEngine.Video.VideoPlayer::get_isPrepared");
        EngineDouble::Add<&Play>("VororEngine.Video.VideoPlayer::INTERNAL_CALL_Play");
        EngineDouble::Add<&IsPlaying>("VororEngine.Video.VideoPlayer::get_isPlaying");
        EngineDouble::Add<&NoTexture>("VororEngine.Video.VideoPlayer::get_texture");
        // The debug configuration the boot screen reads first.
        auto config = std::make_unique<AppKit::TextAssetRecord>();
        config->bytes = "{}";
        PageScene::TheState().assets[Kavrim::kDebugConfigResource] = EngineDouble::Bind(EngineClass("TextAsset"), std::move(config));
        hub->Open(Text(""));
        UseStandardPrefabs();
        bootObject = world.NewGameObject("Boot");
        relay = static_cast<Kavrim::TextEventRelay*>(world.AddComponent(bootObject, AppClass("TextEventRelay")));
        VororEngine::PersistentCall* call = VororEngine::PersistentCall::New();
        call->m_Target = world.AddComponent(bootObject, AppClass("TitleListener"));
        call->m_MethodName = Text("OnText");
        call->m_Mode = VororEngine::kListenerEventDefined;
        relay->onText->m_PersistentCalls->Add(call);
        boot = static_cast<Kavrim::BootScreen*>(world.AddComponent(bootObject, AppClass("BootScreen")));
        boot->root = host;
        boot->audio = hub->audio;
        boot->owner = hub;
        host->set_BootScreen(boot);
    }
    // The notice's routine to its end: the steps it waited.
    int RunNotice()
    {
        ScriptRuntime::Object* routine = boot->ShowRequestNotice();
        const ScriptRuntime::Method* next = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(routine), "MoveNext", 0);
        int waits = 0;
        while (ScriptRuntime::CallDirect<bool>(next, routine) && waits < 10) ++waits;
        return waits;
    }
    // An intro on its own object with its video player, raw image and relay.
    Kavrim::IntroMoviePlayer* NewIntro()
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Intro", bootObject);
        world.AddComponent(go, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine.Video", "VideoPlayer"));
        world.AddComponent(go, UiClass("RawImage"));
        VororEngine::PersistentCall* call = VororEngine::PersistentCall::New();
        auto* ownRelay = static_cast<Kavrim::TextEventRelay*>(world.AddComponent(go, AppClass("TextEventRelay")));
        call->m_Target = world.AddComponent(go, AppClass("TitleListener"));
        call->m_MethodName = Text("OnText");
        call->m_Mode = VororEngine::kListenerEventDefined;
        ownRelay->onText->m_PersistentCalls->Add(call);
        auto* intro = static_cast<Kavrim::IntroMoviePlayer*>(world.AddComponent(go, AppClass("IntroMoviePlayer")));
        Call(AppClass("IntroMoviePlayer"), "Awake", intro);
        return intro;
    }
    static bool Step(ScriptRuntime::Object* routine)
    {
        return ScriptRuntime::CallDirect<bool>(ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(routine), "MoveNext", 0), routine);
    }
    Kavrim::MessagePopup* TopMessage()
    {
        if (StackCount() == 0) return nullptr;
        return static_cast<Kavrim::MessagePopup*>(ScriptRuntime::As(hub->StackTop(), AppClass("MessagePopup")));
    }

    EngineDouble::GameObjectRecord* bootObject = nullptr;
    Kavrim::TextEventRelay* relay = nullptr;
    Kavrim::BootScreen* boot = nullptr;
};

TEST_F(BootScreenTest, TheNoticeShowsAtOnceWhenTheHostCanMakeItAndBackDoesNotCloseIt)
{
    EXPECT_EQ(RunNotice(), 0);
    EXPECT_TRUE(boot->requestNoticeShowing);
    Kavrim::MessagePopup* notice = TopMessage();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(boot->requestNotice, notice);
    EXPECT_FALSE(notice->get_Cancelable());
}

// Closing the notice asks the bridge; its answer is stored once.
TEST_F(BootScreenTest, TheBridgesAnswerIsStoredOnceAndLeadsOnAsItSays)
{
    struct Case
    {
        const char* answer;
        int stored; // -1: untouched
        bool title;
        bool productNotice;
    };
    const Case cases[] = {
        {Kavrim::kRequestDeclined, 0, true, false},
        {Kavrim::kRequestAccepted, 1, true, false},
        {Kavrim::kRequestUnavailable, 0, false, true},
        {"something else", -1, false, false},
    };
    for (const Case& c : cases)
    {
        platform.prefs.erase(Kavrim::kRequestAnswerKey);
        g_Raised.clear();
        const int32_t before = StackCount();
        Call(AppClass("UIManager"), "OnRequestNoticeClosed", boot, {Text("")});
        EXPECT_TRUE(Kavrim::NativeRequestBridge::initialised);
        Kavrim::NativeRequestBridge::RaiseResult(Text(c.answer));
        if (c.stored < 0)
            EXPECT_EQ(platform.prefs.count(Kavrim::kRequestAnswerKey), 0u) << c.answer;
        else
            EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kRequestAnswerKey]), c.stored) << c.answer;
        EXPECT_EQ(g_Raised, c.title ? std::vector<std::string>{Kavrim::kTitleSceneName} : std::vector<std::string>{}) << c.answer;
        EXPECT_EQ(StackCount(), before + (c.productNotice ? 1 : 0)) << c.answer;
        EXPECT_EQ(Kavrim::NativeRequestBridge::resultReceived, nullptr) << c.answer << ": the handler comes off the event";
        Kavrim::NativeRequestBridge::RaiseResult(Text(Kavrim::kRequestDeclined));
        EXPECT_EQ(g_Raised.size(), c.title ? 1u : 0u) << c.answer << ": a second answer reaches nobody";
    }
}

TEST_F(BootScreenTest, ASettledAnswerGoesStraightToTheTitleAnOpenOneAsksFirst)
{
    for (const auto& [stored, asks] : {std::pair{0, false}, std::pair{1, true}})
    {
        g_Raised.clear();
        platform.prefs[Kavrim::kRequestAnswerKey] = stored;
        const int32_t before = StackCount();
        boot->adController = nullptr;
        Call(AppClass("BootScreen"), "Start", boot);
        Call(AppClass("BootScreen"), "Continue", boot);
        RunFrames(1);
        EXPECT_EQ(boot->promptPending, asks) << stored;
        EXPECT_EQ(g_Raised.empty(), asks) << stored;
        EXPECT_EQ(StackCount() > before, asks) << stored;
    }
}

// A clip that reports not playing right after the play request ends the
// routine in that frame and raises the title; a clip still preparing waits.
TEST_F(BootScreenTest, TheIntroRaisesTheTitleOnceTheClipStopsPlaying)
{
    struct Case
    {
        int preparedAfter, playingFor;
        int waits;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 2}, Case{0, 3, 3}, Case{1, 2, 3}})
    {
        g_Raised.clear();
        g_Clip = {c.preparedAfter, c.playingFor, {}};
        Kavrim::IntroMoviePlayer* intro = NewIntro();
        ASSERT_NE(intro->videoPlayer, nullptr);
        ScriptRuntime::Object* routine = intro->PlayRoutine();
        int waits = 0;
        while (Step(routine) && waits < 10)
        {
            ++waits;
            EXPECT_TRUE(g_Raised.empty());
        }
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(g_Raised, (std::vector<std::string>{Kavrim::kTitleSceneName}));
        EXPECT_EQ(g_Clip.calls, (std::vector<std::string>{"prepare", "play"}));
    }
}

// A skip or a clip that cannot be played ends the intro at once, while it
// prepares or while it plays: the title is raised once, whatever comes after
// (the clip stopping, another skip, another error), and an error is logged once.
TEST_F(BootScreenTest, ASkipOrAClipThatCannotPlayEndsTheIntroOnceAtOnce)
{
    struct Case
    {
        const char* what;
        int preparedAfter;
        int atStep; // the routine's steps run before it comes
        bool error;
        int errors;
    };
    for (const Case& c : {Case{"an error while preparing", 5, 1, true, 1}, Case{"an error while playing", 0, 2, true, 1},
                          Case{"a skip while preparing", 5, 1, false, 0}, Case{"a skip while playing", 0, 2, false, 0}})
    {
        SCOPED_TRACE(c.what);
        g_Raised.clear();
        g_Clip = {c.preparedAfter, 100, {}};
        Kavrim::IntroMoviePlayer* intro = NewIntro();
        Call(AppClass("IntroMoviePlayer"), "Play", intro);
        ScriptRuntime::Object* routine = intro->PlayRoutine();
        for (int i = 0; i < c.atStep; ++i) ASSERT_TRUE(Step(routine));
        const int logged = world.CountLogs(0);
        for (int again = 0; again < 2; ++again)
        {
            if (c.error)
                VororEngine::VideoPlayer::InvokeErrorReceivedCallback_Internal(intro->videoPlayer, Text("Can't play movie [intro]"));
            else
                Call(AppClass("IntroMoviePlayer"), "Skip", intro);
        }
        EXPECT_EQ(g_Raised, (std::vector<std::string>{Kavrim::kTitleSceneName}));
        EXPECT_FALSE(Step(routine)) << "the routine ends in the next step";
        Call(AppClass("IntroMoviePlayer"), "Skip", intro);
        EXPECT_EQ(g_Raised.size(), 1u);
        EXPECT_EQ(world.CountLogs(0) - logged, c.errors) << "errors logged";
    }
}
} // namespace boot_screen_tests
} // namespace
