#pragma once

// The animator controller asset: the controller constant blob in the asset's
// own chained allocator, the names behind the constant's IDs, the clips it
// plays, its state machine behaviours, and the animation set built from its
// clips when it wakes. A loaded constant that fails the controller check is
// dropped with one error naming the asset; the asset then plays nothing.

#include <map>
#include <utility>
#include <vector>

#include "Runtime/Animation/Memory/AnimationAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/String.h"

class ScriptBehaviour;
namespace animation
{
struct ControllerConstant;
struct AnimationSetBindings;
}

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;

    bool operator<(const StateKey& o) const { return m_LayerIndex != o.m_LayerIndex ? m_LayerIndex < o.m_LayerIndex : m_StateID < o.m_StateID; }
    bool operator==(const StateKey& o) const { return m_StateID == o.m_StateID && m_LayerIndex == o.m_LayerIndex; }
    static const char* GetTypeString() { return "StateKey"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// Which run of behaviour indices belongs to which state of which layer. The
// ranges are kept sorted by key (sorted again after every read), so a halving
// search finds a state's run.
struct StateMachineBehaviourVectorDescription
{
    std::vector<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges;
    std::vector<uint32_t> m_StateMachineBehaviourIndices;

    // The run of the state, or null.
    const StateRange* Find(uint32_t stateID, int32_t layerIndex) const;
    void Sort();
    void Clear();

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class AnimatorController : public RuntimeAnimatorController
{
    VR_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)
public:
    AnimatorController(MemLabel label, ObjectCreationMode mode);
    ~AnimatorController() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    // Checks a loaded constant, then links the clips and builds the animation
    // set once.
    void Awake(int awakeMode) override;

    dynamic_array<PPtr<AnimationClip>> GetAnimationClips() const override;
    // The clips resolved from the references; missing ones are null.
    std::vector<AnimationClip*> GetAnimationClipObjects() const;

    animation::ControllerConstant* GetControllerConstant() const { return m_Controller; }
    const animation::AnimationSetBindings* GetAnimationSetBindings() const { return m_AnimationSet; }
    // The name stored for the ID, or "".
    core::string StringFromID(uint32_t id) const;
    const std::vector<PPtr<ScriptBehaviour>>& GetStateMachineBehaviours() const { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const { return m_StateMachineBehaviourVectorDescription; }
    bool GetMultiThreadedStateMachine() const { return m_MultiThreadedStateMachine; }

    // Drops the constant, the names, the clips, the behaviours and the
    // animation set; the next read starts afresh.
    void ClearRuntimeData();
    // Drops the constant and its animation set alone.
    void ClearControllerConstant();
    // The constant's chained allocator, for a writer that builds the constant in place.
    roduziz::memory::ChainedAllocator& GetControllerAllocator() { return m_Allocator; }
    void SetControllerConstant(animation::ControllerConstant* constant, uint32_t size) { m_Controller = constant, m_ControllerSize = size; }

    static void InitializeClass();

    std::map<uint32_t, core::string> m_TOS;
    std::vector<PPtr<AnimationClip>> m_AnimationClips;
    std::vector<PPtr<ScriptBehaviour>> m_StateMachineBehaviours;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    bool m_MultiThreadedStateMachine = true;

private:
    void DestroyAnimationSet();

    roduziz::memory::ChainedAllocator m_Allocator;
    animation::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    animation::AnimationSetBindings* m_AnimationSet = nullptr; // in m_Allocator
};
