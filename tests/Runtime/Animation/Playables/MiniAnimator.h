#pragma once

// A test stand-in for the animator as an animation output's target: a set
// of float values bound to clips by hand, the two graph passes (the
// evaluation pass prepares memory, evaluates every bound output's source
// and keeps the result), and counters of what the output told it.

#include <algorithm>
#include <functional>
#include <vector>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/ClipEvaluation.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Animation/Evaluation/HumanConstant.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"

namespace playables_test
{
class MiniAnimator : public AnimationOutputTarget
{
public:
    // `floats` float values with defaults; `clips` clips whose curve i (if
    // below `floats`) animates float value i.
    MiniAnimator(uint32_t floats, const std::vector<AnimationClip*>& clips, float defaultValue = 0)
        : m_Alloc(kMemAnimation), m_Maps(clips.size(), std::vector<int16_t>(floats))
    {
        m_ValueConstant = animation::CreateValueArrayConstant(animation::kFloatValue, floats, m_Alloc);
        m_Defaults = animation::CreateValueArray(m_ValueConstant, m_Alloc);
        for (uint32_t i = 0; i < floats; ++i)
            m_Defaults->m_FloatValues[i] = defaultValue;
        m_Bindings.resize(clips.size());
        for (size_t c = 0; c < clips.size(); ++c)
        {
            for (uint32_t i = 0; i < floats; ++i)
                m_Maps[c][i] = int16_t(i);
            m_Bindings[c].m_Clip = clips[c];
            m_Bindings[c].m_Maps[animation::kFloatMap] = m_Maps[c].data();
        }
        constant.m_Values = m_ValueConstant;
        constant.m_BindingValues = m_ValueConstant;
        constant.m_DefaultValues = m_Defaults;
        constant.m_ClipBindingCount = uint32_t(m_Bindings.size());
        constant.m_ClipBindings = m_Bindings.data();
        m_Full = animation::HumanPoseMaskFull();
        input.m_TimeInput = &timeInput;
        input.m_BodyMask = &m_Full;
        dataSet = CreateDataSetFor(constant, m_Alloc);
    }
    ~MiniAnimator()
    {
        // A test's graph may outlive its animator: leave no output bound to it.
        while (!bound.empty())
            bound.back()->SetTarget(nullptr);
        animation::DestroyEvaluationDataSet(dataSet, m_Alloc);
        animation::DestroyValueArray(m_Defaults, m_Alloc);
        animation::DestroyValueArrayConstant(m_ValueConstant, m_Alloc);
    }
    MiniAnimator(const MiniAnimator&) = delete;
    MiniAnimator& operator=(const MiniAnimator&) = delete;

    // Remakes the data set after the constant's flags changed.
    void RemakeDataSet()
    {
        animation::DestroyEvaluationDataSet(dataSet, m_Alloc);
        dataSet = CreateDataSetFor(constant, m_Alloc);
    }

    int32_t GetAnimatorUpdateMode() const override { return updateMode; }
    void AddBoundOutput(AnimationPlayableOutput& output) override { bound.push_back(&output); }
    void RemoveBoundOutput(AnimationPlayableOutput& output) override { bound.erase(std::remove(bound.begin(), bound.end(), &output), bound.end()); }
    void OnBoundOutputSourceChanged(AnimationPlayableOutput&, Playable*, int32_t) override { ++sourceChanges; }
    void RunUpdatePass() override { ++updatePasses; }
    void RunEvaluationPass() override
    {
        ++evaluationPasses;
        for (AnimationPlayableOutput* output : bound)
            if (AnimationPlayable* source = output->GetResolvedSource())
                EvaluateTree(*source);
    }

    // What the animator does for one output's source.
    AnimationPlayableEvaluationOutput EvaluateTree(AnimationPlayable& source)
    {
        PrepareAnimationTreeMemory(source, constant);
        if (source.m_CaptureRequested)
            source.CapturePose(constant, nullptr);
        PrepareEvaluationOutput(constant, input, *dataSet);
        AnimationPlayableEvaluationOutput out{dataSet, false};
        source.Evaluate(constant, input, out);
        FinishEvaluationOutput(constant, input, out);
        if (onEvaluated)
            onEvaluated(source);
        return out;
    }

    float Value(uint32_t i) const { return dataSet->m_Values->m_FloatValues[i]; }

    AnimationPlayableEvaluationConstant constant;
    AnimationPlayableEvaluationInput input;
    animation::AvatarEvalInput timeInput;
    animation::EvaluationDataSet* dataSet = nullptr;
    std::vector<AnimationPlayableOutput*> bound;
    std::function<void(AnimationPlayable&)> onEvaluated;
    int32_t updateMode = 0;
    int sourceChanges = 0, updatePasses = 0, evaluationPasses = 0;

private:
    roduziz::memory::RoduzizAllocator m_Alloc;
    animation::ValueArrayConstant* m_ValueConstant = nullptr;
    animation::ValueArray* m_Defaults = nullptr;
    std::vector<std::vector<int16_t>> m_Maps;
    std::vector<animation::ClipBinding> m_Bindings;
    animation::HumanPoseMask m_Full;
};
} // namespace playables_test
