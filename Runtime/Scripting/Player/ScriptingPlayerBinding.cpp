/*
 * Ties the script runtime to the life of the player. StartScriptingForPlayer registers the native
 * bindings, brings the runtime up and only then installs the hooks, so a failed start adds none of
 * them. StopScriptingForPlayer takes the asset scan away and then ends the runtime.
 */
#include "Runtime/Scripting/Player/ScriptingPlayerBinding.h"

#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GameCode/UnusedAssets/Scripting/UnusedAssetsScriptScan.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/GameCode/PlayerScriptingHooks.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"

namespace
{
void EndOfFrameSafePoint()
{
    ScriptRuntime::SafePoint();
}
} // namespace

void InstallScriptingPlayerBinding()
{
    InstallPlayerScriptingHooks();
    // What scripts hold (a texture a script made, say) survives the unused-asset
    // pass that follows a scene load only when that pass walks the script heap.
    InstallUnusedAssetScriptScan();
    PlayerLoopCallback& hook = GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kHookEndOfFrame];
    // A callback already in this field is kept, so a second install changes nothing here.
    if (hook == nullptr)
        hook = &EndOfFrameSafePoint;
}

bool StartScriptingForPlayer(const char* managedFolder)
{
    static const char* const kArguments[] = {"voror-player"};
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    ManagedSerialization::InstallScriptInstanceTransfers();
    if (!ScriptRuntimeManager::InitializeScriptingRuntime(managedFolder, managedFolder, 1, kArguments))
        return false;
    InstallScriptingPlayerBinding();
    return true;
}

void StopScriptingForPlayer()
{
    // The scan walks the script heap, so it has to be gone before the runtime is.
    SetUnusedAssetScriptScan(nullptr);
    ScriptRuntimeManager::CleanupScriptingRuntime();
}
