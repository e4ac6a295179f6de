/*
 * Checks the order in which BehaviourManager calls Update, and what happens when a behaviour adds
 * or removes others in the middle of a pass. Each Probe appends its name to one shared list, which
 * the test clears before every pass and then compares with the expected sequence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"

namespace
{
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A behaviour whose Update runs an action; not registered with the object system.
struct Probe : Behaviour
{
    std::string name;
    BehaviourListNode node{ this };
    std::function<void()> action;
    Probe(std::string n) : Behaviour(kMemBaseObject, kCreateObjectFromNonMainThread), name(std::move(n)) {}
    void Update() override
    {
        Calls().push_back(name);
        if (action)
            action();
    }
};

TEST(BehaviourManager, RunsByOrderAndToleratesChangesDuringTheUpdate)
{
    BehaviourManager manager;
    Probe a("a"), b("b"), c("c"), late("late"), d("d");
    manager.AddBehaviour(c.node, 5);
    manager.AddBehaviour(a.node, -1);
    manager.AddBehaviour(b.node, 5);
    manager.AddBehaviour(d.node, 5);
    // a disables itself; b disables d (later, same key) and enables late.
    a.action = [&] { BaseBehaviourManager::RemoveBehaviour(a.node); };
    b.action = [&] {
        BaseBehaviourManager::RemoveBehaviour(d.node);
        manager.AddBehaviour(late.node, 0);
    };
    Calls().clear();
    manager.Update();
    // Lower keys run first and equal keys keep the order they were added in, so c precedes b. d is
    // removed before its turn, and late, with key 0, arrives when the pass is already at key 5.
    EXPECT_EQ(Calls(), (std::vector<std::string>{ "a", "c", "b" }));
    // Without this, b would add late a second time.
    b.action = nullptr;
    Calls().clear();
    manager.Update();
    EXPECT_EQ(Calls(), (std::vector<std::string>{ "late", "c", "b" }));
}
}
