#pragma once

// IRaycast: the 3D scene queries other modules use through
// GetRaycastInterface (engine modules; null without the physics module).

#include <cstdint>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/ParticleCollisionRecords.h"

class Collider;
class GameObject;

struct Ray3f
{
    Vector3f origin;
    Vector3f direction; // unit length
};

// One hit of a query: face index -1 unless a triangle mesh was hit.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceIndex;
    float distance;
    Vector2f textureCoord;
    Collider* collider;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}
    // Particle segments against the scene's colliders on `layerMask` (those on
    // moving bodies only with `dynamic`); lanes whose index is `count` or more
    // are empty. At most `maxShapes` colliders are considered; `interior`
    // counts a sphere that starts inside a collider as a hit.
    virtual void CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits,
        uint32_t layerMask, bool dynamic, int32_t maxShapes, int32_t reserved, bool interior) = 0;
    // The same against the given colliders.
    virtual void CollideParticlesWithColliders(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, Collider* const* colliders,
        size_t colliderCount, dynamic_array<CollisionHit>& hits) = 0;
    // The nearest hit; trigger interaction 0 follows the physics settings, 1
    // ignores triggers, 2 hits them.
    virtual bool Raycast(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit) = 0;
    virtual bool RaycastTest(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction) = 0;
    // Every hit, appended to `hits`.
    virtual void RaycastAll(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& hits) = 0;
    // The game object of the hit collider's body, else of the collider; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
