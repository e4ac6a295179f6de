#include "tests/scripts/ui/UiTestScene.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

namespace UiTest
{
namespace
{
using ES::EventKind;
namespace V = VororEngine;

const char* const kKindNames[ES::KindCount] = {"PointerEnter", "PointerExit", "PointerDown", "PointerUp", "PointerClick", "DragCandidate",
                                               "BeginDrag", "Drag", "EndDrag", "Drop", "Scroll", "UpdateSelected", "Select", "Deselect",
                                               "Move", "Submit", "Cancel"};

} // namespace

template <int Kind> void Recorder::Receive(ES::UiEvent* e)
{
    Recorder* self = this;
    Heard().push_back(ScriptRuntime::StringToUtf8(self->label) + ":" + kKindNames[Kind]);
    if (Kind == ES::KindDragCandidate && self->noThresholdOnCandidate)
        static_cast<ES::UiPointerEvent*>(e)->m_ApplyDragThreshold = false;
    if (Kind == ES::KindSelect && self->selectOnSelect != 0)
        e->m_System->SetSelection(static_cast<V::GameObject*>(Scripting::GetScriptObjectForInstanceID(self->selectOnSelect).Get()), e);
    if (Kind == self->throwOn)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "receiver failed");
}

namespace
{
// The adapter: reads the injected frame.
struct TestAdapter : ES::InputAdapter
{
    bool MousePresent() { return Input().current.mousePresent; }
    bool Down(int32_t b) { return b >= 0 && b < 3 && Input().current.down[b]; }
    bool Up(int32_t b) { return b >= 0 && b < 3 && Input().current.up[b]; }
    bool Held(int32_t b) { return b >= 0 && b < 3 && Input().current.held[b]; }
    V::Vector2 Mouse() { return Input().current.mouse; }
    V::Vector2 Scroll() { return Input().current.scroll; }
    bool TouchSupported() { return Input().current.touchSupported; }
    int32_t TouchCount() { return int32_t(Input().current.touches.size()); }
    V::Touch TouchAt(int32_t i) { return Input().current.touches.at(size_t(i)); }
    float Axis(ScriptRuntime::String* name)
    {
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
        for (const Region& r : Regions())
            if (pointer->m_ScreenPoint.x >= r.x0 && pointer->m_ScreenPoint.x < r.x1)
            {
                ES::RaycastResult hit{};
                hit.m_GameObject = Scene::Script(*r.target);
                hit.m_Raycaster = this;
                hit.m_Depth = r.depth;
                hit.m_Distance = r.distance;
                hit.m_AppendIndex = float(ScriptRuntime::ListCount(results));
                hit.m_ScreenPoint = pointer->m_ScreenPoint;
                ScriptRuntime::ListAdd(results, &hit);
            }
    }
    V::Camera* NoCamera() { return nullptr; }
};

void DefineUiEventTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    auto r = m.DefineClass<Recorder>("UiEventTests", "Recorder").Parent<V::ScriptBehaviour>();
    r.Field("label", &Recorder::label).Field("throwOn", &Recorder::throwOn).Field("selectOnSelect", &Recorder::selectOnSelect)
        .Field("noThresholdOnCandidate", &Recorder::noThresholdOnCandidate);
    const char* interfaces[ES::KindCount] = {"IPointerEnterReceiver", "IPointerExitReceiver", "IPointerDownReceiver", "IPointerUpReceiver",
                                             "IPointerClickReceiver", "IDragCandidateReceiver", "IBeginDragReceiver", "IDragReceiver",
                                             "IEndDragReceiver", "IDropReceiver", "IScrollReceiver", "IUpdateSelectedReceiver",
                                             "ISelectReceiver", "IDeselectReceiver", "IMoveReceiver", "ISubmitReceiver", "ICancelReceiver"};
    for (const char* i : interfaces)
        r.Implements((std::string("VororEngine.EventSystems.") + i).c_str());
    r.Method<&Recorder::Receive<0>>("ReceivePointerEnter").Method<&Recorder::Receive<1>>("ReceivePointerExit").Method<&Recorder::Receive<2>>("ReceivePointerDown")
        .Method<&Recorder::Receive<3>>("ReceivePointerUp").Method<&Recorder::Receive<4>>("ReceivePointerClick").Method<&Recorder::Receive<5>>("ReceiveDragCandidate")
        .Method<&Recorder::Receive<6>>("ReceiveBeginDrag").Method<&Recorder::Receive<7>>("ReceiveDrag").Method<&Recorder::Receive<8>>("ReceiveEndDrag")
        .Method<&Recorder::Receive<9>>("ReceiveDrop").Method<&Recorder::Receive<10>>("ReceiveScroll").Method<&Recorder::Receive<11>>("ReceiveUpdateSelected")
        .Method<&Recorder::Receive<12>>("ReceiveSelect").Method<&Recorder::Receive<13>>("ReceiveDeselect").Method<&Recorder::Receive<14>>("ReceiveMove")
        .Method<&Recorder::Receive<15>>("ReceiveSubmit").Method<&Recorder::Receive<16>>("ReceiveCancel");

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
    m.DefineClass<RegionRaycaster>("UiEventTests", "RegionRaycaster")
        .Parent<ES::Raycaster>()
        .Method<&RegionRaycaster::Cast>("RaycastInto").Override()
        .Method<&RegionRaycaster::NoCamera>("get_pointerCamera").Override();
}

float TestTime() { return Input().time; }

void AddToList(ScriptUpdateList, Behaviour*, int) {}
void RemoveFromList(ScriptUpdateList, Behaviour*) {}
void CallDelayed(ScriptDelayedFunction, int, float, void*, float, ScriptDelayedCleanup cleanup, int)
{
    (void)cleanup;
}
void CancelCallDelayed(int, ScriptDelayedFunction, ScriptDelayedMatch, void*) {}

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
    static const ScriptingPlayerHooks hooks = {&CallDelayed, &CancelCallDelayed, &AddToList, &RemoveFromList, nullptr};
    SetScriptingPlayerHooks(&hooks);
    const char* argv[] = {"tests"};
    ScriptRuntimeManager::InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv);
    // The tests move the clock themselves.
    ScriptRuntime::AddInternalCall("VororEngine.Time::get_unscaledTime", reinterpret_cast<void*>(&TestTime));
    auto* manager = static_cast<ScriptRuntimeManager*>(Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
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

std::vector<Region>& Regions()
{
    static std::vector<Region> regions;
    return regions;
}

void Scene::SetUp()
{
    StartOnce();
    Input() = Injected{};
    Heard().clear();
    Regions().clear();
}

void Scene::TearDown()
{
    for (size_t i = m_Objects.size(); i-- > 0;)
        if (Object::IDToPointer(m_Ids[i]) == m_Objects[i])
            DestroyObjectChecked(m_Objects[i]);
    ES::EventSystem::s_Primary = nullptr;
    Regions().clear();
}

::GameObject& Scene::Make(const char* name, ::GameObject* parent)
{
    ::GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
    m_Objects.push_back(&go);
    m_Ids.push_back(go.GetInstanceID());
    if (parent)
        go.GetTransformPtr()->SetParent(parent->GetTransformPtr());
    return go;
}

ScriptRuntime::Object* Scene::AddScript(::GameObject& go, const char* nameSpace, const char* className)
{
    const char* assembly = std::string(nameSpace) == "UiEventTests" ? "UiEventTests.dll" : "VororEngine.UI.dll";
    ScriptBehaviour* b = Scripting::AddScriptComponent(go, Scripting::FindClass(assembly, nameSpace, className));
    EXPECT_NE(b, nullptr) << className;
    return b ? b->GetInstance().Get() : nullptr;
}

Recorder* Scene::AddRecorder(::GameObject& go, int32_t throwOn)
{
    auto* r = static_cast<Recorder*>(AddScript(go, "UiEventTests", "Recorder"));
    r->label = ScriptRuntime::NewString(go.GetName());
    r->throwOn = throwOn;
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
        in.current = in.queue.front();
        in.queue.pop_front();
    }
    else
    {
        // Nothing new: buttons that went down or up did so last frame.
        for (int b = 0; b < 3; ++b)
            in.current.down[b] = in.current.up[b] = false;
        in.current.buttonsDown.clear();
    }
    if (ES::EventSystem* primary = ES::EventSystem::s_Primary)
        primary->Update();
}
} // namespace UiTest
