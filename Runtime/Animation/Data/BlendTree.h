#pragma once

// Blend tree weighting: the current parameter values turn a state's blend
// tree into a list of weighted leaves (clip index, weight, speed factor,
// mirror, cycle offset) and the state's weighted duration. Evaluation
// allocates nothing; its records are made once per motion set.

#include <cstdint>

#include "Runtime/Animation/Data/ControllerConstant.h"

namespace animation
{
struct BlendTreeInput
{
    const ValueArrayConstant* m_Description = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeaf
{
    float m_Weight = 0;
    uint32_t m_ClipIndex = 0; // 0xFFFFFFFF marks a free entry
    float m_SpeedFactor = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
    int32_t m_LeafOrdinal; // the leaf's place among all leaves of the tree, weighted or not
};

struct BlendTreeOutput
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_Duration = 0;
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_Neighbours = nullptr;
    Vector2f* m_ChildVectors = nullptr; // per child: angle and magnitude difference (freeform directional)
    uint32_t m_Count = 0;
};

// The length of every clip the controller plays, by clip index (0 where a
// clip is missing).
struct BlendTreeClipLengths
{
    const float* m_Lengths = nullptr;
    uint32_t m_Count = 0;
    float Of(uint32_t clip) const { return clip < m_Count ? m_Lengths[clip] : 0.0f; }
};

// Fills the output: weighted leaves in node order (free entries after them)
// and the duration (1 when no leaf has weight). The tree must have passed the
// controller check and fit the workspace and the output.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
    const BlendTreeClipLengths& clips);
// The child weights of one inner node of the kinds 0 to 3 (a direct node's
// are only cleared): degenerate two-dimensional layouts (a zero determinant
// or pair denominator, no weight at all) give every child 1/n.
void ComputeBlendTreeNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);

BlendTreeInput* CreateBlendTreeInput(roduziz::memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, roduziz::memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, roduziz::memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, roduziz::memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, roduziz::memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, roduziz::memory::Allocator& allocator);
// Releases a tree assembled at run time from separate allocations: every
// node's children, one-dimensional, two-dimensional and direct data, the
// nodes, the node array and the tree.
void DestroyBlendTreeConstant(BlendTreeConstant* tree, roduziz::memory::Allocator& allocator);
} // namespace animation
