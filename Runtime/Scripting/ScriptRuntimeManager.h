// The script manager: starts the runtime, loads the assemblies (script modules
// linked into the program) and keeps the tables that tie native types and
// script assets to script classes.
#pragma once

#include <map>
#include <vector>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptAssetCache;
class ScriptAsset;

struct CommonScriptingClasses
{
    ScriptingImagePtr engineImage = nullptr;
    ScriptingClassPtr systemObject = nullptr;
    ScriptingClassPtr valueType = nullptr;
    ScriptingClassPtr int32 = nullptr;
    ScriptingClassPtr single = nullptr;
    ScriptingClassPtr doubleClass = nullptr;
    ScriptingClassPtr boolean = nullptr;
    ScriptingClassPtr string = nullptr;
    ScriptingClassPtr iEnumerator = nullptr;
    ScriptingMethodPtr iEnumeratorMoveNext = nullptr;
    ScriptingMethodPtr iEnumeratorGetCurrent = nullptr;
};

// The engine assembly's classes the bridge uses (null when absent).
struct CoreScriptingClasses
{
    ScriptingClassPtr object = nullptr;
    ScriptingClassPtr component = nullptr;
    ScriptingClassPtr scriptBehaviour = nullptr;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptingClassPtr coroutine = nullptr;
    ScriptingClassPtr waitForSeconds = nullptr;
    ScriptingClassPtr waitForFixedUpdate = nullptr;
    ScriptingClassPtr waitForEndOfFrame = nullptr;
    // What a coroutine may wait on: a legacy download, an asynchronous operation.
    ScriptingClassPtr www = nullptr;
    ScriptingClassPtr asyncOperation = nullptr;
    // The director's playables: the base of every playable's script class,
    // and the base of playables written as scripts.
    ScriptingClassPtr playable = nullptr;
    ScriptingClassPtr scriptPlayable = nullptr;
    ScriptingMethodPtr invokeMoveNext = nullptr;
    ScriptingMethodPtr invokeMember = nullptr;
    ScriptingMethodPtr getDefaultExecutionOrderFor = nullptr;
    ScriptingMethodPtr registerUECatcher = nullptr;
    ScriptingMethodPtr sceneLoaded = nullptr;
    ScriptingMethodPtr sceneUnloaded = nullptr;
    ScriptingMethodPtr activeSceneChanged = nullptr;
    ScriptingMethodPtr getParentTypeDisallowingMultipleInclusion = nullptr;
    ScriptingMethodPtr getRequiredComponents = nullptr;
    ScriptingMethodPtr doSendMouseEvents = nullptr;
    ScriptingMethodPtr setMouseMoved = nullptr;
    ScriptingMethodPtr sendWillRenderCanvases = nullptr;
    // The immediate-mode GUI's script side.
    ScriptingMethodPtr makeMasterEventCurrent = nullptr;
    ScriptingMethodPtr beginGUI = nullptr;
    ScriptingMethodPtr endGUI = nullptr;
    ScriptingMethodPtr endGUIFromException = nullptr;
    ScriptingMethodPtr callWindowDelegate = nullptr;
    ScriptingMethodPtr getGUITargetAttrValue = nullptr;
    ScriptingClassPtr guiStyle = nullptr;
    // The scriptable render pipeline's entry.
    ScriptingMethodPtr doRenderLoop = nullptr;
    // The text of script call stacks and exceptions in the log.
    ScriptingMethodPtr extractStackTrace = nullptr;
    ScriptingMethodPtr postprocessStacktrace = nullptr;
    ScriptingMethodPtr extractStringFromExceptionInternal = nullptr;
    ScriptingMethodPtr setProjectFolder = nullptr;
    // A development tool's connection, and remotely delivered settings.
    ScriptingMethodPtr playerConnectionConnected = nullptr;
    ScriptingMethodPtr playerConnectionDisconnected = nullptr;
    ScriptingMethodPtr playerConnectionMessage = nullptr;
    ScriptingMethodPtr remoteSettingsCallOnUpdate = nullptr;
};

// The scripting runtime's global manager: the script asset caches and the
// engine's script classes.
class ScriptRuntimeManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(ScriptRuntimeManager, GlobalGameManager)
public:
    ScriptRuntimeManager(MemLabel label, ObjectCreationMode mode);
    ~ScriptRuntimeManager() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    // Runtime start: registers the internal calls, then creates the domain.
    static bool InitializeScriptingRuntime(const char* managedFolder, const char* configFolder, int argc, const char* const* argv);
    static void CleanupScriptingRuntime();

    // Loads the assemblies and builds the tables.
    void Awake(int awakeMode) override;
    // Opens the listed assemblies, finds the engine's classes in them and adds
    // the engine's unhandled-exception handler to the domain.
    void LoadAssemblies();
    void RebuildNativeTypeMap();

    std::vector<core::string>& GetAssemblyNames() { return m_AssemblyNames; }
    int GetImageIndex(ScriptingImagePtr image) const;
    ScriptingImagePtr GetImage(int index) const;
    const std::vector<ScriptingImagePtr>& GetImages() const { return m_Images; }
    ScriptingClassPtr FindClassInImages(const char* assembly, const char* nameSpace, const char* name) const;

    ScriptAssetCache* FindCacheForClass(uintptr_t key) const;
    void RegisterCache(ScriptAssetCache* cache);
    void ReleaseCacheFromMap(uintptr_t key);

    ScriptingClassPtr GetClassForNativeType(const TypeRecord* type) const;
    const TypeRecord* NativeTypeForClass(ScriptingClassPtr klass) const;

    // The script list (instance IDs, sorted, unique).
    void AddScript(int instanceID);
    const std::vector<int32_t>& GetScripts() const { return m_Scripts; }
    ScriptAsset* FindScriptForClass(ScriptingClassPtr klass) const;
    ScriptAsset* FindScriptByClassName(const char* name) const;

private:
    std::vector<int32_t> m_Scripts;
    std::vector<core::string> m_AssemblyNames;
    std::vector<ScriptingImagePtr> m_Images;
    std::vector<ScriptingClassPtr> m_NativeTypeToClass;
    std::map<uintptr_t, ScriptAssetCache*> m_Caches;
    std::vector<std::pair<ScriptingClassPtr, const TypeRecord*>> m_ClassToNativeType;
};

ScriptRuntimeManager* GetScriptRuntimeManagerPtr();
ScriptRuntimeManager& GetScriptRuntimeManager();
const CommonScriptingClasses& GetCommonScriptingClasses();
const CoreScriptingClasses& GetCoreScriptingClasses();

// The engine's reads of script class attributes (one script call each).
namespace ManagedAttributeManager
{
// The class of the chain that allows one component of its kind per game object, or null.
ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
// The required component types (System.Type elements, some possibly null), or null.
ScriptRuntime::Array* GetRequiredComponents(ScriptingClassPtr klass);
}

namespace Scripting
{
// A module's table of script classes and methods: `build` fills it, `release`
// empties it. Each is kept once; at every assembly load the releases run and
// then the builds, in registration order; the releases run again when the
// runtime is cleaned up.
typedef void (*ClassCacheCallback)();
void RegisterClassCacheCallbacks(ClassCacheCallback build, ClassCacheCallback release);

ScriptingClassPtr FindImageByAssemblyName(const char* assembly, const char* nameSpace, const char* name);
const TypeRecord* GetNativeTypeForScriptClass(ScriptingClassPtr klass);
} // namespace Scripting

// The name the class had while it filled a stand-in; callers still move over.
using ScriptRuntimeManagerImpl = ScriptRuntimeManager;

// The class registration; RegisterAllClasses runs it wherever it is linked in.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gScriptRuntimeManagerClass;
extern ModuleClassRegistrar gScriptAssetClass;
extern ModuleClassRegistrar gScriptBehaviourClass;
