// Bindings of the resources packed with the application: loads by path and by
// folder from the resource table, built-in resources, every object of a type,
// and the unloading of assets nothing uses any more.
#include <algorithm>
#include <string>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Export/AsyncOperationRecord.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectQuery.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

ScriptRuntime::Class* TypeClassOrRaise(ScriptObject* type)
{
    ScriptRuntime::Class* klass = type ? ScriptRuntime::ClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "(null)");
    return klass;
}

// The object of the table entry, loaded with what it depends on.
ScriptObject* ResolveEntry(const ResourceManager& table, int32_t id, ScriptObject* type, ScriptRuntime::Class* klass)
{
    table.PreloadDependencies(id);
    return Binding::ObjectOrComponentOfType(Object::IDToPointerMaybeLoad(id, false), type, klass);
}

// Run before the lookup, not after it: a pending unload of unused assets (a
// scene load queues one) would otherwise unload the asset just loaded, which
// nothing references yet, and the caller would get a dead object.
void FinishPendingIntegration()
{
    PreloadManager& preload = GetPreloadManager();
    if (preload.HasPendingOperations())
        preload.UpdatePreloading();
}
} // namespace

namespace EngineBinding
{
ScriptRuntime::Array* Resources_FindObjectsOfTypeAll(ScriptObject* type)
{
    return Binding::FindAllObjectsOfType(type, Binding::kFindEverything);
}

ScriptObject* Resources_Load(ScriptRuntime::String* path, ScriptObject* type)
{
    ScriptRuntime::Class* klass = TypeClassOrRaise(type);
    std::string key = ScriptRuntime::StringToUtf8(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    FinishPendingIntegration();
    ScriptObject* result = nullptr;
    if (const ResourceManager* table = GetResourceManagerPtr())
    {
        const ResourceManager::Range range = table->GetPathRange(key.c_str());
        for (auto it = range.first; it != range.second && result == nullptr; ++it)
            result = ResolveEntry(*table, it->second.GetInstanceID(), type, klass);
    }
    return result;
}

ScriptRuntime::Array* Resources_LoadAll(ScriptRuntime::String* path, ScriptObject* type)
{
    if (path == nullptr)
        ScriptRuntime::ThrowSystemException("ArgumentException", "Input path is null.");
    ScriptRuntime::Class* klass = TypeClassOrRaise(type);
    const core::string folder = ScriptRuntime::StringToUtf8(path).c_str();
    FinishPendingIntegration();
    std::vector<ScriptObject*> found;
    if (const ResourceManager* table = GetResourceManagerPtr())
        for (const auto& [key, reference] : table->GetAllResources())
            if (ResourcePathInFolder(key, folder))
                if (ScriptObject* o = ResolveEntry(*table, reference.GetInstanceID(), type, klass))
                    found.push_back(o);
    ScriptRuntime::Array* result = ScriptRuntime::NewArray(GetCoreScriptingClasses().object, intptr_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        ScriptRuntime::ArraySetRef(result, intptr_t(i), found[i]);
    return result;
}

ScriptObject* Resources_GetBuiltinResource(ScriptObject* type, ScriptRuntime::String* path)
{
    const std::string name = path != nullptr ? ScriptRuntime::StringToUtf8(path) : std::string();
    if (name.empty())
        ScriptRuntime::ThrowSystemException("ArgumentException", "Invalid path");
    ScriptRuntime::Class* klass = TypeClassOrRaise(type);
    Object* resource = GetBuiltinResourceManager().GetResource(Scripting::GetNativeTypeForScriptClass(klass), name.c_str());
    ScriptObject* script = resource != nullptr ? Scripting::GetOrCreateScriptObject(resource).Get() : nullptr;
    // Only an object of the requested script type is handed back.
    return script != nullptr && ScriptRuntime::IsDerivedFromClass(ScriptRuntime::GetObjectClass(script), klass) ? script : nullptr;
}

ScriptObject* Resources_UnloadUnusedAssets()
{
    return Binding::NewAsyncOperationObject(UnloadUnusedAssetsOperation::Create(1));
}
} // namespace EngineBinding
