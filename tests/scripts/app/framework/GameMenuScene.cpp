/*
 * Builds the scene the game menu tests run in and collects what comes back from it. SetUp adds the
 * services, the network monitor and the game screen to the popup scene, in an order that lets each
 * find what it needs. Recorder callbacks and the game screen's hand-over calls append to one
 * shared list, so a test can compare their order across sources. The call list, clock and network
 * state live at file level and outlast a fixture, which is why SetUp resets them and TearDown
 * unhooks the functions that read them.
 */
#include "tests/scripts/app/framework/GameMenuScene.h"

#include "Classes/Voror/EngineHost.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/menus/SaveSlotEntry.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/ui/widgets/Selectable.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/framework/CoroutineDouble.h"

namespace GameMenuScene
{
namespace
{
// The fixture's calls member is a reference to this list, so clearing either one empties both.
std::vector<std::string> g_Calls;
int64_t g_Now = 0;
// SetOnline switches this between 2 for online and 0 for offline.
int g_Reachability = 2;
int Reachability() { return g_Reachability; }
int64_t Clock() { return g_Now; }
// A null string is recorded as the word null instead of being converted, so a callback that passes
// no text still leaves a readable entry.
std::string Utf8Or(ScriptRuntime::String* s) { return s ? ScriptRuntime::StringToUtf8(s) : "null"; }
} // namespace

std::vector<std::string>& Calls() { return g_Calls; }
int64_t& NowMillis() { return g_Now; }

// The entry is the tag, a colon and the argument: the tag "name" with the text "abc" gives
// "name:abc".
void Recorder::OnText(ScriptRuntime::String* text) { g_Calls.push_back(Utf8Or(tag) + ":" + Utf8Or(text)); }
void Recorder::OnFlag(bool flag) { g_Calls.push_back(Utf8Or(tag) + ":" + (flag ? "true" : "false")); }
// The object is ignored and only the tag is recorded, so a null argument and a live one leave the
// same entry.
void Recorder::OnObject(ScriptRuntime::Object*) { g_Calls.push_back(Utf8Or(tag)); }
void Recorder::OnPlain() { g_Calls.push_back(Utf8Or(tag)); }
void Recorder::OnNumber(int32_t n) { g_Calls.push_back(Utf8Or(tag) + ":" + std::to_string(n)); }
} // namespace GameMenuScene

void GameMenuSceneTest::DefineTestClasses(ScriptRuntime::ModuleBuilder& m)
{
    PopupSceneTest::DefineTestClasses(m);
    using GameMenuScene::Recorder;
    using GameMenuScene::TestGameScreen;
    // The class derives from UIManager in the script runtime as it does in C++, so the host can
    // hold it as its game screen.
    m.DefineClass<TestGameScreen>("", "TestGameScreen")
        .Parent<Kavrim::UIManager>()
        .Field("score", &TestGameScreen::score)
        .Field("busy", &TestGameScreen::busy)
        .Method<&TestGameScreen::get_IsBusy>("get_IsBusy")
        .Method<&TestGameScreen::set_IsBusy>("set_IsBusy", {"on"})
        .Method<&TestGameScreen::Constructor>(".ctor")
        .Method<&TestGameScreen::PauseForAd>("PauseForAd")
        .Method<&TestGameScreen::ResumeAfterAd>("ResumeAfterAd")
        .Method<&TestGameScreen::ResumePlay>("ResumePlay")
        .Method<&TestGameScreen::ShowLeaveDialog>("ShowLeaveDialog")
        .Method<&TestGameScreen::set_Interrupted>("set_Interrupted", {"on"})
        .Method<&TestGameScreen::set_AdRunning>("set_AdRunning", {"on"})
        .Method<&TestGameScreen::set_AdShowing>("set_AdShowing", {"on"})
        .Method<&TestGameScreen::GetScore>("GetScore")
        .Method<&TestGameScreen::StartGame>("StartGame");
    // The runtime name differs from the C++ one: Record looks the class up as MenuRecorder. It
    // finds handlers by name and parameter count, so a new handler has to be listed here before a
    // delegate can be bound to it.
    m.DefineClass<Recorder>("", "MenuRecorder")
        .Field("tag", &Recorder::tag)
        .Method<&Recorder::OnText>("OnText", {"text"})
        .Method<&Recorder::OnFlag>("OnFlag", {"flag"})
        .Method<&Recorder::OnObject>("OnObject", {"o"})
        .ParamType(0, "VororEngine.GameObject")
        .Method<&Recorder::OnPlain>("OnPlain")
        .Method<&Recorder::OnNumber>("OnNumber", {"n"});
}

void GameMenuSceneTest::SetUp()
{
    PopupSceneTest::SetUp();
    // The list still holds the entries of the previous test, because it is not a member of the
    // fixture.
    calls.clear();
    // A fixed start makes times repeatable and drops what earlier tests added. It is set before
    // the clock is installed, so no reader sees the old value.
    GameMenuScene::NowMillis() = 1'700'000'000'000;
    Kavrim::SetAppClock(&GameMenuScene::Clock);
    hub->Open(Text(""));
    UseStandardPrefabs();
    // The class constructors run before the first component of these classes is added, so static
    // state is ready when instances appear.
    for (const char* name : {"AgeSettings", "WebApiClient", "AdController"}) ScriptRuntime::RunClassConstructor(AppClass(name));
    // Past the first launches: ads are due unless a test holds them.
    platform.prefs[Kavrim::kLaunchCountPreference] = int32_t(5);
    EngineDouble::GameObjectRecord* main = world.NewGameObject("Main");
    client = static_cast<Kavrim::WebApiClient*>(world.AddComponent(main, AppClass("WebApiClient")));
    ads = static_cast<Kavrim::AdController*>(world.AddComponent(main, AppClass("AdController")));
    ads->bridge = static_cast<Kavrim::AdsBridge*>(world.AddComponent(main, AppClass("AdsBridge")));
    ads->bridge->useNativeAds = false;
    ads->set_Initialised(true);
    ads->set_AdsEnabled(true);
    manager = static_cast<Kavrim::AppManager*>(world.AddComponent(main, AppClass("AppManager")));
    manager->webClient = client;
    manager->adController = ads;
    manager->popupHost = host;
    // There is one mark per slot, three in all, so tests may use the indices 0 to 2.
    manager->slotBusy = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Boolean"), 3);
    // Awake comes after the client, ad controller, host and marks are assigned, so it can rely on
    // all of them.
    Call(AppClass("AppManager"), "Awake", manager);
    monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
    Kavrim::ReachabilityMonitor::set_Instance(monitor);
    // SetOnline writes through the monitor without a null check, so it can only follow the
    // monitor's creation.
    SetOnline(true);
    gameScreen = static_cast<GameMenuScene::TestGameScreen*>(world.AddComponent(world.NewGameObject("GameScreen"), AppClass("TestGameScreen")));
    host->gameScreen = gameScreen;
}

// The hooks go first, while the scene they serve still exists. Clearing the monitor's instance
// keeps the next test from reaching a component of this scene.
void GameMenuSceneTest::TearDown()
{
    ApplicationSetInternetReachabilitySource(nullptr);
    Kavrim::ReachabilityMonitor::set_Instance(nullptr);
    Kavrim::SetAppClock(nullptr);
    PopupSceneTest::TearDown();
}

// The number goes only into the object's name, so row 2 is called "Row 2" but the entry itself is
// not told its slot. The button sits on the row's own object, while the looks and texts are
// children.
Kavrim::SaveSlotEntry* GameMenuSceneTest::NewSlotRow(int32_t i)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject(("Row " + std::to_string(i)).c_str());
    auto* e = static_cast<Kavrim::SaveSlotEntry*>(world.AddComponent(go, AppClass("SaveSlotEntry")));
    auto look = [&](const char* name) { return static_cast<VororEngine::GameObject*>(world.NewGameObject(name, go)->script); };
    e->emptyLook = look("empty");
    e->occupiedLook = look("occupied");
    e->unavailableLook = look("unavailable");
    e->detailsLook = look("details");
    e->marker = look("marker");
    e->button = static_cast<VororEngine::UI::Selectable*>(world.AddComponent(go, UiClass("Button")));
    e->titleText = NewText(world.NewGameObject("title", go));
    e->timeText = NewText(world.NewGameObject("time", go));
    e->extraTextA = NewText(world.NewGameObject("a", go));
    e->extraTextB = NewText(world.NewGameObject("b", go));
    return e;
}

// Both sources of the network state change together, the monitor's flag and the engine's
// reachability value, so code reading either gets the same answer.
void GameMenuSceneTest::SetOnline(bool online)
{
    monitor->isReachable = online;
    GameMenuScene::g_Reachability = online ? 2 : 0;
    ApplicationSetInternetReachabilitySource(&GameMenuScene::Reachability);
}

// Each call makes a new recorder, so delegates with different tags stay apart in the list. The
// count in params has to match the handler: 1 for OnObject, 0 for OnPlain.
ScriptRuntime::DelegateObject* GameMenuSceneTest::Record(const char* tag, const char* type, const char* handler, int params)
{
    auto* r = static_cast<GameMenuScene::Recorder*>(ScriptRuntime::NewObject(AppClass("MenuRecorder")));
    r->tag = Text(tag);
    return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("MenuRecorder"), type), r,
                                      ScriptRuntime::FindMethod(AppClass("MenuRecorder"), handler, params));
}

// The count is checked first so that the top is not asked of an empty stack.
Kavrim::PopupBase* GameMenuSceneTest::Top() { return hub->StackCount() ? hub->StackTop() : nullptr; }

// An empty stack gives an empty name, so a comparison fails with a readable message instead of a
// null access.
std::string GameMenuSceneTest::TopTypeName()
{
    Kavrim::PopupBase* top = Top();
    return top ? ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(top)) : "";
}

std::vector<Kavrim::PopupBase*> GameMenuSceneTest::OpenToasts()
{
    std::vector<Kavrim::PopupBase*> open;
    ScriptRuntime::Array* toasts = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(AppClass("ToastPopup"));
    // A null search result counts as no toasts. Toasts that are not aside are left out.
    for (intptr_t i = 0, n = toasts ? ScriptRuntime::GetArrayLength(toasts) : 0; i < n; ++i)
        if (auto* toast = static_cast<Kavrim::PopupBase*>(ScriptRuntime::ArrayGetRef(toasts, i)); Kavrim::UIManager::IsAside(toast)) open.push_back(toast);
    return open;
}

// The tolerance absorbs rounding: ten additions of 0.1 end just below 1, which would otherwise run
// an eleventh frame. A total that is no multiple of the step is rounded up, so 0.25 seconds runs
// three frames and moves the clock by 300 milliseconds.
void GameMenuSceneTest::Seconds(double total, double step)
{
    for (double t = 0; t < total - 1e-9; t += step)
    {
        // The clock moves before the frame runs, so code in that frame already sees the new time.
        // Fractions of a millisecond are cut off at each step.
        GameMenuScene::NowMillis() += int64_t(step * 1000);
        Frames(1, step);
    }
}
