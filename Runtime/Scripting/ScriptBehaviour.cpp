/*
 * Binds a native component to its script object, calls the script's methods at the points of its
 * life cycle, and runs its delayed invokes, coroutines and engine messages. RebuildScriptInstance
 * fills the method table and creates or adopts the object; BehaviourAwake then compares enabled
 * and active state with m_InManagers and runs AddToManager or RemoveFromManager on a change. Awake
 * comes before the enable callback, while Start waits for the queued call, the first update or the
 * first GUI event, whichever is earliest. Script code can break the binding during a call, so
 * IsBound is tested again before the work goes on.
 */
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptImageFilters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Audio/IAudio.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/IMGUI/IMGUIInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Physics2D/Physics2DInterface.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// With no hooks installed the answer is true, so missing-script warnings are logged and
// ResetWithScripts does nothing.
bool IsPlayMode()
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    return hooks == nullptr || hooks->isPlayMode == nullptr || hooks->isPlayMode();
}

void LogWithID(const core::string& text, int mode, int instanceID)
{
    DebugLogMessage(text.c_str(), 0, "", 0, mode, instanceID);
}

// Compares the text, not the pointers: the queued name is a copy made by InvokeRepeatingChecked,
// so its address differs from the caller's string even when both read the same.
bool MatchesInvokeName(void* callUserData, void* name)
{
    return std::strcmp(static_cast<const char*>(callUserData), static_cast<const char*>(name)) == 0;
}

// Must stay free() rather than delete, because the name comes from strdup in
// InvokeRepeatingChecked.
void FreeInvokeName(void* userData)
{
    std::free(userData);
}

// A null result covers both "no script set" (ID 0) and "the ID does not lead to a script asset";
// callers that must tell them apart test the ID themselves, as WillUnloadScriptableObject does.
ScriptAsset* ResolveScript(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // A script asset already read but not yet handed to the main thread serves
    // as it is: loading it again from a read would be a recursive load.
    if (Object* read = Object::IDToPointerThreaded(instanceID, 1))
        return ScriptAsset::FromObject(read);
    return ScriptAsset::FromObject(PPtr<Object>(instanceID).Resolve());
}

// These two tables and m_InList share one index and must be changed together. Index 1, for
// example, pairs kScriptLateUpdateList with the kLateUpdate method slot and m_InList[1].
const ScriptUpdateList kListOfSlot[kScriptUpdateListCount] = {kScriptUpdateList, kScriptLateUpdateList, kScriptFixedUpdateList};
const int kSlotOfList[kScriptUpdateListCount] = {kUpdate, kLateUpdate, kFixedUpdate};
} // namespace

ScriptBehaviour::ScriptBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// The behaviour as the GUI dispatcher sees it.
class ScriptBehaviourGUINode final : public IGUIBehaviour
{
public:
    // The node keeps a plain reference. Its owner deletes it in its own destructor, so the
    // reference lasts as long as the node.
    explicit ScriptBehaviourGUINode(ScriptBehaviour& owner) : m_Owner(owner) {}
    int DisplayMask() const override { return displayMask; }
    bool UsesLayout() const override { return m_Owner.GetUseGUILayout(); }
    // Needs both the script object and its link back to the component, so a node whose script was
    // released reports itself dead.
    bool IsAlive() const override { return m_Owner.IsBound() && m_Owner.GetInstance().Get() != nullptr; }
    bool DoGUI(GUIDisplayState& state, bool layout) override { return m_Owner.DoGUI(state.DisplayIndex(), layout); }

    // Holds 1 until AddToManager asks the GUI module for the mask of the script's class, which it
    // does at each registration.
    int displayMask = 1;

private:
    ScriptBehaviour& m_Owner;
};

ScriptBehaviour::~ScriptBehaviour()
{
    // By now the GUI module must no longer hold this node; UnlinkFromLists unregisters it during
    // CleanupBeforeDestroy. Deleting null is harmless for scripts that never had a GUI method.
    delete m_GUINode;
    // Only a component that went without its clean-up still has records here.
    OrphanCoroutines();
    ReleaseCache();
}

// Records still listed lose their owner; they are main-thread state, so this
// happens at unregistering, before the destructor may run on the delete thread.
void ScriptBehaviour::OrphanCoroutines()
{
    // The head is read afresh on each pass because Unlink takes the current node out of the list.
    while (IntrusiveListNode<Coroutine>* node = m_Coroutines.First())
    {
        node->Unlink();
        // A null owner is what makes a later StopOne on this record return at once instead of
        // releasing it again.
        node->owner->behaviour = nullptr;
    }
}

ScriptBehaviour* ScriptBehaviour::FromObject(Object* object)
{
    return dynamic_object_cast<ScriptBehaviour>(object);
}

// Can be null when no script object is connected, for instance after SetScriptObject(nullptr) or
// when the script type was refused, so callers test the result first. The const_cast is there only
// because the handle accessor is not const.
ScriptingObjectPtr ScriptBehaviour::GetInstance() const
{
    return Scripting::GetGCHandleObject(const_cast<ScriptBehaviour*>(this)->GetScriptingHandle());
}

// Stricter than a null test on GetInstance: the script object must also still hold its native
// pointer. Callers repeat this test after running script code, since that code may destroy the
// component it belongs to.
bool ScriptBehaviour::IsBound() const
{
    ScriptingObjectPtr instance = GetInstance();
    return instance.Get() != nullptr && ScriptObjectCachedPtrSlot(instance) != nullptr;
}

void ScriptBehaviour::SetScriptObject(void* scriptObject)
{
    if (scriptObject != nullptr)
    {
        Scripting::ConnectScriptObject(static_cast<ScriptRuntime::Object*>(scriptObject), this);
        return;
    }
    Scripting::ReleaseScriptObject(this);
}

// A component on a GameObject shares that object's name; m_Name is used only while there is none.
// SetName writes to the same place, so the two stay in step.
const char* ScriptBehaviour::GetName() const
{
    return GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : m_Name.c_str();
}

void ScriptBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr())
        GetGameObjectPtr()->SetName(name);
    else
        m_Name = name ? name : "";
}

// May be repeated: RemoveFromManager calls it and CleanupBeforeDestroy calls it again, and the
// cleared m_InList flags keep the second call from removing anything twice. The GUI node is
// unregistered but kept, so AddToManager can register the same one later.
void ScriptBehaviour::UnlinkFromLists()
{
    if (m_GUINode != nullptr)
        if (IIMGUI* gui = GetIMGUIInterface())
            gui->UnregisterBehaviour(m_GUINode);
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    for (int i = 0; i < kScriptUpdateListCount; ++i)
        if (m_InList[i])
        {
            if (hooks && hooks->removeFromList)
                hooks->removeFromList(kListOfSlot[i], this);
            // Cleared even without a removal hook, since AddToManager skips a list whose flag is
            // still set.
            m_InList[i] = false;
        }
}

void ScriptBehaviour::ReleaseCache()
{
    // m_Methods points into the cache's own vector, so it is dropped before the reference to the
    // cache; kept longer, it could dangle.
    m_Methods = nullptr;
    m_MethodCount = 0;
    ScriptAssetCache::Release(m_Cache);
    m_Cache = nullptr;
}

// The filter is created on first need and then reused. Null means no audio module, no filter
// method on the script, or a GameObject that is missing or inactive at the time of creation.
SoundKit::DSP* ScriptBehaviour::GetOrCreateAudioFilterDSP()
{
    IAudio* audio = GetAudioInterface();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        GameObject* go = GetGameObjectPtr();
        // Checked only before the filter exists; once made, it is handed out whatever the state of
        // the GameObject.
        if (GetMethod(kAudioFilterRead) == nullptr || go == nullptr || !go->IsActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
    }
    return audio->GetOrCreateFilterDSP(m_AudioCustomFilter);
}

// Looks up the DSP without creating the filter, so it suits callers that only want to know whether
// there is one.
SoundKit::DSP* ScriptBehaviour::GetAudioFilterDSP() const
{
    IAudio* audio = GetAudioInterface();
    return audio != nullptr && m_AudioCustomFilter != nullptr ? audio->GetFilterDSP(m_AudioCustomFilter) : nullptr;
}

// The argument is the bypass flag, so true takes the script's filter out of the signal path and
// false lets it run: AddToManager passes false, RemoveFromManager passes true.
void ScriptBehaviour::SetAudioFilterActive(bool bypass)
{
    if (SoundKit::DSP* dsp = GetOrCreateAudioFilterDSP())
        GetAudioInterface()->SetDSPBypass(dsp, bypass);
}

// Calls no script methods, unlike RemoveFromManager. The base class clean-up comes last, after
// this component has left the lists and given up its coroutines and method table.
void ScriptBehaviour::CleanupBeforeDestroy()
{
    if (m_AudioCustomFilter != nullptr)
    {
        if (IAudio* audio = GetAudioInterface())
            audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
        m_AudioCustomFilter = nullptr;
    }
    UnlinkFromLists();
    // Cleared directly because RemoveFromManager is not run here; a later BehaviourAwake or
    // Deactivate then finds nothing to remove.
    m_InManagers = false;
    OrphanCoroutines();
    ReleaseCache();
    Behaviour::CleanupBeforeDestroy();
}

// ---- life cycle ----

void ScriptBehaviour::BehaviourAwake()
{
    // Brings m_InManagers in line with "enabled, on a GameObject, and that object active". When
    // they already agree nothing happens, so repeated calls do not repeat the enable or disable
    // callbacks.
    GameObject* go = GetGameObjectPtr();
    const bool shouldRun = GetEnabled() && go != nullptr && go->IsActive();
    if (shouldRun && !m_InManagers)
    {
        // Set before the call because AddToManager runs script code that can come back here. If a
        // script disables itself in its awake method, SetEnabled re-enters, sees true and runs
        // RemoveFromManager, and the outer AddToManager then stops at its GetEnabled test.
        m_InManagers = true;
        AddToManager();
    }
    else if (!shouldRun && m_InManagers)
    {
        // Cleared first for the same reason: a nested call from the disable callback must not
        // start a second removal.
        m_InManagers = false;
        RemoveFromManager();
    }
}

void ScriptBehaviour::Awake(int awakeMode)
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        go->UpdateSupportedMessages();
    // Without a script object there are no callbacks to run, yet the manager state is still kept
    // up to date, so that a script assigned later is added by RebuildScriptInstance.
    if (GetInstance().Get() == nullptr)
    {
        BehaviourAwake();
        return;
    }
    const bool active = go != nullptr && go->IsActive();
    // Runs only for awakes with bit 0x10 set and on an active object, and ahead of the enable
    // handling below.
    if ((awakeMode & 0x10) && active && GetMethod(kOnDidApplyAnimationProperties))
        CallMethod(GetMethod(kOnDidApplyAnimationProperties));
    // The usual path. AddToManager calls CallAwake itself when it is still due, so calling it here
    // as well would be redundant.
    if (GetEnabled() && active)
    {
        BehaviourAwake();
        return;
    }
    // A disabled component on an active GameObject still gets its awake call, once. A
    // ScriptableObject has no GameObject to be active, so it qualifies by its script type instead.
    const bool awakeNow = !m_DidAwake && active;
    const bool scriptable = !m_DidAwake && GetScriptType() == kScriptTypeScriptableObject;
    if (awakeNow || scriptable)
    {
        CallAwake();
        if (!IsBound())
            return;
    }
    // BehaviourAwake adds nothing that lacks a GameObject, so for a ScriptableObject the enable
    // callback has to be called here, straight after its awake call.
    if (scriptable && GetMethod(kAddToManager))
    {
        CallMethod(GetMethod(kAddToManager));
        if (!IsBound())
            return;
    }
    // Reached by disabled or inactive objects, where it takes the component out of the managers if
    // it was still in them.
    BehaviourAwake();
}

void ScriptBehaviour::SetEnabled(bool enabled)
{
    // Setting the same value again must not trigger a second round of enable or disable callbacks.
    if (enabled == GetEnabled())
        return;
    Behaviour::SetEnabled(enabled);
    BehaviourAwake();
}

void ScriptBehaviour::Deactivate(int deactivateMode)
{
    // Done whether or not the component is in the managers: starting a coroutine needs an active
    // GameObject but not an enabled component, so a disabled one may have some running.
    StopAllCoroutines();
    if (m_InManagers)
    {
        m_InManagers = false;
        RemoveFromManager();
    }
    Behaviour::Deactivate(deactivateMode);
}

void ScriptBehaviour::CallAwake()
{
    // Set before any script code runs, so a nested BehaviourAwake that reaches AddToManager does
    // not call awake a second time.
    m_DidAwake = true;
    if (ScriptingMethodPtr internalAwake = GetMethod(kInternalAwake))
    {
        CallMethod(internalAwake);
        if (!IsBound())
            return;
    }
    // An exception in the awake method disables the component. The IsBound test comes first
    // because the script may have destroyed the component before it threw; otherwise SetEnabled
    // leads on to RemoveFromManager and the enable callback is skipped.
    if (ScriptingMethodPtr awake = GetMethod(kAwake))
        if (!CallMethod(awake) && IsBound())
            SetEnabled(false);
}

void ScriptBehaviour::AddToManager()
{
    // Nothing is registered without a script object. m_InManagers stays true, and that is what
    // lets RebuildScriptInstance come back here once an object exists.
    if (GetInstance().Get() == nullptr)
        return;
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    // Queues the start call instead of making it now. An update or GUI event may run CallStart
    // earlier; DelayedStartCall then finds m_DidStart set and does nothing.
    if ((GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain)) && hooks && hooks->callDelayed)
        hooks->callDelayed(&ScriptBehaviour::DelayedStartCall, GetInstanceID(), -10.0f, nullptr, 0.0f, nullptr, 7);
    const int order = m_Cache ? m_Cache->executionOrder : 0;
    // Joins only the lists for which the script has a method, so a script without update methods
    // costs nothing per frame. The flag prevents a double entry.
    for (int i = 0; i < kScriptUpdateListCount; ++i)
        if (GetMethod(kSlotOfList[i]) && !m_InList[i] && hooks && hooks->addToList)
        {
            hooks->addToList(kListOfSlot[i], this, order);
            m_InList[i] = true;
        }
    RegisterImageFilterOfBehaviour(*this);
    if (GetMethod(kAudioFilterRead))
        SetAudioFilterActive(false);
    if (GetMethod(kGUI))
    {
        if (IIMGUI* gui = GetIMGUIInterface())
        {
            // The node is created once and reused after later disables and enables, which also
            // keeps the control IDs stored in it.
            if (m_GUINode == nullptr)
                m_GUINode = new ScriptBehaviourGUINode(*this);
            m_GUINode->displayMask = gui->GetDisplayMask(GetScriptClass());
            gui->RegisterBehaviour(m_GUINode);
        }
        else
            ConsolePrintf("OnGUI function detected on ScriptBehaviour, but not called, because IMGUI module is stripped.\n");
    }
    // The awake call follows the registrations above, and only the first time; a later enable goes
    // straight to the enable callback.
    if (!m_DidAwake)
    {
        CallAwake();
        // The awake method may have destroyed or disabled the component. In the second case
        // RemoveFromManager has already run, so calling the enable callback now would leave it
        // without a matching disable.
        if (!IsBound() || !GetEnabled())
            return;
    }
    if (ScriptingMethodPtr onEnable = GetMethod(kAddToManager))
    {
        GameObject* go = GetGameObjectPtr();
        // Asked again because the awake method can deactivate the GameObject without touching the
        // enabled flag.
        if (go != nullptr && go->IsActive())
            CallMethod(onEnable);
    }
}

void ScriptBehaviour::RemoveFromManager()
{
    // Leaves the update lists and the GUI before any script code runs, so the component is no
    // longer listed when the disable callbacks start.
    UnlinkFromLists();
    UnregisterImageFilterOfBehaviour(*this);
    if (GetMethod(kAudioFilterRead))
        SetAudioFilterActive(true);
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    // A script that was never awakened gets no disable callback. The binding is tested before each
    // of the two calls because the first may destroy the component.
    if (IsBound() && m_DidAwake && GetMethod(kRemoveFromManager))
        CallMethod(GetMethod(kRemoveFromManager));
    if (IsBound() && m_DidAwake && GetMethod(kRemoveFromManagerInternal))
        CallMethod(GetMethod(kRemoveFromManagerInternal));
    // Drops a start call that is still waiting. The next AddToManager queues a new one, so a
    // component disabled before its start gets it after it is enabled again.
    if (IsBound() && (GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain)) && hooks && hooks->cancelCallDelayed)
        hooks->cancelCallDelayed(GetInstanceID(), &ScriptBehaviour::DelayedStartCall, nullptr, nullptr);
}

bool ScriptBehaviour::DoGUI(int display, bool layout)
{
    ScriptingMethodPtr method = GetMethod(kGUI);
    ScriptingObjectPtr instance = GetInstance();
    IIMGUI* gui = GetIMGUIInterface();
    if (method == nullptr || instance.Get() == nullptr || gui == nullptr || m_GUINode == nullptr)
        return false;
    // A GUI event can arrive before the first update, so the start call is made up here; the
    // script never sees GUI before start.
    if (!m_DidStart)
    {
        CallStart();
        if (!IsBound())
            return false;
    }
    return gui->DoBehaviourGUI(display, m_GUINode->controlIDs, layout ? 1 : 0, 0, instance, method, GetInstanceID());
}

void ScriptBehaviour::CallStart()
{
    // Set first, because the methods below run script code that may reach RunStartOnDemand or an
    // update and would otherwise start twice.
    m_DidStart = true;
    // The kCoroutineMain method runs before the kCoroutineStart one. Both go through
    // CallMethodInactive, so a method that returns an enumerator carries on as a coroutine.
    if (ScriptingMethodPtr main = GetMethod(kCoroutineMain))
        CallMethodInactive(main, nullptr);
    if (!IsBound())
        return;
    if (ScriptingMethodPtr start = GetMethod(kCoroutineStart))
        CallMethodInactive(start, nullptr);
}

void ScriptBehaviour::RunStartOnDemand()
{
    if (!m_DidStart)
        CallStart();
}

int ScriptBehaviour::DelayedStartCall(Object* object, void*)
{
    ScriptBehaviour* self = FromObject(object);
    // The queued call may find an object that is not a script component, or one already started by
    // an update or GUI event; both are passed over.
    if (self != nullptr && !self->m_DidStart)
        self->CallStart();
    return true;
}

void ScriptBehaviour::CallUpdateMethod(int slot)
{
    // The per-frame path: no lookup, no argument list.
    const ScriptingGCHandle& handle = GetScriptingHandle();
    // A strong handle stores the object pointer itself, so it is read directly; other handle kinds
    // go through GetInstance. This saves a handle lookup for each component in each frame.
    ScriptRuntime::Object* instance =
        handle.kind == ScriptingGCHandle::kStrong ? static_cast<ScriptRuntime::Object*>(handle.object) : GetInstance().Get();
    if (instance == nullptr)
        return;
    if (!m_DidStart)
    {
        CallStart();
        if (!IsBound())
            return;
    }
    ScriptingMethodPtr method = GetMethod(slot);
    // Read after the start call on purpose: the start method may have deactivated the GameObject,
    // and then the update must not follow.
    GameObject* go = GetGameObjectPtr();
    if (method == nullptr || go == nullptr || !go->IsActive())
        return;
    ScriptingExceptionPtr exception = nullptr;
    // Passes no argument list, so the update methods must take no parameters. An exception is
    // logged and the component stays in its list, so it is called again next time.
    ScriptRuntime::Invoke(method, instance, nullptr, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, GetInstanceID());
}

void ScriptBehaviour::CallOnDestroy()
{
    // m_IsDestroying is raised by the first call and not lowered here, so a second call, such as
    // one made from inside the destroy callback, is reported and ignored.
    if (m_IsDestroying)
    {
        LogWithID("DestroyImmediate should not be called on the same game object when destroying a ScriptBehaviour", kLogModeError,
                  GetInstanceID());
        return;
    }
    m_IsDestroying = true;
    // A script that was never awakened gets no destroy callback either, which keeps awake and
    // destroy in pairs.
    if (GetInstance().Get() == nullptr || !m_DidAwake)
        return;
    // A ScriptableObject never enters the managers, so its disable callbacks are made here,
    // matching the enable callback that Awake made for it. Components get theirs from
    // RemoveFromManager.
    if (GetScriptType() == kScriptTypeScriptableObject)
    {
        if (GetMethod(kRemoveFromManager))
            CallMethod(GetMethod(kRemoveFromManager));
        if (IsBound() && GetMethod(kRemoveFromManagerInternal))
            CallMethod(GetMethod(kRemoveFromManagerInternal));
    }
    if (IsBound() && GetMethod(kOnDestroy))
        CallMethod(GetMethod(kOnDestroy));
}

bool ScriptBehaviour::WillUnloadScriptableObject()
{
    // A script ID of 0 does not count as a lost script, since an object set up through
    // SetClassIdentifier may have no script asset at all. Only a non-zero ID that no longer
    // resolves does.
    if (GetInstance().Get() == nullptr || (m_Script != 0 && ResolveScript(m_Script) == nullptr))
        return true;
    if (GetScriptType() == kScriptTypeScriptableObject)
    {
        if (GetMethod(kRemoveFromManager))
            CallMethod(GetMethod(kRemoveFromManager));
        // The disable callback may have released the script object, so the instance is looked up
        // again before the second callback.
        if (GetInstance().Get() == nullptr)
            return false;
        if (IsBound() && GetMethod(kRemoveFromManagerInternal))
            CallMethod(GetMethod(kRemoveFromManagerInternal));
        return IsBound();
    }
    return IsBound();
}

void ScriptBehaviour::ResetWithScripts()
{
    // The script's own Reset method runs only outside play mode. A script without one is no error:
    // CallMethodByName just returns false.
    if (!IsPlayMode() && GetInstance().Get() != nullptr)
        CallMethodByName("Reset");
}

// The stored mask can be non-zero without a script object, because RebuildScriptInstance computes
// it before it knows whether an object can be made; it is therefore hidden until there is one.
uint32_t ScriptBehaviour::GetSupportedMessages()
{
    return GetInstance().Get() != nullptr ? m_SupportedMessages : 0;
}

uint32_t ScriptBehaviour::ComputeSupportedMessages() const
{
    if (m_Cache == nullptr)
        return 0;
    uint32_t mask = 0;
    for (const MessageIdentifier* message : MessageIdentifier::GetAllMessages())
    {
        const int wanted = MessageIdentifier::kMessageToScripts | MessageIdentifier::kMessageSupportedMask;
        // A message counts only when all the wanted option bits are set, its index is valid and
        // the script has a method for it. The index is folded into 32 bits, so index 35 would set
        // bit 3, the same as index 3. The mask is thus a quick filter, and CanHandleMessage gives
        // the exact answer.
        if ((message->options & wanted) == wanted && message->index >= 0 && GetMethod(kFirstMessageSlot + message->index))
            mask |= 1u << (uint32_t(message->index) % 32);
    }
    return mask;
}

// ---- script instance ----

core::string ScriptBehaviour::GetScriptClassName() const
{
    // The asset is asked first; a script set by class alone falls back to the class in the cache,
    // and with neither the result is an empty string.
    if (ScriptAsset* asset = ResolveScript(m_Script))
        return asset->GetScriptClassName();
    return m_Cache && m_Cache->klass ? core::string(ScriptRuntime::GetClassName(m_Cache->klass)) : core::string();
}

core::string ScriptBehaviour::GetScriptFullClassName() const
{
    if (ScriptAsset* asset = ResolveScript(m_Script))
        return asset->GetScriptFullClassName();
    return m_Cache && m_Cache->klass ? Scripting::GetClassFullName(m_Cache->klass) : core::string();
}

void ScriptBehaviour::ReportMissingScript()
{
    // Silent outside play mode and whenever the cache knows a class, even if no script object was
    // made from it.
    if ((m_Cache == nullptr || m_Cache->klass == nullptr) && IsPlayMode())
        LogWithID(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
                               GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : "<null>"),
                  kLogModeWarning, GetInstanceID());
}

bool ScriptBehaviour::CanAssignScript(int scriptInstanceID) const
{
    ScriptAsset* asset = ResolveScript(scriptInstanceID);
    // An ID that does not resolve is accepted, so SetScript keeps the reference instead of wiping
    // it to 0.
    if (asset == nullptr)
        return true;
    const int t = asset->GetScriptType();
    // Without a GameObject, the first script may be of any type, and an object that already is a
    // ScriptableObject may change to another script with a non-zero type. On a GameObject the last
    // line applies, which refuses ScriptableObject scripts.
    if (GetGameObjectPtr() == nullptr && (m_Script == 0 || (GetScriptType() == kScriptTypeScriptableObject && t != 0)))
        return true;
    return t != kScriptTypeScriptableObject;
}

void ScriptBehaviour::SetScript(int scriptInstanceID, ScriptingObjectPtr existing)
{
    // Setting the same script again does not rebuild, so the current script object and its state
    // survive and the existing argument is not used. ID 0 is left out of this shortcut and goes on
    // to a rebuild.
    if (scriptInstanceID == m_Script && m_Script != 0)
    {
        ReportMissingScript();
        return;
    }
    if (CanAssignScript(scriptInstanceID))
        m_Script = scriptInstanceID;
    else
    {
        // A refused script leaves the component with no script, and the refused asset gives up its
        // cache. The rebuild below then runs with a null class, which also clears away the
        // previous script object.
        m_Script = 0;
        if (ScriptAsset* refused = ResolveScript(scriptInstanceID))
            refused->ReleaseCache();
    }
    ScriptAsset* asset = ResolveScript(m_Script);
    RebuildScriptInstance(asset ? asset->GetClass() : nullptr, existing);
}

void ScriptBehaviour::SetClassIdentifier(ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
    // A class that has a script asset is set through SetScript, so that m_Script records the
    // asset. If the asset cannot be used, the reason is logged and the rebuild below still goes
    // ahead with the bare class.
    if (ScriptAsset* asset = manager ? manager->FindScriptForClass(klass) : nullptr)
    {
        const char* name = ScriptRuntime::GetClassName(klass);
        if (!IsValidScriptType(asset->GetScriptType()))
            LogWithID(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name),
                      kLogModeError, 0);
        else if (asset->GetClass() != nullptr)
        {
            SetScript(asset->GetInstanceID(), existing);
            return;
        }
        else
            LogWithID(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", name), kLogModeError,
                      GetInstanceID());
    }
    RebuildScriptInstance(klass, existing);
}

void ScriptBehaviour::CopyScriptFrom(const ScriptBehaviour& other)
{
    // Copies by asset while the source's script still resolves, otherwise by class. If the source
    // has no class either, SetClassIdentifier only reports the missing script.
    if (ResolveScript(other.m_Script) != nullptr)
        SetScript(other.m_Script);
    else
        SetClassIdentifier(other.GetScriptClass());
}

void ScriptBehaviour::PrepareClonedCopy(Object& source, Object& copy)
{
    const ScriptBehaviour* from = FromObject(&source);
    ScriptBehaviour* to = FromObject(&copy);
    if (from != nullptr && to != nullptr)
        to->CopyScriptFrom(*from);
}

void ScriptBehaviour::RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    const bool wasInManagers = m_InManagers;
    // Comes before the old object and its method table are dropped, because the disable callbacks
    // must still run on the old script. m_InManagers is left alone, so the end of this method can
    // tell whether to add the component again.
    if (wasInManagers)
        RemoveFromManager();
    if (GetInstance().Get() != nullptr)
        SetScriptObject(nullptr);
    // Has to follow RemoveFromManager, which looks up its callbacks through this cache.
    ReleaseCache();

    ScriptAsset* asset = ResolveScript(m_Script);
    // A resolvable m_Script wins over the klass argument and supplies the execution order; a bare
    // class gets order 0.
    ScriptAssetCache* cache = asset ? ScriptAssetCache::GetOrBuild(asset->GetClass(), this, asset->GetExecutionOrder())
                                    : ScriptAssetCache::GetOrBuild(klass, this, 0);
    // Takes the reference that ReleaseCache later gives back. Every retain here must be matched by
    // exactly one release.
    ScriptAssetCache::Retain(cache);
    m_Cache = cache;
    // Points into the cache's vector rather than copying it, so it stays valid only while m_Cache
    // holds its reference.
    m_Methods = cache->methods.data();
    m_MethodCount = cache->methods.size();
    m_SupportedMessages = ComputeSupportedMessages();

    const int type = cache->scriptType;
    if (IsPlayMode() && !IsValidScriptType(type))
        LogWithID(FormatScriptTypeError(type, GetScriptFullClassName().c_str()), kLogModeWarning, GetInstanceID());
    // Leaves the component with a cache but no script object: either the type is not valid, or a
    // script that is not a behaviour sits on a GameObject. Class names and messages can still be
    // reported from the cache.
    if (!IsValidScriptType(type) || (type != kScriptTypeBehaviour && GetGameObjectPtr() != nullptr))
        return;

    // An object that already exists, such as one created from script code, is only connected. The
    // other branch creates one and runs its constructor.
    if (existing.Get() != nullptr)
        Scripting::ConnectScriptObject(existing, this);
    else
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr made = Scripting::CreateObjectConnectAndRunConstructor(cache->klass, this, &exception);
        if (exception != nullptr)
            Scripting::LogException(exception, GetInstanceID());
        // Separate from the exception log above: it covers the case where no object came back,
        // whether or not an exception was raised.
        if (made.Get() == nullptr && IsPlayMode())
            LogWithID(FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()), kLogModeWarning,
                      GetInstanceID());
    }
    // Tested again because the constructor may have changed the state. m_DidAwake and m_DidStart
    // are not reset by a rebuild, so a component that was already awakened gets only the enable
    // callback on its new object.
    if (wasInManagers && m_InManagers)
        AddToManager();
}

void ScriptBehaviour::FinishCreation(bool awake)
{
    // Native defaults are set before the script's own Reset runs, so that the script can override
    // them.
    Reset();
    ResetWithScripts();
    if (awake)
        Awake(kAwakeCreated);
}

// ---- calls by method ----

bool ScriptBehaviour::CallMethod(ScriptingMethodPtr method)
{
    ScriptingInvocation invocation(GetInstance(), method);
    invocation.objectInstanceIDContextForException = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeIfArgumentsMatch(&exception);
    // False means that the script threw. The method's return value is dropped, so an enumerator
    // returned here does not become a coroutine; CallMethodInactive is the one that starts those.
    return exception == nullptr;
}

bool ScriptBehaviour::CallMethodByName(const char* name)
{
    // Finds only methods without parameters, since none are passed. A false result can mean either
    // that there is no such method or that it threw.
    ScriptingMethodPtr method = Scripting::FindMethodInHierarchy(GetScriptClass(), name, Scripting::kFilterNoParameters);
    return method != nullptr && CallMethod(method);
}

// Passes one loosely typed argument to a script method: numbers are converted between int, float
// and double, other types must fit, and what is left over goes to reflection. A null result with
// no exception may mean that the call was refused and logged.
ScriptingObjectPtr ScriptBehaviour::InvokeMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                                 ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    const int n = ScriptRuntime::GetMethodParamCount(method);
    const char* methodName = ScriptRuntime::GetMethodName(method);
    ScriptingInvocation invocation(GetInstance(), method);
    // The exception is handed to the caller, and CallMethodInactive logs it; logging it here too
    // would report it twice.
    invocation.logException = false;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    // A method without parameters is called even if an argument was given; the argument is
    // ignored.
    if (n == 0)
        return invocation.Invoke(exception);
    if (argument.Get() == nullptr || n > 1)
    {
        core::string text = FormatString("Failed to call function %s of class %s\n", methodName, GetScriptClassName().c_str());
        text += argument.Get() == nullptr ? FormatString("Calling function %s with no parameters but the function requires %d.", methodName, n)
                                          : FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName, n);
        LogWithID(text, kLogModeError, GetInstanceID());
        return nullptr;
    }

    ScriptingClassPtr paramClass = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, 0));
    const int paramKind = ScriptRuntime::GetTypeKind(ScriptRuntime::GetMethodParamType(method, 0));
    ScriptingClassPtr argClass = ScriptRuntime::GetObjectClass(argument);
    const int argKind = ScriptRuntime::GetTypeKind(ScriptRuntime::GetClassType(argClass));
    const bool argIsValue = ScriptRuntime::IsClassValueType(argClass);
    void* value = argIsValue ? ScriptRuntime::Unbox(argument) : nullptr;
    // Lives at function scope because AddStruct receives its address and Invoke runs only after
    // the branches below have ended.
    union
    {
        double d;
        float f;
        int32_t i;
    } converted;
    bool matched = true;
    if (paramKind == ScriptRuntime::kTypeR8 && argIsValue && (argKind == ScriptRuntime::kTypeR4 || argKind == ScriptRuntime::kTypeI4))
    {
        // Widens to double, so an int 3 passed to a method that takes a double arrives as 3.0.
        converted.d = argKind == ScriptRuntime::kTypeR4 ? double(*static_cast<float*>(value)) : double(*static_cast<int32_t*>(value));
        invocation.AddStruct(&converted);
    }
    else if (paramKind == ScriptRuntime::kTypeR4 && argIsValue && (argKind == ScriptRuntime::kTypeR8 || argKind == ScriptRuntime::kTypeI4))
    {
        converted.f = argKind == ScriptRuntime::kTypeR8 ? float(*static_cast<double*>(value)) : float(*static_cast<int32_t*>(value));
        invocation.AddStruct(&converted);
    }
    else if (paramKind == ScriptRuntime::kTypeI4 && argIsValue && (argKind == ScriptRuntime::kTypeR8 || argKind == ScriptRuntime::kTypeR4))
    {
        const double v = argKind == ScriptRuntime::kTypeR8 ? *static_cast<double*>(value) : double(*static_cast<float*>(value));
        // Converting an out-of-range or NaN value to an integer is undefined in C++, so such
        // values become 0. For example 2.9 gives 2, while 3000000000.0 and infinity give 0.
        converted.i = std::isfinite(v) && std::fabs(v) < 2147483648.0 ? int32_t(v) : 0;
        invocation.AddStruct(&converted);
    }
    else if (paramKind >= ScriptRuntime::kTypeBoolean && paramKind <= ScriptRuntime::kTypeR8)
    {
        // The other primitive kinds are not converted; the boxed value must be of exactly the
        // parameter's kind. The range test above relies on the kinds from kTypeBoolean to kTypeR8
        // being numbered without foreign ones in between.
        if (argIsValue && argKind == paramKind)
            invocation.AddStruct(value);
        else
            matched = false;
    }
    else if (paramKind == ScriptRuntime::kTypeString)
    {
        if (argKind == ScriptRuntime::kTypeString)
            invocation.AddObject(argument);
        else
            matched = false;
    }
    else if (paramKind == ScriptRuntime::kTypeObject)
        invocation.AddObject(argument);
    else if (paramKind == ScriptRuntime::kTypeValueType)
    {
        // Structs must be of the very same class, because their raw bytes are passed.
        if (argIsValue && argClass == paramClass)
            invocation.AddStruct(value);
        else
            matched = false;
    }
    else if (paramClass != nullptr && ScriptRuntime::IsAssignableFrom(paramClass, argClass))
        invocation.AddObject(argument);
    else
        matched = false;
    if (matched)
        return invocation.Invoke(exception);

    // Last resort for an argument that fits none of the cases: the call is made by name through
    // reflection, which does its own matching and reports failure as an exception.
    ScriptingMethodPtr invokeMember = GetCoreScriptingClasses().invokeMember;
    if (invokeMember == nullptr)
        return nullptr;
    ScriptingInvocation viaReflection(invokeMember);
    viaReflection.logException = false;
    viaReflection.AddObject(GetInstance());
    viaReflection.AddString(methodName);
    viaReflection.AddObject(argument);
    return viaReflection.Invoke(exception);
}

// Despite its name it tests no active state; StartCoroutineByName does that before calling it. The
// result is null when the method threw, returned nothing, or returned an enumerator that finished
// in its first step.
Coroutine* ScriptBehaviour::CallMethodInactive(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeMethodWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, GetInstanceID());
        return nullptr;
    }
    return result.Get() ? StartCoroutineFromResult(method, result) : nullptr;
}

// ---- invokes ----

void ScriptBehaviour::InvokeRepeatingChecked(const char* methodName, float delay, float repeatRate)
{
    // Written as a negated test so that NaN, which fails both comparisons, is rejected too. A rate
    // of 0 is accepted, 0.000001 and negative rates are not.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        Scripting::RaiseVororException("Invoke repeat rate has to be larger than 0.00001F)");
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    if (hooks == nullptr || hooks->callDelayed == nullptr)
        return;
    // The name is copied because the queued call outlives the caller's string; FreeInvokeName goes
    // with it to free the copy.
    hooks->callDelayed(&ScriptBehaviour::InvokeCallback, GetInstanceID(), delay, strdup(methodName), repeatRate, &FreeInvokeName, 3);
}

int ScriptBehaviour::InvokeCallback(Object* object, void* userData)
{
    ScriptBehaviour* self = FromObject(object);
    // The method is looked up by name when the call fires, not when it is queued, so a name
    // without a matching method simply does nothing.
    if (self != nullptr && self->GetInstance().Get() != nullptr)
        self->CallMethodByName(static_cast<const char*>(userData));
    return true;
}

void ScriptBehaviour::CancelInvoke(const char* methodName)
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    // Matches on the callback as well as the name, so the queued start call and the waiting
    // coroutines of this instance are left alone.
    if (hooks && hooks->cancelCallDelayed)
        hooks->cancelCallDelayed(GetInstanceID(), &ScriptBehaviour::InvokeCallback, &MatchesInvokeName, const_cast<char*>(methodName));
}

void ScriptBehaviour::CancelAllInvokes()
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    // A null matcher takes all InvokeCallback entries of this instance, but still not its start
    // call or coroutines.
    if (hooks && hooks->cancelCallDelayed)
        hooks->cancelCallDelayed(GetInstanceID(), &ScriptBehaviour::InvokeCallback, nullptr, nullptr);
}

bool ScriptBehaviour::IsInvoking(const char* methodName) const
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    return hooks && hooks->hasCallDelayed &&
           hooks->hasCallDelayed(GetInstanceID(), &ScriptBehaviour::InvokeCallback, &MatchesInvokeName, const_cast<char*>(methodName));
}

bool ScriptBehaviour::IsInvokingAny() const
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    return hooks && hooks->hasCallDelayed && hooks->hasCallDelayed(GetInstanceID(), &ScriptBehaviour::InvokeCallback, nullptr, nullptr);
}

// ---- coroutines ----

ScriptingObjectPtr ScriptBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    GameObject* go = GetGameObjectPtr();
    // Only the GameObject must be active; a disabled component may still start coroutines.
    if (go == nullptr || !go->IsActive())
    {
        LogWithID(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName()), kLogModeError,
                  GetInstanceID());
        return nullptr;
    }
    // Unlike the lookup in CallMethodByName, this one allows parameters, because an argument can
    // be passed along.
    ScriptingMethodPtr method =
        GetInstance().Get() ? Scripting::FindMethodInHierarchy(GetScriptClass(), name, Scripting::kFilterInstanceOnly) : nullptr;
    if (method == nullptr)
    {
        LogWithID(FormatString("Coroutine '%s' couldn't be started!", name), kLogModeError, GetInstanceID());
        return nullptr;
    }
    Coroutine* c = CallMethodInactive(method, argument);
    // Null is not always a failure: a coroutine that ran to its end in the first step has nothing
    // left to wrap.
    return c ? WrapCoroutine(c) : nullptr;
}

ScriptingObjectPtr ScriptBehaviour::StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
    {
        LogWithID(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()), kLogModeError,
                  GetInstanceID());
        return nullptr;
    }
    Coroutine* c = nullptr;
    CreateCoroutine(enumerator, nullptr, &c);
    return c ? WrapCoroutine(c) : nullptr;
}

Coroutine* ScriptBehaviour::StartCoroutineFromResult(ScriptingMethodPtr method, ScriptingObjectPtr result)
{
    Coroutine* c = nullptr;
    // A result from a method that is not an enumerator method is ignored without an error, since
    // ordinary methods may return values too.
    if (IsEnumeratorMethod(method))
        CreateCoroutine(result, method, &c);
    return c;
}

// Creates the record, runs it up to its first wait and reports through out whether it is still
// alive. True with a null out means that it finished at once.
bool ScriptBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out)
{
    *out = nullptr;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    if (enumerator.Get() != nullptr && common.iEnumeratorMoveNext && common.iEnumeratorGetCurrent &&
        ScriptRuntime::IsInstance(enumerator, common.iEnumerator))
    {
        // Coroutines of one class follow each other: remember the last class's pair.
        static ScriptingClassPtr s_LastClass = nullptr;
        static ScriptingMethodPtr s_LastMoveNext = nullptr;
        static ScriptingMethodPtr s_LastCurrent = nullptr;
        ScriptingClassPtr klass = ScriptRuntime::GetObjectClass(enumerator);
        // The statics are shared by all components without a lock, so this must stay on one
        // thread. The two virtual lookups run only when the enumerator class changes.
        if (klass != s_LastClass)
        {
            s_LastMoveNext = ScriptRuntime::GetVirtualMethod(enumerator, common.iEnumeratorMoveNext);
            s_LastCurrent = ScriptRuntime::GetVirtualMethod(enumerator, common.iEnumeratorGetCurrent);
            s_LastClass = klass;
        }
        moveNext = s_LastMoveNext;
        current = s_LastCurrent;
    }
    // Getting the interface's own method back means that the lookup found no implementation to
    // call, so that counts as a failure too.
    if (moveNext == nullptr || current == nullptr || moveNext == common.iEnumeratorMoveNext)
    {
        core::string text = method ? FormatString("Coroutine '%s' couldn't be started!", ScriptRuntime::GetMethodName(method))
                                   : core::string("Coroutine couldn't be started!");
        LogWithID(text, kLogModeLog, GetInstanceID());
        return false;
    }
    Coroutine* c = new Coroutine();
    Scripting::AcquireGCHandle(c->enumerator, enumerator, ScriptingGCHandle::kStrong);
    c->coroutineMethod = method;
    c->moveNext = moveNext;
    c->current = current;
    c->behaviour = this;
    // Listed before its first step, so script code that stops coroutines during that step can find
    // this one.
    m_Coroutines.PushBack(c->listNode);
    bool threw = false;
    Coroutine::Run(c, &threw);
    // The count is read before Release, which may delete the record. With a count of 2 someone is
    // still waiting on it, so it survives and is returned; with 1 this was the last reference and
    // c must not be touched again.
    const int count = c->refCount;
    Coroutine::Release(c);
    if (count > 1)
    {
        *out = c;
        return true;
    }
    return !threw;
}

ScriptingObjectPtr ScriptBehaviour::WrapCoroutine(Coroutine* coroutine)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().coroutine;
    if (klass == nullptr)
        return nullptr;
    // Marks the record as reachable from script, because the wrapper made below keeps a raw
    // pointer to it.
    coroutine->isReferencedByScript = 1;
    auto* wrapper = static_cast<VororEngine::Coroutine*>(ScriptRuntime::NewObject(klass));
    wrapper->m_Ptr = coroutine;
    return wrapper;
}

void ScriptBehaviour::StopOne(Coroutine* c)
{
    // Skips records of another component and records already stopped or orphaned, so stopping
    // twice does not release twice.
    if (c->behaviour != this)
        return;
    c->RemoveFromList();
    c->behaviour = nullptr;
    // A coroutine waiting for another is unhooked on both sides, so the target will not try to
    // resume it, and then the reference held by the wait is released. Release comes last because
    // it may delete the record. Waits on delayed calls are cancelled by the callers beforehand.
    if (Coroutine* target = c->waitingFor)
    {
        target->waiter = nullptr;
        c->waitingFor = nullptr;
        Coroutine::Release(c);
    }
    else if (c->asyncOperation != nullptr)
        Coroutine::Release(c);
}

void ScriptBehaviour::StopCoroutineByName(const char* name)
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    // Cancels all queued continuations whose method name matches, whereas the loop below stops
    // only the first matching record in the list.
    if (hooks && hooks->cancelCallDelayed)
        hooks->cancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchesMethodName, const_cast<char*>(name));
    for (IntrusiveListNode<Coroutine>* node = m_Coroutines.First(); node != nullptr; node = m_Coroutines.Next(*node))
        if (Coroutine::MatchesMethodName(node->owner, const_cast<char*>(name)))
        {
            // Returns right after stopping, since the record and the list node inside it may be
            // gone and the loop could not move on from it.
            StopOne(node->owner);
            return;
        }
}

void ScriptBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator.Get() == nullptr)
        return;
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    if (hooks && hooks->cancelCallDelayed)
        hooks->cancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchesEnumerator, enumerator.Get());
    // Compares object identity, so another enumerator made by the same method is not affected.
    for (IntrusiveListNode<Coroutine>* node = m_Coroutines.First(); node != nullptr; node = m_Coroutines.Next(*node))
        if (node->owner->GetEnumerator().Get() == enumerator.Get())
        {
            StopOne(node->owner);
            return;
        }
}

void ScriptBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    if (hooks && hooks->cancelCallDelayed)
        hooks->cancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchesCoroutine, coroutine);
    StopOne(coroutine);
}

void ScriptBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.Empty())
        return;
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    if (hooks && hooks->cancelCallDelayed)
    {
        // The null matcher drops all queued continuations of this instance in one call, before the
        // records themselves are taken apart.
        hooks->cancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, nullptr, nullptr);
        // Waiting downloads are polled through a callback of their own, so cancelling the
        // continuations does not reach them.
        const CoroutineYieldHooks* yields = GetCoroutineYieldHooks();
        if (yields != nullptr && yields->downloadPoll != nullptr)
            hooks->cancelCallDelayed(GetInstanceID(), yields->downloadPoll, nullptr, nullptr);
    }
    while (IntrusiveListNode<Coroutine>* node = m_Coroutines.First())
    {
        StopOne(node->owner);
        // StopOne returns early for a record with another owner and leaves it at the head; without
        // the unlink this loop would never end. The node is only compared here, not read, as
        // StopOne may have freed it.
        if (m_Coroutines.First() == node) // not ours to stop: take it out regardless
            node->Unlink();
    }
}

// ---- engine messages ----

bool ScriptBehaviour::CanHandleMessage(Object* receiver, int messageIndex, MessageData*)
{
    ScriptBehaviour* self = FromObject(receiver);
    // The exact test behind the folded 32-bit mask: it looks at the very slot that HandleMessage
    // will call.
    return self != nullptr && self->GetInstance().Get() != nullptr && self->GetMethod(kFirstMessageSlot + messageIndex) != nullptr;
}

namespace
{
// A message argument that is no engine object: the physics modules' collision
// records become their script objects (made for each method they reach), a
// script object passes as it is.
ScriptingObjectPtr MessageRecordScriptObject(const MessageData& data)
{
    if (data.value.pointer == nullptr)
        return nullptr;
    if (data.type == TypeOf<Collision>())
    {
        IPhysics* physics = GetPhysicsInterface();
        // Without the physics module there is no object to make, and the script method receives
        // null.
        return physics ? physics->CreateCollisionObject(*static_cast<const Collision*>(data.value.pointer)) : nullptr;
    }
    if (data.type == TypeOf<Collision2D>())
    {
        IPhysics2D* physics = GetPhysics2DInterface();
        return physics ? physics->CreateCollision2DObject(*static_cast<const Collision2D*>(data.value.pointer)) : nullptr;
    }
    return static_cast<ScriptRuntime::Object*>(data.value.pointer);
}
} // namespace

void ScriptBehaviour::HandleMessage(Object* receiver, int messageIndex, MessageData* data)
{
    ScriptBehaviour* self = FromObject(receiver);
    if (self == nullptr || self->GetInstance().Get() == nullptr)
        return;
    ScriptingMethodPtr method = self->GetMethod(kFirstMessageSlot + messageIndex);
    const MessageIdentifier* message = MessageIdentifier::GetMessageByIndex(messageIndex);
    if (method == nullptr || message == nullptr)
        return;
    // Only messages that carry this option are held back from disabled components; others reach
    // the script even while it is disabled.
    if ((message->options & MessageIdentifier::kMessageSkipDisabled) && !self->GetEnabled())
        return;
    ScriptingInvocation invocation(self->GetInstance(), method);
    invocation.objectInstanceIDContextForException = self->GetInstanceID();
    if (data != nullptr && data->type != nullptr)
    {
        if (data->type == TypeOf<int>())
            invocation.AddInt(data->value.intValue);
        else if (data->type == TypeOf<float>())
            invocation.AddFloat(data->value.floatValue);
        else if (data->type == TypeOf<bool>())
            invocation.AddBoolean(data->value.bits != 0);
        else
        {
            // Collision records become script objects only for a method that takes one.
            const bool record = data->type == TypeOf<Collision>() || data->type == TypeOf<Collision2D>() || data->type == TypeOf<ManagedObject>();
            // Collision and managed-object data do not point to an engine Object, so the cast is
            // made only for the other types.
            Object* argument = record ? nullptr : static_cast<Object*>(data->value.pointer);
            ScriptingObjectPtr object = record ? (ScriptRuntime::GetMethodParamCount(method) > 0 ? MessageRecordScriptObject(*data) : nullptr)
                                               : argument ? Scripting::GetOrCreateScriptObject(argument) : nullptr;
            ScriptingClassPtr expected = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, 0));
            // A null object skips this check and is passed on as null. A real object of an
            // unrelated class stops the call with an error, since the method would otherwise
            // receive an argument of the wrong type.
            if (object.Get() != nullptr && expected != nullptr && !ScriptRuntime::IsSubclassOf(ScriptRuntime::GetObjectClass(object), expected))
            {
                LogWithID(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.", ScriptRuntime::GetMethodName(method),
                                       ScriptRuntime::GetClassName(expected), ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(object))),
                          kLogModeError, self->GetInstanceID());
                return;
            }
            invocation.AddObject(object);
        }
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // Lets a message method be a coroutine: if it returns an enumerator, that is started on this
    // component and its first step runs at once.
    if (exception == nullptr && result.Get() != nullptr)
        self->StartCoroutineFromResult(method, result);
}

namespace
{
// Script components take every engine message their scripts declare.
void RegisterScriptBehaviourMessages()
{
    GetMessageHandler().RegisterAllMessagesCallback(TypeOf<ScriptBehaviour>(), &ScriptBehaviour::HandleMessage, &ScriptBehaviour::CanHandleMessage);
}
} // namespace

// A namespace-scope object, so the registration is set up during static initialisation; the
// message callbacks are attached later, when postInitialize runs.
ModuleClassRegistrar gScriptBehaviourClass([] {
    ClassCallbacks callbacks;
    callbacks.postInitialize = &RegisterScriptBehaviourMessages;
    RegisterNativeClass<ScriptBehaviour, Behaviour>("ScriptBehaviour", "", 114, false, callbacks);
});
