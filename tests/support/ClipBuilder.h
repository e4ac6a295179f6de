#pragma once

// A clip muscle constant assembled in plain memory for evaluation tests and
// benchmarks: streamed frames, dense samples, constants, start and stop
// values and built-in curve indices. Its offset pointers point into the
// builder's own arrays, so the builder must not move once `Finish` ran.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Animation/Clip/ClipMuscleConstant.h"

namespace testsupport
{
struct StreamedKey
{
    uint32_t curve;
    float c0, c1, c2, c3; // value = ((c0 x + c1) x + c2) x + c3, x from the frame's time
};

class ClipBuilder
{
public:
    ClipBuilder() : m_Constant(new animation::ClipMuscleConstant()), m_Clip(new animation::Clip()) {}
    ClipBuilder(const ClipBuilder&) = delete;
    ClipBuilder& operator=(const ClipBuilder&) = delete;

    void Frame(float time, const std::vector<StreamedKey>& keys)
    {
        Word(time);
        m_Words.push_back(uint32_t(keys.size()));
        for (const StreamedKey& k : keys)
        {
            m_Words.push_back(k.curve);
            for (float c : {k.c0, k.c1, k.c2, k.c3})
                Word(c);
        }
    }
    // A key count that promises more keys than the words that follow.
    void RawWords(const std::vector<uint32_t>& words) { m_Words.insert(m_Words.end(), words.begin(), words.end()); }
    void Dense(int32_t frames, uint32_t curves, float rate, float begin, std::vector<float> samples)
    {
        m_Clip->m_DenseClip.m_FrameCount = frames;
        m_Clip->m_DenseClip.m_CurveCount = curves;
        m_Clip->m_DenseClip.m_SampleRate = rate;
        m_Clip->m_DenseClip.m_BeginTime = begin;
        m_Dense = std::move(samples);
    }

    animation::ClipMuscleConstant& Finish(uint32_t streamedCurves)
    {
        animation::Clip& c = *m_Clip;
        c.m_StreamedClip.curveCount = streamedCurves;
        c.m_StreamedClip.dataCount = uint32_t(m_Words.size());
        c.m_StreamedClip.data.Set(m_Words.empty() ? nullptr : m_Words.data());
        c.m_DenseClip.m_SampleArraySize = uint32_t(m_Dense.size());
        c.m_DenseClip.m_SampleArray.Set(m_Dense.empty() ? nullptr : m_Dense.data());
        c.m_ConstantClip.dataCount = uint32_t(constants.size());
        c.m_ConstantClip.data.Set(constants.empty() ? nullptr : constants.data());
        PointInto(*m_Constant);
        return *m_Constant;
    }

    // Points another constant (an asset's) at the built curves and values.
    void PointInto(animation::ClipMuscleConstant& c)
    {
        c.m_Clip.Set(m_Clip.get());
        c.m_ValueArrayDeltaCount = uint32_t(delta.size());
        c.m_ValueArrayDelta.Set(delta.empty() ? nullptr : delta.data());
        c.m_ValueArrayReferencePoseCount = uint32_t(reference.size());
        c.m_ValueArrayReferencePose.Set(reference.empty() ? nullptr : reference.data());
    }

    animation::ClipMuscleConstant& constant() { return *m_Constant; }
    animation::Clip& clip() { return *m_Clip; }
    std::vector<uint32_t>& words() { return m_Words; }

    std::vector<float> constants;
    std::vector<animation::ValueDelta> delta;
    std::vector<float> reference;

private:
    void Word(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        m_Words.push_back(w);
    }

    std::unique_ptr<animation::ClipMuscleConstant> m_Constant;
    std::unique_ptr<animation::Clip> m_Clip;
    std::vector<uint32_t> m_Words;
    std::vector<float> m_Dense;
};
} // namespace testsupport
