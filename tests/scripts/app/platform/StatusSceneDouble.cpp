/*
 * Builds and takes down the scene that the status popup tests share, on top of the popup scene.
 * SetUp starts the clock and hub, then makes the prefab, bridge, driver, manager and dispatcher,
 * and registers the link handlers last. A link event runs from RaiseLinkEvent through a native
 * callback on a worker thread, and the dispatcher's drain handles it on the test's thread. The
 * recorders and the recording bridge write to one list, which SetUp empties.
 */
#include "tests/scripts/app/platform/StatusSceneDouble.h"

#include <thread>

#include "platform/Wrapper.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/BridgeTestSupport.h"

namespace StatusScene
{
namespace
{
std::vector<std::string> g_Calls;
}

// A script object, because a delegate needs a target and a method of a script class. The tag tells
// recorders apart in the shared list: with the tag "mine", null text is kept as "mine:null" and
// empty text as "mine:".
struct CallRecorder : ScriptRuntime::Object
{
    ScriptRuntime::String* tag;
    void Run(ScriptRuntime::String* text)
    {
        g_Calls.push_back(ScriptRuntime::StringToUtf8(tag) + ":" + (text ? ScriptRuntime::StringToUtf8(text) : "null"));
    }
};

// The bridge with its link's two calls recorded instead of made.
struct LinkRecordingEmulator : Kavrim::EmuBridge
{
    void LinkDisconnect() { g_Calls.push_back("link:disconnect"); }
    void LinkReopen() { g_Calls.push_back("link:reopen"); }
};

std::vector<std::string>& Calls() { return g_Calls; }

void DefineTestClasses(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<CallRecorder>("StatusTests", "CallRecorder").Field("tag", &CallRecorder::tag).Method<&CallRecorder::Run>("Run", {"text"});
    // The overrides take the place of EmuBridge's methods of the same names, so a driver holding
    // this object as its bridge reaches the recording versions.
    m.DefineClass<LinkRecordingEmulator>("StatusTests", "LinkRecordingEmulator")
        .Parent("EmuBridge")
        .Method<&LinkRecordingEmulator::LinkDisconnect>("LinkDisconnect")
        .Override()
        .Method<&LinkRecordingEmulator::LinkReopen>("LinkReopen")
        .Override();
}
} // namespace StatusScene

// Static because the app clock is a plain function pointer, with no way to reach a fixture object.
int64_t StatusSceneTest::s_NowMillis = 0;

void StatusSceneTest::DefineTestClasses(ScriptRuntime::ModuleBuilder& m)
{
    PopupSceneTest::DefineTestClasses(m);
    StatusScene::DefineTestClasses(m);
}

void StatusSceneTest::SetUp()
{
    PopupSceneTest::SetUp();
    StatusScene::Calls().clear();
    // A fixed start keeps times repeatable; AdvanceClock(1.5) then adds 1500 milliseconds.
    s_NowMillis = 1'800'000'000'000;
    Kavrim::SetAppClock(&StatusSceneTest::Now);
    hub->Open(Text(""));
    statusPrefab = NewStatusPrefab();

    ScriptRuntime::Class* bridgeClass = AppClass("EmuBridge");
    Kavrim::EmuBridge* bridge = bridgetest::NewBridge(bridgeClass);
    // The strong handle keeps the bridge from being collected for the whole test, even while a
    // test puts another bridge in the driver.
    keepBridge = ScriptRuntime::NewGCHandle(bridge, ScriptRuntime::kHandleStrong);
    // The driver's own Update stays out of the way: its object is inactive.
    EngineDouble::GameObjectRecord* driverObject = world.NewGameObject("Driver");
    driverObject->active = false;
    driver = static_cast<Kavrim::EmuDriver*>(world.AddComponent(driverObject, AppClass("EmuDriver")));
    driver->bridge = bridge;
    driver->hub = host;
    driver->set_State(Kavrim::kEmuRunning);

    manager = static_cast<Kavrim::StatusPopupManager*>(world.AddComponent(world.NewGameObject("GameScreen"), AppClass("StatusPopupManager")));
    manager->root = host;
    manager->statusPopupPrefab = statusPrefab;
    manager->emuDriver = driver;

    ScriptRuntime::Class* dispatcherClass = AppClass("NativeCallbackDispatcher");
    dispatcher = static_cast<Kavrim::NativeCallbackDispatcher*>(world.AddComponent(world.NewGameObject("Persistent"), dispatcherClass));
    // The dispatcher wakes before the handlers are registered, since link events pass through it.
    EngineDouble::Send(dispatcher, "Awake");
    Call(bridgeClass, "RegisterHandlers", bridge);
}

void StatusSceneTest::TearDown()
{
    // The five setters share one signature, so one loop clears them all. This comes before the
    // shutdown and the freeing of the bridge, so no native event can arrive for objects that are
    // going away.
    for (void (*clear)(void*, EmuLinkCallback) : {&EmuLinkSetPausedCallback, &EmuLinkSetRunningCallback, &EmuLinkSetServerDisconnectedCallback,
                                                  &EmuLinkSetClientDisconnectedCallback, &EmuLinkSetRefusedCallback})
        clear(nullptr, nullptr);
    EmuShutdown();
    if (keepBridge) ScriptRuntime::FreeGCHandle(keepBridge);
    Kavrim::SetAppClock(nullptr);
    PopupSceneTest::TearDown();
}

// Each button gets an object of its own, which lets ShownButton judge it by its owner's active
// flag.
VororEngine::UI::Button* StatusSceneTest::NewButton(const char* name)
{
    ScriptRuntime::Class* button = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Button");
    return static_cast<VororEngine::UI::Button*>(world.AddComponent(world.NewGameObject(name), button));
}

Kavrim::StatusPopup* StatusSceneTest::NewStatusPrefab()
{
    auto* p = static_cast<Kavrim::StatusPopup*>(NewPrefab("Status", "StatusPopup"));
    ScriptRuntime::Class* text = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text");
    p->messageText = static_cast<VororEngine::UI::Text*>(world.AddComponent(EngineDouble::OwnerOf(p), text));
    p->extraObject = static_cast<VororEngine::GameObject*>(world.NewGameObject("Extra")->script);
    p->busyIndicator = static_cast<VororEngine::GameObject*>(world.NewGameObject("Busy")->script);
    p->firstButton = NewButton("First");
    p->secondButton = NewButton("Second");
    p->shareButton = NewButton("Share");
    return p;
}

// The delegate is bound to a new recorder's Run, found by its name and its one argument, so both
// must match what DefineTestClasses registers.
ScriptRuntime::DelegateObject* StatusSceneTest::Recorder(const char* tag)
{
    ScriptRuntime::Class* klass = AppClass("CallRecorder", "StatusTests");
    auto* r = static_cast<StatusScene::CallRecorder*>(ScriptRuntime::NewObject(klass));
    r->tag = Text(tag);
    ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(klass, "System.Action`1[System.String]");
    return ScriptRuntime::NewDelegate(action, r, ScriptRuntime::FindMethod(klass, "Run", 1));
}

Kavrim::StatusPopup* StatusSceneTest::Made(const char* message)
{
    return static_cast<Kavrim::StatusPopup*>(spawner->CreateFrom(statusPrefab, Text(message)));
}

void StatusSceneTest::RaiseLinkEvent(int event, const char* text)
{
    const Kavrim::NativeCallbackPair pair = Kavrim::NativeCallbackDispatcher::ToNative(
        static_cast<ScriptRuntime::DelegateObject*>(ScriptRuntime::ArrayGetRef(Kavrim::EmuBridge::s_Receivers, event)),
        Kavrim::NativeCallbackDispatcher::s_Dispatch);
    std::thread linkWorker([&] { pair.function(pair.context, text); });
    // Joining first means the callback has returned before the drain starts, and that the values
    // the thread captured by reference are still alive while it runs.
    linkWorker.join();
    // An exception from a handler comes back as a value, so it fails the test with its
    // description.
    ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("NativeCallbackDispatcher"), "Drain", dispatcher);
    EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
}

std::string StatusSceneTest::TextOf(Kavrim::StatusPopup* popup)
{
    ScriptRuntime::String* t = popup->messageText->get_text();
    // A null text reads as an empty string, so callers can search the result without a check.
    return t ? ScriptRuntime::StringToUtf8(t) : std::string();
}

bool StatusSceneTest::ShownObject(ScriptRuntime::Object* go)
{
    // This is the object's own flag; an inactive parent is not taken into account.
    return EngineDouble::RecordOf<EngineDouble::GameObjectRecord>(go)->active;
}

bool StatusSceneTest::ShownButton(VororEngine::UI::Button* button) { return EngineDouble::OwnerOf(button)->active; }
