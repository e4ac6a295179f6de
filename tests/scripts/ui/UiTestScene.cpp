/*
 * Runs UI event tests on the real object model and script runtime, with input, clock, raycasts and
 * delayed calls replaced by test data. A scene starts the runtime once per process, then clears
 * the shared lists before each test and destroys its objects afterwards. A test queues input
 * snapshots; each frame takes one, the adapter and raycaster hand it to the event system, and
 * recorders append what they receive to one list of strings that the test compares. Coroutines
 * advance when the test asks for it. The lists are static, so tests cannot run in parallel within
 * a process.
 */
#include "tests/scripts/ui/UiTestScene.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/EngineCallDouble.h"

namespace UiTest
{
namespace
{
using ES::EventKind;
namespace V = VororEngine;


} // namespace

// One instance exists per event kind. It notes the event first and then acts out what the test
// asked for, so the entry is in the list even if a later step sends further events or throws.
template <int Kind> void Recorder::Receive(ES::UiEvent* e)
{
    Recorder* self = this;
    // Skipping seven characters turns an operation called ReceiveX on an object labelled a into
    // the entry "a:X".
    Heard().push_back(ScriptRuntime::StringToUtf8(self->label) + ":" + (ES::ReceiverOperationName(Kind) + 7) /* without "Receive" */);
    if (Kind == ES::KindDragCandidate && self->noThresholdOnCandidate)
        static_cast<ES::UiPointerEvent*>(e)->m_ApplyDragThreshold = false;
    // The field holds an instance ID, and 0 turns this off. Changing the selection from inside a
    // select event lets a test see how the event system treats such a nested change.
    if (Kind == ES::KindSelect && self->selectOnSelect != 0)
        e->m_System->SetSelection(static_cast<V::GameObject*>(Scripting::GetScriptObjectForInstanceID(self->selectOnSelect).Get()), e);
    // The nested send finishes before its result is noted, so entries made by receivers of the
    // cancel event come ahead of "nested:sent".
    if (Kind == self->sendUpOn)
        Heard().push_back(ES::EventDispatch::SendUpHierarchy(ES::GameObjectOf(self), e, ES::KindCancel) ? "nested:sent" : "nested:refused");
    // The throw comes last, so the effects above have already happened when the exception leaves
    // the receiver.
    if (Kind == self->throwOn)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "receiver failed");
}

namespace
{
// The adapter: reads the injected frame.
struct TestAdapter : ES::InputAdapter
{
    bool MousePresent() { return Input().current.mousePresent; }
    // Buttons outside 0 to 2 read as not pressed, which keeps the index within the three-element
    // arrays.
    bool Down(int32_t b) { return b >= 0 && b < 3 && Input().current.down[b]; }
    bool Up(int32_t b) { return b >= 0 && b < 3 && Input().current.up[b]; }
    bool Held(int32_t b) { return b >= 0 && b < 3 && Input().current.held[b]; }
    V::Vector2 Mouse() { return Input().current.mouse; }
    V::Vector2 Scroll() { return Input().current.scroll; }
    bool TouchSupported() { return Input().current.touchSupported; }
    int32_t TouchCount() { return int32_t(Input().current.touches.size()); }
    // An index past the end raises std::out_of_range instead of reading stray memory, so callers
    // have to stay below TouchCount.
    V::Touch TouchAt(int32_t i) { return Input().current.touches.at(size_t(i)); }
    float Axis(ScriptRuntime::String* name)
    {
        // An axis the test did not set reads as 0, as if it were at rest.
        auto it = Input().current.axes.find(ScriptRuntime::StringToUtf8(name));
        return it == Input().current.axes.end() ? 0.0f : it->second;
    }
    bool Button(ScriptRuntime::String* name)
    {
        const std::vector<std::string>& b = Input().current.buttonsDown;
        return std::find(b.begin(), b.end(), ScriptRuntime::StringToUtf8(name)) != b.end();
    }
};

struct RegionRaycaster : ES::Raycaster
{
    void Cast(ES::UiPointerEvent* pointer, ScriptRuntime::ListObject* results)
    {
        // Regions are vertical strips: y is not looked at, and the right edge is excluded, so
        // strips from 0 to 10 and from 10 to 20 do not both report x = 10. Every strip that
        // contains the point adds a hit, in list order.
        for (const Region& r : Regions())
            if (pointer->m_ScreenPoint.x >= r.x0 && pointer->m_ScreenPoint.x < r.x1)
            {
                ES::RaycastResult hit{};
                hit.m_GameObject = Scene::Script(*r.target);
                hit.m_Raycaster = this;
                hit.m_Depth = r.depth;
                hit.m_Distance = r.distance;
                // The count before adding is the index of this hit, and it carries on from hits
                // already in the list.
                hit.m_AppendIndex = float(ScriptRuntime::ListCount(results));
                hit.m_ScreenPoint = pointer->m_ScreenPoint;
                ScriptRuntime::ListAdd(results, &hit);
            }
    }
    V::Camera* NoCamera() { return nullptr; }
};

// The kind is a template argument and must be a constant at compile time, so a pack expansion
// registers the methods where a plain loop could not.
template <int... K> void RegisterReceivers(ScriptRuntime::ClassBuilder<Recorder>& r, std::integer_sequence<int, K...>)
{
    (r.Method<&Recorder::Receive<K>>(ES::ReceiverOperationName(K)), ...);
}

void DefineUiEventTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    auto r = m.DefineClass<Recorder>("UiEventTests", "Recorder").Parent<V::ScriptBehaviour>();
    // Script code sees just what is registered here, so a new field or listener method on Recorder
    // needs an entry as well.
    r.Field("label", &Recorder::label).Field("throwOn", &Recorder::throwOn).Field("selectOnSelect", &Recorder::selectOnSelect)
        .Field("noThresholdOnCandidate", &Recorder::noThresholdOnCandidate).Field("sendUpOn", &Recorder::sendUpOn);
    // The interfaces are found by name at run time, so a loop is enough here. Recorder takes on
    // every kind, and a kind added to the list needs no change in this function.
    for (int k = 0; k < ES::KindCount; ++k)
        r.Implements((std::string("VororEngine.EventSystems.") + ES::ReceiverInterfaceName(k)).c_str());
    RegisterReceivers(r, std::make_integer_sequence<int, ES::KindCount>{});
    r.Method<&Recorder::Clicked>("Clicked").Method<&Recorder::Changed>("Changed", {"value"}).Method<&Recorder::Valued>("Valued", {"value"});
    r.Method<&Recorder::Chosen>("Chosen", {"value"}).Method<&Recorder::Texted>("Texted", {"value"});
    r.Method<&Recorder::Triggered<1>>("Triggered1", {"e"}).Method<&Recorder::Triggered<2>>("Triggered2", {"e"});

    // The names in the strings, not those of the C++ functions, decide which operation of the base
    // adapter is replaced.
    m.DefineClass<TestAdapter>("UiEventTests", "TestAdapter")
        .Parent<ES::InputAdapter>()
        .Method<&TestAdapter::MousePresent>("get_mousePresent").Override()
        .Method<&TestAdapter::Down>("GetMouseButtonDown").Override()
        .Method<&TestAdapter::Up>("GetMouseButtonUp").Override()
        .Method<&TestAdapter::Held>("GetMouseButton").Override()
        .Method<&TestAdapter::Mouse>("get_mousePosition").Override()
        .Method<&TestAdapter::Scroll>("get_mouseScrollDelta").Override()
        .Method<&TestAdapter::TouchSupported>("get_touchSupported").Override()
        .Method<&TestAdapter::TouchCount>("get_touchCount").Override()
        .Method<&TestAdapter::TouchAt>("GetTouch").Override()
        .Method<&TestAdapter::Axis>("GetAxisRaw").Override()
        .Method<&TestAdapter::Button>("GetButtonDown").Override();
    // The fake hit is registered over the same struct that the event code uses for its hits, so
    // field offsets agree and FakePhysics can store records directly in a script array.
    m.DefineValueType<ES::RaycastHitRecord>("UiEventTests", "FakeHit")
        .Field("point", &ES::RaycastHitRecord::point)
        .Field("normal", &ES::RaycastHitRecord::normal)
        .Field("faceIndex", &ES::RaycastHitRecord::faceIndex)
        .Field("distance", &ES::RaycastHitRecord::distance)
        .Field("textureCoord", &ES::RaycastHitRecord::textureCoord)
        .Field("collider", &ES::RaycastHitRecord::collider, "VororEngine.Component");
    m.DefineClass<ScriptRuntime::Object>("UiEventTests", "FakePhysics").Method<&FakePhysics::RaycastAll>("RaycastAll", {"ray", "distance", "mask"});
    m.DefineClass<TintProbe>("UiEventTests", "TintProbe")
        .Parent<V::ScriptBehaviour>()
        .Method<&TintProbe::FadeTint>("FadeTint", {"targetColor", "duration", "ignoreTimeScale", "useAlpha"});
    // The C++ list type does not tell what it contains, so parameter 1, the result list, is given
    // its full script type by name.
    m.DefineClass<RegionRaycaster>("UiEventTests", "RegionRaycaster")
        .Parent<ES::Raycaster>()
        .Method<&RegionRaycaster::Cast>("RaycastInto").Override()
        .ParamType(1, "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]")
        .Method<&RegionRaycaster::NoCamera>("get_pointerCamera").Override();
}

float TestTime() { return Input().time; }
// The frame length is fixed and does not follow TestTime. A test that moves the clock by a second
// still sees 1/60 s per frame.
float TestFrameTime() { return 1 / 60.0f; }

// Behaviours are not put on an update list, so nothing here updates them by itself. Scene::Frame
// calls the event system directly instead.
void AddToList(ScriptUpdateList, Behaviour*, int) {}
void RemoveFromList(ScriptUpdateList, Behaviour*) {}
// Coroutine continuations, resumed only when a test asks (RunCoroutines).
struct DelayedCall
{
    ScriptDelayedFunction function;
    int instanceID;
    void* userData;
    ScriptDelayedCleanup cleanup;
};
std::vector<DelayedCall>& Delayed()
{
    static std::vector<DelayedCall> calls;
    return calls;
}
// Delay, repeat rate and mode are ignored: whatever is queued becomes due at the next
// RunCoroutines.
void CallDelayed(ScriptDelayedFunction function, int instanceID, float, void* userData, float, ScriptDelayedCleanup cleanup, int)
{
    Delayed().push_back({function, instanceID, userData, cleanup});
}
void CancelCallDelayed(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData)
{
    // Matching calls are moved out first and cleaned up after the loop. A cleanup that touched the
    // queue during the loop would invalidate its iterator.
    std::vector<DelayedCall> cancelled;
    auto& calls = Delayed();
    for (auto it = calls.begin(); it != calls.end();)
    {
        // Object and function must both agree. Without a match function, every waiting call with
        // that pair is cancelled.
        if (it->instanceID == instanceID && it->function == function && (match == nullptr || match(it->userData, matchUserData)))
        {
            cancelled.push_back(*it);
            it = calls.erase(it);
        }
        else
            ++it;
    }
    for (const DelayedCall& c : cancelled)
        if (c.cleanup)
            c.cleanup(c.userData);
}

// The runtime is started once for the whole process and is not shut down between tests. Modules
// and hooks are registered before initialisation, so they are in place when the runtime comes up.
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartObjectModel();
    RegisterEngineApiModule();
    RegisterUIModule();
    ScriptRuntime::RegisterModule("UiEventTests.dll", &DefineUiEventTests);
    // The table is static because its address is handed over and must stay valid after this
    // function returns.
    static const ScriptingPlayerHooks hooks = {&CallDelayed, &CancelCallDelayed, nullptr, &AddToList, &RemoveFromList, nullptr};
    SetScriptingPlayerHooks(&hooks);
    const char* argv[] = {"tests"};
    ScriptRuntimeManager::InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv);
    // The tests move the clock themselves.
    ScriptRuntime::AddInternalCall("VororEngine.Time::get_unscaledTime", EngineDouble::Double<&TestTime>());
    ScriptRuntime::AddInternalCall("VororEngine.Time::get_unscaledDeltaTime", EngineDouble::Double<&TestFrameTime>());
    auto* manager = static_cast<ScriptRuntimeManager*>(Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The names are set before Awake, and AddScript looks classes up under the same names, so a
    // mismatch shows there as a missing class.
    manager->GetAssemblyNames() = {"VororEngine.dll", "VororEngine.UI.dll", "UiEventTests.dll"};
    manager->Awake(kAwakeFromLoad);
}
} // namespace

Injected& Input()
{
    static Injected input;
    return input;
}

std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

ScriptRuntime::DelegateObject* Recorder::Listener(const char* method)
{
    // The method is looked up by name with whatever number of parameters it has. It must be
    // registered in DefineUiEventTests, since the result is used right away.
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), method, -1);
    ScriptRuntime::Class* action = nullptr;
    if (ScriptRuntime::GetMethodParamCount(m) == 0)
        action = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine.Events", "VororAction");
    else
    {
        // The delegate type follows the method's first parameter: Valued gets the one-argument
        // action for float, while Clicked, without parameters, gets the plain one.
        ScriptRuntime::Class* argument = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(m, 0));
        action = VororEngine::ActionClass(&argument, 1);
    }
    return ScriptRuntime::NewDelegate(action, this, m);
}

void Recorder::Valued(float value)
{
    char text[32];
    // The %g format drops trailing zeros, so a label of bar gives "bar:0.5" for 0.5 and "bar:1"
    // for 1.
    std::snprintf(text, sizeof text, ":%g", double(value));
    Heard().push_back(ScriptRuntime::StringToUtf8(label) + text);
}

std::vector<ES::RaycastHitRecord>& FakePhysics::Hits()
{
    static std::vector<ES::RaycastHitRecord> hits;
    return hits;
}

int32_t& FakePhysics::LastMask()
{
    static int32_t mask = 0;
    return mask;
}

// Ray and distance are ignored. The hits come back as the test listed them, in that order, and the
// mask is kept so the test can check what was asked for.
ScriptRuntime::Array* FakePhysics::RaycastAll(VororEngine::Ray, float, int32_t mask)
{
    LastMask() = mask;
    ScriptRuntime::Class* hit = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("UiEventTests.dll"), "UiEventTests", "FakeHit");
    // With no hits set this is an array of length 0, not null.
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(hit, intptr_t(Hits().size()));
    for (size_t i = 0; i < Hits().size(); ++i)
        ScriptRuntime::ArrayAt<ES::RaycastHitRecord>(a, intptr_t(i)) = Hits()[i];
    return a;
}

std::vector<TintFade>& Fades()
{
    static std::vector<TintFade> fades;
    return fades;
}

std::vector<Region>& Regions()
{
    static std::vector<Region> regions;
    return regions;
}

void Scene::RunCoroutines()
{
    // Only what was queued before this frame runs; a call may cancel others
    // still waiting, so each is taken from the queue just before it runs.
    size_t due = Delayed().size();
    while (due > 0 && !Delayed().empty())
    {
        // The entry is copied and removed before it runs, because the call may add to or erase
        // from the same vector.
        const DelayedCall c = Delayed().front();
        Delayed().erase(Delayed().begin());
        --due;
        // If the object is gone the call is skipped, but the cleanup below still runs and can
        // release the user data.
        if (::Object* o = Object::IDToPointer(c.instanceID))
            c.function(o, c.userData);
        if (c.cleanup)
            c.cleanup(c.userData);
        // Calls may have been cancelled meanwhile. With three queued and the first cancelling the
        // other two, due falls from 2 to 0 and the loop ends.
        due = std::min(due, Delayed().size());
    }
}

void Scene::SetUp()
{
    StartOnce();
    Delayed().clear(); // what an earlier test left waiting goes with its objects
    // A fresh value also drops snapshots that an earlier test queued but did not use.
    Input() = Injected{};
    Heard().clear();
    Regions().clear();
    Fades().clear();
}

void Scene::TearDown()
{
    // Going backwards destroys children before the parents they were made under. The ID lookup
    // skips objects the test has already destroyed; the stored pointer is compared there before it
    // is used.
    for (size_t i = m_Objects.size(); i-- > 0;)
        if (Object::IDToPointer(m_Ids[i]) == m_Objects[i])
            DestroyObjectChecked(m_Objects[i]);
    // The static pointer would otherwise lead the next test to an event system that has just been
    // destroyed.
    ES::EventSystem::s_Primary = nullptr;
    Regions().clear();
}

::GameObject& Scene::Make(const char* name, ::GameObject* parent)
{
    ::GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
    m_Objects.push_back(&go);
    // The ID is stored beside the pointer because it cannot be asked of an object that no longer
    // exists.
    m_Ids.push_back(go.GetInstanceID());
    if (parent)
        go.GetTransformPtr()->SetParent(parent->GetTransformPtr());
    return go;
}

ScriptRuntime::Object* Scene::AddScript(::GameObject& go, const char* nameSpace, const char* className)
{
    // The namespace picks the assembly: the tests' own classes come from their module, everything
    // else from the UI module.
    const char* assembly = std::string(nameSpace) == "UiEventTests" ? "UiEventTests.dll" : "VororEngine.UI.dll";
    if (Scripting::FindClass(assembly, nameSpace, className) == nullptr)
        ADD_FAILURE() << "no class " << className;
    ScriptBehaviour* b = Scripting::AddScriptComponent(go, Scripting::FindClass(assembly, nameSpace, className));
    // A failed expectation lets the test continue, so the result can be null.
    EXPECT_NE(b, nullptr) << className;
    return b ? b->GetInstance().Get() : nullptr;
}

Recorder* Scene::AddRecorder(::GameObject& go, int32_t throwOn)
{
    auto* r = static_cast<Recorder*>(AddScript(go, "UiEventTests", "Recorder"));
    // The label is the object's name, which is how entries in the list tell receivers apart.
    r->label = ScriptRuntime::NewString(go.GetName());
    r->throwOn = throwOn;
    // Kinds count from 0, so a 0 here would match the first kind. -1 matches none and turns the
    // nested send off.
    r->sendUpOn = -1;
    return r;
}

VororEngine::GameObject* Scene::Script(::GameObject& go)
{
    return static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&go).Get());
}

ES::EventSystem* Scene::MakeEventSystem(ES::StandaloneInputModule** module)
{
    ::GameObject& go = Make("EventSystem");
    auto* system = static_cast<ES::EventSystem*>(AddScript(go, "VororEngine.EventSystems", "EventSystem"));
    auto* adapter = static_cast<ES::InputAdapter*>(AddScript(go, "UiEventTests", "TestAdapter"));
    auto* m = static_cast<ES::StandaloneInputModule*>(AddScript(go, "VororEngine.EventSystems", "StandaloneInputModule"));
    // The module reads its input through the test adapter on the same object, so real devices have
    // no influence on a test.
    m->m_AdapterOverride = adapter;
    AddScript(go, "UiEventTests", "RegionRaycaster");
    if (module)
        *module = m;
    return system;
}

void Scene::Frame()
{
    Injected& in = Input();
    if (!in.queue.empty())
    {
        // One snapshot is used per frame and then stays current, so a held button, the mouse
        // position and the axes keep their values until the next one.
        in.current = in.queue.front();
        in.queue.pop_front();
    }
    else
    {
        // Nothing new: buttons that went down or up did so last frame.
        for (int b = 0; b < 3; ++b)
            in.current.down[b] = in.current.up[b] = false;
        // Named buttons must be cleared as well, or a single press would count again in each
        // following frame.
        in.current.buttonsDown.clear();
    }
    // Without a primary event system the input still moves on by a frame, but no events are sent.
    if (ES::EventSystem* primary = ES::EventSystem::s_Primary)
        primary->Update();
}
} // namespace UiTest
