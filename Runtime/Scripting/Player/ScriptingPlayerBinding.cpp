#include "Runtime/Scripting/Player/ScriptingPlayerBinding.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GameCode/PlayerScriptingHooks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "scripts/engine/EngineApiModule.h"

namespace
{
void DisableBehaviours(GameObject& go)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Behaviour* b = dynamic_object_cast<Behaviour>(go.GetComponentPtrAtIndex(i)))
            b->SetEnabled(false);
}

void Object_Destroy(VororEngine::Object* object, float delay)
{
    Scripting::DestroyObjectDelayed(Scripting::GetInstanceIDFromScriptObject(object), delay);
}

void EndOfFrameSafePoint()
{
    ScriptRuntime::SafePoint();
}
} // namespace

namespace Scripting
{
void DestroyObjectDelayed(int instanceID, float delay)
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    if (hooks != nullptr && hooks->isPlayMode != nullptr && !hooks->isPlayMode())
    {
        DebugLogMessage("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy "
                        "something in edit mode. Since this will destroy objects permanently.",
                        0, "", 0, kLogModeError);
        return;
    }
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        if (Behaviour* b = dynamic_object_cast<Behaviour>(object))
            b->SetEnabled(false);
        else if (GameObject* go = dynamic_object_cast<GameObject>(object))
        {
            DisableBehaviours(*go);
            if (Transform* t = go->GetTransformPtr())
                for (int i = 0; i < t->GetChildrenCount(); ++i)
                    if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                        DisableBehaviours(*child);
        }
    }
    if (CheckDestroyAllowed(*object))
        ::DestroyObjectDelayed(object, delay);
}
} // namespace Scripting

void InstallScriptingPlayerBinding()
{
    InstallPlayerScriptingHooks();
    Scripting::RegisterInternalCall("VororEngine.Object::Destroy", reinterpret_cast<void*>(&Object_Destroy));
    PlayerLoopCallback& hook = GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kHookEndOfFrame];
    if (hook == nullptr)
        hook = &EndOfFrameSafePoint;
}

bool StartScriptingForPlayer(const char* managedFolder)
{
    static const char* const kArguments[] = {"voror-player"};
    RegisterEngineApiModule();
    ManagedSerialization::InstallScriptInstanceTransfers();
    if (!ScriptRuntimeManager::InitializeScriptingRuntime(managedFolder, managedFolder, 1, kArguments))
        return false;
    InstallScriptingPlayerBinding();
    return true;
}

void StopScriptingForPlayer()
{
    ScriptRuntimeManager::CleanupScriptingRuntime();
}
