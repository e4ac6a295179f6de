#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Utilities/IntrusiveList.h"

class Behaviour;

// A behaviour's place in one manager's lists; a node is in at most one list.
using BehaviourListNode = IntrusiveListNode<Behaviour>;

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
    static void RemoveBehaviour(BehaviourListNode& node) { node.Unlink(); }
    bool IsEmpty() const;

protected:
    template<void (Behaviour::*Method)()>
    void CommonUpdate();

private:
    struct Lists
    {
        IntrusiveList<Behaviour> active;
        IntrusiveList<Behaviour> pending;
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
