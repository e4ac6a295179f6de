/*
 * Checks the pose functions on skeletons of zero to four nodes, small enough for the expected
 * numbers to be worked out by hand. The geometric cases mostly start from an Arm, whose local pose
 * is the input and whose global pose ComputeGlobal derives from it. The two poses are separate
 * storage, so a change to one reaches the other only through a function that writes both or
 * another ComputeGlobal. Poses go back to the allocator they came from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Animation/SkeletonPose.h"
#include "tests/Runtime/Animation/SkeletonBlock.h"

using namespace animation;
using animationtest::SkeletonBlock;

namespace
{
class CountingAllocator : public SkeletonAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++allocations;
        // The size is rounded up to a multiple of 16, so 40 becomes 48, because aligned_alloc is
        // specified for sizes that are a multiple of the alignment.
        return std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
    }
    void Deallocate(void* p) override
    {
        // Counted before the pointer is looked at, so a null pointer handed in here would show as
        // one free too many.
        ++frees;
        std::free(p);
    }
    int allocations = 0, frees = 0;
};

// Compares x, y and z only. A quaternion needs its own check of w, and q and -q fail against each
// other although they are the same rotation.
void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

float4 AxisAngle(float x, float y, float z, float angle)
{
    // The axis must have unit length. Around z by -90 degrees the half angle is -45 degrees,
    // giving about (0, 0, -0.7071, 0.7071).
    const float s = std::sin(angle / 2);
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// A three-node arm: the top at the origin, bones of length 1 along +y, bent 90 degrees at the middle.
struct Arm
{
    SkeletonBlock block{3, {-1, 0, 1}, {10, 11, 12}};
    CountingAllocator alloc;
    SkeletonPose* local;
    SkeletonPose* global;

    Arm()
    {
        local = SkeletonPose::Create(&block.skeleton, alloc);
        global = SkeletonPose::Create(&block.skeleton, alloc);
        local->m_X[1].t = {0, 1, 0, 0};
        local->m_X[1].q = AxisAngle(0, 0, 1, -1.5707964f);
        local->m_X[2].t = {0, 1, 0, 0};
        // Node 0 keeps the identity it was created with. The turn at node 1 carries node 2's
        // offset from +y to +x, so node 2 lands at (1, 1, 0).
        SkeletonPose::ComputeGlobal(&block.skeleton, local, global);
    }
    ~Arm()
    {
        SkeletonPose::Destroy(local, alloc);
        SkeletonPose::Destroy(global, alloc);
    }
};
} // namespace

TEST(SkeletonPose, CreationCopiesAndEmptyPoses)
{
    CountingAllocator alloc;
    SkeletonBlock empty(0, {}, {});
    SkeletonPose* none = SkeletonPose::Create(&empty.skeleton, alloc);
    EXPECT_EQ(none->m_X.offset, 0);
    SkeletonPose::Destroy(none, alloc);
    EXPECT_EQ(alloc.allocations, 1);
    EXPECT_EQ(alloc.frees, 1);
    // Destroying null must not reach the allocator, or the two counts compared at the end of the
    // test would differ.
    SkeletonPose::Destroy(nullptr, alloc);

    SkeletonBlock three(3, {-1, 0, 1}, {1, 2, 3});
    SkeletonPose* a = SkeletonPose::Create(&three.skeleton, alloc);
    EXPECT_EQ(a->m_X[2].q.w, 1.0f);
    EXPECT_EQ(a->m_X[2].s.x, 1.0f);
    a->m_X[1].t = {5, 6, 7, 0};
    SkeletonPose* b = SkeletonPose::Create(&three.skeleton, alloc);
    SkeletonPose::Copy(a, b);
    EXPECT_EQ(b->m_X[1].t.y, 6.0f);
    // Entry i is the destination of source node i, so node 0 goes to 2 and node 1 to 0; source
    // node 2 is not copied.
    const int32_t index[] = {2, 0};
    SkeletonPose* c = SkeletonPose::Create(&three.skeleton, alloc);
    SkeletonPose::CopyByIndex(a, c, 2, index);
    EXPECT_EQ(c->m_X[0].t.x, 5.0f) << "source 1 lands at destination 0";

    SkeletonMatrixPose* m = SkeletonMatrixPose::Create(&three.skeleton, alloc);
    a->m_X[1].s = {2, 3, 4, 1};
    SkeletonPose::ToMatrices(a, m);
    // With an identity rotation the columns are the axes times the scale, so column 1 carries the
    // y scale of 3.
    EXPECT_EQ(m->m_X[1].c1.y, 3.0f);
    EXPECT_EQ(m->m_X[1].t.z, 7.0f);
    EXPECT_EQ(m->m_X[0].c0.x, 1.0f);
    for (SkeletonPose* p : {a, b, c})
        SkeletonPose::Destroy(p, alloc);
    SkeletonMatrixPose::Destroy(m, alloc);
    EXPECT_EQ(alloc.allocations, alloc.frees);
}

TEST(SkeletonPose, GlobalAndLocalTransformsAlongTheHierarchy)
{
    Arm arm;
    ExpectNear(arm.global->m_X[1].t, {0, 1, 0, 0});
    ExpectNear(arm.global->m_X[2].t, {1, 1, 0, 0});

    // Back to locals, through a chain, agrees with the locals.
    CountingAllocator alloc;
    SkeletonPose* back = SkeletonPose::Create(&arm.block.skeleton, alloc);
    SkeletonPose::ComputeLocalChain(&arm.block.skeleton, arm.global, back, 2, 0);
    ExpectNear(back->m_X[2].t, arm.local->m_X[2].t);
    ExpectNear(back->m_X[1].q, arm.local->m_X[1].q);
    // ExpectNear leaves out w, so it is compared separately.
    EXPECT_NEAR(back->m_X[1].q.w, arm.local->m_X[1].q.w, 1e-6f);

    // A parent scale component of 0 divides as 1.
    arm.global->m_X[1].s = {0, 1, 1, 1};
    SkeletonPose::ComputeLocalChain(&arm.block.skeleton, arm.global, back, 2, 2);
    EXPECT_TRUE(std::isfinite(back->m_X[2].t.x));
    EXPECT_TRUE(std::isfinite(back->m_X[2].s.x));

    // Built from the local pose, so the scale just changed in the global one has no part in it.
    // Node 1 has the one rotation in the chain, which makes it the whole result.
    const float4 rotation = SkeletonPose::GlobalRotation(&arm.block.skeleton, arm.local, 2);
    ExpectNear(rotation, arm.local->m_X[1].q);
    SkeletonPose::Destroy(back, alloc);

    // One node: the global is the local.
    SkeletonBlock single(1, {-1}, {7});
    SkeletonPose* l = SkeletonPose::Create(&single.skeleton, alloc);
    SkeletonPose* g = SkeletonPose::Create(&single.skeleton, alloc);
    l->m_X[0].t = {3, 2, 1, 0};
    SkeletonPose::ComputeGlobal(&single.skeleton, l, g);
    ExpectNear(g->m_X[0].t, {3, 2, 1, 0});
    SkeletonPose::Destroy(l, alloc);
    SkeletonPose::Destroy(g, alloc);
}

TEST(SkeletonPose, RecordsStayValidWhenMovedAsABlock)
{
    SkeletonBlock original(3, {-1, 0, 1}, {10, 11, 12});
    std::vector<unsigned char> moved(sizeof(SkeletonBlock));
    std::memcpy(moved.data(), &original, sizeof original);
    // Overwriting the source means that a record still pointing into the old block would read 0xAB
    // bytes. The lookup works from the new address because records refer to each other relatively.
    std::memset(static_cast<void*>(&original), 0xAB, sizeof original);
    const auto* skeleton = reinterpret_cast<const Skeleton*>(moved.data());
    EXPECT_EQ(Skeleton::FindNode(skeleton, 12), 2);
}

TEST(SkeletonPose, NodeMatchingById)
{
    SkeletonBlock source(4, {-1, 0, 1, 1}, {5, 6, 7, 6});
    SkeletonBlock target(3, {-1, 0, 0}, {7, 5, 9});
    EXPECT_EQ(Skeleton::FindNode(&source.skeleton, 6), 1) << "the first of two nodes with that ID";
    EXPECT_EQ(Skeleton::FindNode(&source.skeleton, 99), -1);
    int32_t map[4], inverse[3];
    Skeleton::BuildIndexMap(map, &source.skeleton, &target.skeleton);
    // Indexed by source node: ID 5 is target node 1, ID 7 is target node 0, and both nodes with ID
    // 6 have no match. The inverse is indexed by target node, so it needs three entries.
    EXPECT_EQ(std::vector<int32_t>(map, map + 4), (std::vector<int32_t>{1, -1, 0, -1}));
    Skeleton::InvertIndexMap(inverse, map, &source.skeleton, &target.skeleton);
    EXPECT_EQ(std::vector<int32_t>(inverse, inverse + 3), (std::vector<int32_t>{2, 0, -1}));
}

TEST(SkeletonPose, DegreesOfFreedomRoundTrip)
{
    Arm arm;
    const float4 plain = {0.1f, -0.2f, 0.3f, 0};
    SkeletonPose::SetDoF(&arm.block.skeleton, arm.local, plain, 2);
    ExpectNear(SkeletonPose::GetDoF(&arm.block.skeleton, arm.local, 2), plain);

    arm.block.nodes[2].axesIndex = 0;
    const float4 limited = {0.25f, -0.5f, 0.1f, 0};
    SkeletonPose::SetDoF(&arm.block.skeleton, arm.local, limited, 2);
    ExpectNear(SkeletonPose::GetDoF(&arm.block.skeleton, arm.local, 2), limited);
}

TEST(SkeletonPose, StretchOnlyBeyondReach)
{
    Arm arm;
    const SkeletonPose::StretchSettings settings{0.1f};
    // The goal is about 0.71 from the top, well inside the reach of 2, so the bones keep their
    // length.
    SkeletonPose::StretchTwoBone(settings, 0, 1, 2, {0.5f, 0.5f, 0, 0}, arm.local, arm.global);
    ExpectNear(arm.local->m_X[1].t, {0, 1, 0, 0});
    SkeletonPose::StretchTwoBone(settings, 0, 1, 2, {10, 10, 0, 0}, arm.local, arm.global);
    EXPECT_NEAR(arm.local->m_X[1].t.y, 1.1f, 1e-6f) << "fully stretched: 1 + g";
    EXPECT_NEAR(arm.local->m_X[2].t.y, 1.1f, 1e-6f);
}

TEST(SkeletonPose, TwoBoneSolverReachesTheGoalAndWeightZeroKeepsThePose)
{
    {
        Arm arm;
        const float4 goal = {0.6f, 0.9f, 0.4f, 0};
        // The goal is about 1.15 from the top, within reach. The global pose is read straight
        // afterwards, so the solver has to update it along with the local one.
        SkeletonPose::TwoBoneIK(&arm.block.skeleton, 0, 1, 2, goal, arm.local, arm.global, 1.0f);
        ExpectNear(arm.global->m_X[2].t, goal, 1e-4f);
    }
    {
        Arm arm;
        const float4 top = arm.local->m_X[0].q, middle = arm.local->m_X[1].q;
        SkeletonPose::TwoBoneIK(&arm.block.skeleton, 0, 1, 2, {0.2f, 0.3f, 0.1f, 0}, arm.local, arm.global, 0.0f);
        ExpectNear(arm.local->m_X[0].q, top);
        ExpectNear(arm.local->m_X[1].q, middle);
    }
}

TEST(SkeletonPose, HintSwingsTheChainUnlessItLiesOnTheAxis)
{
    Arm arm;
    const float4 before = arm.local->m_X[0].q;
    // This hint lies on the line from the top through the end at (1, 1, 0), so it gives no
    // direction to swing towards.
    SkeletonPose::AdjustHint(&arm.block.skeleton, 0, 1, 2, {2, 2, 0, 0}, arm.local, arm.global, 1.0f, 0.05f);
    ExpectNear(arm.local->m_X[0].q, before);
    EXPECT_NEAR(arm.local->m_X[0].q.w, before.w, 1e-6f);

    // The swing turns about the line from top to end, so the end stays put while the middle joint,
    // about 0.71 away from that line, moves out along z.
    SkeletonPose::AdjustHint(&arm.block.skeleton, 0, 1, 2, {0, 0, 5, 0}, arm.local, arm.global, 1.0f, 0.05f);
    SkeletonPose::ComputeGlobal(&arm.block.skeleton, arm.local, arm.global);
    // The middle joint now lies towards the hint, off the plane it started in.
    EXPECT_GT(arm.global->m_X[1].t.z, 0.3f);
    ExpectNear(arm.global->m_X[2].t, {1, 1, 0, 0}, 1e-4f);
}
