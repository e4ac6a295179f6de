/*
 * Walks a muscle constant before it is sampled and returns the first broken rule as a text, or
 * null when none is found. Curves are numbered through the three parts in turn: streamed, then
 * dense, then constant, and the bindings use the same numbering. The overload for a whole clip
 * expands its bindings into one flag per curve and hands them to the detailed check.
 */
#include "Runtime/Animation/Clip/ClipValidation.h"

#include <vector>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimationSetBindings.h"

namespace animation
{
const char* CheckClipConstant(const ClipMuscleConstant& constant, const uint8_t* integerCurve, uint32_t curveFlagCount,
                              int64_t integerTableSize, int64_t boundCurveCount)
{
    if (constant.m_Clip.IsNull())
        return nullptr;
    const Clip& clip = *constant.m_Clip;
    const StreamedClip& streamed = clip.m_StreamedClip;
    const DenseClip& dense = clip.m_DenseClip;
    const uint32_t denseFirst = streamed.curveCount;
    const uint32_t constantFirst = denseFirst + dense.m_CurveCount;
    // A negative table size turns the integer test off, and a curve without a flag counts as an
    // ordinary float.
    auto isInteger = [&](uint32_t curve) { return integerTableSize >= 0 && curve < curveFlagCount && integerCurve[curve]; };
    // The negated comparison also rejects NaN. With 4 entries, 3.0 passes and 4.0 does not.
    auto outside = [&](float v) { return !(v < float(integerTableSize)); };

    // Sizes are kept in 64 bits, because a large stored key count times the key size would wrap in
    // 32.
    const uint64_t end = uint64_t(streamed.dataCount) * 4;
    for (uint64_t offset = 0; offset + StreamedClip::kFrameHeaderBytes <= end;)
    {
        const size_t w = size_t(offset / 4);
        const uint32_t keys = streamed.data[w + 1];
        const uint64_t next = offset + StreamedClip::kFrameHeaderBytes + uint64_t(keys) * StreamedClip::kKeyBytes;
        if (next > end)
            break;
        for (uint32_t k = 0; k < keys; ++k)
        {
            // A frame is two header words, the second being the key count, then five words per
            // key. With 2 keys at w = 0, they start at words 2 and 7 and the next frame at word
            // 12.
            const size_t key = w + 2 + size_t(k) * 5;
            const uint32_t curve = streamed.data[key];
            if (curve >= streamed.curveCount)
                return "a streamed key names a curve past the curve count";
            if (isInteger(curve) && outside(streamed.FloatAt(key + 4)))
                return "an integer curve's value passes its table";
        }
        offset = next;
    }
    // Must precede the loop below, which reads the samples without further bounds checks. 10
    // frames of 3 curves need at least 30 samples.
    if (dense.m_CurveCount > 0 && (dense.m_FrameCount < 0 || uint64_t(dense.m_SampleArraySize) < uint64_t(dense.m_FrameCount) * dense.m_CurveCount))
        return "the dense samples are fewer than frames times curves";
    // Samples lie frame by frame: with 3 curves, curve 1 of frame 2 is sample 7.
    for (uint32_t c = 0; c < dense.m_CurveCount && dense.m_FrameCount > 0; ++c)
        if (isInteger(denseFirst + c))
            for (int32_t f = 0; f < dense.m_FrameCount; ++f)
                if (outside(dense.m_SampleArray[size_t(f) * dense.m_CurveCount + c]))
                    return "an integer curve's value passes its table";
    for (uint32_t c = 0; c < clip.m_ConstantClip.dataCount; ++c)
        if (isInteger(constantFirst + c) && outside(clip.m_ConstantClip.data[c]))
            return "an integer curve's value passes its table";
    // With 5 streamed, 3 dense and 2 constant curves, 8 to 10 bound curves are accepted. A
    // negative count skips both tests.
    if (boundCurveCount >= 0 && boundCurveCount < int64_t(constantFirst))
        return "the bindings cover fewer curves than the streamed and dense parts hold";
    // Bound values index the sampled curves: none may lie past them.
    if (boundCurveCount > int64_t(constantFirst) + int64_t(clip.m_ConstantClip.dataCount))
        return "the bindings name more curves than the clip holds";
    return nullptr;
}

const char* CheckClipConstant(const AnimationClip& clip)
{
    const ClipMuscleConstant* constant = clip.GetRuntimeMuscleClip();
    if (constant == nullptr)
        return nullptr;
    const auto& bindings = clip.m_ClipBindingConstant.genericBindings;
    int64_t curves = 0;
    for (const GenericBinding& binding : bindings)
        curves += GetBindingFloatCount(binding);
    // One flag per bound curve: does it index the object-reference mapping.
    std::vector<uint8_t> flags(static_cast<size_t>(curves));
    // Bindings take consecutive curves, so a position followed by an object reference gives the
    // flags 0, 0, 0, 1.
    size_t next = 0;
    for (const GenericBinding& binding : bindings)
        for (uint32_t i = GetBindingFloatCount(binding); i > 0; --i)
            flags[next++] = binding.isPPtrCurve != 0;
    return CheckClipConstant(*constant, flags.data(), uint32_t(flags.size()),
                             int64_t(clip.m_ClipBindingConstant.pptrCurveMapping.size()), curves);
}
} // namespace animation
