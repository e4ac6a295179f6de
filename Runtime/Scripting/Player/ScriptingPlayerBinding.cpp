#include "Runtime/Scripting/Player/ScriptingPlayerBinding.h"

#include <memory>
#include <unordered_map>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"

namespace
{
void CallDelayed(ScriptDelayedFunction function, int instanceID, float delay, void* userData, float repeatRate, ScriptDelayedCleanup cleanup,
                 int mode)
{
    DelayedCallManagerImpl* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        // Nothing will ever run it: its holder gets the user data back now.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    manager->CallDelayed(function, instanceID, userData, cleanup, mode, delay, repeatRate);
}

void CancelCallDelayed(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData)
{
    if (DelayedCallManagerImpl* manager = GetDelayedCallManagerPtr())
        manager->CancelCallDelayed(instanceID, function, match, matchUserData);
}

// The behaviour managers keep list nodes that their members own; script
// components keep theirs here, one per list.
struct Nodes
{
    explicit Nodes(Behaviour* b) : node{BehaviourListNode(b), BehaviourListNode(b), BehaviourListNode(b)} {}
    BehaviourListNode node[kScriptUpdateListCount];
};
std::unordered_map<Behaviour*, std::unique_ptr<Nodes>>& NodeMap()
{
    static std::unordered_map<Behaviour*, std::unique_ptr<Nodes>> map;
    return map;
}

BaseBehaviourManager* ManagerOf(ScriptUpdateList list)
{
    if (!BehaviourManagersExist())
        return nullptr;
    switch (list)
    {
    case kScriptUpdateList: return &GetBehaviourManager();
    case kScriptLateUpdateList: return &GetLateBehaviourManager();
    case kScriptFixedUpdateList: return &GetFixedBehaviourManager();
    default: return nullptr;
    }
}

void AddToList(ScriptUpdateList list, Behaviour* behaviour, int executionOrder)
{
    BaseBehaviourManager* manager = ManagerOf(list);
    if (manager == nullptr)
        return;
    std::unique_ptr<Nodes>& nodes = NodeMap()[behaviour];
    if (!nodes)
        nodes = std::make_unique<Nodes>(behaviour);
    manager->AddBehaviour(nodes->node[list], executionOrder);
}

void RemoveFromList(ScriptUpdateList list, Behaviour* behaviour)
{
    auto it = NodeMap().find(behaviour);
    if (it == NodeMap().end())
        return;
    it->second->node[list].RemoveFromList();
    for (const BehaviourListNode& n : it->second->node)
        if (n.IsInList())
            return;
    NodeMap().erase(it);
}

bool IsPlayMode() { return true; }

const ScriptingPlayerHooks kHooks = {&CallDelayed, &CancelCallDelayed, &AddToList, &RemoveFromList, &IsPlayMode};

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
    SetScriptingPlayerHooks(&kHooks);
    Scripting::RegisterInternalCall("VororEngine.Object::Destroy", reinterpret_cast<void*>(&Object_Destroy));
    PlayerLoopCallback& hook = GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kHookEndOfFrame];
    if (hook == nullptr)
        hook = &EndOfFrameSafePoint;
}

bool StartScriptingForPlayer(const char* managedFolder)
{
    static const char* const kArguments[] = {"voror-player"};
    if (!ScriptRuntimeManagerImpl::InitializeScriptingRuntime(managedFolder, managedFolder, 1, kArguments))
        return false;
    InstallScriptingPlayerBinding();
    return true;
}
