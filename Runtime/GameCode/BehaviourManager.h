#pragma once

#include <cstdint>
#include <map>

class Behaviour;

// A behaviour's place in one manager's lists; a node is in at most one list.
struct BehaviourListNode
{
    BehaviourListNode* prev = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* owner = nullptr;

    explicit BehaviourListNode(Behaviour* behaviour = nullptr) : owner(behaviour) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList();
};

// The behaviours of one update kind, by script execution order (lower first).
// Members may add and remove themselves or others while an update runs.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    static void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }
    bool IsEmpty() const;

protected:
    template<void (Behaviour::*Method)()>
    void CommonUpdate();

private:
    struct ListHead : BehaviourListNode
    {
        ListHead() { prev = next = this; }
        ~ListHead();
        bool Empty() const { return next == this; }
        void PushBack(BehaviourListNode& node);
        void SpliceBack(ListHead& other);
    };
    struct Lists
    {
        ListHead active;
        ListHead pending;
    };
    std::map<int32_t, Lists> m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Made and deleted with the Behaviour class's initialise and clean-up.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
bool BehaviourManagersExist();
