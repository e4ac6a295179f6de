// Blend tree weights of every kind and the weighted durations.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Data/BlendTree.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"

using namespace animation;

namespace
{
namespace blend_tree_tests
{
// A root over `n` leaves (clip j for leaf j) and two float parameters with
// IDs 100 and 101.
struct Tree
{
    // Declared first, so it is built before the members whose storage comes from it and destroyed
    // after them.
    roduziz::memory::ChainedAllocator a{kMemAnimation};
    BlendTreeConstant tree;
    ValueArrayConstant* description = nullptr;
    ValueArray* values = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
    BlendTreeOutput* output = nullptr;
    // Clip j lasts j + 1, so a duration in the output can be traced back to the leaves that made
    // it.
    std::vector<float> lengths;

    Tree(uint32_t type, uint32_t n)
    {
        // Node 0 is the root and leaf j is node j + 1. With n = 3 there are four nodes and the
        // root's child indices are 1, 2 and 3.
        ResizeBlobArray(tree.m_NodeCount, tree.m_NodeArray, n + 1, &a);
        BlendTreeNodeConstant& root = *CreateIfNull(tree.m_NodeArray[0], &a);
        root.m_BlendType = type;
        root.m_BlendEventID = 100;
        root.m_BlendEventYID = 101;
        ResizeBlobArray(root.m_ChildCount, root.m_ChildIndices, n, &a);
        // All three kinds of data are created whatever the type, so the helpers below can fill any
        // of them without a null check.
        CreateIfNull(root.m_Blend1dData, &a);
        CreateIfNull(root.m_Blend2dData, &a);
        CreateIfNull(root.m_BlendDirectData, &a);
        for (uint32_t j = 0; j < n; ++j)
        {
            root.m_ChildIndices[j] = j + 1;
            BlendTreeNodeConstant& leaf = *CreateIfNull(tree.m_NodeArray[j + 1], &a);
            leaf.m_ClipID = j;
            leaf.m_Duration = 1;
            lengths.push_back(1.0f + static_cast<float>(j));
        }
        // The order of the IDs fixes the value slots: 100 reads m_FloatValues[0] and 101 reads
        // m_FloatValues[1], which is where Weights() puts x and y.
        description = CreateValueArrayConstant(kFloatValue, 2, a);
        description->m_ValueArray[0].m_ID = 100;
        description->m_ValueArray[1].m_ID = 101;
        values = CreateValueArray(description, a);
        workspace = CreateBlendTreeWorkspace(n + 1, a);
        output = CreateBlendTreeOutput(n + 1, a);
    }
    BlendTreeNodeConstant& Root() { return *tree.m_NodeArray[0]; }
    BlendTreeNodeConstant& Leaf(uint32_t j) { return *tree.m_NodeArray[j + 1]; }
    // Give one threshold per leaf; the count is taken from the list and not compared with the
    // number of children.
    void Thresholds(std::initializer_list<float> t)
    {
        Blend1dDataConstant& data = *Root().m_Blend1dData;
        ResizeBlobArray(data.m_ChildCount, data.m_ChildThresholdArray, static_cast<uint32_t>(t.size()), &a);
        std::copy(t.begin(), t.end(), data.m_ChildThresholdArray.Get());
    }
    void Positions(std::initializer_list<Vector2f> p)
    {
        Blend2dDataConstant& data = *Root().m_Blend2dData;
        ResizeBlobArray(data.m_ChildPositionCount, data.m_ChildPositionArray, static_cast<uint32_t>(p.size()), &a);
        std::copy(p.begin(), p.end(), data.m_ChildPositionArray.Get());
    }
    // Leaf weights by child, after evaluating at (x, y).
    std::vector<float> Weights(float x, float y = 0)
    {
        values->m_FloatValues[0] = x;
        values->m_FloatValues[1] = y;
        EvaluateBlendTree(tree, BlendTreeInput{description, values}, *output, *workspace,
            BlendTreeClipLengths{lengths.data(), static_cast<uint32_t>(lengths.size())});
        // Leaves without weight are not listed in the output, so they keep the 0 set here.
        std::vector<float> weights(Root().m_ChildCount, 0.0f);
        // The used entries are packed at the front and kNoBlendID marks the end, unless the list
        // is full. Clip ids equal child numbers, so they can index the weights directly.
        for (uint32_t i = 0; i < output->m_Capacity && output->m_Leaves[i].m_ClipIndex != kNoBlendID; ++i)
            weights[output->m_Leaves[i].m_ClipIndex] = output->m_Leaves[i].m_Weight;
        return weights;
    }
};

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Stops before the loop can index past the shorter vector. An ASSERT here leaves this helper
    // only, not the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t j = 0; j < expected.size(); ++j)
        EXPECT_NEAR(actual[j], expected[j], 1e-4f) << "child " << j;
}

struct OneDimensionalCase
{
    std::vector<float> thresholds;
    float x;
    std::vector<float> weights;
};

TEST(BlendTree, OneDimensionalWeights)
{
    // At 1.75 between thresholds 1 and 2 the upper child gets (1.75 - 1) / (2 - 1) = 0.75 and the
    // lower one 0.25. Outside the range the nearest end child takes everything. Two equal
    // thresholds hit exactly give both children the full weight, so the sum is 2.
    const OneDimensionalCase cases[] = {
        {{0, 1, 2}, 0.5f, {0.5f, 0.5f, 0}},
        {{0, 1, 2}, -3, {1, 0, 0}},
        {{0, 1, 2}, 5, {0, 0, 1}},
        {{0, 1, 2}, 1.75f, {0, 0.25f, 0.75f}},
        {{1, 1}, 1, {1, 1}},
    };
    for (const OneDimensionalCase& c : cases)
    {
        Tree t(kBlend1d, static_cast<uint32_t>(c.thresholds.size()));
        Blend1dDataConstant& data = *t.Root().m_Blend1dData;
        // Does the work of Thresholds() again, as that takes an initializer list and the case
        // holds a vector.
        ResizeBlobArray(data.m_ChildCount, data.m_ChildThresholdArray, static_cast<uint32_t>(c.thresholds.size()), &t.a);
        std::copy(c.thresholds.begin(), c.thresholds.end(), data.m_ChildThresholdArray.Get());
        SCOPED_TRACE(c.x);
        ExpectWeights(t.Weights(c.x), c.weights);
    }
}

struct DirectCase
{
    bool normalised;
    float a, b;
    std::vector<float> weights;
};

TEST(BlendTree, DirectWeights)
{
    // Normalising divides only when the sum exceeds 1: 0.8 + 0.6 = 1.4 is scaled down, 0.3 + 0.2 =
    // 0.5 is left alone. A negative value counts as 0, so 0.8 and -0.5 sum to 0.8 and need no
    // scaling.
    const DirectCase cases[] = {
        {true, 0.8f, 0.6f, {0.8f / 1.4f, 0.6f / 1.4f}},
        {true, 0.8f, -0.5f, {0.8f, 0}},
        {false, 0.8f, 0.6f, {0.8f, 0.6f}},
        {true, 0.3f, 0.2f, {0.3f, 0.2f}},
    };
    for (const DirectCase& c : cases)
    {
        Tree t(kBlendDirect, 2);
        BlendDirectDataConstant& data = *t.Root().m_BlendDirectData;
        data.m_NormalizedBlendValues = c.normalised;
        ResizeBlobArray(data.m_ChildBlendEventIDCount, data.m_ChildBlendEventIDArray, 2, &t.a);
        data.m_ChildBlendEventIDArray[0] = 100;
        data.m_ChildBlendEventIDArray[1] = 101;
        ExpectWeights(t.Weights(c.a, c.b), c.weights);
    }
    Tree t(kBlendDirect, 2);
    BlendDirectDataConstant& data = *t.Root().m_BlendDirectData;
    ResizeBlobArray(data.m_ChildBlendEventIDCount, data.m_ChildBlendEventIDArray, 2, &t.a);
    // One child has no parameter and the other names an ID that is not described. Both weigh 0
    // although x and y are 1.
    data.m_ChildBlendEventIDArray[0] = kNoBlendID;
    data.m_ChildBlendEventIDArray[1] = 555;
    ExpectWeights(t.Weights(1, 1), {0, 0});
}

TEST(BlendTree, SimpleDirectionalWeights)
{
    Tree t(kBlend2dSimpleDirectional, 5);
    t.Positions({{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    ExpectWeights(t.Weights(0, 0), {1, 0, 0, 0, 0});
    // Halfway between the directions of children 1 and 2, each gets 0.5 and nothing is left for
    // the centre. At (0.25, 0) child 1 gets 0.25 and the centre the remaining 0.75.
    ExpectWeights(t.Weights(0.5f, 0.5f), {0, 0.5f, 0.5f, 0, 0});
    ExpectWeights(t.Weights(0.25f, 0), {0.75f, 0.25f, 0, 0, 0});
    // On a child's direction but beyond it: the centre gets nothing and the
    // two neighbours are rescaled to sum 1.
    ExpectWeights(t.Weights(2, 0), {0, 1, 0, 0, 0});

    Tree noCentre(kBlend2dSimpleDirectional, 4);
    noCentre.Positions({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    // With no child at the origin to take the weight, the four children share it equally.
    ExpectWeights(noCentre.Weights(0, 0), {0.25f, 0.25f, 0.25f, 0.25f});

    Tree twoCentres(kBlend2dSimpleDirectional, 3);
    twoCentres.Positions({{1, 0}, {0, 0}, {0, 0}});
    ExpectWeights(twoCentres.Weights(0.5f, 0.5f), {0, 0, 0});
    // Of two children at the origin the first takes the whole weight; it is not split between
    // them.
    ExpectWeights(twoCentres.Weights(0, 0), {0, 1, 0});

    // Two neighbours on one line: no determinant, every child the same weight.
    Tree line(kBlend2dSimpleDirectional, 2);
    // The determinant is 1 * 0 - 0 * (-1) = 0, so the point cannot be expressed in the two
    // directions.
    line.Positions({{1, 0}, {-1, 0}});
    ExpectWeights(line.Weights(0, 1), {0.5f, 0.5f});
}

// Pair data as the editor computes it for the freeform kinds.
void FreeformPairs(Tree& t, bool directional)
{
    // Call Positions() first: the number of children and their places are read from there.
    Blend2dDataConstant& data = *t.Root().m_Blend2dData;
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    ResizeBlobArray(data.m_ChildMagnitudeCount, data.m_ChildMagnitudeArray, n, &t.a);
    ResizeBlobArray(data.m_ChildPairVectorCount, data.m_ChildPairVectorArray, n * n, &t.a);
    ResizeBlobArray(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, n * n, &t.a);
    ResizeBlobArray(data.m_ChildNeighborListCount, data.m_ChildNeighborListArray, n, &t.a);
    for (uint32_t j = 0; j < n; ++j)
    {
        data.m_ChildMagnitudeArray[j] = std::sqrt(p[j].x * p[j].x + p[j].y * p[j].y);
        MotionNeighborList& list = data.m_ChildNeighborListArray[j];
        // Lists each other child as a neighbour, n - 1 of them, so no pair is left out of the
        // weighting.
        ResizeBlobArray(list.m_Count, list.m_NeighborArray, n - 1, &t.a);
        for (uint32_t k = 0, i = 0; k < n; ++k)
        {
            if (k == j)
                continue;
            list.m_NeighborArray[i++] = k;
            // The entry for the pair from j to k. With n = 3, j = 1 and k = 2 it is 2 * 3 + 1 = 7.
            // The diagonal entries are skipped above.
            const uint32_t u = k * n + j;
            const Vector2f d = p[k] - p[j];
            if (directional)
            {
                // The magnitude of k is worked out afresh because the array is filled as j
                // advances and has no value yet for k > j.
                const float mj = data.m_ChildMagnitudeArray[j], mk = std::sqrt(p[k].x * p[k].x + p[k].y * p[k].y);
                const float avg = (mj + mk) / 2;
                // Two children at the origin have an average magnitude of 0, which must not be
                // divided by.
                data.m_ChildPairAvgMagInvArray[u] = avg > 0 ? 1 / avg : 0;
                float angle = std::atan2(p[k].y, p[k].x) - std::atan2(p[j].y, p[j].x);
                // An angle and a relative difference in magnitude. From (1, 0) to (0, 1) this is
                // (pi / 2, 0), as both magnitudes are 1.
                data.m_ChildPairVectorArray[u] = Vector2f(angle, (mk - mj) * data.m_ChildPairAvgMagInvArray[u]);
            }
            else
            {
                // For the cartesian kind the inverse array holds 1 over the squared distance
                // instead. Two children must not share a position, as the distance would be 0.
                const float len2 = d.x * d.x + d.y * d.y;
                data.m_ChildPairVectorArray[u] = d;
                data.m_ChildPairAvgMagInvArray[u] = 1 / len2;
            }
        }
    }
}

TEST(BlendTree, FreeformCartesianWeights)
{
    Tree t(kBlend2dFreeformCartesian, 3);
    t.Positions({{0, 0}, {1, 0}, {0, 1}});
    FreeformPairs(t, false);
    ExpectWeights(t.Weights(0, 0), {1, 0, 0});
    ExpectWeights(t.Weights(1, 0), {0, 1, 0});
    const std::vector<float> middle = t.Weights(0.5f, 0);
    // The point is equally far from children 0 and 1, so the test checks their equality and the
    // sum, not exact values.
    EXPECT_NEAR(middle[0], middle[1], 1e-5f);
    EXPECT_NEAR(middle[0] + middle[1] + middle[2], 1, 1e-5f);
}

TEST(BlendTree, FreeformDirectionalWeightsSumToOneAndZeroDenominatorsShareEqually)
{
    Tree t(kBlend2dFreeformDirectional, 3);
    t.Positions({{0, 0}, {1, 0}, {0, 1}});
    FreeformPairs(t, true);
    const std::vector<float> on = t.Weights(1, 0);
    EXPECT_NEAR(on[1], 1, 1e-4f);
    const std::vector<float> between = t.Weights(0.5f, 0.5f);
    EXPECT_NEAR(between[0] + between[1] + between[2], 1, 1e-5f);
    // Children 1 and 2 mirror each other across the line x = y on which the point lies.
    EXPECT_NEAR(between[1], between[2], 1e-5f);

    // Pair data of nothing but zeros leaves no denominator: equal weights.
    Tree flat(kBlend2dFreeformDirectional, 2);
    flat.Positions({{1, 0}, {0, 1}});
    FreeformPairs(flat, true);
    Blend2dDataConstant& data = *flat.Root().m_Blend2dData;
    for (uint32_t u = 0; u < data.m_ChildPairVectorCount; ++u)
        data.m_ChildPairVectorArray[u] = Vector2f(0, 0);
    ExpectWeights(flat.Weights(0.5f, 0.5f), {0.5f, 0.5f});
}

TEST(BlendTree, DurationsAndLeafEntries)
{
    Tree t(kBlend1d, 3);
    t.Thresholds({0, 1, 2});
    t.Leaf(1).m_Duration = 0;
    t.Leaf(2).m_Duration = 0.5f;
    t.Leaf(2).m_Mirror = true;
    // Called to fill the output; the returned weights are not needed. 1.5 lies midway between
    // thresholds 1 and 2, so leaf 0 gets nothing and is not listed.
    t.Weights(1.5f);
    // Leaf 1 (length 2, duration 0) and leaf 2 (length 3, duration 0.5), half each.
    EXPECT_NEAR(t.output->m_Duration, 0.5f * 0 + 0.5f * 1.5f, 1e-5f);
    const BlendTreeLeaf& first = t.output->m_Leaves[0];
    EXPECT_EQ(first.m_ClipIndex, 1u);
    EXPECT_EQ(first.m_SpeedFactor, 1.0f) << "a leaf of duration 0 plays at speed 1";
    EXPECT_EQ(first.m_LeafOrdinal, 1);
    const BlendTreeLeaf& second = t.output->m_Leaves[1];
    // The speed is the inverse of the duration, 1 / 0.5 = 2. A duration of 0 has no inverse, hence
    // the fixed 1 for the first leaf.
    EXPECT_EQ(second.m_SpeedFactor, 2.0f);
    EXPECT_TRUE(second.m_Mirror);
    EXPECT_EQ(t.output->m_Leaves[2].m_ClipIndex, kNoBlendID);

    // Below a total weight of 1 the duration is the weighted mean.
    Tree direct(kBlendDirect, 2);
    BlendDirectDataConstant& data = *direct.Root().m_BlendDirectData;
    ResizeBlobArray(data.m_ChildBlendEventIDCount, data.m_ChildBlendEventIDArray, 2, &direct.a);
    data.m_ChildBlendEventIDArray[0] = 100;
    data.m_ChildBlendEventIDArray[1] = 101;
    direct.Weights(0.25f, 0.25f);
    // The clips last 1 and 2, so the weighted sum is 0.75, and dividing by the total weight 0.5
    // gives 1.5.
    EXPECT_NEAR(direct.output->m_Duration, (0.25f * 1 + 0.25f * 2) / 0.5f, 1e-5f);
    // With a total weight of 0 there is no mean to take, and the duration falls back to 1.
    direct.Weights(0, 0);
    EXPECT_EQ(direct.output->m_Duration, 1.0f) << "no leaf with weight";

    // A node whose parameter is not described weights nothing.
    Tree missing(kBlend1d, 2);
    missing.Thresholds({0, 1});
    // 0.5 lies between the thresholds and would otherwise weight both leaves; the unknown ID alone
    // brings them to 0.
    missing.Root().m_BlendEventID = 999;
    ExpectWeights(missing.Weights(0.5f), {0, 0});
}
} // namespace blend_tree_tests
} // namespace
