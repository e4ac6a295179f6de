#pragma once

// The trail job: every particle's recorded trail points plus its current
// position become one ribbon strip; all strips of a system are joined into
// one strip by repeated end vertices.

#include <cstdint>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class ParticleStorage;
struct ParticleSystemModuleSet;
struct LineBuilderVertex;

// What the trail job of one system is given besides its particles and modules.
struct ParticleTrailJobRecord
{
    // The view matrix for world-space points of a local system, else the particles' space to camera.
    Matrix4x4f pointToCamera;
    Matrix4x4f inverseView;
    Matrix4x4f localToWorld;
    Vector3f worldScale = Vector3f(1, 1, 1);
    bool sizeAffectsWidth = true;
    bool inheritParticleColor = true;
    bool meshRenderer = false;
    bool worldPointsForLocalSystem = false;
};

// The vertices of every trail: 2n + 4 for each particle with n ≥ 1 stored points.
uint64_t CountParticleTrailVertices(const ParticleStorage& storage);
// Writes at most `vertexCount` vertices (the count reserved when the job was
// scheduled); what the trails leave of it is filled with degenerate copies.
void WriteParticleTrailVertices(LineBuilderVertex* out, uint32_t vertexCount, const ParticleStorage& storage, const ParticleSystemModuleSet& modules,
    const ParticleTrailJobRecord& record);
