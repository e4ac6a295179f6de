#pragma once

// The base of every playable that produces animation: per-playable memory,
// evaluation into a shared data set, and the tree walks that collect clips,
// events and controllers. Walks pass through playables of other types along
// their port 0 and take weights from the walking playable's own ports.

#include <cstdint>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Data/ValueRecords.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Memory/AnimationAllocator.h"
#include "Runtime/Core/DynamicArray.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class UserList;

namespace animation
{
struct AnimationSetBindings;
struct AvatarConstant;
struct AvatarEvalInput;
struct ClipBinding;
struct EvaluationDataSet;
struct GenericBinding;
struct NodeValueIndex;
struct ValueArray;
} // namespace animation

// What the animator's bindings give every evaluation (read only).
struct AnimationPlayableEvaluationConstant
{
    const animation::ValueArrayConstant* m_Values = nullptr;
    const animation::ValueArray* m_DefaultValues = nullptr;
    // The value array constant the layer mixer builds its layer masks over.
    const animation::ValueArrayConstant* m_BindingValues = nullptr;
    const animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    const animation::AvatarConstant* m_Avatar = nullptr;
    uint32_t m_GenericBindingCount = 0;
    const animation::GenericBinding* m_GenericBindings = nullptr;
    // Per avatar node, where its T, Q and S lie in the values (rigs without a human).
    const animation::NodeValueIndex* m_GenericRootData = nullptr;
    uint32_t m_ClipBindingCount = 0;
    const animation::ClipBinding* m_ClipBindings = nullptr;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_IntegerStride = 4;
    bool m_UseBoundCurveCounts = false;
    bool m_HasRootMotion = false;
    bool m_IsHuman = false;
    bool m_NoBaseHumanPose = false;
    bool m_OutputsFlag = false;
    void* m_Animator = nullptr;

    bool WantsRootOrHuman() const { return m_HasRootMotion || m_IsHuman; }
};

struct AnimationPlayableEvaluationInput
{
    animation::AvatarEvalInput* m_TimeInput = nullptr;
    bool m_Additive = false;
    bool m_LoopCycleCorrection = false; // passed on unchanged into the clips' time information
    const animation::HumanPoseMask* m_BodyMask = nullptr;
    const animation::ValueArray* m_DefaultValuesOverride = nullptr;
    const animation::ValueArray* m_BaseValues = nullptr;

    const animation::ValueArray* Defaults(const AnimationPlayableEvaluationConstant& constant) const
    {
        return m_DefaultValuesOverride != nullptr ? m_DefaultValuesOverride : constant.m_DefaultValues;
    }
};

struct AnimationPlayableEvaluationOutput
{
    animation::EvaluationDataSet* m_DataSet = nullptr;
    bool m_FootIK = false;
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    virtual void PrepareMemory(const AnimationPlayableEvaluationConstant& constant) { AllocateMemory(constant); }
    virtual void Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                          AnimationPlayableEvaluationOutput& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    virtual void CapturePose(const AnimationPlayableEvaluationConstant& constant, const animation::EvaluationDataSet* dataSet);
    virtual void CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    virtual void AddObjectUser(UserList& users);
    virtual void AllocateMemory(const AnimationPlayableEvaluationConstant& constant);
    virtual void DeallocateMemory();
    virtual bool HasInputsChanged() const;
    // No animation playable answers true: the walk's OR is always false.
    virtual bool QueryInputs() const;
    virtual Object* GetAnimationAsset() const { return nullptr; }
    virtual void SetEventFlags(int32_t) {}

    bool SetInputConnection(Playable* source, int32_t port) override;
    void Cleanup() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;

    // The animation playable behind port i: through other playables' port 0; null when none.
    AnimationPlayable* GetResolvedInput(int32_t port) const;
    // The first animation playable at or below `playable` along port 0.
    static AnimationPlayable* Resolve(Playable* playable);

    roduziz::memory::Allocator& GetAllocator() { return m_Allocator; }
    bool m_InputsChanged = false;
    bool m_CaptureRequested = false;
    bool m_RebindNeeded = false;
    bool m_SubtreeDirty = false;
    bool m_MemoryAllocated = false;

private:
    roduziz::memory::RoduzizAllocator m_Allocator;
};

// Runs `visit(input, port)` over every port whose input resolves.
template<class Visit>
void ForEachResolvedInput(const AnimationPlayable& playable, Visit visit)
{
    const int32_t count = playable.GetInputCount();
    for (int32_t i = 0; i < count; ++i)
        if (AnimationPlayable* input = playable.GetResolvedInput(i))
            visit(*input, i);
}

// The playable of kind T behind a handle; null for an invalid handle or another kind.
template<class T>
T* ResolvePlayableOfKind(const PlayableHandle& handle)
{
    Playable* playable = handle.Resolve();
    return playable != nullptr && playable->GetPlayableType() == kAnimationPlayableType ? dynamic_cast<T*>(playable) : nullptr;
}

// The animation set's root and human facts a data set is made with.
animation::EvaluationDataSet* CreateDataSetFor(const AnimationPlayableEvaluationConstant& constant, roduziz::memory::Allocator& alloc);
