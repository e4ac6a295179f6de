#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"

void BehaviourListNode::RemoveFromList()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

BaseBehaviourManager::ListHead::~ListHead()
{
    // Members outlive no manager: they are left unlinked.
    while (!Empty())
        next->RemoveFromList();
    prev = next = nullptr;
}

void BaseBehaviourManager::ListHead::PushBack(BehaviourListNode& node)
{
    node.RemoveFromList();
    node.prev = prev;
    node.next = this;
    prev->next = &node;
    prev = &node;
}

void BaseBehaviourManager::ListHead::SpliceBack(ListHead& other)
{
    if (other.Empty())
        return;
    BehaviourListNode* first = other.next;
    BehaviourListNode* last = other.prev;
    other.prev = other.next = &other;
    first->prev = prev;
    last->next = this;
    prev->next = first;
    prev = last;
}

BaseBehaviourManager::~BaseBehaviourManager() = default;

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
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
    for (auto& entry : m_Lists)
        entry.second.active.SpliceBack(entry.second.pending);
    for (auto& entry : m_Lists)
    {
        ListHead iterating;
        iterating.SpliceBack(entry.second.active);
        while (!iterating.Empty())
        {
            BehaviourListNode* node = iterating.next;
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
