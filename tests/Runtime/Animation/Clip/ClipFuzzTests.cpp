/*
 * Feeds damaged copies of a serialized animation clip to the reader and then uses whatever was
 * read. One source clip is filled so that its lists and its muscle constant hold data, and is
 * written with compression off and on and in three stored kinds. Each form must first read back
 * whole, which shows that the later damage starts from valid bytes. Every damaged copy then goes
 * into a new clip, which is asked for its range, sampled if it has curves, and destroyed. There is
 * no expected result for these, only that the process survives.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Evaluation/ClipEvaluation.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using namespace animation;

namespace
{
namespace clip_fuzz
{
// Every list and record of a clip holds something.
void Fill(AnimationClip& clip)
{
    clip.SetName("Fuzzed");
    clip.m_Legacy = true;
    QuaternionCurve::Keyframe rotations[] = { cliptest::RotationKey(0, 0, 0, 0, 1), cliptest::RotationKey(1, 0, 1, 0, 0) };
    clip.m_RotationCurves.resize(2);
    clip.m_RotationCurves[0].curve.SetKeys(rotations, 2);
    clip.m_RotationCurves[0].path = "root/arm";
    Vector3Curve::Keyframe vectors[] = { Vector3Curve::Keyframe(0, Vector3f(1, 2, 3)), Vector3Curve::Keyframe(0.5f, Vector3f(4, 5, 6)) };
    clip.m_PositionCurves.resize(1);
    clip.m_PositionCurves[0].curve.SetKeys(vectors, 2);
    // The scale and Euler lists get one curve each without keys, so curves that are present but
    // empty are stored as well.
    clip.m_ScaleCurves.resize(1);
    clip.m_EulerCurves.resize(1);
    AnimationCurve::Keyframe floats[] = { AnimationCurve::Keyframe(0, 1), AnimationCurve::Keyframe(2, 3) };
    clip.m_FloatCurves.resize(1);
    clip.m_FloatCurves[0].curve.SetKeys(floats, 2);
    clip.m_FloatCurves[0].attribute = "m_LocalScale.x";
    clip.m_FloatCurves[0].classID.type = TypeOf<Animator>();
    clip.m_PPtrCurves.resize(1);
    clip.m_PPtrCurves[0].curve.resize(3);
    clip.m_Events.push_back(cliptest::EventAt(0.25f, "OnStep"));
    clip.m_Events.back().data = "left";
    clip.m_ClipBindingConstant.genericBindings.resize_initialized(2);
    clip.m_ClipBindingConstant.pptrCurveMapping.resize_initialized(1);
    ClipMuscleConstant* constant = clip.GetOrCreateMuscleClip();
    // The blob arrays below come from the clip's own allocator, so this function has nothing to
    // free.
    roduziz::memory::ChainedAllocator& allocator = clip.GetClipAllocator();
    Clip* curves = CreateIfNull(constant->m_Clip, &allocator);
    ResizeBlobArray(curves->m_StreamedClip.dataCount, curves->m_StreamedClip.data, 7, &allocator);
    curves->m_StreamedClip.data[1] = 1; // one frame at time 0 with one key of curve 0
    curves->m_StreamedClip.curveCount = 1;
    // The counts have to agree: two frames of one curve need two samples. At 30 samples a second
    // the frames lie at 0 and 1/30.
    ResizeBlobArray(curves->m_DenseClip.m_SampleArraySize, curves->m_DenseClip.m_SampleArray, 2, &allocator);
    curves->m_DenseClip.m_FrameCount = 2;
    curves->m_DenseClip.m_CurveCount = 1;
    curves->m_DenseClip.m_SampleRate = 30;
    ResizeBlobArray(curves->m_ConstantClip.dataCount, curves->m_ConstantClip.data, 3, &allocator);
    ResizeBlobArray(constant->m_ValueArrayDeltaCount, constant->m_ValueArrayDelta, 4, &allocator);
    // The size must not be 0, since a clip with a stored size of 0 reports no runtime constant and
    // the curves would then go unsampled.
    clip.SetMuscleClipSize(4096);
}

// Samples an accepted constant forwards, backwards and past its ends: what the
// load check lets through must not read outside the constant.
void SampleAround(const Clip& curves)
{
    roduziz::memory::RoduzizAllocator alloc(kMemAnimation);
    ClipMemory* memory = CreateClipMemory(curves, GetClipCurveCount(curves), alloc);
    ClipOutput* output = CreateClipOutput(curves, alloc);
    // The order of the times matters, because the memory keeps its state between calls: -1 lies
    // before the start, 1e9 far past the end, and the last 0.25 makes the evaluation go back from
    // there. If the memory or the output is null, sampling is skipped, but both destroy calls
    // still run.
    if (memory != nullptr && output != nullptr)
        for (float t : {-1.0f, 0.0f, 0.5f, 2.0f, 1e9f, 0.25f})
            EvaluateClip(curves, t, *memory, *output);
    DestroyClipMemory(memory, alloc);
    DestroyClipOutput(output, alloc);
}
} // namespace clip_fuzz
} // namespace

TEST(ClipFuzz, DamagedClipsReadWithoutHarmInEveryKind)
{
    cliptest::StartClipTests();
    ConsoleCapture quiet; // damaged data reports itself; the test asks only that reading survives it
    AnimationClip* source = cliptest::NewClip();
    clip_fuzz::Fill(*source);
    for (bool compressed : { false, true })
    {
        source->m_Compressed = compressed;
        for (int kind = 0; kind < 3; ++kind)
        {
            // Only kind 1 is stored with swapped byte order. The same flags go to the writer and
            // the reader, or even the undamaged bytes would be misread.
            const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
            // Passed to the writer first and then to each read of these bytes, so it has to
            // outlive the damaged runs.
            TypeTree tree;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            testsupport::WriteObjectBytes(*source, tree, bytes, flags);
            // The whole form reads back first.
            AnimationClip* whole = cliptest::NewClip();
            // Stops the test at once if the undamaged form is refused, since damaging such bytes
            // would prove nothing.
            ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*whole, bytes, kind, tree, flags)) << kind;
            EXPECT_EQ(whole->m_RotationCurves.size(), 2u);
            EXPECT_EQ(whole->m_Events.size(), 1u);
            EXPECT_EQ(whole->m_Events[0].data, "left");
            EXPECT_EQ(whole->m_FloatCurves[0].classID.type, TypeOf<Animator>());
            ASSERT_NE(whole->GetRuntimeMuscleClip(), nullptr);
            EXPECT_EQ(whole->GetRuntimeMuscleClip()->m_Clip->m_StreamedClip.dataCount, 7u);
            DestroyObjectChecked(whole);
            testsupport::ForEachDamagedCopy(bytes, "VR_ANIMATION_CLIP_FUZZ_RUNS", 150, 0xC11B + uint32_t(kind), [&](const dynamic_array<uint8_t>& damaged) {
                // A new clip for each copy, so nothing left by one damaged read can affect the
                // next.
                AnimationClip* clip = cliptest::NewClip();
                // The result is ignored on purpose: a damaged copy may be refused or accepted, and
                // the calls that follow must cope with the clip in either state.
                testsupport::ReadObjectStoredBytes(*clip, damaged, kind, tree, flags);
                float start, stop;
                clip->GetRange(start, stop);
                // A constant can be there without curves, so its inner pointer is tested as well
                // before it is followed.
                if (const ClipMuscleConstant* constant = clip->GetRuntimeMuscleClip(); constant != nullptr && !constant->m_Clip.IsNull())
                    clip_fuzz::SampleAround(*constant->m_Clip);
                DestroyObjectChecked(clip);
            });
        }
    }
    DestroyObjectChecked(source);
}
