#pragma once

// Per-camera geometry of the visible particle renderers: one job record per
// system with what its generators need, the buffer each system's job writes
// in the frame's shared dynamic chunk, one index-only job writing the quad
// indices all quad systems share, and the jobs themselves.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Particles/Rendering/ParticleRenderTypes.h"

class BaseRenderer;
class Camera;
class ParticleStorage;
class ParticleSystem;
class ParticleSystemRenderer;
struct ParticleSystemModuleSet;

// Quads the shared index list holds at most: 16-bit indices reach 65536 vertices.
constexpr uint32_t kMaxSharedParticleQuads = 16384;
// Vertices of one mesh batch stay below this.
constexpr uint32_t kMaxMeshBatchVertices = 65535;

enum ParticleJobFlags : uint32_t
{
    kParticleJobTilesMask = 0xFFFFFF, // tiles x | tiles y << 12
    kParticleJobUVChannelShift = 24,
    kParticleJobHasFrames = 1u << 29,
    kParticleJobRandomFlip = 1u << 30,
    kParticleJobLocalSpace = 1u << 31,
};

// Everything one system's generators read; the live renderer never.
struct ParticleGeometryJobRecord
{
    Matrix4x4f viewMatrix;
    Matrix4x4f inverseViewMatrix;
    Matrix4x4f particleToWorld;
    Matrix4x4f particleToCamera;
    Matrix4x4f systemRotation;
    Vector3f cameraVelocity;
    uint32_t flags;
    float depthRow[4];
    float perspectiveMinFactor, perspectiveMaxFactor;
    float orthographicMin, orthographicMax;
    float frameCount;
    float invTilesX, invTilesY;
    Vector3f axisA, axisB;
    float normalRadialFactor;
    Vector3f normalOffset;
    Vector3f worldScale;
    MeshParticleBatches meshBatches;
    ParticleRendererSettings settings;
    ParticleStorage* storage;           // one counted reference; null for the index-only job
    ParticleSystemModuleSet* modules;   // kept alive by the same count
    float flipU, flipV;                 // the texture-sheet flips, copied for the job
    uint32_t tilesX() const { return flags & 0xFFF; }
    uint32_t tilesY() const { return (flags >> 12) & 0xFFF; }
};

// Fills the camera and system part of a record.
void SetupGeometryJobRecord(ParticleSystemRenderer& renderer, ParticleSystem& system, Camera& camera, const Matrix4x4f& viewMatrix,
    ParticleGeometryJobRecord& record, float viewportWidth);

// Counts meshes and particles into batches of fewer than 65535 vertices,
// at most 8; takes a reference on each mesh's shared data. Warns once when
// the particles need more.
void BuildMeshParticleBatches(const ParticleRendererSettings& settings, const ParticleSystemRenderer& renderer, const ParticleStorage& storage,
    MeshParticleBatches& batches);
// Drops the batches' references on mesh data.
void ReleaseMeshParticleBatches(MeshParticleBatches& batches);

// The per-frame values of a system's particles (colour, sizes, frame) and,
// when it sorts, its draw order; the record's per-job values (camera
// velocity in camera space, quad axes, normals, flags).
void PrepareGeometryJobFrame(ParticleGeometryJobRecord& record, ParticleRenderValues& values);

// Writes the shared quad indices: quad q at vertex 4q, triangles (0, 1, 2), (0, 2, 3).
void WriteSharedQuadIndices(uint16_t* out, uint32_t indexCount);

// Builds the geometry of one job request: quads or mesh instances into
// `vertices` (and `indices`), then drops the record's reference on the
// storage (the last one frees storage and modules).
void RunParticleGeometryJob(DynamicGeometryJob& request, ParticleGeometryJobRecord& record);

// The per-camera preparation over the particle renderers a camera draws.
void ScheduleParticleGeometryJobs(BaseRenderer* const* renderers, size_t count, Camera* camera, const Matrix4x4f& viewMatrix);

struct ParticleTrailJobRecord;
// The trail module's count for the frame, and the trail writer.
uint32_t GetParticleTrailVertexCount(ParticleSystem& system);
void WriteParticleTrails(void* vertices, uint32_t vertexCount, ParticleStorage* storage, ParticleSystemModuleSet* modules,
    const ParticleTrailJobRecord& record);

// Trail geometry is its own job kind, reached through these two (a test may put its own in).
struct ParticleTrailGeometry
{
    // Trail vertices (24 bytes each) of the system this frame.
    uint32_t (*vertexCount)(ParticleSystem& system) = &GetParticleTrailVertexCount;
    // Writes them; the job holds one reference on the storage, which it releases.
    void (*write)(void* vertices, uint32_t vertexCount, ParticleStorage* storage, ParticleSystemModuleSet* modules,
        const ParticleTrailJobRecord& record) = &WriteParticleTrails;
};
void SetParticleTrailGeometry(const ParticleTrailGeometry& trails);
