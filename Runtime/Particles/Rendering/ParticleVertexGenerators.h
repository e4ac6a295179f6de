#pragma once

// The generators that turn one system's particles into vertices inside the
// job's buffer: quads for the four quad modes (four vertices a particle,
// drawn with the shared quad indices) and mesh instances with their indices.

#include <cstddef>
#include <cstdint>
#include "Runtime/Particles/Rendering/ParticleRenderTypes.h"

class ParticleStorage;
class SharedMeshData;
struct ParticleGeometryJobRecord;

// Writes 4 × (count rounded up to 4) vertices in draw order; the padding
// repeats the last particle.
void GenerateParticleQuads(uint8_t* vertices, const ParticleGeometryJobRecord& record, const ParticleStorage& storage,
    const ParticleRenderValues& values);

// Writes the instances and indices of the record's mesh batches.
void GenerateMeshInstances(uint8_t* vertices, uint16_t* indices, const ParticleGeometryJobRecord& record, const ParticleStorage& storage,
    const ParticleRenderValues& values);

// One mesh instance of one particle, in the layout of the settings.
struct MeshParticleInstance
{
    Matrix4x4f instance;   // rotation × size (× world scale) in the first three columns, centre in the fourth
    Matrix4x4f normal;     // the rotation alone
    Vector3f pivotOffset;  // added in mesh space
    uint32_t color;        // RGBA bytes
    float frame;           // texture-sheet position in [0, 1]
    size_t particle;
};

// What the writer needs of the job besides the instance.
struct MeshParticleWriterContext
{
    const ParticleRendererSettings* settings;
    const ParticleStorage* storage;
    uint32_t tilesX = 1, tilesY = 1;
    uint32_t sheetSets = 0; // bit k: the texture sheet applies to set k
    bool withFrames = false;
    bool hasNormal = false, hasColor = false, hasTangent = false;
    uint32_t uvSets = 0; // texture-coordinate sets written
    // With custom streams: the particle's block and where per-vertex kinds go.
    uint8_t* block = nullptr;
    const int16_t* slots = nullptr;
};

namespace MeshParticleWriter
{
// Appends every vertex of the mesh for one particle; returns the cursor past them.
uint8_t* WriteInstance(uint8_t* out, const SharedMeshData& mesh, const MeshParticleInstance& instance, const MeshParticleWriterContext& context);
}
