#pragma once

#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Jobs/JobFence.h"

struct RenderNodeBuildJobHeader;

constexpr int kRendererSourceCount = 5;
constexpr int kMaxRendererNodeBuilderTypes = 16;
constexpr int kMaxRenderNodeBuildJobs = 16;

enum RenderNodeBuildFlags : uint32_t
{
    kBuildNodesAppendProjectors = 1u << 0,
    kBuildNodesFillLightProbes = 1u << 1,
};

// One visible list: indices into its source's entries.
struct VisibleRendererList
{
    const int32_t* indices = nullptr;
    int32_t count = 0;
};

// The level-of-detail state of a frame: per manager, per group, the active
// mask and fade.
struct LODGroupFrameState
{
    uint8_t activeMask = 0;
    float fade = 0.0f;
};
struct LODFrameData
{
    std::vector<std::vector<LODGroupFrameState>> managers;
};

// What a build reads: the five sources' entries and their visible lists.
struct RenderNodeBuildInput
{
    const RendererSceneEntry* sources[kRendererSourceCount] = {};
    VisibleRendererList lists[kRendererSourceCount];
    const LODFrameData* lodData = nullptr;
};

struct RenderNodeBuildJob
{
    RenderNode* nodes = nullptr;
    uint32_t writeIndex = 0;
    int listNumber = 0;
    int32_t position = 0;
    RenderNodeMemoryCursor cursor;
    const int32_t* indices = nullptr;
    int32_t end = 0;
    const RendererSceneEntry* sources = nullptr;
    std::vector<std::pair<int, int32_t>> failed;
    RenderNodeBuildJobHeader* header = nullptr;

    void RecordFailedNode() { failed.emplace_back(listNumber, position); }
    const RendererSceneEntry& CurrentEntry() const { return sources[indices[position]]; }
    float CurrentLODFade() const;
};

// Handles the run of entries of its type from the job's position (see
// RegisterRendererNodeBuilder).
using RendererNodeBuilderFunc = void (*)(RenderNodeBuildJob& job);
using RendererNodeScratchCreateFunc = void* (*)();
using RendererNodeScratchDestroyFunc = void (*)(void* scratch);

void RegisterRendererNodeBuilder(int rendererType, RendererNodeBuilderFunc mainThread, RendererNodeBuilderFunc worker,
    RendererNodeScratchCreateFunc createScratch = nullptr, RendererNodeScratchDestroyFunc destroyScratch = nullptr);
void UnregisterRendererNodeBuilder(int rendererType);
void* GetRenderNodeBuildScratch(const RenderNodeBuildJob& job, int rendererType);

// Extra callback nodes appended after the renderer nodes (projectors); each
// returns true when it wrote the node.
using ExtraRenderNodeFunc = bool (*)(RenderNodeQueue& queue, RenderNode& node, RenderNodeMemoryCursor& cursor, void* userData);
struct ExtraRenderNodeSource
{
    ExtraRenderNodeFunc function;
    void* userData;
};
void SetExtraRenderNodeSources(const ExtraRenderNodeSource* sources, size_t count);

struct RenderNodeBuildJobHeader
{
    RenderNodeQueue* queue = nullptr;
    RenderNodeBuildInput input;
    RenderNodeBuildJob jobs[kMaxRenderNodeBuildJobs];
    int64_t rangeStart[kMaxRenderNodeBuildJobs] = {};
    int64_t rangeLength[kMaxRenderNodeBuildJobs] = {};
    int jobCount = 0;
    uint32_t base = 0; // queue size when the build was scheduled
    JobFence fence;
    uint32_t flags = 0;
    uint32_t rendererNodeCount = 0;
    void* scratch[kMaxRendererNodeBuilderTypes] = {};
};

RenderNodeBuildJobHeader* ScheduleRenderNodeBuild(RenderNodeQueue& queue, const RenderNodeBuildInput& input, uint32_t flags);
// True when the final node count differs from the count the jobs wrote.
bool FinishRenderNodeBuild(RenderNodeBuildJobHeader* header);
bool BuildRenderNodes(RenderNodeQueue& queue, const RenderNodeBuildInput& input, uint32_t flags);

// The combine step on its own: closes the holes that jobs left behind their
// written prefixes and returns the node count.
uint32_t CompactRenderNodeJobs(RenderNode* nodes, const int64_t* rangeStart, uint32_t* written, int jobCount);

// Runs `function` for every index on the job queue, or inline when the
// process has none, then `combine` once.
void RunJobForEachAndWait(void (*function)(void*, unsigned), void* userData, unsigned count, void (*combine)(void*));
