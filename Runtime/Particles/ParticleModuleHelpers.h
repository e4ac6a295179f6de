#pragma once

// Small helpers several modules share: mapping a speed range onto 0…1,
// converting module-space vectors into the simulation space, a particle's
// world position and velocity, and a parent particle's request to a
// sub-emitter.

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class ParticleStorage;
struct Rand;

// A speed s maps to s·scale + offset: 0 at min, 1 at max. With equal ends
// there is no slope: speeds at or above max map to 1, the rest to 0.
struct BySpeedRange
{
    float scale = 0.0f;
    float offset = 0.0f;
    float threshold = 0.0f;
    bool equalEnds = false;

    static BySpeedRange GetScaleOffset(float min, float max);
    float Map(float speed) const { return equalEnds ? (speed >= threshold ? 1.0f : 0.0f) : speed * scale + offset; }
};

// Module space to simulation space. False (and identity) when both are the
// same space, so callers skip the conversion.
bool GetModuleSpaceMatrix(bool simulateInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
    const Matrix4x4f& worldToLocal, Matrix3x3f& toSimulation);
// Also the way back, simulation space to module space.
bool GetModuleSpaceMatrices(bool simulateInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
    const Matrix4x4f& worldToLocal, Matrix3x3f& toSimulation, Matrix3x3f& toModule);

// Position, and velocity plus animated velocity, in world space.
void GetParticleWorldPositionAndVelocity(bool simulateInWorldSpace, const Matrix4x4f& localToWorld, const ParticleStorage& storage,
    size_t index, Vector3f& position, Vector3f& velocity);

// What a parent particle hands a sub-emitter.
struct SubEmitterSpawnRequest
{
    void* emissionState = nullptr;
    Vector3f position;
    Vector3f velocity;
    ColorRGBA32 color;
    Vector3f size;
    Vector3f rotation;
    Vector3f rotationAxis;
    int32_t subEmitterIndex = 0;
    float dt = 0.0f;
    float t = 0.0f;
    float pendingTime = 0.0f;
    uint64_t totalCount = 0;
    uint64_t continuousCount = 0;
};

// Fills the request from particle `index` of the parent: world position and
// velocity, and colour, size and rotation as the `properties` bits inherit them.
void FillSubEmitterSpawnRequest(SubEmitterSpawnRequest& request, bool simulateInWorldSpace, const Matrix4x4f& localToWorld,
    const ParticleStorage& storage, size_t index, int32_t properties);

// Particles a collision or death sub-emitter spawns from its first burst's
// minimum and maximum counts, drawing from the emission state's generator.
uint32_t SubEmitterBurstCount(uint32_t minCount, uint32_t maxCount, Rand& random);

struct ParticleRecord;
struct ParticleSystemModuleSet;
// One particle's current size as a single factor (its size with the Size and
// Size by Speed modules): x alone, or across x and y, or the volume's cube
// root for meshes, with per-axis sizes.
float ParticleSizeFactor(const ParticleStorage& storage, const ParticleSystemModuleSet& modules, const ParticleRecord& particle, bool meshRenderMode);
// One particle's current colour: its colour with the Color and Color by Speed modules.
ColorRGBA32 ParticleCurrentColor(const ParticleSystemModuleSet& modules, const ParticleRecord& particle);
