/*
 * Turns a short description into a running controller for the tests. LayerOf and TransitionOf
 * assemble the description, Controller builds the constant from it and fills the asset, and Play
 * attaches that asset to a new playable in the fixture's graph. The static accessors then reach
 * into the playable's runtime memory, workspace and constant, so a test can compare internal
 * records after each step.
 */
#pragma once

// A controller asset built from a description (its constant edited before
// use where a test needs a field the builder does not set), played by an
// animator controller playable in a graph, and stepped by hand.

#include <functional>
#include <map>
#include <string>

#include "Runtime/Animation/Data/ControllerBuilder.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Evaluation/StateMachine.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"

namespace controller_playable_test
{
using Description = animation::ControllerDescription;
using ConstantEdit = std::function<void(animation::ControllerConstant&)>;

inline uint32_t Hash(const std::string& name) { return animation::ControllerNameID(name); }

// A layer "Base" of single-clip states, one clip each in order, the first the default.
inline Description::Layer LayerOf(const std::string& name, std::initializer_list<const char*> states)
{
    Description::Layer layer;
    layer.name = name;
    // Clip numbers start at 0 for every layer: {"A", "B"} get clips 0 and 1, and the first state
    // of a second layer uses clip 0 again.
    uint32_t clip = 0;
    for (const char* s : states)
    {
        Description::State state;
        state.name = s;
        state.clip = clip++;
        layer.states.push_back(state);
    }
    return layer;
}

inline Description::Transition TransitionOf(const std::string& from, const std::string& to, std::vector<Description::Condition> conditions = {},
                                            float duration = 0.5f)
{
    Description::Transition t;
    t.from = from;
    t.to = to;
    t.conditions = std::move(conditions);
    t.duration = duration;
    return t;
}

// Transition k of state `state` (-1: the any-state list) of state machine s.
inline animation::TransitionConstant& TransitionAt(animation::ControllerConstant& c, int32_t state, uint32_t k, uint32_t s = 0)
{
    animation::StateMachineConstant& machine = *c.m_StateMachineArray[s];
    // The negative index has to be handled before the cast below, which would turn -1 into a huge
    // array index.
    if (state < 0)
        return *machine.m_AnyStateTransitionConstantArray[k];
    return *machine.m_StateConstantArray[uint32_t(state)]->m_TransitionConstantArray[k];
}

inline animation::StateConstant& StateAt(animation::ControllerConstant& c, uint32_t state, uint32_t s = 0)
{
    return *c.m_StateMachineArray[s]->m_StateConstantArray[state];
}

class ControllerFixture : public cliptest::ObjectFixture
{
protected:
    void SetUp() override
    {
        cliptest::ObjectFixture::SetUp();
        m_Graph = GetDirectorManager().CreateGraph();
    }
    void TearDown() override
    {
        // Tears down in the reverse order of SetUp, so the playables are gone before the base
        // fixture cleans up the objects they refer to.
        director_tests::DestroyNow(m_Graph);
        cliptest::ObjectFixture::TearDown();
    }

    // The asset with `clips` clips (of no length: every state lasts one second).
    AnimatorController& Controller(const Description& description, uint32_t clips = 4, const ConstantEdit& edit = {}, const char* name = "Hero")
    {
        AnimatorController& c = Keep(cliptest::NewObjectOf<AnimatorController>());
        c.SetName(name);
        std::map<uint32_t, std::string> names;
        std::string error;
        // The constant is built with the controller's own allocator, since the controller takes it
        // over below. The call also fills the table of hashes and names that is copied into m_TOS.
        animation::ControllerConstant* constant = BuildControllerConstant(description, c.GetControllerAllocator(), names, &error);
        EXPECT_NE(constant, nullptr) << error;
        // The edit comes before the controller receives the constant, so whatever is derived from
        // it at that point already sees the changed fields.
        if (constant != nullptr && edit)
            edit(*constant);
        c.SetControllerConstant(constant, 4096);
        for (const auto& entry : names)
            c.m_TOS.emplace(entry.first, entry.second.c_str());
        // With clips set to 0 nothing is added, which leaves the list to a test that brings its
        // own clips.
        for (uint32_t i = 0; i < clips; ++i)
            c.m_AnimationClips.push_back(PPtr<AnimationClip>(&Keep(cliptest::NewClip())));
        return c;
    }

    // The type parameter lets a test play its own subclass. A null controller may be passed, and
    // the returned reference is usable only until TearDown destroys the graph.
    template<class P = AnimatorControllerPlayable>
    P& Play(AnimatorController* controller)
    {
        P* playable = m_Graph->CreatePlayable<P>();
        playable->SetController(controller);
        return *playable;
    }

    // Gives write access to the live record even through a const playable. The playable needs a
    // valid controller, as the pointers are followed unchecked.
    static animation::StateMachineMemory& Machine(const AnimatorControllerPlayable& p, uint32_t s = 0)
    {
        return *p.GetRuntimeMemory().m_Memory->m_StateMachineMemory[s];
    }
    static animation::StateMachineOutput& Output(const AnimatorControllerPlayable& p, uint32_t s = 0)
    {
        // Outputs live in the workspace, apart from the state machine memory that snapshots copy.
        return *p.GetRuntimeMemory().m_Workspace->stateMachineOutputs[s];
    }
    static const animation::StateMachineConstant& MachineConstant(const AnimatorControllerPlayable& p, uint32_t s = 0)
    {
        return *p.GetRuntimeMemory().m_Constant->m_StateMachineArray[s];
    }
    static uint32_t StateIndex(const AnimatorControllerPlayable& p, const std::string& path, uint32_t s = 0)
    {
        return uint32_t(animation::FindStateIndex(MachineConstant(p, s), Hash(path)));
    }

    PlayableGraph* m_Graph = nullptr;
};
} // namespace controller_playable_test
