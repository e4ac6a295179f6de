// Clip time, sampling of the three curve sets, values from a sample, the
// built-in curves, root motion between two samples and the clip load check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/ClipEvaluation.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Hashing/CRC32.h"
#include "tests/Runtime/Animation/Evaluation/EvaluationTestSupport.h"
#include "tests/support/ClipBuilder.h"

using namespace animation;
using testsupport::ClipBuilder;

namespace
{
namespace clipeval
{
// One allocator shared by the tests here and built on first use. What is created through it must
// also be destroyed through it.
roduziz::memory::RoduzizAllocator& Alloc()
{
    static roduziz::memory::RoduzizAllocator alloc(kMemAnimation);
    return alloc;
}

// Memory and output for one clip, freed at the end of the test.
struct Sampler
{
    // The default total of ~0u stands for the clip's own curve count; a test passes another number
    // to change how many constants are copied. The clip is kept by reference and must outlive the
    // sampler.
    explicit Sampler(const Clip& clip, uint32_t total = ~0u)
        : clip(clip), memory(CreateClipMemory(clip, total == ~0u ? GetClipCurveCount(clip) : total, Alloc())),
          output(CreateClipOutput(clip, Alloc()))
    {
    }
    ~Sampler()
    {
        DestroyClipMemory(memory, Alloc());
        DestroyClipOutput(output, Alloc());
    }
    // The memory keeps the read position between calls, so the order of the sampled times matters.
    // The returned pointer is the sampler's own output, which the next call overwrites.
    const float* At(float t)
    {
        EvaluateClip(clip, t, *memory, *output);
        return output->m_Values;
    }
    const Clip& clip;
    ClipMemory* memory;
    ClipOutput* output;
};

// Curve 0 holds 1 from time 0 and 10 + x from time 1; curve 1 holds 5 from 0.
void TwoFrameStream(ClipBuilder& b)
{
    // A key starts with its curve index and ends with its slope and value. In the second frame {0,
    // 0, 0, 1, 10} gives curve 0 the value 10 rising by 1 a second, so time 1.5 reads 10.5.
    b.Frame(0, {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 5}});
    b.Frame(1, {{0, 0, 0, 1, 10}});
    // A far frame without keys gives the reader a later time to stop at.
    b.Frame(1e9f, {});
}
} // namespace clipeval
} // namespace

using namespace clipeval;

// The clip runs from 2 to 4, so the returned time is 2 + 2 * phase. A looping clip splits the
// normalized time into phase and cycle, as 2.5 into 0.5 and 2, while one that does not loop clamps
// the phase to 0..1 and reports cycle 0.
TEST(ClipTime, PhaseAndCycleFollowLoopingSignAndSpeed)
{
    struct Case
    {
        bool loop;
        float n, offset, speed;
        float phase, cycle;
    };
    // A negative speed mirrors the phase, so 0.25 becomes 0.75. Speed -0.0 must do the same
    // although it compares equal to zero, so the sign bit decides. The start offset is added
    // before the split: 0.25 + 0.5 gives 0.75.
    const Case cases[] = {
        {true, 1.0f, 0, 1, 0.0f, 1},
        {false, 1.0f, 0, 1, 1.0f, 0},
        {true, -0.25f, 0, 1, 0.75f, 0},
        {true, 2.5f, 0, 1, 0.5f, 2},
        {true, 0.25f, 0.5f, 1, 0.75f, 0},
        {false, 1.5f, 0, 1, 1.0f, 0},
        {false, -0.5f, 0, 1, 0.0f, 0},
        {false, 0.25f, 0, -0.0f, 0.75f, 0},
        {true, 0.25f, 0, -1, 0.75f, 0},
    };
    for (const Case& c : cases)
    {
        // Both start at -1, which no case expects, so an output left unwritten fails.
        float phase = -1, cycle = -1;
        const float t = ComputeClipTime(c.loop, phase, cycle, c.n < 0, c.n, 2, 4, c.offset, c.speed);
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " n " << c.n << " speed " << c.speed);
        EXPECT_NEAR(phase, c.phase, 1e-6f);
        EXPECT_EQ(cycle, c.cycle);
        EXPECT_NEAR(t, 2 + 2 * c.phase, 1e-6f);
    }
}

// Checks the saved read position. A repeated time must not touch the stream, and an earlier time
// must start over, since the keys already read have replaced the older ones.
TEST(ClipSampling, TheSameTimeReadsNoFrameAndAnEarlierTimeRereadsFromTheStart)
{
    ClipBuilder b;
    TwoFrameStream(b);
    Sampler s(*b.Finish(2).m_Clip);
    EXPECT_EQ(s.At(1.5f)[0], 10.5f);
    const uint32_t offset = s.memory->m_Offset;
    // In bytes, a frame header takes 8 and a key takes 20. Two frames with three keys between them
    // come to 76.
    EXPECT_EQ(offset, 8u + 2 * 20 + 8 + 20) << "stopped before the far frame";
    // The first frame's time made unreadable: a second read from the start would stop there.
    b.words()[0] = 0x7FC00000u;
    EXPECT_EQ(s.At(1.5f)[0], 10.5f);
    EXPECT_EQ(s.memory->m_Offset, offset);
    // Restored because going back to 0.5 really does read the first frame again.
    b.words()[0] = 0;
    const float* v = s.At(0.5f);
    EXPECT_EQ(v[0], 1.0f) << "the key of time 1 must not survive going back";
    EXPECT_EQ(v[1], 5.0f);
}

// The stream may end at any of these points without a far closing frame. The reader must keep the
// last whole frame's value and leave its offset within the data.
TEST(ClipSampling, TheStreamedReaderStopsAtTheEndOfItsDataKeepingItsValues)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> tail;
    };
    // In the second case the header announces three keys but only one word follows. In the third
    // even the key count is missing.
    const Case cases[] = {
        {"no frame later than the sample", {}},
        {"a frame cut short", {0x3F800000u /*1.0*/, 3, 0}},
        {"a header cut short", {0x3F800000u}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipBuilder b;
        b.Frame(0, {{0, 0, 0, 0, 7}});
        b.RawWords(c.tail);
        Sampler s(*b.Finish(1).m_Clip);
        EXPECT_EQ(s.At(5.0f)[0], 7.0f);
        // The second read starts from where the first one gave up, so it checks that the position
        // left at a broken end can be used again.
        EXPECT_EQ(s.At(9.0f)[0], 7.0f);
        EXPECT_LE(s.memory->m_Offset, b.words().size() * 4);
    }
}

// The position is f = (t - begin) * rate. Time 1.75 gives f = 1.5, halfway from 10 to 30, so 20.
// Past the last frame the value is held, but before the first one it is extrapolated.
TEST(ClipSampling, DenseFramesInterpolateClampAndExtendBeforeTheBegin)
{
    struct Case
    {
        int32_t frames;
        float t;
        float expected;
    };
    // Frames at 1, 1.5, 2 (rate 2) holding 0, 10, 30.
    const Case cases[] = {
        {3, 1.25f, 5.0f}, {3, 1.75f, 20.0f}, {3, 2.0f, 30.0f}, {3, 7.0f, 30.0f},
        {3, 0.75f, -5.0f}, // f = -0.5: the line through frames 0 and 1 backwards
        {1, 0.75f, 0.0f},  {1, 3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.t);
        ClipBuilder b;
        // The array holds one value for each frame and curve. With a single frame there is no
        // second one to draw a line through, so its value holds at both times.
        b.Dense(c.frames, 1, 2.0f, 1.0f, c.frames == 1 ? std::vector<float>{0} : std::vector<float>{0, 10, 30});
        Sampler s(*b.Finish(0).m_Clip);
        EXPECT_NEAR(s.At(c.t)[0], c.expected, 1e-5f);
    }
}

// A sample lists the streamed curves first, then the dense ones, then the constants: here 1, then
// 2 and 3, then 4, 5 and 6.
TEST(ClipSampling, PartsFollowEachOtherAndConstantsFollowTheCallersCount)
{
    ClipBuilder b;
    b.Frame(0, {{0, 0, 0, 0, 1}});
    b.Frame(100, {});
    b.Dense(1, 2, 1, 0, {2, 3});
    b.constants = {4, 5, 6};
    ClipMuscleConstant& c = b.Finish(1);
    EXPECT_EQ(GetClipCurveCount(c), 6u);
    Sampler all(*c.m_Clip);
    const float* v = all.At(0.5f);
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Three curves are streamed or dense, so a total of 4 leaves room for one constant.
    Sampler fewer(*c.m_Clip, 4);
    EXPECT_EQ(fewer.memory->m_ConstantCount, 1u);
    // 2 - 3 would wrap to a huge number in unsigned arithmetic, so the count has to be held at 0.
    Sampler negative(*c.m_Clip, 2);
    EXPECT_EQ(negative.memory->m_ConstantCount, 0u) << "a total below the sampled parts copies nothing";
}

TEST(ClipValues, QuaternionsEulersIntegersAndUnanimatedValues)
{
    // Clip values: a zero quaternion, a 90° x turn as Euler degrees, 2.9 for an integer.
    float sample[] = {0, 0, 0, 0, 90, 0, 0, 2.9f};
    ClipOutput output{sample};
    const int32_t table[] = {100, 101, 102, 103};
    ValueArrayConstant* quats = CreateValueArrayConstant(kQuaternionValue, 3, Alloc());
    ValueArrayConstant* ints = CreateValueArrayConstant(kIntValue, 2, Alloc());
    ValueArray* defaults = CreateValueArray(quats, Alloc());
    ValueArray* values = CreateValueArray(quats, Alloc());
    ValueArrayMask* mask = CreateValueArrayMask(quats, Alloc());
    defaults->m_QuaternionValues[2] = {0, 1, 0, 0};
    // Each map gives the position in the sample where a value begins, and -1 means that the clip
    // does not animate it. Quaternion 0 reads samples 0 to 3, quaternion 1 reads its angles from 4
    // to 6, and integer 0 reads sample 7.
    int16_t quatMap[] = {0, -1, -1}, eulerMap[] = {-1, 4, -1}, orders[] = {0, 0, 0}, intMap[] = {7, -1};
    ClipBinding binding;
    binding.m_Maps[kQuaternionMap] = quatMap;
    binding.m_Maps[kEulerMap] = eulerMap;
    binding.m_Maps[kEulerOrderMap] = orders;
    binding.m_Maps[kIntegerMap] = intMap;
    binding.m_IntegerResults = table;

    // The zero quaternion has no direction to normalize and must come out as the identity.
    // Quaternion 2 is in neither map, so it takes its default, and the final false becomes its
    // mask value.
    ValuesFromClip(*defaults, output, binding, 4, *values, *mask, false);
    evaltest::ExpectSameRotation(values->m_QuaternionValues[0], {0, 0, 0, 1});
    evaltest::ExpectSameRotation(values->m_QuaternionValues[1], evaltest::AxisAngle({1, 0, 0, 0}, float(M_PI) / 2));
    evaltest::ExpectSameRotation(values->m_QuaternionValues[2], {0, 1, 0, 0});
    EXPECT_TRUE(mask->m_QuaternionValues[0]);
    EXPECT_TRUE(mask->m_QuaternionValues[1]);
    EXPECT_FALSE(mask->m_QuaternionValues[2]) << "unanimated: the given mask value";

    ValueArray* intDefaults = CreateValueArray(ints, Alloc());
    ValueArray* intValues = CreateValueArray(ints, Alloc());
    ValueArrayMask* intMask = CreateValueArrayMask(ints, Alloc());
    intDefaults->m_IntValues[1] = -7;
    // The same call with true, so this time the value that is not animated is marked as set while
    // still holding its default of -7.
    ValuesFromClip(*intDefaults, output, binding, 4, *intValues, *intMask, true);
    EXPECT_EQ(intValues->m_IntValues[0], 102) << "2.9 reads entry 2";
    EXPECT_EQ(intValues->m_IntValues[1], -7);
    EXPECT_TRUE(intMask->m_IntValues[1]);

    for (ValueArray* v : {defaults, values, intDefaults, intValues})
        DestroyValueArray(v, Alloc());
    DestroyValueArrayMask(mask, Alloc());
    DestroyValueArrayMask(intMask, Alloc());
    DestroyValueArrayConstant(quats, Alloc());
    DestroyValueArrayConstant(ints, Alloc());
}

TEST(ClipBuiltins, NamesIndicesAndThePresenceTests)
{
    // Run before the lookups, which find a curve's index from the CRC32 of its name. The lengths
    // given to the hash leave out the closing zero.
    InitMuscleCurveNames();
    EXPECT_EQ(FindMuscleCurveIndex(0x87A3E40Cu), 13);
    EXPECT_EQ(FindMuscleCurveIndex(CRC32::Compute("RootQ.w", 7)), 13);
    EXPECT_EQ(FindMuscleCurveIndex(CRC32::Compute("RightShoulderTDOF.z", 19)), 160);
    EXPECT_EQ(FindMuscleCurveIndex(CRC32::Compute("LeftHand.Thumb.1 Stretched", 26)), 97);
    // A hash that matches no name gives -1.
    EXPECT_EQ(FindMuscleCurveIndex(0x12345678u), -1);

    ClipMuscleConstant c;
    // The slots hold positions in the sample, and 0 is a valid one, so an unset slot must be told
    // apart by another value. One or two curves of a group are not yet enough to count as present.
    c.m_IndexArray[9] = 0;  // RootT.z
    c.m_IndexArray[11] = 1; // RootQ.y
    c.m_IndexArray[1] = 2;  // MotionT.y
    EXPECT_FALSE(HasRootCurves(c));
    EXPECT_FALSE(HasMotionCurves(c));
    // RootQ.z completes what the root test needs, and MotionQ.y in the next line does the same for
    // the motion test.
    c.m_IndexArray[12] = 3;
    c.m_IndexArray[4] = 4;
    EXPECT_TRUE(HasRootCurves(c));
    EXPECT_TRUE(HasMotionCurves(c));
}

namespace
{
namespace clipeval
{
// MotionT.x and RootT.x run 0 → 2 over one second (curves 0 and 1), with start and stop values.
ClipMuscleConstant& MovingClip(ClipBuilder& b, bool loop)
{
    b.Frame(0, {{0, 0, 0, 2, 0}, {1, 0, 0, 2, 0}});
    b.Frame(1e9f, {});
    // One start and stop pair for each curve, in curve order. Root motion takes the travel of a
    // whole loop from these, so they must agree with the keys: 2 * 0 = 0 and 2 * 1 = 2.
    b.delta = {{0, 2}, {0, 2}};
    ClipMuscleConstant& c = b.Finish(2);
    // Slot 0 is MotionT.x and slot 7 is RootT.x, so the body moves exactly along with the motion
    // transform.
    c.m_IndexArray[0] = 0;
    c.m_IndexArray[7] = 1;
    c.m_LoopTime = loop;
    c.m_StartTime = 0;
    c.m_StopTime = 1;
    return c;
}

// Samples the clip at both times and lets ComputeClipRootMotion turn the difference into
// velocities.
RootMotionOutput MotionBetween(ClipMuscleConstant& c, float previous, float current, float speed = 1)
{
    // Two samplers, because both samples must exist at once and a single one would overwrite the
    // first.
    Sampler a(*c.m_Clip), b(*c.m_Clip);
    float phase = 0, cycle = 0;
    a.At(ComputeClipTime(c.m_LoopTime, phase, cycle, current < 0, previous, c.m_StartTime, c.m_StopTime, 0, speed));
    b.At(ComputeClipTime(c.m_LoopTime, phase, cycle, current < 0, current, c.m_StartTime, c.m_StopTime, 0, speed));
    ClipTimeInfo info;
    // The times go in unwrapped, since the number of loops crossed can no longer be seen in the
    // sampled times. Phase and cycle above are only places for the outputs.
    info.m_NormalizedTime = current;
    info.m_PreviousNormalizedTime = previous;
    info.m_Speed = speed;
    RootMotionOutput motion;
    ComputeClipRootMotion(c, info, *a.output, *b.output, motion, false);
    return motion;
}
} // namespace clipeval
} // namespace

TEST(ClipRootMotion, EqualTimesOnANonLoopingClipGiveTheIdentity)
{
    ClipBuilder b;
    ClipMuscleConstant& c = MovingClip(b, false);
    const RootMotionOutput m = MotionBetween(c, 0.5f, 0.5f);
    EXPECT_EQ(m.m_DeltaTime, 0.0f);
    evaltest::ExpectNear3(m.m_Velocity, {0, 0, 0, 0}, 0);
    evaltest::ExpectNear3(m.m_AngularVelocity, {0, 0, 0, 0}, 0);
    // Halfway through the clip MotionT.x is 2 * 0.5 = 1. The root is at 1 as well, which leaves 0
    // between them.
    evaltest::ExpectNear3(m.m_MotionX.t, {1, 0, 0, 0});
    // The root seen from the motion transform.
    evaltest::ExpectNear3(m.m_RootX.t, {0, 0, 0, 0}, 1e-6f);
}

// The delta time is the normalized distance times the clip length, divided by the speed. At speed
// 2, 0.25 of the clip takes 0.125 s and covers 0.5 units, hence 4 a second.
TEST(ClipRootMotion, VelocityAcrossFramesAndAcrossALoop)
{
    struct Case
    {
        bool loop;
        float previous, current, speed;
        float deltaTime, velocityX;
    };
    // From 0.9 to 1.1 the samples read 1.8 and 0.2, a difference of -1.6. Adding one loop's travel
    // of 2 gives 0.4 over 0.2 s, so 2 a second. From 1.9 to 3.1 two loops are added: 2.4 over 1.2
    // s.
    const Case cases[] = {
        {false, 0.25f, 0.5f, 1, 0.25f, 2},
        {true, 0.9f, 1.1f, 1, 0.2f, 2},   // the loop's whole travel is added back
        {true, 1.9f, 3.1f, 1, 1.2f, 2},   // two loops crossed
        {false, 0.5f, 0.75f, 2, 0.125f, 4},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.previous << " → " << k.current);
        ClipBuilder b;
        ClipMuscleConstant& c = MovingClip(b, k.loop);
        const RootMotionOutput m = MotionBetween(c, k.previous, k.current, k.speed);
        EXPECT_NEAR(m.m_DeltaTime, k.deltaTime, 1e-5f);
        EXPECT_NEAR(m.m_Velocity.x, k.velocityX, 1e-3f);
        EXPECT_NEAR(m.m_Velocity.y, 0, 1e-6f);
        EXPECT_EQ(m.m_PlanarMotionWeight, 1.0f);
    }
}

// Each cycle turns as well as moves, so the path bends and five cycles are not five times the
// translation. The result is compared with composing the same step five times by hand.
TEST(ClipRootMotion, WholeCyclesComposeByDoublingAndHugeCountsStayBounded)
{
    const xform start = IdentityXform();
    xform stop = IdentityXform();
    stop.t = {1, 0, 0, 0};
    stop.q = evaltest::AxisAngle({0, 1, 0, 0}, 0.5f);
    xform byHand = IdentityXform();
    for (int i = 0; i < 5; ++i)
        byHand = Compose(stop, byHand);
    const xform doubled = ApplyClipCycles(IdentityXform(), start, stop, 5, 1);
    evaltest::ExpectNear3(doubled.t, byHand.t, 1e-4f);
    evaltest::ExpectSameRotation(doubled.q, byHand.q, 1e-4f);
    // A negative count applies the inverse step, so five cycles back must return to the start.
    const xform back = ApplyClipCycles(doubled, start, stop, -5, 1);
    evaltest::ExpectNear3(back.t, {0, 0, 0, 0}, 1e-4f);

    // Such counts cannot be converted to an integer or walked cycle by cycle. The test asks that
    // the call returns and that the rotation's w is still a number.
    for (float huge : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        const xform x = ApplyClipCycles(IdentityXform(), start, stop, huge, 1);
        EXPECT_FALSE(std::isnan(x.q.w)) << huge;
    }
}

// Starts from one sound clip with a streamed, a dense and a constant curve, and damages one thing
// in each case. A null result means that the clip is accepted.
TEST(ClipLoadCheck, DamagedConstantsAreNamed)
{
    struct Case
    {
        const char* name;
        int build; // which damage
        bool refused;
    };
    const Case cases[] = {
        {"sound", 0, false},
        {"key past the curve count", 1, true},
        {"dense array short", 2, true},
        {"integer past its table", 3, true},
        {"constant count negative", 4, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        ClipBuilder b;
        // The clip has one streamed curve, so index 2 points past it.
        b.Frame(0, {{k.build == 1 ? 2u : 0u, 0, 0, 0, 1}});
        // Two frames of one curve need two values, and the damaged case supplies one.
        b.Dense(2, 1, 1, 0, k.build == 2 ? std::vector<float>{0} : std::vector<float>{0, 1});
        // The result table has four entries, so 3 is the last valid index and 4 is just past it.
        b.constants = {k.build == 3 ? 4.0f : 3.0f};
        ClipMuscleConstant& c = b.Finish(1);
        // Marks the third curve, the constant one, as an integer.
        const uint8_t integers[] = {0, 0, 1};
        // A total of 1 is less than the two sampled curves, which would leave -1 constants.
        const char* error = CheckClipConstant(c, integers, 3, 4, k.build == 4 ? 1 : 3);
        EXPECT_EQ(error != nullptr, k.refused) << (error ? error : "");
    }
}

// Without motion curves the root curves supply the motion, here 2 a second on x and 1 on y. Each
// option takes its part out of the velocity, and the planar one also drops the planar weight to 0.
TEST(ClipRootMotion, RootCurveOptionsShapeTheDelta)
{
    struct Case
    {
        const char* name;
        bool blendY, blendXZ;
        float velocityX, velocityY, planar;
    };
    const Case cases[] = {
        {"as sampled", false, false, 2, 1, 1},
        {"height kept in the pose", true, false, 2, 0, 1},
        {"planar motion kept in the pose", false, true, 0, 1, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // RootT.x = 2t, RootT.y = 1 + t (curves 0 and 1); no motion curves.
        ClipBuilder b;
        b.Frame(0, {{0, 0, 0, 2, 0}, {1, 0, 0, 1, 1}});
        b.Frame(1e9f, {});
        // The height runs from 1 to 2, so its pair begins at 1 and not at 0.
        b.delta = {{0, 2}, {1, 2}};
        ClipMuscleConstant& c = b.Finish(2);
        c.m_IndexArray[7] = 0;
        c.m_IndexArray[8] = 1;
        c.m_LoopBlendPositionY = k.blendY;
        c.m_LoopBlendPositionXZ = k.blendXZ;
        const RootMotionOutput m = MotionBetween(c, 0.25f, 0.5f);
        EXPECT_NEAR(m.m_DeltaTime, 0.25f, 1e-6f);
        EXPECT_NEAR(m.m_Velocity.x, k.velocityX, 1e-4f);
        EXPECT_NEAR(m.m_Velocity.y, k.velocityY, 1e-4f);
        EXPECT_EQ(m.m_PlanarMotionWeight, k.planar);
        // Heights are taken relative to the start's (the original height is kept by default).
        EXPECT_NEAR(m.m_MotionStartX.t.y, 0.0f, 1e-6f);
    }
}

TEST(ClipHumanPose, MusclesFromTheSampleGoalsCarriedIntoTheRootAndMirroring)
{
    // Clip values: left foot T (1, 0, 0), body muscle 0 = 0.5, left-hand finger 0 = 0.25, TDoF 7 x = 0.125.
    float sample[] = {1, 0, 0, 0.5f, 0.25f, 0.125f};
    ClipBuilder b;
    // The clip is made of constants alone, and the output below points straight at the same
    // numbers, so nothing has to be evaluated.
    b.constants.assign(std::begin(sample), std::end(sample));
    ClipMuscleConstant& c = b.Finish(0);
    c.m_IndexArray[kFirstGoalCurve] = 0;
    c.m_IndexArray[kFirstGoalCurve + 1] = 1;
    c.m_IndexArray[kFirstGoalCurve + 2] = 2;
    c.m_IndexArray[kFirstBodyMuscleCurve] = 3;
    c.m_IndexArray[kFirstLeftHandCurve] = 4;
    // Each TDoF takes three curves, so number 7 starts at 7 * 3 = 21 with its x.
    c.m_IndexArray[kFirstTDoFCurve + 21] = 5;
    ClipOutput output{sample};
    RootMotionOutput motion;
    ResetRootMotionOutput(motion);
    motion.m_RootX.t = {0, 1, 0, 0};
    motion.m_RootX.q = evaltest::AxisAngle({0, 1, 0, 0}, float(M_PI) / 2);
    ClipTimeInfo info;
    HumanPose pose;
    ClipHumanPose(c, info, output, motion, pose);
    EXPECT_EQ(pose.m_DoFArray[0], 0.5f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[0], 0.25f);
    EXPECT_EQ(pose.m_TDoFArray[7].x, 0.125f);
    evaltest::ExpectNear3(pose.m_RootX.t, {0, 1, 0, 0});
    // The foot at x = 1 in body space, turned a quarter about y and raised with the root.
    evaltest::ExpectNear3(pose.m_GoalArray[0].m_X.t, {0, 1, -1, 0}, 1e-5f);
    // The other foot has no curves, so its rotation in body space is the identity and it ends up
    // with the root's own turn.
    evaltest::ExpectSameRotation(pose.m_GoalArray[1].m_X.q, motion.m_RootX.q);

    // The same sample is read again with the mirror flag, into a second pose so that nothing from
    // the first can remain.
    info.m_Mirror = true;
    HumanPose mirrored;
    ClipHumanPose(c, info, output, motion, mirrored);
    EXPECT_EQ(mirrored.m_RightHandPose.m_DoFArray[0], 0.25f) << "a mirrored pose swaps the hands";
}
