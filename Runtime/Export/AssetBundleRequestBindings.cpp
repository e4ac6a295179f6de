// Bindings of the two asset-bundle requests. Both are AsyncOperation records
// whose operation is the bundle load or the asset load; a gone record (or one
// holding another kind of operation) raises "GetRef".
#include <thread>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/AssetBundles/AssetBundleLoad.h"
#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/AsyncOperationRecord.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

template <class Operation>
std::shared_ptr<Operation> OperationOrRaise(ScriptObject* self)
{
    std::shared_ptr<Operation> operation =
        std::dynamic_pointer_cast<Operation>(Binding::RecordOrRaise<Binding::AsyncOperationRecord>(self).operation);
    if (!operation)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "GetRef");
    return operation;
}

// The script objects of the loaded assets of the requested type, in load order.
std::vector<ScriptObject*> LoadedAssets(ScriptObject* self, bool firstOnly)
{
    std::shared_ptr<AssetBundleLoadAssetOperation> operation = OperationOrRaise<AssetBundleLoadAssetOperation>(self);
    if (!operation->IsDone())
        GetPreloadManager().WaitForAllOperations();
    std::vector<ScriptObject*> kept;
    for (int32_t id : operation->GetLoadedInstanceIDs())
    {
        ScriptObject* script = Scripting::GetOrCreateScriptObject(PPtr<Object>(id).Resolve()).Get();
        if (script == nullptr || !ScriptRuntime::IsInstance(script, operation->GetRequestedType()))
            continue;
        kept.push_back(script);
        if (firstOnly)
            break;
    }
    return kept;
}
} // namespace

namespace EngineBinding
{
ScriptObject* AssetBundleCreateRequest_get_assetBundle(ScriptObject* self)
{
    // Waits here, running the loading queue's main-thread steps itself; the
    // record is read again after every step.
    for (;;)
    {
        std::shared_ptr<AssetBundleLoadFromAsyncOperation> operation = OperationOrRaise<AssetBundleLoadFromAsyncOperation>(self);
        if (operation->IsDone())
            return Scripting::GetOrCreateScriptObject(dynamic_object_cast<AssetBundle>(Object::IDToPointer(operation->GetAssetBundleInstanceID()))).Get();
        GetPreloadManager().UpdatePreloading();
        std::this_thread::yield();
    }
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(ScriptObject* self)
{
    OperationOrRaise<AssetBundleLoadFromAsyncOperation>(self)->DisableCompatibilityChecks();
}

ScriptObject* AssetBundleRequest_get_asset(ScriptObject* self)
{
    std::vector<ScriptObject*> assets = LoadedAssets(self, true);
    return assets.empty() ? nullptr : assets.front();
}

ScriptRuntime::Array* AssetBundleRequest_get_allAssets(ScriptObject* self)
{
    std::vector<ScriptObject*> assets = LoadedAssets(self, false);
    ScriptRuntime::Class* objectClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Object");
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(objectClass, int32_t(assets.size()));
    for (size_t i = 0; i < assets.size(); ++i)
        ScriptRuntime::ArraySetRef(array, int32_t(i), assets[i]);
    return array;
}
} // namespace EngineBinding
