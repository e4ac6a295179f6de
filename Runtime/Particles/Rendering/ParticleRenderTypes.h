#pragma once

// The records particle drawing passes between the renderer, the per-camera
// preparation and the geometry jobs: the renderer's settings block (copied
// whole into every job), the draw record a job fills for the node builders,
// mesh batches, the per-particle render values and the sort keys.

#include <cstdint>
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class Mesh;
class MeshVertexFormat;
class SharedMeshData;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderFacingQuad = 0,
    kParticleRenderStretchedQuad = 1,
    kParticleRenderFlatQuad = 2,
    kParticleRenderUprightQuad = 3,
    kParticleRenderMeshInstance = 4,
    kParticleRenderHidden = 5,
};

enum ParticleSortMode : uint16_t
{
    kParticleSortUnsorted = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestOnTop = 2,
    kParticleSortYoungestOnTop = 3,
};

enum ParticleRenderAlignment : int32_t
{
    kParticleAlignToView = 0,
    kParticleAlignToWorld = 1,
    kParticleAlignToLocal = 2,
    kParticleFaceCameraPosition = 3,
};

// The kinds of data a particle vertex may carry; 39 ends a list.
enum ParticleVertexStream : uint8_t
{
    kParticleStreamPosition = 0,
    kParticleStreamNormal,
    kParticleStreamTangent,
    kParticleStreamColor,
    kParticleStreamUVSet0,
    kParticleStreamUVSet1,
    kParticleStreamUVSet2,
    kParticleStreamUVSet3,
    kParticleStreamFrameBlend,
    kParticleStreamFrameIndex,
    kParticleStreamCenter,
    kParticleStreamCornerIndex,
    kParticleStreamSize1,
    kParticleStreamSize2,
    kParticleStreamSize3,
    kParticleStreamRotationZ,
    kParticleStreamRotation3,
    kParticleStreamAngularVelocityZ,
    kParticleStreamAngularVelocity3,
    kParticleStreamVelocity,
    kParticleStreamSpeed,
    kParticleStreamNormalizedAge,
    kParticleStreamInvStartLifetime,
    kParticleStreamFixedRandom1,
    kParticleStreamFixedRandom4 = kParticleStreamFixedRandom1 + 3,
    kParticleStreamAgeRandom1,
    kParticleStreamAgeRandom4 = kParticleStreamAgeRandom1 + 3,
    kParticleStreamCustom1x1,
    kParticleStreamCustom1x4 = kParticleStreamCustom1x1 + 3,
    kParticleStreamCustom2x1,
    kParticleStreamCustom2x4 = kParticleStreamCustom2x1 + 3,
    kParticleStreamEnd = 39,
};
static_assert(kParticleStreamCustom2x4 == 38, "stream numbering");

// A stream list: up to 39 kinds, then the end marker.
constexpr int kParticleStreamListSize = 40;
constexpr int kParticleStreamMaxEntries = 39;

// The renderer's settings, in its field order; jobs read only this copy.
struct ParticleRendererSettings
{
    uint16_t renderMode = kParticleRenderFacingQuad;
    uint16_t sortMode = kParticleSortUnsorted;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t renderAlignment = kParticleAlignToView;
    Vector3f pivot = Vector3f(0, 0, 0);
    bool useCustomVertexStreams = false;
    // The custom flag the active list was built for; its opposite forces a rebuild.
    bool lastCustomFlag = true;
    uint32_t streamHash = 0;
    uint8_t vertexStreams[kParticleStreamListSize] = { kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor,
        kParticleStreamUVSet0, kParticleStreamEnd };
    uint8_t activeStreams[kParticleStreamListSize] = { kParticleStreamEnd };
    uint16_t vertexStride = 0;
    uint16_t customBlockSize = 0;
    uint16_t uvStreamCount = 0;
    Mesh* meshes[4] = {};
};

// Where each mesh batch ends, counted from the system's first particle,
// vertex and index; a batch stays within the reach of 16-bit indices.
struct MeshParticleBatches
{
    enum { kMaxBatches = 8, kMaxMeshes = 4 };
    struct MeshEntry
    {
        uint32_t indexCount = 0;
        const uint16_t* indices = nullptr;
        SharedMeshData* shared = nullptr; // one counted reference while a job holds it
    };
    uint16_t meshCount = 0;
    uint16_t batchCount = 0;
    int32_t largestVertexCount = 0;
    uint32_t particleEnd[kMaxBatches] = {};
    uint32_t vertexEnd[kMaxBatches] = {};
    uint32_t indexEnd[kMaxBatches] = {};
    MeshEntry meshes[kMaxMeshes];
};

// The geometry of one frame for one renderer, copied whole into its render nodes.
struct ParticleSystemRenderData
{
    DynamicVBOChunkHandle particleChunk;
    int32_t firstVertex = 0; // bytes into the chunk
    int32_t firstIndex = 0;  // bytes into the chunk
    int32_t particleCount = 0;
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    MeshParticleBatches meshBatches;
    MeshVertexFormat* vertexFormat = nullptr;
    int32_t vertexStride = 0;
    uint8_t oddNegativeScale = 0;
    DynamicVBOChunkHandle trailChunk;
    int32_t trailVertexCount = 0;
    int32_t trailFirstVertex = 0;
    uint16_t renderMode = kParticleRenderFacingQuad;
};

// One entry of a draw order: the particle and its key; larger key bits draw first.
struct ParticleSortKey
{
    uint32_t index;
    float key;
};
static_assert(sizeof(ParticleSortKey) == 8, "sort entry layout");

// What a particle looks like this frame, computed before generating: arrays
// padded to a multiple of four particles.
struct ParticleRenderValues
{
    size_t count = 0;
    uint32_t* colors = nullptr; // RGBA bytes
    float* sizeX = nullptr;
    float* sizeY = nullptr; // sizeX unless the storage has 3D size
    float* sizeZ = nullptr;
    float* frames = nullptr;        // texture-sheet frame in [0, 1]; null without a sheet
    ParticleSortKey* order = nullptr; // null when unsorted
    void* block = nullptr;

    // False when the memory cannot be had (nothing allocated).
    bool Allocate(size_t particleCount, bool withFrames, bool with3DSize, bool withOrder);
    void Free();
    // The i-th particle in draw order.
    uint32_t ParticleAt(size_t i) const { return order != nullptr ? order[i].index : uint32_t(i); }
};

constexpr size_t RoundUpToFour(size_t n) { return (n + 3) & ~size_t(3); }
