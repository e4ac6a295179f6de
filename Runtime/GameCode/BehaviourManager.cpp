/*
 * Keeps behaviours in per-order lists and calls one Behaviour method on each member per Update.
 * AddBehaviour only queues a node as pending; CommonUpdate takes pending nodes in, then walks the
 * orders from lowest to highest. The managers are globals that CreateBehaviourManagers must make
 * before a getter is used, since the getters dereference them unchecked.
 */
#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"

BaseBehaviourManager::~BaseBehaviourManager() = default;

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    // The first use of an order creates its lists. Inserting into a std::map keeps iterators
    // valid, so this may happen during CommonUpdate.
    m_Lists[executionOrder].pending.PushBack(node);
}

bool BaseBehaviourManager::IsEmpty() const
{
    for (const auto& entry : m_Lists)
        if (!entry.second.active.Empty() || !entry.second.pending.Empty())
            return false;
    return true;
}

template<void (Behaviour::*Method)()>
void BaseBehaviourManager::CommonUpdate()
{
    // All orders take in pending nodes before any callback runs. A behaviour that an order 0
    // callback adds at order 100 therefore waits for the next pass.
    for (auto& entry : m_Lists)
        entry.second.active.SpliceBack(entry.second.pending);
    for (auto& entry : m_Lists)
    {
        // Members moved back one at a time, so a behaviour added or removed
        // during the pass neither runs twice nor breaks the walk.
        IntrusiveList<Behaviour> iterating;
        iterating.SpliceBack(entry.second.active);
        while (BehaviourListNode* node = iterating.First())
        {
            // Relinked before the call because the callback may unlink or delete its own node.
            entry.second.active.PushBack(*node);
            (node->owner->*Method)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

namespace
{
    BehaviourManager* s_Update = nullptr;
    FixedBehaviourManager* s_Fixed = nullptr;
    LateBehaviourManager* s_Late = nullptr;
    UpdateManager* s_UpdateManager = nullptr;
}

void CreateBehaviourManagers()
{
    if (s_Update != nullptr)
        return;
    s_Update = new BehaviourManager();
    s_Fixed = new FixedBehaviourManager();
    s_Late = new LateBehaviourManager();
    s_UpdateManager = new UpdateManager();
}

void DestroyBehaviourManagers()
{
    delete s_Update;
    delete s_Fixed;
    delete s_Late;
    delete s_UpdateManager;
    s_Update = nullptr;
    s_Fixed = nullptr;
    s_Late = nullptr;
    s_UpdateManager = nullptr;
}

BehaviourManager& GetBehaviourManager() { return *s_Update; }
FixedBehaviourManager& GetFixedBehaviourManager() { return *s_Fixed; }
LateBehaviourManager& GetLateBehaviourManager() { return *s_Late; }
bool BehaviourManagersExist() { return s_Update != nullptr; }
