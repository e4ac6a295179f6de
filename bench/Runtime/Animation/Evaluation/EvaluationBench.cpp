// Avatar evaluation against baselines in the same run:
// - one frame of a 55-node humanoid (root motion, retarget, foot goals, a hand
//   goal's IK, twist, the write into the avatar skeleton), counting
//   allocations (target: 0 per frame);
// - HumanPoseBlendMasked against HumanPoseCopy on the same poses, timed round
//   by round (target: within 3x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/CountingNew.h"
#include "tests/support/HumanRig.h"

using namespace animation;

namespace
{
// The first benchmark runs the stages of a humanoid frame one after another on a test rig. The
// stages hand their results on through the shared scratch, memory and output, so their order
// matters, and the hand goal is set between retargeting and the IK pass. All objects are created
// before the allocation counter is read, which leaves just the frames in the count. The second
// benchmark builds two poses with BusyPose, times a batch of masked blends and a batch of copies
// in each iteration, and reports the median of the ratios.
void BM_HumanFrame55Nodes(benchmark::State& state)
{
    testsupport::HumanRigOptions options;
    // The node count checked below depends on which bones the rig leaves out.
    options.missingBones = {kJaw};
    testsupport::HumanRig rig(options);
    if (rig.NodeCount() != 55)
        return state.SkipWithError("the rig is not 55 nodes");
    roduziz::memory::Allocator& a = rig.Allocator();
    AvatarEvalInput* input = CreateAvatarEvalInput(a);
    AvatarMemory* memory = CreateAvatarMemory(rig.avatar, a);
    AvatarEvalOutput* output = CreateAvatarEvalOutput(rig.avatar, a);
    AvatarScratch* scratch = CreateAvatarScratch(rig.avatar, false, a);
    BindAvatarScratch(scratch, true, nullptr, a);
    input->m_DeltaTime = 1.0f / 60;
    input->m_FeetGoals = input->m_FeetLock = true;
    RootMotionOutput& motion = *scratch->m_RootMotion;
    motion.m_DeltaTime = input->m_DeltaTime;
    motion.m_Velocity = {0, 0, 1, 0};
    motion.m_PlanarMotionWeight = 1;
    HumanPose& b = *scratch->m_HumanPoseB;
    // Must stay below the creation calls above, or their allocations would be charged to the
    // frames.
    const size_t before = gAllocations.load();
    int64_t frames = 0;
    for (auto _ : state)
    {
        // The moving inputs of the pose are written again in each frame, so no iteration starts
        // from what an earlier stage left in these fields.
        b.m_RootX.t = {0, 1, 0, 0};
        b.m_DoFArray[21] = 0.3f;
        b.m_DoFArray[41] = 0.5f;
        b.m_GoalArray[kLeftFootGoal].m_X.t = {-0.1f, 0.08f, 0, 0};
        b.m_GoalArray[kRightFootGoal].m_X.t = {0.1f, 0.08f, 0, 0};
        IntegrateRootMotion(*rig.avatar, *input, *scratch, *memory, *output);
        RetargetHumanPose(*rig.avatar, *input, *scratch, *memory, *output, true);
        // The goal's z is relative to the avatar's current z, so it keeps its distance while root
        // motion carries the avatar forward: with the avatar at z = 3 the goal is at 3.2.
        b.m_GoalArray[kLeftHandGoal].m_X.t = {-0.45f, 1.25f, 0.2f + memory->m_AvatarX.t.z, 0};
        b.m_GoalArray[kLeftHandGoal].m_WeightT = 1;
        RunHumanIKPass(*rig.avatar, *scratch, *memory, *output, true);
        WriteHumanToAvatarSkeleton(*rig.avatar, *scratch, output->m_RootX, *output);
        AdvanceAvatarX(*rig.avatar, *input, *scratch, *memory);
        ClearAvatarFirstEval(memory, input->m_DeltaTime);
        benchmark::DoNotOptimize(scratch->m_SkeletonPose->m_X[18]);
        ++frames;
    }
    state.counters["allocations_per_frame"] = frames ? double(gAllocations.load() - before) / double(frames) : 0;
}
BENCHMARK(BM_HumanFrame55Nodes);

// Larger k gives larger offsets, rotations and muscle values, so different k give different poses:
// muscle 10 is 0.1 for k = 1 and 0.2 for k = 2. The quaternions are written unnormalized and so go
// through QuatNormalize.
HumanPose BusyPose(float k)
{
    HumanPose p;
    p.m_RootX.t = {k, 1, 0, 0};
    p.m_RootX.q = QuatNormalize({0.1f * k, 0.2f, 0, 1});
    for (uint32_t g = 0; g < kGoalCount; ++g)
        p.m_GoalArray[g].m_X.q = QuatNormalize({0, 0.3f * k, 0.1f * float(g), 1});
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        p.m_DoFArray[i] = 0.01f * k * float(i);
    return p;
}

// Rounds of n blends and n copies; the median ratio of blend time to copy time.
void BM_BlendMaskedAgainstCopy(benchmark::State& state)
{
    const HumanPose source = BusyPose(1);
    HumanPose destination = BusyPose(2);
    HumanPoseMask mask = HumanPoseMaskFull();
    // One cleared bit keeps this from being the full mask, so the blend is timed with a body part
    // or muscle to leave out.
    HumanPoseMaskSetBit(mask, 5, false);
    // Many calls per clock reading keep the cost of reading the clock small against the work.
    constexpr int kPerRound = 2000;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerRound; ++i)
        {
            HumanPoseBlendMasked(destination, source, mask, 0.5f);
            benchmark::DoNotOptimize(destination);
        }
        const double blend = testsupport::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerRound; ++i)
        {
            HumanPoseCopy(destination, source);
            benchmark::DoNotOptimize(destination);
        }
        const double copy = testsupport::SecondsSince(start);
        // A copy time of zero gives a ratio of 0 instead of a division by zero.
        ratios.push_back(copy > 0 ? blend / copy : 0);
    }
    state.counters["blend_over_copy"] = testsupport::MedianOf(ratios);
}
BENCHMARK(BM_BlendMaskedAgainstCopy);
} // namespace
