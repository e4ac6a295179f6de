// The script component: carries one script instance and runs its life cycle
// (Awake, OnEnable, Start, the per-frame methods, OnDisable, OnDestroy),
// coroutines, invokes and messages.
#pragma once

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptAsset;
struct MessageData;
class ScriptBehaviourGUINode;
class AudioCustomFilter;
namespace SoundKit
{
class DSP;
}

class ScriptBehaviour : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(ScriptBehaviour, Behaviour)
public:
    ScriptBehaviour(MemLabel label, ObjectCreationMode mode);
    ~ScriptBehaviour() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    static ScriptBehaviour* FromObject(Object* object);

    // Object model hooks.
    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void ResetWithScripts() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptComponent() const override { return true; }
    void SetScriptObject(void* scriptObject) override;
    void WillDestroyComponent() override { CallOnDestroy(); }
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;
    uint32_t GetSupportedMessages() override;
    void Update() override { CallUpdateMethod(kUpdate); }
    void LateUpdate() override { CallUpdateMethod(kLateUpdate); }
    void FixedUpdate() override { CallUpdateMethod(kFixedUpdate); }

    // Life cycle.
    void AddToManager();
    void RemoveFromManager();
    void CallAwake();
    void CallOnDestroy();
    void CallUpdateMethod(int slot);
    static int DelayedStartCall(Object* object, void* userData);
    bool WillUnloadScriptableObject();
    bool IsInManagers() const { return m_InManagers; }

    // Script instance.
    void SetScript(int scriptInstanceID, ScriptingObjectPtr existing = nullptr);
    void SetClassIdentifier(ScriptingClassPtr klass, ScriptingObjectPtr existing = nullptr);
    // A clone's script: the other's script asset, else the class it is bound to.
    void CopyScriptFrom(const ScriptBehaviour& other);
    // The copy preparer of cloning: a copied script component gets its script
    // instance before any copy reads its fields, so that a field referring to
    // another script component of the copied island finds that copy bound.
    static void PrepareClonedCopy(Object& source, Object& copy);
    void RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existing);
    void FinishCreation(bool awake);
    int GetScriptInstanceID() const { return m_Script; }

    ScriptingObjectPtr GetInstance() const;
    bool IsBound() const;
    ScriptingClassPtr GetScriptClass() const { return m_Cache ? m_Cache->klass : nullptr; }
    const ScriptAssetCache* GetCache() const { return m_Cache; }
    int GetScriptType() const { return m_Cache ? m_Cache->scriptType : kScriptTypeNotInitialized; }
    ScriptingMethodPtr GetMethod(int slot) const { return m_Methods && size_t(slot) < m_MethodCount ? m_Methods[slot] : nullptr; }
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    // Runs OnGUI through the GUI module for the current event of a display; true when the event ended up used.
    bool DoGUI(int display, bool layout);
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }

    // Engine messages (the message registry's handler for script components).
    static void HandleMessage(Object* receiver, int messageIndex, MessageData* data);
    static bool CanHandleMessage(Object* receiver, int messageIndex, MessageData* data);

    // Calls by method.
    bool CallMethod(ScriptingMethodPtr method);
    bool CallMethodByName(const char* name);
    Coroutine* CallMethodInactive(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    ScriptingObjectPtr InvokeMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingExceptionPtr* exception);

    // The script audio filter (OnAudioFilterRead), through the audio module's
    // interface: the unit, making the filter first when the class has the
    // method and the game object is active; the existing unit only; the
    // unit's bypass (made when missing).
    SoundKit::DSP* GetOrCreateAudioFilterDSP();
    SoundKit::DSP* GetAudioFilterDSP() const;
    void SetAudioFilterActive(bool bypass);
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }

    // Invokes.
    void InvokeRepeatingChecked(const char* methodName, float delay, float repeatRate);
    void CancelInvoke(const char* methodName);
    void CancelAllInvokes();
    bool IsInvoking(const char* methodName) const;
    bool IsInvokingAny() const;
    static int InvokeCallback(Object* object, void* userData);

    // Coroutines.
    ScriptingObjectPtr StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
    bool CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out);
    Coroutine* StartCoroutineFromResult(ScriptingMethodPtr method, ScriptingObjectPtr result);
    ScriptingObjectPtr WrapCoroutine(Coroutine* coroutine);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();
    CoroutineList& GetCoroutines() { return m_Coroutines; }

private:
    void BehaviourAwake();
    void UnlinkFromLists();
    void OrphanCoroutines();
    void ReleaseCache();
    uint32_t ComputeSupportedMessages() const;
    void RunStartOnDemand();
    void CallStart();
    void ReportMissingScript();
    bool CanAssignScript(int scriptInstanceID) const;
    void StopOne(Coroutine* coroutine);

    // Read by every per-frame call: kept next to the base classes' fields.
    const ScriptingMethodPtr* m_Methods = nullptr; // the cache's slots
    size_t m_MethodCount = 0;
    bool m_DidAwake = false;
    bool m_DidStart = false;
    bool m_UseGUILayout = true;
    bool m_IsDestroying = false;
    bool m_InManagers = false;
    bool m_InList[kScriptUpdateListCount] = {};
    uint32_t m_SupportedMessages = 0;
    int32_t m_Script = 0;
    ScriptAssetCache* m_Cache = nullptr;
    core::string m_Name;
    CoroutineList m_Coroutines;
    // Linked into the GUI module's list while registered with an OnGUI method; made on first need.
    ScriptBehaviourGUINode* m_GUINode = nullptr;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
};

// The name the class had while it filled a stand-in; callers still move over.
using ScriptBehaviourImpl = ScriptBehaviour;
