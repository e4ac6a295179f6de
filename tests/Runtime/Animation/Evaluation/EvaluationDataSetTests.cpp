// Root motion outputs and data sets: selection by flags and mask, the
// weighted accumulation and its end, blends, copies and clears.
#include <gtest/gtest.h>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "tests/Runtime/Animation/Evaluation/EvaluationTestSupport.h"

using namespace animation;

namespace
{
namespace datasets
{
// Puts x into both the velocity and the root translation, and q into both the root and the motion
// rotation. A field not set here, such as m_TargetX, keeps what the reset wrote.
RootMotionOutput Motion(float x, const float4& q, float gravity, float planar)
{
    RootMotionOutput m;
    ResetRootMotionOutput(m);
    m.m_DeltaTime = 0.5f;
    m.m_Velocity = {x, 0, 0, 0};
    m.m_RootX.t = {x, 0, 0, 0};
    m.m_RootX.q = q;
    m.m_MotionX.q = q;
    m.m_GravityWeight = gravity;
    m.m_PlanarMotionWeight = planar;
    return m;
}
} // namespace datasets
} // namespace

using namespace datasets;

// Both inputs weigh 0.25, so the total of 0.5 passed to the end leaves half the weight open. The
// test traces how that half is filled for rotations, left out of translations and divided out of
// the gravity and planar weights.
TEST(RootMotionAccumulation, MissingWeightGoesToTheIdentityBeforeNormalising)
{
    const float4 qa = evaltest::AxisAngle({0, 1, 0, 0}, 1.0f), qb = evaltest::AxisAngle({1, 0, 0, 0}, 0.5f);
    const RootMotionOutput a = Motion(1, qa, 1, 1), b = Motion(3, qb, 0, 1);
    // The nines are leftovers that the begin call has to clear. If one survived, it would show up
    // in the sums below.
    RootMotionOutput acc = Motion(9, {0, 0, 0, 1}, 9, 9);
    BeginRootMotionAccumulation(acc);
    EXPECT_EQ(acc.m_DeltaTime, 0.5f) << "the delta time is left as it was";
    const HumanPoseMask full = HumanPoseMaskFull();
    AccumulateRootMotionOutput(acc, a, true, true, full, 0.25f);
    AccumulateRootMotionOutput(acc, b, true, true, full, 0.25f);
    EndRootMotionAccumulation(acc, true, true, full, 0.5f);
    // The identity is (0, 0, 0, 1), so giving it the missing 0.5 adds 0.5 to w alone. Normalising
    // follows after that, which pulls the result towards no rotation.
    const float4 sum{0.25f * (qa.x + qb.x), 0.25f * (qa.y + qb.y), 0.25f * (qa.z + qb.z), 0.25f * (qa.w + qb.w) + 0.5f};
    evaltest::ExpectSameRotation(acc.m_RootX.q, QuatNormalize(sum));
    // 0.25 * 1 + 0.25 * 3 = 1. Dividing by the total weight would give 2 instead.
    EXPECT_NEAR(acc.m_RootX.t.x, 1.0f, 1e-6f) << "translations stay weighted sums";
    EXPECT_NEAR(acc.m_Velocity.x, 1.0f, 1e-6f);
    EXPECT_NEAR(acc.m_GravityWeight, 0.5f, 1e-6f) << "0.25 divided by 0.5";
    // Both inputs carry 1, so the sum 0.25 + 0.25 = 0.5 divided by the total 0.5 gives 1 again.
    EXPECT_NEAR(acc.m_PlanarMotionWeight, 1.0f, 1e-6f);
    evaltest::ExpectSameRotation(acc.m_TargetX.q, {0, 0, 0, 1});
}

// Covers the two degenerate ends: a total weight of zero, which must not be used as a divisor, and
// a full weight whose rotations sum to a zero quaternion that has no length to normalise by.
TEST(RootMotionAccumulation, NoWeightDividesNothingAndZeroRotationsBecomeTheIdentity)
{
    RootMotionOutput acc;
    BeginRootMotionAccumulation(acc);
    const HumanPoseMask full = HumanPoseMaskFull();
    const RootMotionOutput zero = Motion(2, {0, 0, 0, 0}, 4, 6);
    AccumulateRootMotionOutput(acc, zero, true, true, full, 0.0f);
    // Written by hand after accumulating, so the end call can be seen to leave these two alone
    // when the total is 0.
    acc.m_GravityWeight = 0.3f;
    acc.m_PlanarMotionWeight = 0.7f;
    EndRootMotionAccumulation(acc, true, true, full, 0.0f);
    EXPECT_EQ(acc.m_GravityWeight, 0.3f);
    EXPECT_EQ(acc.m_PlanarMotionWeight, 0.7f);

    RootMotionOutput full1;
    BeginRootMotionAccumulation(full1);
    // With weight 1 no share is left for the identity, so the summed root rotation stays (0, 0, 0,
    // 0) until the end call replaces it.
    AccumulateRootMotionOutput(full1, zero, true, false, full, 1.0f);
    EndRootMotionAccumulation(full1, true, false, full, 1.0f);
    evaltest::ExpectSameRotation(full1.m_RootX.q, {0, 0, 0, 1});
}

// The generic flag selects the root fields whatever the mask says here, while the human flag
// selects them through the root bit. The planar weight follows the human flag and ignores that
// bit.
TEST(RootMotionSelection, FlagsAndMaskChooseTheFields)
{
    const RootMotionOutput source = Motion(5, {0, 1, 0, 0}, 0.25f, 0.75f);
    struct Case
    {
        const char* name;
        bool generic, human;
        bool rootBit;
        bool rootCopied, planarCopied;
    };
    const Case cases[] = {
        {"neither flag", false, false, true, false, false},
        {"generic", true, false, false, true, false},
        {"human with the root bit", false, true, true, true, true},
        {"human without the root bit", false, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanPoseMask mask = HumanPoseMaskFull();
        // The root bit is bit 0 of word0. The other bits stay set, so a changed result comes from
        // this one.
        if (!c.rootBit)
            mask.word0 &= ~1u;
        RootMotionOutput d;
        // Resetting first means an unselected field cannot hold 5 or 0.75 by chance.
        ResetRootMotionOutput(d);
        CopyRootMotionOutput(d, source, c.generic, c.human, mask);
        // Compares two booleans, so one line checks both that a selected field arrives and that an
        // unselected one stays out.
        EXPECT_EQ(d.m_Velocity.x == 5, c.rootCopied);
        EXPECT_EQ(d.m_RootX.t.x == 5, c.rootCopied);
        EXPECT_EQ(d.m_PlanarMotionWeight == 0.75f, c.planarCopied);
        EXPECT_EQ(d.m_DeltaTime, 0.0f) << "field 1 is never copied";
    }
}

// At weight 1 the translation must match exactly, hence EXPECT_EQ; at 0.5 it is halfway, 0 to 4
// giving 2, and the rotation goes from none to half a radian.
TEST(RootMotionBlend, WeightOneCopiesAndLessInterpolates)
{
    const RootMotionOutput source = Motion(4, evaltest::AxisAngle({0, 1, 0, 0}, 1.0f), 1, 1);
    const HumanPoseMask full = HumanPoseMaskFull();
    RootMotionOutput d = Motion(0, {0, 0, 0, 1}, 0, 0);
    // Differs from the source's 0.5, so a blend that touched the delta time would be noticed.
    d.m_DeltaTime = 0.125f;
    BlendRootMotionOutput(d, source, true, false, full, 1.0f);
    EXPECT_EQ(d.m_RootX.t.x, 4.0f);
    evaltest::ExpectSameRotation(d.m_RootX.q, source.m_RootX.q);
    EXPECT_EQ(d.m_DeltaTime, 0.125f);
    RootMotionOutput h = Motion(0, {0, 0, 0, 1}, 0, 0);
    BlendRootMotionOutput(h, source, true, false, full, 0.5f);
    EXPECT_NEAR(h.m_RootX.t.x, 2.0f, 1e-6f);
    evaltest::ExpectSameRotation(h.m_RootX.q, evaltest::AxisAngle({0, 1, 0, 0}, 0.5f), 1e-5f);
}

// Root motion exists when its flag or the human flag is given. Both human poses need the human
// flag, and the base pose can be turned off through the separate base flags.
TEST(EvaluationDataSets, WhatIsCreatedFollowsTheFlagsAndClearingResetsIt)
{
    roduziz::memory::RoduzizAllocator alloc(kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatValue, 2, alloc);
    struct Case
    {
        uint32_t flags;
        bool human;
        uint32_t baseFlags;
        bool motion, pose, base;
    };
    const Case cases[] = {
        {0, false, 0, false, false, false},
        {kDataSetRootMotion, false, 0, true, false, false},
        {0, true, 0, true, true, true},
        {0, true, kDataSetNoBasePose, true, true, false},
    };
    for (const Case& c : cases)
    {
        EvaluationDataSet* set = CreateEvaluationDataSet(constant, c.flags, c.human, c.baseFlags, alloc);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->m_RootMotion != nullptr, c.motion);
        EXPECT_EQ(set->m_HumanPose != nullptr, c.pose);
        EXPECT_EQ(set->m_BaseHumanPose != nullptr, c.base);
        EXPECT_EQ(set->m_Values->m_FloatCount, 2u);
        // Set for each case, even where the set has no root motion or human pose, because clearing
        // must lower both marks regardless.
        set->m_RootMotionWritten = set->m_HumanPoseWritten = true;
        if (set->m_RootMotion != nullptr)
            set->m_RootMotion->m_Velocity.x = 3;
        // Takes the same human flag the set was created with.
        ClearEvaluationDataSet(*set, c.human);
        EXPECT_FALSE(set->m_RootMotionWritten);
        EXPECT_FALSE(set->m_HumanPoseWritten);
        if (set->m_RootMotion != nullptr)
        {
            EXPECT_EQ(set->m_RootMotion->m_Velocity.x, 0.0f);
        }
        DestroyEvaluationDataSet(set, alloc);
    }
    // A null set must be accepted. The constant goes last, after the sets created from it.
    DestroyEvaluationDataSet(nullptr, alloc);
    DestroyValueArrayConstant(constant, alloc);
}
