// The per-class cache of a script: its kind, execution order and the method
// handles of the built-in methods and of the engine's messages, looked up
// once when the class is first used.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

enum ScriptMethodIndex
{
    kUpdate = 0,
    kLateUpdate,
    kFixedUpdate,
    kAwake,
    kInternalAwake,
    kStart,
    kMain,
    kRenderObject,
    kAddToManager, // OnEnable
    kRemoveFromManager, // OnDisable
    kRemoveFromManagerInternal,
    kCoroutineStart,
    kCoroutineMain,
    kRenderImageFilter,
    kDrawGizmos,
    kGUI,
    kValidateProperties,
    kSerializeNetView,
    kNetworkInstantiate,
    kOnDestroy,
    kAudioFilterRead,
    kOnDidApplyAnimationProperties,
    kBuiltinMethodCount = 29,
    kFirstMessageSlot = 29
};

enum ScriptType
{
    kScriptTypeBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeNotInitialized = -1,
    kScriptTypeNotDerived = -2,
    kScriptTypeClassNotFound = -3,
    kScriptTypeAbstract = -4,
    kScriptTypeInterface = -5,
    kScriptTypeGeneric = -6,
    kScriptTypeMissing = -7
};

// A built-in slot's check: returns the method, or null to leave the slot empty.
typedef ScriptingMethodPtr (*ScriptMethodCheck)(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);

struct ScriptAssetCache
{
    std::atomic<int32_t> referenceCount{1};
    ScriptingClassPtr klass = nullptr;
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptType = kScriptTypeNotInitialized;
    uintptr_t key = 0;
    bool flag0 = false; // set by the modules' cache-built callbacks (the animation module: a state-machine behaviour)
    bool flag1 = false; // (the animation module: shared between animators)
    int32_t executionOrder = 0;
    void* commandCache = nullptr;
    // Frees a cache's command cache; set by the serialisation module, which
    // builds the command caches, when it attaches the first.
    static inline std::atomic<void (*)(ScriptAssetCache*)> s_DestroyCommandCache{nullptr};

    ScriptAssetCache();

    ScriptingMethodPtr GetMethod(int slot) const { return size_t(slot) < methods.size() ? methods[size_t(slot)] : nullptr; }

    static ScriptAssetCache* GetOrBuild(ScriptingClassPtr klass, Object* context, int executionOrder);
    static ScriptAssetCache* Build(ScriptingClassPtr klass, Object* context, int executionOrder);
    static void Retain(ScriptAssetCache* cache);
    static void Release(ScriptAssetCache* cache);
    // Logs the count or type mismatch and returns false.
    static bool CheckMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int count,
                                     Object* context);
};

inline uintptr_t ScriptCacheKey(ScriptingClassPtr klass) { return ~reinterpret_cast<uintptr_t>(klass); }

void RegisterBuiltinScriptMethod(int slot, ScriptMethodCheck check, const char* name);
const char* GetBuiltinScriptMethodName(int slot);
bool IsValidScriptType(int scriptType);
core::string FormatScriptTypeError(int scriptType, const char* className);
// True when the method returns exactly System.Collections.IEnumerator.
bool IsEnumeratorMethod(ScriptingMethodPtr method);

// Run with every cache built for a script class, after its methods: modules
// keep their own per-class facts in it.
CallbackArray<ScriptAssetCache&>& GetScriptCacheBuiltCallbacks();

// The method of that name in the class or its bases (instance methods only),
// searched once per (class, name hash); misses are cached as well.
ScriptingMethodPtr LookupMethodCached(ScriptingClassPtr klass, const char* name);
void ClearMethodLookupCache();
