/*
 * Turns a blend tree and the current parameter values into a list of weighted leaves and one
 * duration. EvaluateBlendTree goes through the node array once, from the root at index 0, and
 * hands each node's weight down to its children, so a parent has to stand before its children.
 * Direct nodes take their weights from parameters on the spot; the other kinds go through
 * ComputeBlendTreeNodeWeights, which checks the data and picks the formula. The workspace holds
 * scratch arrays that each evaluation overwrites, so evaluations running at the same time need one
 * each.
 */
#include "Runtime/Animation/Data/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Animation/Data/ValueArrayOperations.h"

namespace animation
{
namespace
{
constexpr float kPi = 3.14159265358979323846f;

void EqualWeights(float* weights, uint32_t n)
{
    for (uint32_t j = 0; j < n; ++j)
        weights[j] = 1.0f / static_cast<float>(n);
}

bool IsZero(const Vector2f& v) { return v.x == 0 && v.y == 0; }
float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
float Length(const Vector2f& v) { return std::sqrt(Dot(v, v)); }

// Needs at least one child and thresholds in ascending order. The two neighbours of x share the
// weight linearly: with thresholds 0, 1, 3 and x = 2, child 0 gets 0, child 1 gets (2 - 3) / (1 -
// 3) = 0.5 and child 2 gets (2 - 1) / (3 - 1) = 0.5.
void Weights1d(const BlendTreeNodeConstant& node, float* weights, float x)
{
    const uint32_t n = node.m_ChildCount;
    const float* t = node.m_Blend1dData->m_ChildThresholdArray.Get();
    // Beyond either end the end child takes all: with those thresholds x = 5 becomes 3, and the
    // last child gets 1.
    x = std::min(std::max(x, t[0]), t[n - 1]);
    for (uint32_t j = 0; j < n; ++j)
    {
        float w;
        if (x >= t[j])
        {
            if (j == n - 1)
                w = 1;
            else if (x > t[j + 1])
                w = 0;
            else
                w = t[j] == t[j + 1] ? 1 : (x - t[j + 1]) / (t[j] - t[j + 1]);
        }
        else if (j == 0)
            w = 1;
        else if (x < t[j - 1])
            w = 0;
        else
            w = t[j] == t[j - 1] ? 1 : (x - t[j - 1]) / (t[j] - t[j - 1]);
        weights[j] = w;
    }
}

// Finds the nearest child direction on each side of the input, writes the input as a weighted sum
// of those two positions, and gives what is missing to 1 to the child at the origin or, without
// one, to all children alike.
void WeightsSimpleDirectional(const BlendTreeNodeConstant& node, float* weights, float x, float y)
{
    const uint32_t n = node.m_ChildCount;
    const Vector2f* p = node.m_Blend2dData->m_ChildPositionArray.Get();
    std::fill(weights, weights + n, 0.0f);
    if (n <= 1)
    {
        if (n == 1)
            weights[0] = 1;
        return;
    }
    if (x == 0 && y == 0)
    {
        for (uint32_t j = 0; j < n; ++j)
            if (IsZero(p[j]))
                return void(weights[j] = 1);
        return EqualWeights(weights, n);
    }
    int32_t centre = -1, first = -1, second = -1;
    float firstBest = -100001.0f, secondBest = -100001.0f;
    for (uint32_t j = 0; j < n; ++j)
    {
        if (IsZero(p[j]))
        {
            if (centre >= 0)
                return; // two children at the origin: nothing can be weighted
            centre = static_cast<int32_t>(j);
            continue;
        }
        const float inverse = 1.0f / Length(p[j]);
        const Vector2f d(p[j].x * inverse, p[j].y * inverse);
        // s is the input's length along the child's direction, so the largest s means the smallest
        // angle. The sign of the cross product c tells the side: for input (1, 1), child (1, 0)
        // has c = 1 and competes for first, child (0, 1) has c = -1 and competes for second. A
        // child exactly in line has c = 0 and counts for second.
        const float s = d.x * x + d.y * y;
        const float c = d.x * y - d.y * x;
        if (c > 0)
        {
            if (s > firstBest)
                firstBest = s, first = static_cast<int32_t>(j);
        }
        else if (s > secondBest)
            secondBest = s, second = static_cast<int32_t>(j);
    }
    float h = 1;
    if (first >= 0 && second >= 0)
    {
        const Vector2f& a = p[first];
        const Vector2f& b = p[second];
        const float det = a.x * b.y - a.y * b.x;
        if (det == 0)
            return EqualWeights(weights, n);
        // Cramer's rule for input = wa * a + wb * b. With a = (1, 0), b = (0, 1) and input (0.5,
        // 0.25), det is 1, wa 0.5, wb 0.25, and 0.25 remains as h.
        float wa = (b.y * x - b.x * y) / det;
        float wb = (a.x * y - a.y * x) / det;
        h = 1 - wa - wb;
        // The input lies beyond the line through a and b; scaling brings the sum back to 1. Input
        // (1, 1) with the same pair gives 1 and 1, then 0.5 and 0.5.
        if (h < 0)
        {
            h = 0;
            const float sum = wa + wb;
            wa /= sum;
            wb /= sum;
        }
        else if (h > 1)
        {
            // The pair points away from the input: a = (1, 1), b = (1, -1) and input (-1, 0) give
            // -0.5 each, so h would be 2.
            h = 1;
            wa = wb = 0;
        }
        weights[first] = wa;
        weights[second] = wb;
    }
    if (centre < 0)
        for (uint32_t j = 0; j < n; ++j)
            weights[j] += h / static_cast<float>(n);
    else
        weights[centre] = h;
}

void Normalise(float* weights, uint32_t n)
{
    float sum = 0;
    for (uint32_t j = 0; j < n; ++j)
        sum += weights[j];
    if (sum > 0)
        for (uint32_t j = 0; j < n; ++j)
            weights[j] /= sum;
    else
        EqualWeights(weights, n);
}

// Measures each child against its neighbours by angle and length: the weight is the smallest h
// over the neighbours, capped by the angle to the input, and Normalise then brings the sum to 1.
// m_ChildVectors needs room for every child of the node.
void WeightsFreeformDirectional(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    const Blend2dDataConstant& data = *node.m_Blend2dData;
    const uint32_t n = node.m_ChildCount;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const Vector2f v(x, y);
    const float g = Length(v);
    Vector2f* angles = workspace.m_ChildVectors;
    for (uint32_t j = 0; j < n; ++j)
    {
        const float delta = g - data.m_ChildMagnitudeArray[j];
        if (IsZero(v) || IsZero(p[j]))
            angles[j] = Vector2f(0, delta);
        else
        {
            // Rounding can push the quotient just past 1, where acos gives NaN.
            const float cosine = std::min(1.0f, std::max(-1.0f, Dot(p[j], v) / (g * Length(p[j]))));
            float alpha = std::acos(cosine);
            // acos has no sign; the cross product supplies it. Child (1, 0) and input (0, -1) give
            // -1, so alpha becomes -pi / 2.
            if (p[j].x * y - p[j].y * x < 0)
                alpha = -alpha;
            angles[j] = Vector2f(alpha, delta);
        }
    }
    for (uint32_t j = 0; j < n; ++j)
    {
        // The cap from the angle alone: 1 in the child's direction, 0.5 at a right angle, 0
        // opposite.
        float w = 1 - std::fabs(angles[j].x) / kPi;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[j];
        for (uint32_t i = 0; i < list.m_Count; ++i)
        {
            const uint32_t k = list.m_NeighborArray[i];
            if (k >= n)
                continue;
            // Pair tables are n by n with the neighbour as row: n = 4, k = 2, j = 1 reads entry 9.
            // A k of n or more would leave the tables, hence the test above.
            const uint32_t u = k * n + j;
            float a = data.m_ChildPairVectorArray[u].x;
            const float b = data.m_ChildPairVectorArray[u].y;
            const float f = data.m_ChildPairAvgMagInvArray[u];
            float alpha = angles[j].x;
            // A child at the origin has no direction of its own, so the input's angle to the other
            // child of the pair stands in for the stored pair angle.
            if (IsZero(p[j]))
                a = angles[k].x;
            else if (IsZero(p[k]))
                a = angles[j].x;
            else if (a == 0 || IsZero(v))
                alpha = a;
            const float denominator = b * b + a * a;
            if (denominator == 0)
                return EqualWeights(weights, n);
            // h is 1 when both offsets are 0, that is with the input on child j, and falls as the
            // input moves along the pair vector.
            const float h = 1 - (b * angles[j].y * f + a * alpha) / denominator;
            if (h <= 0)
            {
                w = 0;
                break;
            }
            w = std::min(w, h);
        }
        weights[j] = w;
    }
    Normalise(weights, n);
}

void WeightsFreeformCartesian(const BlendTreeNodeConstant& node, float* weights, float x, float y)
{
    const Blend2dDataConstant& data = *node.m_Blend2dData;
    const uint32_t n = node.m_ChildCount;
    for (uint32_t j = 0; j < n; ++j)
    {
        const Vector2f d(x - data.m_ChildPositionArray[j].x, y - data.m_ChildPositionArray[j].y);
        float w = 1;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[j];
        for (uint32_t i = 0; i < list.m_Count; ++i)
        {
            const uint32_t k = list.m_NeighborArray[i];
            if (k == j || k >= n)
                continue;
            const uint32_t u = k * n + j;
            // The same scheme in plain positions, without angles: an offset d of (0.5, 0), a pair
            // vector (1, 0) and a factor of 1 give h = 0.5.
            const float h = 1 - Dot(d, data.m_ChildPairVectorArray[u]) * data.m_ChildPairAvgMagInvArray[u];
            if (h < 0)
            {
                w = 0;
                break;
            }
            w = std::min(w, h);
        }
        weights[j] = w;
    }
    // No weight at all would divide by zero; the directional kind's fallback.
    Normalise(weights, n);
}

// The float value of a parameter; false when it is not described.
bool ReadParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    value = 0;
    if (id == kNoBlendID)
        return false;
    const int32_t index = FindValueIndex(input.m_Description, id);
    if (index < 0 || !input.m_Values)
        return false;
    // A described parameter whose slot lies outside the floats still counts as read, with value 0,
    // so its node blends at 0 instead of falling silent.
    const uint32_t slot = input.m_Description->m_ValueArray[index].m_Index;
    if (slot < input.m_Values->m_FloatCount)
        value = input.m_Values->m_FloatValues[slot];
    return true;
}
} // namespace

void ComputeBlendTreeNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    const uint32_t n = node.m_ChildCount;
    if (n == 0)
        return;
    // Data that does not fit the children (a tree that skipped the controller check) weights nothing.
    const Blend1dDataConstant* one = node.m_Blend1dData.Get();
    const Blend2dDataConstant* two = node.m_Blend2dData.Get();
    const bool fits1d = one && one->m_ChildCount == n;
    // The simple kind reads positions alone. Both freeform kinds index the n by n pair tables, 9
    // entries for 3 children, and only the directional one reads magnitudes.
    const bool fits2d = two && two->m_ChildPositionCount == n &&
        (node.m_BlendType == kBlend2dSimpleDirectional ||
            (two->m_ChildNeighborListCount == n && two->m_ChildPairVectorCount == n * n && two->m_ChildPairAvgMagInvCount == n * n &&
                (node.m_BlendType != kBlend2dFreeformDirectional || two->m_ChildMagnitudeCount == n)));
    if ((node.m_BlendType == kBlend1d && !fits1d) || (node.m_BlendType >= kBlend2dSimpleDirectional && node.m_BlendType <= kBlend2dFreeformCartesian && !fits2d))
        return std::fill(weights, weights + n, 0.0f);
    switch (node.m_BlendType)
    {
        case kBlend1d: return Weights1d(node, weights, x);
        case kBlend2dSimpleDirectional: return WeightsSimpleDirectional(node, weights, x, y);
        case kBlend2dFreeformDirectional: return WeightsFreeformDirectional(node, workspace, weights, x, y);
        case kBlend2dFreeformCartesian: return WeightsFreeformCartesian(node, weights, x, y);
        default: std::fill(weights, weights + n, 0.0f);
    }
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
    const BlendTreeClipLengths& clips)
{
    for (uint32_t i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_ClipIndex = kNoBlendID;
    output.m_Duration = 0;
    if (tree.m_NodeCount == 0)
        return void(output.m_Duration = 1);
    float* nodeWeights = workspace.m_NodeWeights;
    float* childWeights = workspace.m_ChildWeights;
    nodeWeights[0] = 1;
    int32_t leafCount = 0;
    uint32_t used = 0;
    float weightSum = 0;
    float duration = 0;
    for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
        const float w = nodeWeights[i];
        if (node.IsLeaf())
        {
            if (w > 0 && used < output.m_Capacity)
            {
                BlendTreeLeaf& leaf = output.m_Leaves[used++];
                leaf.m_Weight = w;
                leaf.m_ClipIndex = node.m_ClipID;
                // m_Duration scales the clip's length, so its inverse scales the speed: 2 gives
                // 0.5. Zero has no inverse and gives a factor of 1.
                leaf.m_SpeedFactor = node.m_Duration == 0 ? 1.0f : 1.0f / node.m_Duration;
                leaf.m_Mirror = node.m_Mirror;
                leaf.m_CycleOffset = node.m_CycleOffset;
                // Silent leaves are counted too, so an ordinal does not depend on the weights:
                // with the middle one of three at 0, the others keep 0 and 2.
                leaf.m_LeafOrdinal = leafCount;
                duration += std::fabs(clips.Of(node.m_ClipID) * node.m_Duration) * w;
                weightSum += w;
            }
            ++leafCount;
            continue;
        }
        const uint32_t n = node.m_ChildCount;
        if (n == 0)
            continue;
        if (node.m_BlendType == kBlendDirect)
        {
            const BlendDirectDataConstant& data = *node.m_BlendDirectData;
            float total = 0;
            for (uint32_t j = 0; j < n; ++j)
            {
                float f = 0;
                ReadParameter(input, data.m_ChildBlendEventIDArray[j], f);
                childWeights[j] = f > 0 ? f : 0;
                total += f;
            }
            // Only a sum above 1 is scaled down: 1 and 3 become 0.25 and 0.75, while 0.2 and 0.3
            // stay.
            if (total > 1 && data.m_NormalizedBlendValues)
                for (uint32_t j = 0; j < n; ++j)
                    childWeights[j] /= total;
        }
        else
        {
            float x = 0, y = 0;
            const bool twoAxes = node.m_BlendType != kBlend1d;
            if (ReadParameter(input, node.m_BlendEventID, x) && (!twoAxes || ReadParameter(input, node.m_BlendEventYID, y)))
                ComputeBlendTreeNodeWeights(node, workspace, childWeights, x, y);
            else
                std::fill(childWeights, childWeights + n, 0.0f); // a node without its parameters stays silent
        }
        // Runs for silent parents as well, since it also replaces the weights left from an earlier
        // evaluation. A child's 0.5 under a parent at 0.5 gives 0.25.
        for (uint32_t j = 0; j < n; ++j)
            nodeWeights[node.m_ChildIndices[j]] = childWeights[j] * w;
    }
    // Without a leaf in play the duration is 1, as for an empty tree. A sum below 1 is divided
    // out: one leaf lasting 2 at weight 0.5 adds 1, and 1 / 0.5 restores 2.
    if (weightSum == 0)
        output.m_Duration = 1;
    else if (weightSum < 1)
        output.m_Duration = duration / weightSum;
    else
        output.m_Duration = duration;
}

BlendTreeInput* CreateBlendTreeInput(roduziz::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeInput), alignof(BlendTreeInput));
    return memory ? new (memory) BlendTreeInput() : nullptr;
}

void DestroyBlendTreeInput(BlendTreeInput* input, roduziz::memory::Allocator& allocator)
{
    if (input)
        allocator.Deallocate(input);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, roduziz::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeOutput), alignof(BlendTreeOutput));
    if (!memory)
        return nullptr;
    BlendTreeOutput* output = new (memory) BlendTreeOutput();
    if (leafCapacity > 0)
    {
        void* leaves = allocator.Allocate(sizeof(BlendTreeLeaf) * leafCapacity, alignof(BlendTreeLeaf));
        // The output block is given back before null is returned, so a failed call leaves nothing
        // allocated.
        if (!leaves)
            return allocator.Deallocate(output), nullptr;
        output->m_Leaves = static_cast<BlendTreeLeaf*>(leaves);
        for (uint32_t i = 0; i < leafCapacity; ++i)
            new (output->m_Leaves + i) BlendTreeLeaf();
    }
    output->m_Capacity = leafCapacity;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, roduziz::memory::Allocator& allocator)
{
    if (!output)
        return;
    if (output->m_Leaves)
        allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

// count has to cover both the tree's nodes and the largest child count, since one number sizes the
// arrays indexed by node and by child.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, roduziz::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeWorkspace), alignof(BlendTreeWorkspace));
    if (!memory)
        return nullptr;
    BlendTreeWorkspace* workspace = new (memory) BlendTreeWorkspace();
    if (count == 0)
        return workspace;
    workspace->m_NodeWeights = static_cast<float*>(allocator.Allocate(sizeof(float) * count, alignof(float)));
    workspace->m_ChildWeights = static_cast<float*>(allocator.Allocate(sizeof(float) * count, alignof(float)));
    workspace->m_Neighbours = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, alignof(int32_t)));
    workspace->m_ChildVectors = static_cast<Vector2f*>(allocator.Allocate(sizeof(Vector2f) * count, alignof(Vector2f)));
    workspace->m_Count = count;
    // Checked once after all four are assigned, so that DestroyBlendTreeWorkspace can return
    // whichever blocks were obtained.
    if (!workspace->m_NodeWeights || !workspace->m_ChildWeights || !workspace->m_Neighbours || !workspace->m_ChildVectors)
        return DestroyBlendTreeWorkspace(workspace, allocator), nullptr;
    std::fill(workspace->m_NodeWeights, workspace->m_NodeWeights + count, 0.0f);
    std::fill(workspace->m_ChildWeights, workspace->m_ChildWeights + count, 0.0f);
    std::fill(workspace->m_Neighbours, workspace->m_Neighbours + count, 0);
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, roduziz::memory::Allocator& allocator)
{
    if (!workspace)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_Neighbours);
    allocator.Deallocate(workspace->m_ChildVectors);
    allocator.Deallocate(workspace);
}

// Takes a tree whose nodes and arrays are separate blocks of this allocator. Blocks go from the
// inside out, because each pointer is read from the block around it.
void DestroyBlendTreeConstant(BlendTreeConstant* tree, roduziz::memory::Allocator& allocator)
{
    if (!tree)
        return;
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
    {
        BlendTreeNodeConstant* node = tree->m_NodeArray[i].Get();
        if (!node)
            continue;
        allocator.Deallocate(node->m_ChildIndices.Get());
        if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
        {
            allocator.Deallocate(data->m_ChildThresholdArray.Get());
            allocator.Deallocate(data);
        }
        if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
        {
            allocator.Deallocate(data->m_ChildPositionArray.Get());
            allocator.Deallocate(data->m_ChildMagnitudeArray.Get());
            allocator.Deallocate(data->m_ChildPairVectorArray.Get());
            allocator.Deallocate(data->m_ChildPairAvgMagInvArray.Get());
            for (uint32_t j = 0; j < data->m_ChildNeighborListCount; ++j)
                allocator.Deallocate(data->m_ChildNeighborListArray[j].m_NeighborArray.Get());
            allocator.Deallocate(data->m_ChildNeighborListArray.Get());
            allocator.Deallocate(data);
        }
        if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
        {
            allocator.Deallocate(data->m_ChildBlendEventIDArray.Get());
            allocator.Deallocate(data);
        }
        allocator.Deallocate(node);
    }
    allocator.Deallocate(tree->m_NodeArray.Get());
    allocator.Deallocate(tree);
}
} // namespace animation
