/*
 * Gives the scripting bridge a table of functions through which scripts reach the player's delayed
 * calls, update lists and play mode. Delayed calls are forwarded to their manager with the
 * arguments rearranged. For the update lists this code owns one node per behaviour and list:
 * adding creates or reuses the node and hands it to the manager, and removing destroys it.
 * Removing the hooks also drops the remaining nodes.
 */
#include "Runtime/GameCode/PlayerScriptingHooks.h"

#include <memory>
#include <unordered_map>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"

namespace
{
    // The bridge's call types are the delayed call manager's own.
    void CallDelayed(ScriptDelayedFunction function, int instanceID, float delay, void* userData, float repeatRate,
        ScriptDelayedCleanup cleanup, int mode)
    {
        DelayedCallManager* manager = GetDelayedCallManagerPtr();
        if (manager == nullptr)
        {
            // Nobody will take over userData, so it is released at once through the caller's
            // cleanup. The function itself never runs.
            if (cleanup)
                cleanup(userData);
            return;
        }
        // The manager takes its arguments in another order than the bridge: delay and repeatRate
        // go last. Both are floats, so swapping them would compile unnoticed.
        manager->CallDelayed(function, instanceID, userData, cleanup, mode, delay, repeatRate);
    }

    void CancelCallDelayed(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData)
    {
        if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
            manager->CancelCallDelayed(instanceID, function, match, matchUserData);
    }

    bool HasCallDelayed(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData)
    {
        const DelayedCallManager* manager = GetDelayedCallManagerPtr();
        return manager != nullptr && manager->HasDelayedCall(instanceID, function, match, matchUserData);
    }

    // Each script behaviour's place in each list it joined.
    std::unordered_map<Behaviour*, std::unique_ptr<BehaviourListNode>> s_Nodes[kScriptUpdateListCount];

    // Null means either that the managers do not exist or that the list is unknown. AddToList
    // relies on this to validate the list before indexing s_Nodes.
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
        if (manager == nullptr || behaviour == nullptr)
            return;
        // A behaviour added again keeps its node, which is passed on with the new execution order,
        // so it never holds two places in one list. The raw pointer key does not keep the
        // behaviour alive.
        std::unique_ptr<BehaviourListNode>& node = s_Nodes[list][behaviour];
        if (!node)
            node = std::make_unique<BehaviourListNode>(behaviour);
        manager->AddBehaviour(*node, executionOrder);
    }

    // Makes no call to the manager: leaving the list rests on the node's destruction. A behaviour
    // that never joined is ignored, and the range check stands in for the one ManagerOf gives when
    // adding.
    void RemoveFromList(ScriptUpdateList list, Behaviour* behaviour)
    {
        if (list >= 0 && list < kScriptUpdateListCount)
            s_Nodes[list].erase(behaviour);
    }

    bool PlayMode()
    {
        return IsPlayMode();
    }

    // Filled by position, so the order must match the struct's members. It is static because the
    // bridge is given its address.
    const ScriptingPlayerHooks kHooks = { &CallDelayed, &CancelCallDelayed, &HasCallDelayed, &AddToList, &RemoveFromList, &PlayMode };
}

void InstallPlayerScriptingHooks()
{
    SetScriptingPlayerHooks(&kHooks);
}

void RemovePlayerScriptingHooks()
{
    // The hooks go first, so the bridge cannot add nodes through them while the maps are being
    // emptied.
    SetScriptingPlayerHooks(nullptr);
    for (auto& nodes : s_Nodes)
        nodes.clear();
}
