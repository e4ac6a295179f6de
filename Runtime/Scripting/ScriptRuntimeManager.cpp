/*
 * Opens the script assemblies, looks up the engine and corlib classes and methods that native code
 * needs, and links script classes to native types and script assets. InitializeScriptingRuntime
 * prepares the runtime and its domain; the manager's Awake then opens the images, fills gCore,
 * gCommon and the type maps, and gives waiting script assets their classes. gManager points to the
 * newest manager, or is null, and serves the lookups of images, scripts and types.
 * CleanupScriptingRuntime empties the shared tables before the runtime shuts down.
 */
#include "Runtime/Scripting/ScriptRuntimeManager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/SubsystemStandIns.h"
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptInstanceTransferHooks.h"
#include "Runtime/Scripting/ScriptSceneEvents.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
ScriptRuntimeManager* gManager = nullptr;
CommonScriptingClasses gCommon;
CoreScriptingClasses gCore;
const char* const kEngineNamespaces[] = {"VororEngine",        "VororEngine.Audio", "VororEngine.Experimental.Director", "VororEngine.AI",
                                         "VororEngine.Profiling", "VororEngine.VR", "VororEngine.Rendering", "VororEngine.Video"};

// The namespaces are tried in list order and the first hit wins, so a name found in both
// VororEngine and VororEngine.Video resolves to the one in VororEngine.
ScriptingClassPtr FindEngineClass(const char* name)
{
    for (const char* ns : kEngineNamespaces)
        if (ScriptingClassPtr k = Scripting::FindClass("VororEngine.dll", ns, name))
            return k;
    return nullptr;
}

const char* LastPathComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A function-local static is built on first use, so a registration made while other globals are
// still being constructed already finds a usable list.
CallbackArray<>& ClassCacheBuildCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

CallbackArray<>& ClassCacheReleaseCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

// Starts from a fresh table, so that a reload keeps nothing of the earlier one. A lookup can come
// back empty, which is why users such as LoadAssemblies and CallAttributeHelper test a field
// before calling through it.
void FillCoreClasses()
{
    gCore = CoreScriptingClasses();
    gCore.object = Scripting::FindClass("VororEngine.dll", "VororEngine", "Object");
    gCore.component = Scripting::FindClass("VororEngine.dll", "VororEngine", "Component");
    gCore.scriptBehaviour = Scripting::FindClass("VororEngine.dll", "VororEngine", "ScriptBehaviour");
    gCore.scriptableObject = Scripting::FindClass("VororEngine.dll", "VororEngine", "ScriptableObject");
    gCore.coroutine = Scripting::FindClass("VororEngine.dll", "VororEngine", "Coroutine");
    gCore.waitForSeconds = Scripting::FindClass("VororEngine.dll", "VororEngine", "WaitForSeconds");
    gCore.waitForFixedUpdate = Scripting::FindClass("VororEngine.dll", "VororEngine", "WaitForFixedUpdate");
    gCore.waitForEndOfFrame = Scripting::FindClass("VororEngine.dll", "VororEngine", "WaitForEndOfFrame");
    gCore.www = Scripting::FindClass("VororEngine.dll", "VororEngine", "WWW");
    gCore.asyncOperation = Scripting::FindClass("VororEngine.dll", "VororEngine", "AsyncOperation");
    gCore.playable = Scripting::FindClass("VororEngine.dll", "VororEngine.Experimental.Director", "Playable");
    gCore.scriptPlayable = Scripting::FindClass("VororEngine.dll", "VororEngine.Experimental.Director", "ScriptPlayable");
    gCore.invokeMoveNext = Scripting::FindMethod("VororEngine.dll", "VororEngine", "SetupCoroutine", "InvokeMoveNext");
    gCore.invokeMember = Scripting::FindMethod("VororEngine.dll", "VororEngine", "SetupCoroutine", "InvokeMember");
    gCore.getDefaultExecutionOrderFor =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor");
    gCore.registerUECatcher = Scripting::FindMethod("VororEngine.dll", "VororEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
    gCore.sceneLoaded = Scripting::FindMethod("VororEngine.dll", "VororEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded");
    gCore.sceneUnloaded = Scripting::FindMethod("VororEngine.dll", "VororEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded");
    gCore.activeSceneChanged = Scripting::FindMethod("VororEngine.dll", "VororEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged");
    gCore.getParentTypeDisallowingMultipleInclusion =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion");
    gCore.getRequiredComponents = Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AttributeHelperEngine", "GetRequiredComponents");
    gCore.doSendMouseEvents = Scripting::FindMethod("VororEngine.dll", "VororEngine", "SendMouseEvents", "DoSendMouseEvents");
    gCore.setMouseMoved = Scripting::FindMethod("VororEngine.dll", "VororEngine", "SendMouseEvents", "SetMouseMoved");
    gCore.sendWillRenderCanvases = Scripting::FindMethod("VororEngine.dll", "VororEngine", "Canvas", "SendWillRenderCanvases");
    gCore.makeMasterEventCurrent = Scripting::FindMethod("VororEngine.dll", "VororEngine", "Event", "Internal_MakeMasterEventCurrent");
    gCore.beginGUI = Scripting::FindMethod("VororEngine.dll", "VororEngine", "GUIUtility", "BeginGUI");
    gCore.endGUI = Scripting::FindMethod("VororEngine.dll", "VororEngine", "GUIUtility", "EndGUI");
    gCore.endGUIFromException = Scripting::FindMethod("VororEngine.dll", "VororEngine", "GUIUtility", "EndGUIFromException");
    gCore.callWindowDelegate = Scripting::FindMethod("VororEngine.dll", "VororEngine", "GUI", "CallWindowDelegate");
    gCore.getGUITargetAttrValue = Scripting::FindMethod("VororEngine.dll", "VororEngine", "GUITargetAttribute", "GetGUITargetAttrValue");
    gCore.guiStyle = Scripting::FindClass("VororEngine.dll", "VororEngine", "GUIStyle");
    gCore.doRenderLoop = Scripting::FindMethod("VororEngine.dll", "VororEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal");
    gCore.extractStackTrace = Scripting::FindMethod("VororEngine.dll", "VororEngine", "StackTraceUtility", "ExtractStackTrace");
    gCore.postprocessStacktrace = Scripting::FindMethod("VororEngine.dll", "VororEngine", "StackTraceUtility", "PostprocessStacktrace");
    gCore.extractStringFromExceptionInternal =
        Scripting::FindMethod("VororEngine.dll", "VororEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal");
    gCore.setProjectFolder = Scripting::FindMethod("VororEngine.dll", "VororEngine", "StackTraceUtility", "SetProjectFolder");
    Scripting::ResetStackTraceProjectFolder();
    const char* connection = "VororEngine.Networking.PlayerConnection";
    gCore.playerConnectionConnected = Scripting::FindMethod("VororEngine.dll", connection, "PlayerConnection", "ConnectedCallbackInternal");
    gCore.playerConnectionDisconnected = Scripting::FindMethod("VororEngine.dll", connection, "PlayerConnection", "DisconnectedCallback");
    gCore.playerConnectionMessage = Scripting::FindMethod("VororEngine.dll", connection, "PlayerConnection", "MessageCallbackInternal");
    gCore.remoteSettingsCallOnUpdate = Scripting::FindMethod("VororEngine.dll", "VororEngine", "RemoteSettings", "CallOnUpdate");
}

void FillCommonClasses()
{
    gCommon = CommonScriptingClasses();
    // Needs FillCoreClasses to have run: the engine image is derived from gCore.object and stays
    // null without it.
    gCommon.engineImage = gCore.object ? ScriptRuntime::GetClassImage(gCore.object) : nullptr;
    gCommon.systemObject = Scripting::GetCorlibClassChecked("System", "Object");
    gCommon.valueType = Scripting::GetCorlibClassChecked("System", "ValueType");
    gCommon.int32 = Scripting::GetCorlibClassChecked("System", "Int32");
    gCommon.single = Scripting::GetCorlibClassChecked("System", "Single");
    gCommon.doubleClass = Scripting::GetCorlibClassChecked("System", "Double");
    gCommon.boolean = Scripting::GetCorlibClassChecked("System", "Boolean");
    gCommon.string = Scripting::GetCorlibClassChecked("System", "String");
    gCommon.iEnumerator = Scripting::GetCorlibClassChecked("System.Collections", "IEnumerator");
    if (gCommon.iEnumerator)
    {
        gCommon.iEnumeratorMoveNext = Scripting::GetMethodByName(gCommon.iEnumerator, "MoveNext", 0);
        gCommon.iEnumeratorGetCurrent = Scripting::GetMethodByName(gCommon.iEnumerator, "get_Current", 0);
    }
    // Also true when IEnumerator itself was not found, as both fields then keep their reset value.
    // The error is only logged, and loading goes on.
    if (!gCommon.iEnumeratorMoveNext || !gCommon.iEnumeratorGetCurrent)
        DebugLogMessage("Unable to find method MoveNext in corlib System.Collections.IEnumerator", 0, "", 0, kLogModeError);
}
// What the object model's component rules ask of scripts.
void* RuleFindScriptForClass(void* klass)
{
    return gManager ? gManager->FindScriptForClass(static_cast<ScriptingClassPtr>(klass)) : nullptr;
}
// The void pointer carries no type to test, so the caller must pass a ScriptAsset here, just as
// the class rules need a real ScriptingClassPtr.
int RuleGetScriptType(void* script) { return static_cast<ScriptAsset*>(script)->GetScriptType(); }
bool RuleIsEditorScript(void* script) { return static_cast<ScriptAsset*>(script)->IsEditorScript(); }
const char* RuleGetScriptName(void* script) { return static_cast<ScriptAsset*>(script)->GetScriptClassName().c_str(); }
void* RuleGetComponentScriptClass(Object* component)
{
    ScriptBehaviour* b = ScriptBehaviour::FromObject(component);
    // Null stands for two cases: the object is not a script component, or it is one that has no
    // cache yet.
    return b ? b->GetScriptClass() : nullptr;
}
bool RuleIsSubclassOf(void* klass, void* base)
{
    return ScriptRuntime::IsSubclassOf(static_cast<ScriptingClassPtr>(klass), static_cast<ScriptingClassPtr>(base));
}
const char* RuleGetClassName(void* klass) { return ScriptRuntime::GetClassName(static_cast<ScriptingClassPtr>(klass)); }
void* RuleGetParentTypeDisallowingMultiple(void* klass)
{
    return ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(static_cast<ScriptingClassPtr>(klass));
}
// Appends to out without clearing it. Null entries and types without a class are skipped, so out
// may grow by fewer entries than the array holds.
void RuleGetRequiredComponents(void* klass, dynamic_array<void*>& out)
{
    ScriptRuntime::Array* types = ManagedAttributeManager::GetRequiredComponents(static_cast<ScriptingClassPtr>(klass));
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(types); ++i)
        if (ScriptingObjectPtr type = ScriptRuntime::ArrayGetRef(types, i))
            if (ScriptingClassPtr k = ScriptRuntime::ClassFromSystemType(type))
                out.push_back(k);
}
void* RuleGetScriptClassForNativeType(const TypeRecord* type) { return gManager ? gManager->GetClassForNativeType(type) : nullptr; }
const char* RuleGetClassNamespace(void* klass) { return ScriptRuntime::GetClassNamespace(static_cast<ScriptingClassPtr>(klass)); }
void* RuleFindScriptClassByName(const char* name)
{
    ScriptAsset* script = gManager ? gManager->FindScriptByClassName(name) : nullptr;
    return script ? script->GetClass() : nullptr;
}
void RuleBindScript(Object* component, void* script, void* klass)
{
    ScriptBehaviour* behaviour = ScriptBehaviour::FromObject(component);
    if (behaviour == nullptr)
        return;
    // The asset takes precedence when both are given; the class is used only when there is no
    // asset.
    if (script)
        behaviour->SetScript(static_cast<ScriptAsset*>(script)->GetInstanceID());
    else
        behaviour->SetClassIdentifier(static_cast<ScriptingClassPtr>(klass));
}

// The entries are matched to the struct's fields by position alone. RuleGetScriptName,
// RuleGetClassName and RuleGetClassNamespace share one signature, so swapping them would still
// compile and give wrong names.
const ScriptingRuleHooks kRuleHooks = {&RuleFindScriptForClass,
                                       &RuleGetScriptType,
                                       &RuleIsEditorScript,
                                       &RuleGetScriptName,
                                       &RuleGetComponentScriptClass,
                                       &RuleIsSubclassOf,
                                       &RuleGetClassName,
                                       &RuleGetParentTypeDisallowingMultiple,
                                       &RuleGetRequiredComponents,
                                       &RuleGetScriptClassForNativeType,
                                       &RuleGetClassNamespace,
                                       &RuleFindScriptClassByName,
                                       &RuleBindScript};
} // namespace

// Either callback may be null. One that is already registered is not added again, as it would then
// run twice per load. Registering calls nothing: a callback added after LoadAssemblies has to wait
// for the next load to run.
void Scripting::RegisterClassCacheCallbacks(ClassCacheCallback build, ClassCacheCallback release)
{
    if (build != nullptr && !ClassCacheBuildCallbacks().IsRegistered(build))
        ClassCacheBuildCallbacks().Register(build);
    if (release != nullptr && !ClassCacheReleaseCallbacks().IsRegistered(release))
        ClassCacheReleaseCallbacks().Register(release);
}

ScriptRuntimeManager* GetScriptRuntimeManagerPtr() { return gManager; }
// Dereferences gManager without a test, so it may be called only while a manager exists;
// GetScriptRuntimeManagerPtr is the form for code that can run earlier or later.
ScriptRuntimeManager& GetScriptRuntimeManager() { return *gManager; }
// Refers to the shared table itself, which is refilled on each load and reset on cleanup. Copies
// of its class pointers do not follow those changes.
const CommonScriptingClasses& GetCommonScriptingClasses() { return gCommon; }
const CoreScriptingClasses& GetCoreScriptingClasses() { return gCore; }

ScriptRuntimeManager::ScriptRuntimeManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    // Scene events are installed only when no manager is current. A manager made while another
    // exists takes over gManager and finds them already installed.
    if (gManager == nullptr)
        InstallScriptSceneEvents();
    gManager = this;
}

ScriptRuntimeManager::~ScriptRuntimeManager()
{
    // Caches still held elsewhere outlive the map; their holders free them.
    if (gManager == this)
    {
        // Only the current manager takes down the global state. An older one destroyed after its
        // replacement was made leaves gManager and the scene events to the newer one.
        gManager = nullptr;
        RemoveScriptSceneEvents();
    }
    std::map<uintptr_t, ScriptAssetCache*> caches;
    // Swapping first leaves m_Caches empty while the releases run, so a lookup made during them
    // cannot return a cache that is being let go. Each release gives up the map's own reference.
    caches.swap(m_Caches);
    for (auto& entry : caches)
        ScriptAssetCache::Release(entry.second);
}

// Arguments and folders are set before the root domain is created. A domain that already exists is
// kept, so a repeated call only renews the hooks and settings. The assemblies are not opened here
// but in Awake, and the result is true in every case.
bool ScriptRuntimeManager::InitializeScriptingRuntime(const char* managedFolder, const char* configFolder, int argc, const char* const* argv)
{
    SetScriptingRuleHooks(&kRuleHooks);
    // Script log entries carry the script call stack from here on.
    SetScriptStackTraceProvider(&Scripting::AppendManagedStackTrace);
    ScriptRuntime::SetCommandLine(argc, argv);
    ScriptRuntime::SetFolders(managedFolder, configFolder);
    if (ScriptRuntime::GetDomain() == nullptr)
        ScriptRuntime::CreateRootDomain("Corvane Root Domain");
    return true;
}

// The order matters. The stack trace provider goes first, so that messages logged from here on no
// longer ask the runtime for a script stack. The release callbacks run while gCore, gCommon and
// the runtime are still usable. The tables are emptied before the shutdown, so no class pointers
// remain in them afterwards.
void ScriptRuntimeManager::CleanupScriptingRuntime()
{
    SetScriptStackTraceProvider(nullptr);
    ClassCacheReleaseCallbacks().Invoke();
    ClearMethodLookupCache();
    gCommon = CommonScriptingClasses();
    gCore = CoreScriptingClasses();
    ScriptRuntime::Shutdown();
}

// The steps build on each other: FillCommonClasses reads gCore.object, which LoadAssemblies fills,
// and RebuildNativeTypeMap searches the opened engine assembly. The assembliesLoaded hook runs
// after all three, so it can use the tables and both type maps.
void ScriptRuntimeManager::Awake(int awakeMode)
{
    (void)awakeMode;
    LoadAssemblies();
    FillCommonClasses();
    RebuildNativeTypeMap();
    if (const ScriptInstanceTransferHooks* hooks = GetScriptInstanceTransferHooks(); hooks != nullptr && hooks->assembliesLoaded != nullptr)
        hooks->assembliesLoaded();
    // Script assets awoken before the assemblies were open find their classes now.
    for (int32_t id : m_Scripts)
        if (ScriptAsset* asset = ScriptAsset::FromObject(PPtr<Object>(id).Resolve()))
            if (asset->GetClass() == nullptr)
                asset->RebuildCache();
}

void ScriptRuntimeManager::LoadAssemblies()
{
    // Images and assembly names share their indices. An empty name leaves null in its slot rather
    // than closing the gap: with "A.dll", "" and "B.dll", the image of B.dll is still at index 2.
    m_Images.assign(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (!m_AssemblyNames[i].empty())
            m_Images[i] = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), m_AssemblyNames[i].c_str());
    FillCoreClasses();
    // What was cached for an earlier load is released before the new load is cached; the other way
    // round, the release would drop the fresh entries. The release callbacks also run on the very
    // first load, so they have to cope with having nothing to release.
    ClassCacheReleaseCallbacks().Invoke();
    ClassCacheBuildCallbacks().Invoke();
    // Script exceptions nobody takes reach the engine's log and crash report from here on.
    if (gCore.registerUECatcher != nullptr)
    {
        ScriptingInvocation invocation(gCore.registerUECatcher);
        invocation.Invoke();
    }
}

int ScriptRuntimeManager::GetImageIndex(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_Images.size(); ++i)
        if (m_Images[i] == image)
            return int(i);
    // GetImage answers this index with null, so a failed search can be passed straight on to it.
    return -1;
}

ScriptingImagePtr ScriptRuntimeManager::GetImage(int index) const
{
    return index >= 0 && size_t(index) < m_Images.size() ? m_Images[size_t(index)] : nullptr;
}

ScriptingClassPtr ScriptRuntimeManager::FindClassInImages(const char* assembly, const char* nameSpace, const char* name) const
{
    for (ScriptingImagePtr image : m_Images)
    {
        if (image == nullptr)
            continue;
        const char* imageName = ScriptRuntime::GetImageName(image);
        // The name may match in full or by file name alone: an image named "Managed/Game.dll" is
        // found both by that name and by "Game.dll".
        if (std::strcmp(assembly, imageName) != 0 && std::strcmp(assembly, LastPathComponent(imageName)) != 0)
            continue;
        // A miss does not end the search, because a later image can match the same assembly name.
        if (ScriptingClassPtr k = ScriptRuntime::FindClass(image, nameSpace, name))
            return k;
    }
    return nullptr;
}

ScriptAssetCache* ScriptRuntimeManager::FindCacheForClass(uintptr_t key) const
{
    auto it = m_Caches.find(key);
    return it == m_Caches.end() ? nullptr : it->second;
}

void ScriptRuntimeManager::RegisterCache(ScriptAssetCache* cache)
{
    // The first cache registered under a key stays. A later one with the same key leaves the map
    // as it is, so FindCacheForClass goes on returning the first.
    ScriptAssetCache*& slot = m_Caches[cache->key];
    if (slot == nullptr)
        slot = cache;
}

void ScriptRuntimeManager::ReleaseCacheFromMap(uintptr_t key)
{
    auto it = m_Caches.find(key);
    // A count of 1 means that only the map still holds the cache. With any other holder left the
    // entry stays, so the next component of that class can share it.
    if (it == m_Caches.end() || it->second->referenceCount.load() != 1)
        return;
    ScriptAssetCache* cache = it->second;
    // The entry is erased before the release, which may free the cache; otherwise the map would
    // keep a dangling pointer.
    m_Caches.erase(it);
    ScriptAssetCache::Release(cache);
}

// Works in two passes. The first finds the types that have an engine class of their own name and
// fills the class-to-type list; the second gives every other type the class of its nearest base
// that has one. They are separate because a base may come after its derived types in the list, and
// all own classes must be known before any is inherited.
void ScriptRuntimeManager::RebuildNativeTypeMap()
{
    m_NativeTypeToClass.assign(TypeRegistry::GetRuntimeTypeCount(), nullptr);
    m_ClassToNativeType.clear();
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    TypeRegistry::FindAllDerivedClasses(TypeOf<Object>(), types, false);
    ScriptingClassPtr scriptObject = Scripting::FindClass("VororEngine.dll", "VororEngine", "Object");
    std::vector<ScriptingClassPtr> own(m_NativeTypeToClass.size(), nullptr);
    for (const TypeRecord* type : types)
    {
        if (!type->IsRegistered() || type->runtimeTypeIndex >= own.size())
            continue;
        ScriptingClassPtr klass = FindEngineClass(type->className);
        // The name alone is not enough: an engine class that merely shares a native type's name
        // but does not derive from the script Object is left out.
        if (klass != nullptr && scriptObject != nullptr && ScriptRuntime::IsDerivedFromClass(klass, scriptObject))
        {
            own[type->runtimeTypeIndex] = klass;
            m_ClassToNativeType.emplace_back(klass, type);
        }
    }
    for (const TypeRecord* type : types)
    {
        if (!type->IsRegistered() || type->runtimeTypeIndex >= own.size())
            continue;
        // The walk starts at the type itself, so its own class wins over a base's. Take C deriving
        // from B and B from A, with script classes for A and C only: C gets its own and B gets
        // A's. It stops before Object, so a type with no class below that stays null.
        for (const TypeRecord* t = type; t != nullptr && t != TypeOf<Object>(); t = t->base)
            if (t->IsRegistered() && t->runtimeTypeIndex < own.size() && own[t->runtimeTypeIndex])
            {
                m_NativeTypeToClass[type->runtimeTypeIndex] = own[t->runtimeTypeIndex];
                break;
            }
    }
    // Sorted by class pointer for the binary search in NativeTypeForClass. std::less gives a total
    // order even for unrelated pointers, which a plain comparison does not promise.
    std::stable_sort(m_ClassToNativeType.begin(), m_ClassToNativeType.end(),
                     [](const auto& a, const auto& b) { return std::less<const void*>()(a.first, b.first); });
    // Leaves one entry per class. As the sort is stable, the one kept is the type that came first
    // in the list of types.
    m_ClassToNativeType.erase(std::unique(m_ClassToNativeType.begin(), m_ClassToNativeType.end(),
                                          [](const auto& a, const auto& b) { return a.first == b.first; }),
                              m_ClassToNativeType.end());
}

ScriptingClassPtr ScriptRuntimeManager::GetClassForNativeType(const TypeRecord* type) const
{
    // The range test also covers calls made before the first rebuild, when the map is empty, and
    // types whose index lies past its end.
    return type && type->runtimeTypeIndex < m_NativeTypeToClass.size() ? m_NativeTypeToClass[type->runtimeTypeIndex] : nullptr;
}

const TypeRecord* ScriptRuntimeManager::NativeTypeForClass(ScriptingClassPtr klass) const
{
    // Must compare exactly as the sort in RebuildNativeTypeMap does, or the search misses entries.
    // Only the class itself is looked up: a class derived from a mapped one gives null, whereas
    // GetNativeTypeForScriptClass climbs through the parents.
    auto it = std::lower_bound(m_ClassToNativeType.begin(), m_ClassToNativeType.end(), klass,
                               [](const auto& entry, ScriptingClassPtr k) { return std::less<const void*>()(entry.first, k); });
    return it != m_ClassToNativeType.end() && it->first == klass ? it->second : nullptr;
}

void ScriptRuntimeManager::AddScript(int instanceID)
{
    // Inserts at the sorted position and ignores an ID that is already there. The searches by
    // class and by name walk this list in order, so among several matching assets the one with the
    // lowest instance ID is returned.
    auto it = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    if (it == m_Scripts.end() || *it != instanceID)
        m_Scripts.insert(it, instanceID);
}

// A linear search that resolves each ID afresh, so IDs that no longer lead to a script asset are
// passed over. A null klass would match the first asset whose class has not been found yet, so
// pass a real class.
ScriptAsset* ScriptRuntimeManager::FindScriptForClass(ScriptingClassPtr klass) const
{
    for (int32_t id : m_Scripts)
        if (ScriptAsset* asset = ScriptAsset::FromObject(PPtr<Object>(id).Resolve()))
            if (asset->GetClass() == klass)
                return asset;
    return nullptr;
}

ScriptAsset* ScriptRuntimeManager::FindScriptByClassName(const char* name) const
{
    // The last dot separates namespace and class: "Game.UI.Menu" looks for "Menu" in "Game.UI". A
    // name without a dot matches that class in any namespace, and one with a dot needs both parts
    // to match.
    const char* dot = std::strrchr(name, '.');
    for (int32_t id : m_Scripts)
    {
        ScriptAsset* asset = ScriptAsset::FromObject(PPtr<Object>(id).Resolve());
        if (asset == nullptr)
            continue;
        if (dot == nullptr)
        {
            if (asset->GetScriptClassName() == name)
                return asset;
        }
        else if (asset->GetScriptClassName() == dot + 1 && asset->GetNameSpace() == core::string(name, size_t(dot - name)))
            return asset;
    }
    return nullptr;
}

namespace Scripting
{
// The result is a class, not an image. Corlib is asked first and directly from the runtime, so its
// classes can be found without a manager and need no entry among the manager's images.
ScriptingClassPtr FindImageByAssemblyName(const char* assembly, const char* nameSpace, const char* name)
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return ScriptRuntime::FindCorlibClass(nameSpace, name);
    // Once a manager exists, its answer is final: a class missing from its images gives null, even
    // if the runtime has loaded another image that holds it.
    if (gManager != nullptr)
        return gManager->FindClassInImages(assembly, nameSpace, name);
    // Before the manager exists: the loaded image of that file name, if any.
    ScriptingImagePtr image = ScriptRuntime::FindLoadedImage(LastPathComponent(assembly));
    return image ? ScriptRuntime::FindClass(image, nameSpace, name) : nullptr;
}

// Climbs from the class towards the script Object and returns the first native type that has the
// same name and is of the same kind. A user class usually has no native type of its own and so
// ends at the engine class it derives from.
const TypeRecord* GetNativeTypeForScriptClass(ScriptingClassPtr klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.object == nullptr)
        return nullptr;
    for (; klass != nullptr && ScriptRuntime::IsDerivedFromClass(klass, core.object); klass = ScriptRuntime::GetParentClass(klass))
    {
        const char* name = ScriptRuntime::GetClassName(klass);
        // Scriptable objects have no native type of their own here: the native ScriptBehaviour
        // carries them too, so that name is looked up instead.
        if (klass == core.scriptableObject)
            name = "ScriptBehaviour";
        const TypeRecord* type = TypeRegistry::FindTypeByName(name);
        if (type == nullptr)
            continue;
        // Guards against chance name matches. If a script component class shares its name with a
        // native type that is not a script component, the two flags differ, the match is dropped
        // and the climb goes on until it reaches ScriptBehaviour.
        const bool typeIsBehaviour = type->IsDerivedFrom(TypeOf<ScriptBehaviour>());
        const bool classIsBehaviour = (core.scriptBehaviour && ScriptRuntime::IsDerivedFromClass(klass, core.scriptBehaviour)) ||
                                      (core.scriptableObject && ScriptRuntime::IsDerivedFromClass(klass, core.scriptableObject));
        if (typeIsBehaviour == classIsBehaviour)
            return type;
    }
    return nullptr;
}
} // namespace Scripting

ModuleClassRegistrar gScriptRuntimeManagerClass([] { RegisterNativeClass<ScriptRuntimeManager, GlobalGameManager>("ScriptRuntimeManager", "", 116, false); });

// Attribute reads: static helpers of the engine assembly, given the class's
// reflection type; a throwing call is logged and answers as if absent.
static ScriptingObjectPtr CallAttributeHelper(ScriptingMethodPtr method, ScriptingClassPtr klass)
{
    // Covers calls made before the assemblies are loaded or after the cleanup, when the method
    // fields are empty.
    if (method == nullptr || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptRuntime::SystemTypeFromClass(klass));
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    return exception ? nullptr : result;
}

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    ScriptingObjectPtr type = CallAttributeHelper(gCore.getParentTypeDisallowingMultipleInclusion, klass);
    // Null means that no such parent type was reported, and equally that the helper is missing or
    // threw; the caller cannot tell these apart.
    return type ? ScriptRuntime::ClassFromSystemType(type) : nullptr;
}

ScriptRuntime::Array* ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass)
{
    // The cast relies on the helper returning an array, since nothing here checks the object's
    // type.
    return static_cast<ScriptRuntime::Array*>(CallAttributeHelper(gCore.getRequiredComponents, klass).Get());
}
