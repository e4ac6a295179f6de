/*
 * Keeps a game object's input modules, decides which one handles each frame, tracks the selected
 * object and merges raycast hits into one ordered list. The static s_Primary gates the frame work:
 * Update returns at once on any other instance. RefreshModules fills the module list, Update ticks
 * it and picks from it, and SwitchModule hands over between the old and new module. CollectHits
 * gathers from the registered raycasters and sorts with CompareResults, which scripts can also
 * call. The last function registers the class with the script runtime.
 */
#include "scripts/ui/eventsystems/EventSystem.h"

#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/eventsystems/InputModules.h"
#include "scripts/ui/eventsystems/Raycasters.h"

namespace VororEngine::EventSystems
{
namespace
{
constexpr const char* kNs = "VororEngine.EventSystems";

// Compares instead of subtracting, because CompareResults passes INT32_MIN for a missing raycaster
// and a difference could overflow.
int32_t Order(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
// A NaN on either side yields 0, so it would tie with 1 and with 2 although 1 sorts before 2.
// CollectHits removes such distances before sorting.
int32_t Order(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }

int32_t LayerValue(int32_t layerId) { return EngineCall::SortingLayer_GetLayerValueFromID(layerId); }

int32_t CompareByValue(RaycastResult a, RaycastResult b) { return EventSystem::CompareResults(a, b); }

// Adapts CompareResults to the list sort, which passes raw element addresses. The third argument
// is the sort's context, and CollectHits passes null for it.
int CompareHits(const void* a, const void* b, void*)
{
    return EventSystem::CompareResults(*static_cast<const RaycastResult*>(a), *static_cast<const RaycastResult*>(b));
}
} // namespace

EventSystem* EventSystem::s_Primary = nullptr;

void EventSystem::Constructor()
{
    m_Modules = ScriptRuntime::NewList(EventSystemsClass("InputModule"));
    m_SendNavigation = true;
    m_DragThresholdPixels = 5;
}

// Rebuilds the list in place from the components on this game object. The resulting order matters,
// since Update takes the first module that qualifies. m_ActiveModule is left as it is.
void EventSystem::RefreshModules()
{
    ScriptRuntime::Class* moduleClass = EventSystemsClass("InputModule");
    ScriptRuntime::ListClear(m_Modules);
    EngineCall::GameObject_GetComponentsInternal(GameObjectOf(this), ScriptRuntime::SystemTypeFromClass(moduleClass), false, false, true, false,
                                                 m_Modules);
    // Walks backwards so that a removal shifts only entries already checked.
    for (int32_t i = ScriptRuntime::ListCount(m_Modules); i-- > 0;)
    {
        auto* module = *static_cast<InputModule**>(ScriptRuntime::ListElementAddress(m_Modules, i));
        if (!IsAlive(module) || !module->Live())
            ScriptRuntime::ListRemoveAt(m_Modules, i);
    }
}

// Creates the record on first use and returns the same one afterwards. It is not cleared here, so
// a consumed flag set by an earlier use is still set.
UiEvent* EventSystem::get_selectionEventCache()
{
    if (m_SelectionEventCache == nullptr)
        m_SelectionEventCache = UiEvent::New(this);
    return m_SelectionEventCache;
}

// Moves the selection and tells both objects. Selecting the object already selected sends nothing.
// Receivers run inside this call with m_Selecting set, so a nested call ends at the guard below.
void EventSystem::SetSelection(GameObject* object, UiEvent* record)
{
    if (m_Selecting)
    {
        // A Select or Deselect receiver changing the selection again: the change under way stands.
        LogError("Attempting to select an object while already selecting an object.", object);
        return;
    }
    m_Selecting = true;
    if (!SameObject(object, m_Selection))
    {
        // Cleared however the receivers end, so that one failing receiver never locks selection.
        struct Done
        {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_Selecting};
        // Deselect goes out while m_Selection still names the old object, and Select only after
        // the change. Going from A to B, A's receivers run with m_Selection at A and B's with it
        // at B.
        EventDispatch::Send(m_Selection, record, KindDeselect);
        m_Selection = object;
        EventDispatch::Send(m_Selection, record, KindSelect);
        return;
    }
    // Reached only when the object was already selected; the other path resets the flag through
    // Done.
    m_Selecting = false;
}

// Negative puts a first. Camera and raycaster criteria count only between different raycasters;
// hits of the same one start at the sorting layer. Larger values win down to depth, while the
// smaller distance and then the smaller append index win.
int32_t EventSystem::CompareResults(const RaycastResult& a, const RaycastResult& b)
{
    if (!SameObject(a.m_Raycaster, b.m_Raycaster))
    {
        Camera* ca = a.m_Raycaster ? a.m_Raycaster->get_pointerCamera() : nullptr;
        Camera* cb = b.m_Raycaster ? b.m_Raycaster->get_pointerCamera() : nullptr;
        // Camera depth decides only if both hits have a live camera. With depths 0 and 1 the
        // result is 1, so the hit with depth 1 comes first.
        if (IsAlive(ca) && IsAlive(cb))
        {
            const float da = ca->get_depth(), db = cb->get_depth();
            if (da != db)
                return da < db ? 1 : -1;
        }
        // A hit without a raycaster gets the lowest priority and falls behind any higher one. The
        // swapped arguments give descending order: for 3 against 5, Order(5, 3) is 1 and b goes
        // first.
        const int32_t sa = a.m_Raycaster ? a.m_Raycaster->get_sortOrderPriority() : INT32_MIN;
        const int32_t sb = b.m_Raycaster ? b.m_Raycaster->get_sortOrderPriority() : INT32_MIN;
        if (sa != sb)
            return Order(sb, sa);
        const int32_t ra = a.m_Raycaster ? a.m_Raycaster->get_renderOrderPriority() : INT32_MIN;
        const int32_t rb = b.m_Raycaster ? b.m_Raycaster->get_renderOrderPriority() : INT32_MIN;
        if (ra != rb)
            return Order(rb, ra);
    }
    // Layer ids are tested only for equality; the ranking uses the values they map to.
    if (a.m_SortingLayer != b.m_SortingLayer)
        return Order(LayerValue(b.m_SortingLayer), LayerValue(a.m_SortingLayer));
    if (a.m_SortingOrder != b.m_SortingOrder)
        return Order(b.m_SortingOrder, a.m_SortingOrder);
    if (a.m_Depth != b.m_Depth)
        return Order(b.m_Depth, a.m_Depth);
    if (a.m_Distance != b.m_Distance)
        return Order(a.m_Distance, b.m_Distance);
    return Order(a.m_AppendIndex, b.m_AppendIndex);
}

// Replaces the contents of the caller's list with the hits of all live raycasters, sorted so that
// the foremost hit is at index 0.
void EventSystem::CollectHits(UiPointerEvent* pointer, ScriptRuntime::ListObject* results)
{
    ScriptRuntime::ListClear(results);
    ScriptRuntime::ListObject* all = RaycasterList::get_all();
    for (int32_t i = 0; i < ScriptRuntime::ListCount(all); ++i)
    {
        auto* raycaster = *static_cast<Raycaster**>(ScriptRuntime::ListElementAddress(all, i));
        if (!IsAlive(raycaster) || !raycaster->Live())
            continue;
        // Marks where this raycaster's hits begin. With 3 hits before and 5 after, only indices 4
        // and 3 are checked.
        const int32_t before = ScriptRuntime::ListCount(results);
        raycaster->RaycastInto(pointer, results);
        // A hit without a number for its distance cannot be ordered: it would
        // break the sort's ordering for every other hit, so it is dropped.
        for (int32_t j = ScriptRuntime::ListCount(results); j-- > before;)
            if (std::isnan(static_cast<RaycastResult*>(ScriptRuntime::ListElementAddress(results, j))->m_Distance))
                ScriptRuntime::ListRemoveAt(results, j);
    }
    ScriptRuntime::ListSort(results, &CompareHits, nullptr);
}

bool EventSystem::IsPointerOverObject(int32_t sourceId)
{
    return IsAlive(m_ActiveModule) && ModuleCalls::IsPointerOverObject(m_ActiveModule, sourceId);
}

// The first system enabled takes the primary slot; later ones leave it alone while its holder is
// alive.
void EventSystem::OnEnable()
{
    if (!IsAlive(s_Primary))
        s_Primary = this;
}

// Deactivates the module before dropping it, and frees the primary slot only if this system holds
// it, so disabling a secondary system does not disturb the primary.
void EventSystem::OnDisable()
{
    if (IsAlive(m_ActiveModule))
    {
        ModuleCalls::Deactivate(m_ActiveModule);
        m_ActiveModule = nullptr;
    }
    if (s_Primary == this)
        s_Primary = nullptr;
}

// Runs in a fixed order: tick every live module, choose the active one, then let it handle the
// frame. A frame that switches modules ends without HandleFrame, so a new module first handles
// input in the next Update.
void EventSystem::Update()
{
    if (!SameObject(this, s_Primary))
        return;
    const int32_t n = ScriptRuntime::ListCount(m_Modules);
    auto moduleAt = [&](int32_t i) { return *static_cast<InputModule**>(ScriptRuntime::ListElementAddress(m_Modules, i)); };
    // Inactive modules are ticked too, before any is asked whether it wants activation.
    for (int32_t i = 0; i < n; ++i)
        if (IsAlive(moduleAt(i)))
            ModuleCalls::Tick(moduleAt(i));
    bool changed = false;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Modules); ++i)
    {
        InputModule* module = moduleAt(i);
        if (IsAlive(module) && ModuleCalls::IsSupported(module) && ModuleCalls::WantsActivation(module))
        {
            if (!SameObject(module, m_ActiveModule))
            {
                SwitchModule(module);
                changed = true;
            }
            // The search stops at the first willing module even if it is already active. If X
            // precedes Y and both want activation, X stays active and Y is not asked.
            break;
        }
    }
    // With no live active module, the first supported one is taken even though it did not ask for
    // activation.
    if (!IsAlive(m_ActiveModule))
    {
        for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Modules); ++i)
        {
            InputModule* module = moduleAt(i);
            if (IsAlive(module) && ModuleCalls::IsSupported(module))
            {
                SwitchModule(module);
                break;
            }
        }
        return;
    }
    if (changed)
        return;
    ModuleCalls::HandleFrame(m_ActiveModule);
}

// Passing null deactivates the current module and leaves none active. m_ActiveModule changes last,
// so it still names the old module during both Deactivate and Activate.
void EventSystem::SwitchModule(InputModule* module)
{
    if (SameObject(module, m_ActiveModule))
        return;
    if (IsAlive(m_ActiveModule))
        ModuleCalls::Deactivate(m_ActiveModule);
    if (IsAlive(module))
        ModuleCalls::Activate(module);
    m_ActiveModule = module;
}

ScriptRuntime::String* EventSystem::ToString()
{
    std::string text = "<b>Selected:</b>";
    text += IsAlive(m_Selection) ? "object" : "none";
    text += "\n\n\n";
    if (IsAlive(m_ActiveModule))
    {
        ScriptRuntime::Object* inner = m_ActiveModule;
        ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(inner);
        // Looks the method up on the module's runtime class, so a derived module's own text is
        // used. If none is found, the class name stands in.
        const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(k, "ToString", 0);
        text += m ? ScriptRuntime::StringToUtf8(ScriptRuntime::CallDirect<ScriptRuntime::String*>(m, inner)) : std::string(k->name);
    }
    else
        text += "No module";
    return ScriptRuntime::NewString(text.c_str());
}

// The strings are the names scripts see, so renaming a C++ member does not rename its script
// counterpart. Overloaded members need the static_cast to select one signature.
void DefineEventSystemClass(ScriptRuntime::ModuleBuilder& m)
{
    using E = EventSystem;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<E>(kNs, "EventSystem")
        .Parent<UI::UiComponentBase>()
        .Field("m_Modules", &E::m_Modules, "System.Collections.Generic.List`1[VororEngine.EventSystems.InputModule]", kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_ActiveModule", &E::m_ActiveModule, "VororEngine.EventSystems.InputModule", kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_InitialSelection", &E::m_InitialSelection, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Attribute("VororEngine.Serialization.FormerlySerializedAs", {"m_Selected"})
        .Field("m_SendNavigation", &E::m_SendNavigation, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_DragThresholdPixels", &E::m_DragThresholdPixels, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_Selection", &E::m_Selection, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_FocusLost", &E::m_FocusLost, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_Selecting", &E::m_Selecting, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_SelectionEventCache", &E::m_SelectionEventCache, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .StaticField("s_Primary", &E::s_Primary, "VororEngine.EventSystems.EventSystem", kFieldPrivate)
        .Method<&E::Constructor>(".ctor")
        .Method<&E::get_primary>("get_primary")
        .Method<&E::set_primary>("set_primary", {"value"})
        .Method<&E::get_activeModule>("get_activeModule")
        .Method<&E::get_selection>("get_selection")
        .Method<&E::get_isSelecting>("get_isSelecting")
        .Method<&E::get_focusLost>("get_focusLost")
        .Method<&E::get_lastSelectedGameObject>("get_lastSelectedGameObject")
        .Attribute("System.ObsoleteAttribute", {"lastSelectedGameObject is no longer supported"})
        .Method<kGet<&E::m_InitialSelection>>("get_initialSelection")
        .Method<kSet<&E::m_InitialSelection>>("set_initialSelection", {"value"})
        .Method<kGet<&E::m_SendNavigation>>("get_sendNavigation")
        .Method<kSet<&E::m_SendNavigation>>("set_sendNavigation", {"value"})
        .Method<kGet<&E::m_DragThresholdPixels>>("get_dragThresholdPixels")
        .Method<kSet<&E::m_DragThresholdPixels>>("set_dragThresholdPixels", {"value"})
        .Method<&E::RefreshModules>("RefreshModules")
        .Method<static_cast<void (E::*)(GameObject*, UiEvent*)>(&E::SetSelection)>("SetSelection", {"selected", "pointer"})
        .Method<static_cast<void (E::*)(GameObject*)>(&E::SetSelection)>("SetSelection", {"selected"})
        .Method<&E::get_selectionEventCache>("get_selectionEventCache")
        .Method<&CompareByValue>("CompareResults", {"lhs", "rhs"})
        .Method<&E::CollectHits>("CollectHits", {"eventData", "raycastResults"})
        .ParamType(1, "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]")
        .Method<static_cast<bool (E::*)(int32_t)>(&E::IsPointerOverObject)>("IsPointerOverObject", {"pointerId"})
        .Method<static_cast<bool (E::*)()>(&E::IsPointerOverObject)>("IsPointerOverObject")
        .Method<&E::OnEnable>("OnEnable").Override()
        .Method<&E::OnDisable>("OnDisable").Override()
        .Method<&E::OnApplicationFocus>("OnApplicationFocus", {"hasFocus"})
        .Method<&E::Update>("Update")
        .Method<&E::SwitchModule>("SwitchModule", {"module"})
        .Method<&E::ToString>("ToString");
}
} // namespace VororEngine::EventSystems
