/*
 * Sorts a script class by kind and finds the methods the engine may call on it, so that later
 * calls go by slot number instead of by name. GetOrBuild asks the script runtime manager for an
 * existing cache and otherwise runs Build, which fills the built-in slots, the message slots and
 * the execution order, then lets modules add their own facts. A method that does not fit leaves
 * its slot null. Retain registers a cache with the manager, and the last Release deletes it. A
 * separate map remembers single lookups by class and name.
 */
#include "Runtime/Scripting/ScriptAssetCache.h"

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Hashing/XXHash32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
const char kCacheFile[] = "Runtime/Scripting/ScriptAssetCache";
const int kScriptErrorMode = 0x804;

struct BuiltinSlot
{
    const char* name;
    ScriptMethodCheck check;
};

ScriptingClassPtr EngineClass(const char* name)
{
    return Scripting::FindClass("VororEngine.dll", "VororEngine", name);
}

// The array holds four classes in parameter order, so the engine names and corlibLast together
// must not exceed four.
ScriptingMethodPtr CheckTypes(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context, std::initializer_list<const char*> engineNames,
                              const char* corlibLast = nullptr)
{
    ScriptingClassPtr expected[4] = {};
    int count = 0;
    for (const char* n : engineNames)
        expected[count++] = EngineClass(n);
    if (corlibLast)
        expected[count++] = ScriptRuntime::FindCorlibClass("System", corlibLast);
    return ScriptAssetCache::CheckMethodSignature(method, klass, expected, count, context) ? method : nullptr;
}

ScriptingMethodPtr CheckRenderImage(ScriptingMethodPtr m, ScriptingClassPtr k, Object* c) { return CheckTypes(m, k, c, {"RenderTexture", "RenderTexture"}); }
ScriptingMethodPtr CheckNetworkView(ScriptingMethodPtr m, ScriptingClassPtr k, Object* c)
{
    // The second parameter is optional: one parameter is checked as BitStream alone, and any other
    // count is held against the pair, so a method with none or three is reported as needing
    // exactly 2.
    if (ScriptRuntime::GetMethodParamCount(m) == 1)
        return CheckTypes(m, k, c, {"BitStream"});
    return CheckTypes(m, k, c, {"BitStream", "NetworkMessageInfo"});
}
ScriptingMethodPtr CheckInstantiate(ScriptingMethodPtr m, ScriptingClassPtr k, Object* c) { return CheckTypes(m, k, c, {"NetworkMessageInfo"}); }
ScriptingMethodPtr CheckAudioFilter(ScriptingMethodPtr m, ScriptingClassPtr k, Object* c)
{
    ScriptingClassPtr expected[2] = {ScriptRuntime::GetArrayClass(ScriptRuntime::FindCorlibClass("System", "Single"), 1),
                                     ScriptRuntime::FindCorlibClass("System", "Int32")};
    return ScriptAssetCache::CheckMethodSignature(m, k, expected, 2, c) ? m : nullptr;
}

// Indexed by ScriptMethodIndex, so the order here has to follow the enum. Start and Main stand
// twice, at 5 and 6 and again at 11 and 12 for the coroutine slots. The 22 entries leave slots 22
// to 28 with a null name, which Build skips until RegisterBuiltinScriptMethod fills them.
BuiltinSlot gBuiltins[kBuiltinMethodCount] = {
    {"Update", nullptr}, {"LateUpdate", nullptr}, {"FixedUpdate", nullptr}, {"Awake", nullptr}, {"__internalAwake", nullptr},
    {"Start", nullptr}, {"Main", nullptr}, {"OnRenderObject", nullptr}, {"OnEnable", nullptr}, {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr}, {"Start", nullptr}, {"Main", nullptr}, {"OnRenderImage", &CheckRenderImage},
    {"OnDrawGizmos", nullptr}, {"OnGUI", nullptr}, {"OnValidate", nullptr}, {"OnSerializeNetworkView", &CheckNetworkView},
    {"OnNetworkInstantiate", &CheckInstantiate}, {"OnDestroy", nullptr}, {"OnAudioFilterRead", &CheckAudioFilter},
    {"OnDidApplyAnimationProperties", nullptr},
};

int ContextID(Object* context) { return context ? context->GetInstanceID() : 0; }

int ManagerID()
{
    ScriptRuntimeManager* m = GetScriptRuntimeManagerPtr();
    return m ? m->GetInstanceID() : 0;
}

void ScriptError(const core::string& text, int line, Object* context)
{
    DebugLogMessage(text.c_str(), 0, kCacheFile, line, kScriptErrorMode, ContextID(context), ManagerID());
}

bool IsStartOrMainSlot(int slot) { return slot == kStart || slot == kMain; }
bool IsCoroutineSlot(int slot) { return slot == kCoroutineStart || slot == kCoroutineMain; }

// 1-parameter message methods: whether the parameter class fits the message.
bool AcceptsMessageParameter(const MessageIdentifier& message, ScriptingClassPtr parameter)
{
    if (parameter == nullptr)
        return false;
    // The type name counts in the VororEngine namespace only, so a class of the same name
    // elsewhere does not pass by this test.
    if (message.parameterTypeName != nullptr && std::strcmp(ScriptRuntime::GetClassNamespace(parameter), "VororEngine") == 0 &&
        std::strcmp(ScriptRuntime::GetClassName(parameter), message.parameterTypeName) == 0)
        return true;
    if (parameter == ScriptRuntime::FindCorlibClass("System", "Object"))
        return true;
    const TypeRecord* expected = message.parameterClass;
    if (expected == nullptr)
        return false;
    // An int, float or bool message hands its value to a parameter of that
    // corlib type (the handler passes it as such).
    const char* primitive = expected == TypeOf<int>() ? "Int32" : expected == TypeOf<float>() ? "Single" : expected == TypeOf<bool>() ? "Boolean" : nullptr;
    // The verdict on a primitive is final: an int message takes Int32 (or System.Object, accepted
    // above), and a Single parameter is refused rather than converted.
    if (primitive != nullptr)
        return parameter == ScriptRuntime::FindCorlibClass("System", primitive);
    if (std::strcmp(expected->className, "ManagedObject") == 0)
        return true;
    const TypeRecord* found = Scripting::GetNativeTypeForScriptClass(parameter);
    if (found == nullptr)
        return false;
    return expected->size == 0 ? found == expected : found->IsDerivedFrom(expected);
}
} // namespace

ScriptAssetCache::ScriptAssetCache() : methods(kMemDynamicArray) {}

// An out-of-range slot is ignored. Only the pointer to the name is kept, so the string must live
// as long as the table. Caches already built do not pick up the change.
void RegisterBuiltinScriptMethod(int slot, ScriptMethodCheck check, const char* name)
{
    if (slot < 0 || slot >= kBuiltinMethodCount)
        return;
    gBuiltins[slot].name = name;
    gBuiltins[slot].check = check;
}

const char* GetBuiltinScriptMethodName(int slot)
{
    return slot >= 0 && slot < kBuiltinMethodCount ? gBuiltins[slot].name : nullptr;
}

bool IsValidScriptType(int scriptType) { return scriptType >= 0 && scriptType <= 2; }

core::string FormatScriptTypeError(int scriptType, const char* className)
{
    const char* name = className && *className ? className : "Unknown";
    switch (scriptType)
    {
    case kScriptTypeMissing: return "The referenced script on this Behaviour is missing!";
    case kScriptTypeGeneric: return FormatString("The class named '%s' is generic. Generic ScriptBehaviours are not supported!", name);
    case kScriptTypeInterface: return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeAbstract: return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassNotFound: return FormatString("The class named '%s' does not exist!", name);
    case kScriptTypeNotDerived:
        return FormatString("The class named '%s' is not derived from ScriptBehaviour or ScriptableObject!", name);
    case kScriptTypeNotInitialized: return FormatString("The class named '%s' is not yet initialized!", name);
    default: return core::string();
    }
}

bool IsEnumeratorMethod(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return false;
    ScriptingTypePtr ret = ScriptRuntime::GetMethodReturnType(method);
    // Without the second test a return type with no class would equal an iEnumerator that was not
    // found, null to null, and count as a coroutine.
    return ret != nullptr && ScriptRuntime::ClassFromType(ret) == GetCommonScriptingClasses().iEnumerator &&
           GetCommonScriptingClasses().iEnumerator != nullptr;
}

bool ScriptAssetCache::CheckMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int count,
                                            Object* context)
{
    const char* className = ScriptRuntime::GetClassName(klass);
    const char* methodName = ScriptRuntime::GetMethodName(method);
    if (ScriptRuntime::GetMethodParamCount(method) != count)
    {
        core::string head = FormatString("Script error (%s): %s.\n", className, methodName);
        ScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count, "The function will be ignored."), 87,
                    context);
        return false;
    }
    ScriptingClassPtr systemObject = ScriptRuntime::FindCorlibClass("System", "Object");
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr param = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, i));
        // A parameter passes as System.Object or when the expected class derives from it, so a
        // method may declare a base class of what it is given. An expected class that was not
        // found is null: only System.Object fits then, and the error text marks the type as
        // missing.
        if (param == systemObject || (expected[i] != nullptr && param != nullptr && ScriptRuntime::IsSubclassOf(expected[i], param)))
            continue;
        core::string text = FormatString("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                text += " and ";
            text += expected[j] ? ScriptRuntime::GetClassName(expected[j]) : "<missing>";
        }
        text += ".\nThe function will be ignored.";
        ScriptError(text, 116, context);
        return false;
    }
    return true;
}

ScriptAssetCache* ScriptAssetCache::GetOrBuild(ScriptingClassPtr klass, Object* context, int executionOrder)
{
    if (ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr())
        if (ScriptAssetCache* cache = manager->FindCacheForClass(ScriptCacheKey(klass)))
        {
            // Zero means no order was asked for and leaves the shared one alone. Any other value
            // changes it for every asset that holds this cache: 50 passed here replaces a stored
            // 10.
            if (executionOrder != 0)
                cache->executionOrder = executionOrder;
            return cache;
        }
    // Build does not tell the manager about the new cache; Retain does, so the caller has to
    // retain what it gets.
    return Build(klass, context, executionOrder);
}

ScriptAssetCache* ScriptAssetCache::Build(ScriptingClassPtr klass, Object* context, int executionOrder)
{
    ScriptAssetCache* cache = new ScriptAssetCache();
    cache->klass = klass;
    cache->key = ScriptCacheKey(klass);
    cache->executionOrder = executionOrder;

    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The order of the tests decides: an abstract class derived from ScriptBehaviour gets -4, not
    // 0, because derivation is asked last. Null has to be caught first, as the other tests query
    // the class.
    if (klass == nullptr)
        cache->scriptType = kScriptTypeMissing;
    else if (ScriptRuntime::IsClassAbstract(klass) || ScriptRuntime::IsClassInterface(klass))
        cache->scriptType = kScriptTypeAbstract;
    else if (ScriptRuntime::IsClassGenericDefinition(klass) || ScriptRuntime::IsClassGenericInstance(klass))
        cache->scriptType = kScriptTypeGeneric;
    else if (core.scriptBehaviour && ScriptRuntime::IsDerivedFromClass(klass, core.scriptBehaviour))
        cache->scriptType = kScriptTypeBehaviour;
    else if (core.scriptableObject && ScriptRuntime::IsDerivedFromClass(klass, core.scriptableObject))
        cache->scriptType = kScriptTypeScriptableObject;
    else
        cache->scriptType = kScriptTypeNotDerived;
    // A negative type gets no slots at all, so GetMethod returns null for any number; the order
    // lookup and the modules' callbacks are skipped too.
    if (cache->scriptType < 0)
        return cache;

    const MessageIdentifier::MessageList& messages = MessageIdentifier::GetAllMessages();
    // Every message has a slot after the 29 built-in ones, wanted by scripts or not: 40 messages
    // make 69 slots, and the message with index 3 sits at 32.
    cache->methods.resize_initialized(kFirstMessageSlot + messages.size(), nullptr);

    // Most derived class wins under a name; within one class the first declared.
    std::vector<ScriptingMethodPtr> candidates;
    for (ScriptingClassPtr k = klass; k != nullptr; k = ScriptRuntime::GetParentClass(k))
    {
        for (size_t i = 0; ScriptingMethodPtr m = ScriptRuntime::GetClassMethod(k, i); ++i)
            candidates.push_back(m);
        // Tested after the methods are collected, so the engine's base object class still
        // contributes its own and only the classes above it are left out.
        if (k == core.object)
            break;
    }
    std::map<std::string, ScriptingMethodPtr> byName;
    // Walks backwards so that the last write under a name is the earliest candidate: with
    // Derived.Update at 0 and Base.Update at 7, entry 7 is stored first and then overwritten by 0.
    // Static methods are skipped, so a static Update in the derived class does not hide an
    // instance one in the base.
    for (size_t i = candidates.size(); i-- > 0;)
        if (ScriptRuntime::IsMethodInstance(candidates[i]))
            byName[ScriptRuntime::GetMethodName(candidates[i])] = candidates[i];

    const char* className = ScriptRuntime::GetClassName(klass);
    for (int slot = 0; slot < kBuiltinMethodCount; ++slot)
    {
        const BuiltinSlot& b = gBuiltins[slot];
        if (b.name == nullptr)
            continue;
        auto it = byName.find(b.name);
        if (it == byName.end())
            continue;
        ScriptingMethodPtr m = it->second;
        if (b.check != nullptr)
            m = b.check(m, klass, context);
        else if (ScriptRuntime::GetMethodParamCount(m) != 0)
        {
            ScriptError(FormatString("Script error (%s): %s() can not take parameters.", className, b.name), 463, context);
            m = nullptr;
        }
        else if (IsEnumeratorMethod(m) && !IsCoroutineSlot(slot))
        {
            if (!IsStartOrMainSlot(slot))
                ScriptError(FormatString("Script error (%s): %s() can not be a coroutine.", className, b.name), 473, context);
            m = nullptr;
        }
        cache->methods[size_t(slot)] = m;
    }

    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageIdentifier& message = *messages[i];
        // The slot stays null but keeps its place, so the numbers of later messages do not shift.
        if ((message.options & MessageIdentifier::kMessageToScripts) == 0)
            continue;
        auto it = byName.find(message.name);
        if (it == byName.end())
            continue;
        ScriptingMethodPtr m = it->second;
        if (std::strcmp(message.name, "OnLevelWasLoaded") == 0)
            DebugLogMessage(FormatString("%s was found on %s\n%s", message.name, className,
                                         "This message has been deprecated and will be removed in a later version of Voror.\nAdd a delegate to "
                                         "SceneManager.sceneLoaded instead to get notifications after scene loading has completed")
                                .c_str(),
                            0, "", 376, kLogModeWarning);
        // A method without parameters passes for any message, even one that carries a value; the
        // type is looked at only when there is exactly one parameter.
        const int count = ScriptRuntime::GetMethodParamCount(m);
        if (count >= 2)
        {
            ScriptError(FormatString("Script error: %s\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", message.name), 175,
                        context);
            m = nullptr;
        }
        else if (count == 1 && message.parameterClass == nullptr && message.parameterTypeName == nullptr)
        {
            ScriptError(FormatString("Script error: %s\nThe message may not have any parameters.\nThe message will be ignored.", message.name), 188,
                        context);
            m = nullptr;
        }
        else if (count == 1 && !AcceptsMessageParameter(message, ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(m, 0))))
        {
            const char* typeName = message.parameterClass ? message.parameterClass->className : message.parameterTypeName;
            ScriptError(FormatString("Script error: %s\nThis message parameter has to be of type: %s\nThe message will be ignored.", message.name,
                                     typeName ? typeName : ""),
                        244, context);
            m = nullptr;
        }
        // The message's own index decides the slot, and its list position is used when that index
        // is negative. An index beyond the table is not stored.
        const int index = message.index >= 0 ? message.index : int(i);
        if (size_t(kFirstMessageSlot + index) < cache->methods.size())
            cache->methods[size_t(kFirstMessageSlot + index)] = m;
    }

    // Zero stands for not set, so the script side is asked for the class's default. An exception
    // there leaves the order at 0 and the build goes on.
    if (cache->executionOrder == 0 && core.getDefaultExecutionOrderFor != nullptr)
    {
        ScriptingInvocation invocation(core.getDefaultExecutionOrderFor);
        invocation.AddObject(ScriptRuntime::SystemTypeFromClass(klass));
        ScriptingExceptionPtr exception = nullptr;
        const int order = invocation.InvokeInt(&exception);
        if (exception == nullptr)
            cache->executionOrder = order;
    }
    // Comes last, so that the callbacks see the type, methods and order filled in.
    GetScriptCacheBuiltCallbacks().Invoke(*cache);
    return cache;
}

CallbackArray<ScriptAssetCache&>& GetScriptCacheBuiltCallbacks()
{
    static CallbackArray<ScriptAssetCache&> callbacks;
    return callbacks;
}

void ScriptAssetCache::Retain(ScriptAssetCache* cache)
{
    if (cache == nullptr)
        return;
    cache->referenceCount.fetch_add(1, std::memory_order_relaxed);
    if (ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr())
        manager->RegisterCache(cache);
}

void ScriptAssetCache::Release(ScriptAssetCache* cache)
{
    if (cache == nullptr)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release makes the other holders' writes visible before the cache is torn down.
    if (cache->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The command cache is an untyped pointer here, so freeing it is left to the installed
        // function, which must run while the cache still exists.
        if (cache->commandCache != nullptr)
            if (auto destroy = s_DestroyCommandCache.load(std::memory_order_acquire))
                destroy(cache);
        delete cache;
        return;
    }
    if (ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr())
        manager->ReleaseCacheFromMap(cache->key);
}

// ---- method lookup cache ----

namespace
{
struct LookupKey
{
    ScriptingClassPtr klass;
    uint32_t hash;
    bool operator==(const LookupKey& o) const { return klass == o.klass && hash == o.hash; }
};
struct LookupKeyHash
{
    size_t operator()(const LookupKey& k) const { return std::hash<const void*>()(k.klass) ^ (size_t(k.hash) * 0x9e3779b97f4a7c15ull); }
};
std::unordered_map<LookupKey, ScriptingMethodPtr, LookupKeyHash>& LookupCache()
{
    static std::unordered_map<LookupKey, ScriptingMethodPtr, LookupKeyHash> cache(32);
    return cache;
}
} // namespace

ScriptingMethodPtr LookupMethodCached(ScriptingClassPtr klass, const char* name)
{
    const LookupKey key{klass, ComputeXXHash32(name, std::strlen(name))};
    auto& cache = LookupCache();
    auto it = cache.find(key);
    // The entry may hold null: the method was searched for before and not found, and the walk up
    // the hierarchy is not repeated.
    if (it != cache.end())
        return it->second;
    ScriptingMethodPtr m = Scripting::FindMethodInHierarchy(klass, name, Scripting::kFilterInstanceOnly);
    cache.emplace(key, m);
    return m;
}

// Entries hold raw class and method pointers as well as remembered misses, so they must be dropped
// when the runtime's classes change or go away.
void ClearMethodLookupCache()
{
    LookupCache().clear();
}
