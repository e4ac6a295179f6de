#pragma once

// The playables that combine their inputs: the mixer blends by its port
// weights (never normalised), the state-machine mixer is a mixer with a
// current, a next and an interruption-pose port that the state machine
// rewires, and the layer mixer lays controller layers over each other with
// each layer's weight, blending mode, value mask and body mask.

#include "Runtime/Animation/Playables/AnimationPlayable.h"

namespace animation
{
struct ControllerConstant;
struct ValueArrayMask;
} // namespace animation

class AnimationPosePlayable;

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    bool SetInputConnection(Playable* source, int32_t port) override;
    void Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                  AnimationPlayableEvaluationOutput& output) override;
};

class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable
{
public:
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;

    // k 0 or 1: the playable on port k XOR 1.
    Playable* GetStateMixer(int32_t k) const;
    AnimationPosePlayable* GetPosePlayable() const;
    int32_t GetPosePort() const { return m_PosePort; }
    // The next state becomes current; the former current state's clips are let go.
    void EndTransition();
    // The current state's result is frozen in the pose playable, which takes port 0.
    void BeginInterruption(bool footIK);
    void SyncInterruption(bool interrupted, bool footIK);

private:
    // Disconnects ports 0–2 and connects the given playables there, in order.
    void Rewire(Playable* const (&playables)[3], const float (&weights)[3]);

    int32_t m_PosePort = 2;
};

struct AnimationLayerRecord
{
    const animation::HumanPoseMask* m_BodyMask = nullptr;
    float m_Weight = 0;
    bool m_Additive = false;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    ~AnimationLayerMixerPlayable() override;

    void SetInputWeight(int32_t port, float weight) override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    bool SetInputConnection(Playable* source, int32_t port) override;
    void Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                  AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight) override;
    void AllocateMemory(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateMemory() override;

    // Null past the records.
    AnimationLayerRecord* GetLayer(int32_t index);
    uint32_t GetLayerCount() const { return uint32_t(m_Layers.size()); }
    void SetControllerConstant(const animation::ControllerConstant* constant) { m_ControllerConstant = constant; }
    const animation::EvaluationDataSet* GetLayerDataSet(uint32_t layer) const
    {
        return layer < m_LayerDataSets.size() ? m_LayerDataSets[layer] : nullptr;
    }
    const animation::ValueArrayMask* GetLayerValueMask(uint32_t layer) const
    {
        return m_LayerValueMasks != nullptr && layer < m_LayerMaskCount ? m_LayerValueMasks[layer] : nullptr;
    }
    bool GetLayerRootFlag(uint32_t layer) const { return m_LayerRootFlags != nullptr && layer < m_LayerMaskCount && m_LayerRootFlags[layer]; }

private:
    dynamic_array<animation::EvaluationDataSet*> m_LayerDataSets;
    animation::ValueArrayMask** m_LayerValueMasks = nullptr;
    bool* m_LayerRootFlags = nullptr;
    uint32_t m_LayerMaskCount = 0;
    dynamic_array<AnimationLayerRecord> m_Layers;
    const animation::ControllerConstant* m_ControllerConstant = nullptr;
};

// Lays one layer's result over the output with weight w (additive or
// override); the animator also combines its outputs with it.
void LayerBlend(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationOutput& layer, bool additive, bool moveRoot,
                const animation::HumanPoseMask* bodyMask, float w);
