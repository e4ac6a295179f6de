/*
 * Holds the data types for geometry fed one vertex at a time and for geometry jobs that fill
 * mapped buffers. ImmediateModeState pairs the vertex being assembled with a write pointer and its
 * dynamic chunk, and its constructor calls ResetCurrent. GeometryJobSet keeps per-job entries and
 * fences next to one shared chunk with its own counts and fence.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Utilities/VersionedIndexAllocator.h"

// One immediate-mode vertex: position, normal, colour, four texture coordinates.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
// 3 + 3 + 4 + 12 = 22 floats of 4 bytes, with no padding.
static_assert(sizeof(ImmediateVertexData) == 88, "immediate vertex layout");

enum
{
    kImmediateChunkVertices = 768,
    // Bits 0 to 6, one per channel: (1 << 7) - 1.
    kImmediateAllChannels = 127,
};

// The immediate vertex format: one stream, channels 0-6.
VertexChannelLayout GetImmediateVertexLayout();

struct ImmediateModeState
{
    int32_t channelMask = kImmediateAllChannels;
    ImmediateVertexData* writePtr = nullptr;
    DynamicVBOChunkHandle chunk;
    ImmediateVertexData current{};
    ImmediateVertexData saved{};
    int32_t mode = 0;
    int32_t count = 0;
    uint8_t skipShaderCheck = 0;

    ImmediateModeState() { ResetCurrent(); }
    void ResetCurrent();
};

// The device's geometry jobs and their mapped buffers.
struct GeometryJobSet
{
    struct Entry
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        int32_t vertexBytes = 0;
        int32_t indexBytes = 0;
        JobFence fence;
    };

    // Recursive, so a thread already holding it can lock it again.
    std::recursive_mutex lock;
    std::vector<Entry> entries;
    DynamicVBOChunkHandle sharedChunk;
    int32_t sharedVertexCount = 0;
    int32_t sharedIndexCount = 0;
    std::atomic<int32_t> sharedPending{ 0 };
    JobFence sharedFence;
    VersionedIndexAllocator handles;
    std::vector<JobFence> pendingFences;

    GeometryJobSet();
};
