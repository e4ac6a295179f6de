// The one-time hints over the game screen's status scene: which hints a fresh
// install shows, the callback of one already seen, nothing in link play, the
// pause and resume around hints 1 and 0, the touch pad kept off under hint 0,
// and the pause menu held back while a hint is up.
#include <string>
#include <vector>

#include "scripts/app/menus/HintOverlay.h"
#include "scripts/ui/widgets/Toggles.h"
#include "shims/InputKit/TouchControls.h"
#include "scripts/app/frontend/ByName.h"
#include "tests/scripts/app/platform/StatusSceneDouble.h"

namespace
{
namespace hint_tests
{
using Kavrim::HintOverlay;

int g_Closed = 0;
std::vector<ScriptRuntime::Object*> g_OverridingCanvases;
void OverrideSorting(ScriptRuntime::Object* canvas, bool on)
{
    if (on) g_OverridingCanvases.push_back(canvas);
}
struct ClosedRecorder : ScriptRuntime::Object
{
    void Run() { ++g_Closed; }
};

class HintOverlayTest : public StatusSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        StatusSceneTest::DefineTestClasses(m);
        m.DefineClass<ClosedRecorder>("HintTests", "ClosedRecorder").Method<&ClosedRecorder::Run>("Run");
    }

protected:
    void SetUp() override
    {
        StatusSceneTest::SetUp();
        g_Closed = 0;
        g_OverridingCanvases.clear();
        EngineDouble::Add<&OverrideSorting>("VororEngine.Canvas::set_overrideSorting");
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Hints");
        overlay = static_cast<HintOverlay*>(world.AddComponent(go, AppClass("HintOverlay")));
        overlay->closeButton = NewButton("HintClose");
        overlay->panel = static_cast<VororEngine::GameObject*>(world.NewGameObject("HintPanel")->script);
        anchor = world.NewGameObject("Anchor")->script;
        Call(AppClass("HintOverlay"), "Awake", overlay);
        Call(AppClass("HintOverlay"), "Start", overlay);
    }
    void Show(int32_t kind)
    {
        ScriptRuntime::Class* recorder = AppClass("ClosedRecorder", "HintTests");
        ScriptRuntime::DelegateObject* closed = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(recorder, "System.Action"),
                                                                           ScriptRuntime::NewObject(recorder), ScriptRuntime::FindMethod(recorder, "Run", 0));
        Call(AppClass("HintOverlay"), "Show", overlay, {&kind, anchor, closed});
    }
    // The close button once its wait is over.
    void ClickClose()
    {
        Frames(3, 1.0);
        overlay->closeButton->FireClick();
    }
    int Closed() { return g_Closed; }
    bool Paused() { return driver->get_State() == Kavrim::kEmuPaused; }

    HintOverlay* overlay = nullptr;
    ScriptRuntime::Object* anchor = nullptr;
};

TEST_F(HintOverlayTest, AFreshInstallShowsHintsZeroToTwoButNeverThree)
{
    EXPECT_EQ(std::get<int32_t>(platform.prefs.at("HintSeen3")), 1) << "hint 3 counts as seen from the first start";
    for (int32_t kind : {0, 1, 2})
    {
        Show(kind);
        EXPECT_EQ(overlay->currentHint, kind);
        EXPECT_EQ(Closed(), 0) << kind;
        ClickClose();
        EXPECT_EQ(overlay->currentHint, Kavrim::kNoHint);
        EXPECT_EQ(Closed(), 1) << kind;
        EXPECT_EQ(std::get<int32_t>(platform.prefs.at("HintSeen" + std::to_string(kind))), 1);
        g_Closed = 0;
        Frames(2, 0.1);
    }
    Show(3);
    EXPECT_EQ(overlay->currentHint, Kavrim::kNoHint) << "hint 3 never shows";
    EXPECT_EQ(Closed(), 1) << "its callback runs at once";
}

TEST_F(HintOverlayTest, ASeenHintOnlyCallsBackAndLinkPlayShowsNothing)
{
    platform.prefs["HintSeen2"] = int32_t(1);
    Call(AppClass("HintOverlay"), "LoadSeenFlags", overlay);
    Show(2);
    EXPECT_EQ(overlay->currentHint, Kavrim::kNoHint);
    EXPECT_EQ(Closed(), 1);

    g_Closed = 0;
    host->set_PlayMode(Kavrim::kPlayLocalLink);
    Show(0);
    EXPECT_EQ(overlay->currentHint, Kavrim::kNoHint);
    EXPECT_EQ(Closed(), 0) << "in link play not even the callback runs";
}

// Once every hint was seen at start the overlay switches itself off for the
// run: nothing shows and no callback runs.
TEST_F(HintOverlayTest, AllHintsSeenAtStartSwitchTheOverlayOff)
{
    for (const char* key : {"HintSeen0", "HintSeen1", "HintSeen2"}) platform.prefs[key] = int32_t(1);
    Call(AppClass("HintOverlay"), "LoadSeenFlags", overlay);
    EXPECT_FALSE(EngineDouble::OwnerOf(overlay)->active);
    Show(0);
    EXPECT_EQ(overlay->currentHint, Kavrim::kNoHint);
    EXPECT_EQ(Closed(), 0);
}

// Hint 1 pauses and its close leaves the game paused; the next, hint 0,
// resumes it as it closes. A game paused by something else (the play-time
// offer over the game's start, say) stays paused when hint 0 closes.
TEST_F(HintOverlayTest, ClosingHintZeroResumesWhatAHintPausedAndClosingHintOneDoesNot)
{
    Show(1);
    Frames(1, 0.01);
    EXPECT_TRUE(Paused()) << "hint 1 pauses at the end of its frame";
    ClickClose();
    Frames(2, 0.01);
    EXPECT_TRUE(Paused()) << "closing hint 1 leaves the game paused";
    Show(0);
    ClickClose();
    Frames(2, 0.01);
    EXPECT_FALSE(Paused()) << "closing hint 0 resumes";

    platform.prefs.erase("HintSeen0");
    Call(AppClass("HintOverlay"), "LoadSeenFlags", overlay);
    driver->set_State(Kavrim::kEmuPaused);
    Show(0);
    ClickClose();
    Frames(2, 0.01);
    EXPECT_TRUE(Paused()) << "a pause of another's stays";
}

// While hint 0 is up the touch pad is off, and a touch does not bring it back
// under the hint; its close brings the pad back and arms it for the next touch.
TEST_F(HintOverlayTest, HintZeroKeepsThePadOffUntilItCloses)
{
    auto** instance = static_cast<ScriptRuntime::Object**>(Kavrim::StaticFieldNamed("TouchManager", "s_Instance"));
    if (!*instance) *instance = ScriptRuntime::NewObject(AppClass("TouchManager"));
    auto* touch = static_cast<InputKit::TouchManager*>(*instance);
    touch->touchControls = true;
    touch->ShowOnNextTouch();
    Show(0);
    EXPECT_FALSE(touch->touchControls);
    EXPECT_FALSE(touch->showOnTouch) << "a tap beside the hint would bring the pad up under it";
    ClickClose();
    Frames(2, 0.01);
    EXPECT_TRUE(touch->touchControls);
    EXPECT_TRUE(touch->showOnTouch);
}

TEST_F(HintOverlayTest, ThePauseMenuWaitsWhileAHintIsUp)
{
    manager->pauseMenuPrefab = NewPrefab("PauseMenu");
    Show(2);
    Call(AppClass("StatusPopupManager"), "OpenPauseMenu", manager);
    EXPECT_FALSE(Paused()) << "no pause menu over a hint";
    ClickClose();
    Call(AppClass("StatusPopupManager"), "OpenPauseMenu", manager);
    EXPECT_TRUE(Paused());
}
} // namespace hint_tests
} // namespace
