// Controllers against baselines in the same run:
// - a 16-leaf freeform cartesian blend tree against a 16-leaf one-dimensional
//   tree, both counting allocations (target: 0 per evaluation, within 3x);
// - the load check of a 50-state controller against reading it from its
//   stored bytes (target: within 1x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

#include "Runtime/Animation/Data/BlendTree.h"
#include "Runtime/Animation/Data/ControllerBuilder.h"
#include "Runtime/Animation/Data/ControllerValidation.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/AllocationCounter.h"

using namespace animation;

namespace
{
namespace controller_bench
{
// Tree16 builds a complete blend tree, its parameters and its working memory up front, so that Run
// measures evaluation alone; the two tree benchmarks differ just in the blend type they pass.
// Owner ties a controller's root to the allocator that holds it and lets it go through the
// transfer functions. Stored50 builds a controller and keeps it as bytes. The controller
// benchmarks both start from those bytes: one reads them in each iteration, the other reads them
// once and then validates the same root again and again.
constexpr uint32_t kLeaves = 16;

// A root over 16 leaves with its parameter description and records.
struct Tree16
{
    // The nodes, arrays, values, workspace and output are all allocated from here and nothing
    // frees them one by one, so none of these pointers may be used after the Tree16 is gone.
    roduziz::memory::ChainedAllocator a{kMemAnimation};
    BlendTreeConstant tree;
    ValueArrayConstant* description = nullptr;
    ValueArray* values = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
    BlendTreeOutput* output = nullptr;
    float lengths[kLeaves];

    // The type goes into the root's blend type and nowhere else. The one-dimensional and the
    // two-dimensional data are both filled either way, so the two trees have the same nodes and
    // leaves.
    explicit Tree16(uint32_t type)
    {
        // Node 0 is the root and nodes 1 to 16 are the leaves, hence one more node than leaves.
        ResizeBlobArray(tree.m_NodeCount, tree.m_NodeArray, kLeaves + 1, &a);
        BlendTreeNodeConstant& root = *CreateIfNull(tree.m_NodeArray[0], &a);
        root.m_BlendType = type;
        // These two ids are repeated in the value description below, which is what ties the root
        // to its parameters; change them in both places together.
        root.m_BlendEventID = 100;
        root.m_BlendEventYID = 101;
        ResizeBlobArray(root.m_ChildCount, root.m_ChildIndices, kLeaves, &a);
        Blend1dDataConstant& one = *CreateIfNull(root.m_Blend1dData, &a);
        Blend2dDataConstant& two = *CreateIfNull(root.m_Blend2dData, &a);
        ResizeBlobArray(one.m_ChildCount, one.m_ChildThresholdArray, kLeaves, &a);
        ResizeBlobArray(two.m_ChildPositionCount, two.m_ChildPositionArray, kLeaves, &a);
        ResizeBlobArray(two.m_ChildPairVectorCount, two.m_ChildPairVectorArray, kLeaves * kLeaves, &a);
        ResizeBlobArray(two.m_ChildPairAvgMagInvCount, two.m_ChildPairAvgMagInvArray, kLeaves * kLeaves, &a);
        ResizeBlobArray(two.m_ChildNeighborListCount, two.m_ChildNeighborListArray, kLeaves, &a);
        for (uint32_t j = 0; j < kLeaves; ++j)
        {
            // Child indices count nodes and so skip the root, while clip ids start at 0 to match
            // the entries of lengths: leaf 0 is node 1 with clip 0.
            root.m_ChildIndices[j] = j + 1;
            BlendTreeNodeConstant& leaf = *CreateIfNull(tree.m_NodeArray[j + 1], &a);
            leaf.m_ClipID = j;
            leaf.m_Duration = 1;
            lengths[j] = 1;
            one.m_ChildThresholdArray[j] = static_cast<float>(j);
            // A 4 x 4 grid.
            two.m_ChildPositionArray[j] = Vector2f(static_cast<float>(j % 4), static_cast<float>(j / 4));
        }
        // Each child's neighbours are the grid points around it (3 to 8), as
        // a layout's precomputed lists hold them.
        for (uint32_t j = 0; j < kLeaves; ++j)
        {
            // A grid point has at most eight others within one step, so eight entries are enough.
            // A wider reach in the test below needs a larger array.
            uint32_t around[8];
            uint32_t count = 0;
            for (uint32_t k = 0; k < kLeaves; ++k)
            {
                const Vector2f d = two.m_ChildPositionArray[k] - two.m_ChildPositionArray[j];
                // The row is the far child k and the column the near child j, and the vector runs
                // from j to k. For j = 0 and k = 5 the entry is 5 * 16 + 0 = 80, the vector is (1,
                // 1) and the stored inverse is 1 / 2.
                two.m_ChildPairVectorArray[k * kLeaves + j] = d;
                // This is the inverse of the squared distance. A child paired with itself has
                // distance 0 and gets 0 in place of a division by zero.
                two.m_ChildPairAvgMagInvArray[k * kLeaves + j] = k == j ? 0 : 1 / (d.x * d.x + d.y * d.y);
                // Limiting each axis on its own takes in the diagonals: corner 0 gets children 1,
                // 4 and 5.
                if (k != j && std::fabs(d.x) <= 1 && std::fabs(d.y) <= 1)
                    around[count++] = k;
            }
            MotionNeighborList& list = two.m_ChildNeighborListArray[j];
            ResizeBlobArray(list.m_Count, list.m_NeighborArray, count, &a);
            for (uint32_t i = 0; i < count; ++i)
                list.m_NeighborArray[i] = around[i];
        }
        description = CreateValueArrayConstant(kFloatValue, 2, a);
        description->m_ValueArray[0].m_ID = 100;
        description->m_ValueArray[1].m_ID = 101;
        values = CreateValueArray(description, a);
        // The inputs lie between leaves in both trees: 1.3 falls between thresholds 1 and 2, and
        // (1.3, 2.6) falls in the grid cell of leaves 9, 10, 13 and 14.
        values->m_FloatValues[0] = 1.3f;
        values->m_FloatValues[1] = 2.6f;
        workspace = CreateBlendTreeWorkspace(kLeaves + 1, a);
        output = CreateBlendTreeOutput(kLeaves + 1, a);
    }

    void Run(benchmark::State& state)
    {
        const BlendTreeInput input{description, values};
        const BlendTreeClipLengths clips{lengths, kLeaves};
        // Read after the tree and the inputs are set up, so their allocations stay out of the
        // count.
        const size_t before = gAllocations.load();
        for (auto _ : state)
        {
            EvaluateBlendTree(tree, input, *output, *workspace, clips);
            benchmark::DoNotOptimize(output->m_Duration);
        }
        // The counter is the total over all iterations, so one allocation per evaluation would
        // show as the iteration count, not as 1.
        state.counters["allocations"] = double(gAllocations.load() - before);
    }
};

void BM_BlendTree1d16(benchmark::State& state)
{
    Tree16 tree(kBlend1d);
    tree.Run(state);
}
BENCHMARK(BM_BlendTree1d16);

void BM_BlendTreeFreeform16(benchmark::State& state)
{
    Tree16 tree(kBlend2dFreeformCartesian);
    tree.Run(state);
}
BENCHMARK(BM_BlendTreeFreeform16);

struct Owner
{
    // Holds the memory behind m_Root, so the root must not be used once its owner is destroyed.
    roduziz::memory::ChainedAllocator allocator{kMemAnimation};
    uint32_t m_Size = 0;
    ControllerConstant* m_Root = nullptr;

    static const char* GetTypeString() { return "Owner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same transfer serves both directions: Stored50 writes through it and the benchmarks
        // read through it.
        TransferBlobRoot(transfer, m_Size, m_Root, "m_Size", "m_Root", allocator);
    }
};

// 50 states of single clips in one layer, each with a transition to the next.
const dynamic_array<uint8_t>& Stored50()
{
    // Filled on the first call and kept for the whole run, so building and writing happen once
    // however often the benchmarks ask for the bytes.
    static dynamic_array<uint8_t> bytes;
    if (bytes.empty())
    {
        ControllerDescription d;
        d.parameters = {{"Go", kTriggerValue, 0}};
        ControllerDescription::Layer layer;
        layer.name = "Base";
        for (uint32_t i = 0; i < 50; ++i)
        {
            ControllerDescription::State s;
            s.name = "State" + std::to_string(i);
            // Clip indices run from 0 to 7, which fits the 8 that the validation benchmark passes;
            // the two numbers must change together.
            s.clip = i % 8;
            layer.states.push_back(s);
        }
        // A second loop, because each transition takes the name of the following state, which must
        // already be in the list. State 49 wraps round to state 0.
        for (uint32_t i = 0; i < 50; ++i)
        {
            ControllerDescription::Transition t;
            t.from = layer.states[i].name;
            t.to = layer.states[(i + 1) % 50].name;
            t.conditions = {{kConditionIf, "Go", 0}};
            layer.transitions.push_back(t);
        }
        d.layers = {layer};
        // The owner and the names are needed just until the bytes are written; both are dropped at
        // the end of this block.
        Owner owner;
        std::map<uint32_t, std::string> names;
        owner.m_Root = BuildControllerConstant(d, owner.allocator, names, nullptr);
        WriteValueToBytes(owner, bytes, 0);
    }
    return bytes;
}

void BM_ReadController50(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = Stored50();
    for (auto _ : state)
    {
        // A fresh owner per iteration, so the time also covers creating its allocator and
        // releasing what was read.
        Owner owner;
        ReadValueFromBytes(owner, bytes, 0);
        benchmark::DoNotOptimize(owner.m_Root);
    }
}
BENCHMARK(BM_ReadController50);

void BM_ValidateController50(benchmark::State& state)
{
    Owner owner;
    // Read once before the loop, so the timed part is the validation alone.
    ReadValueFromBytes(owner, Stored50(), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ValidateControllerConstant(*owner.m_Root, 8, nullptr));
}
BENCHMARK(BM_ValidateController50);
} // namespace controller_bench
} // namespace
