#pragma once

// The records particle world collision hands to the physics queries: four
// particle segments a batch, lane by lane, and one hit per particle that met a
// collider (origin, direction, normal and intersection in world space).

#include <cstdint>

#include "Runtime/Math/Vector.h"

struct alignas(16) ParticleRayBatch
{
    uint32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};

// Four particles handed to the trigger tests: their segments, then one flag
// per lane that a test sets to 1 when the particle is inside a collider.
struct alignas(16) ParticleTriggerGroup
{
    ParticleRayBatch rays;
    int32_t result[4];
};
static_assert(sizeof(ParticleTriggerGroup) == 144, "nine rows of four lanes");

struct CollisionHit
{
    uint32_t particleIndex;
    Vector3f origin;
    Vector3f direction;
    Vector3f normal;
    Vector3f intersection;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};
static_assert(sizeof(CollisionHit) == 60, "a hit record is 60 bytes");
