#pragma once

// IPhysics2D: what the player loop and other modules ask of 2D physics,
// through GetPhysics2DInterface (engine modules; null without the 2D physics
// module, and callers then skip their 2D physics work).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/ParticleCollisionRecords.h"

class Collider2D;
class Rigidbody2D;
class GameObject;
struct Collision2D;
struct RaycastHit2D;
namespace ScriptRuntime
{
struct Object;
}

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    virtual void FixedUpdate() = 0;
    virtual void InterpolateRigidbodies() = 0;
    // True when a body's velocity is not to be used (no library body, static or kinematic).
    virtual bool IsRigidbodyKinematic(const Rigidbody2D& body) const
    {
        (void)body;
        return true;
    }
    // A body's velocity; zero for a static one or without a library body.
    virtual Vector2f GetRigidbodyVelocity(const Rigidbody2D& body) const
    {
        (void)body;
        return Vector2f(0, 0);
    }
    // Particle segments against the 2D colliders on `layerMask` overlapping
    // the batches' bounds (at most `maxShapes` of them): one hit appended per
    // lane below `count` that meets one.
    virtual void CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits,
        uint32_t layerMask, int32_t maxShapes)
    {
        (void)batches, (void)batchCount, (void)count, (void)hits, (void)layerMask, (void)maxShapes;
    }
    // A 3D ray (unit direction not needed) against the 2D colliders on
    // `layerMask`: true when a hit was written.
    virtual bool RaycastSingle(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, RaycastHit2D& hit, float distance)
    {
        (void)origin, (void)direction, (void)layerMask, (void)hit, (void)distance;
        return false;
    }
    // The game object of the hit collider's rigid body, else of the collider; null without one.
    virtual GameObject* GetHitGameObject(const RaycastHit2D& hit)
    {
        (void)hit;
        return nullptr;
    }
    // For each ID that names a live object, the first 2D collider of its game
    // object into `out` (room for `count`); returns how many were written.
    // Main thread: the lookup reads the instance-ID map.
    virtual size_t GetCollidersByInstanceID(const int32_t* ids, size_t count, Collider2D** out)
    {
        (void)ids, (void)count, (void)out;
        return 0;
    }
    // Sets a lane's result to 1 when a collider contains the particle's start
    // or its segment crosses the collider; other lanes keep theirs.
    virtual void FindParticlesInColliders(ParticleTriggerGroup* groups, size_t groupCount, Collider2D* const* colliders, size_t colliderCount)
    {
        (void)groups, (void)groupCount, (void)colliders, (void)colliderCount;
    }
    // The script Collision2D of a collision message's record, as its receiver
    // sees it (none without scripts).
    virtual ScriptRuntime::Object* CreateCollision2DObject(const Collision2D& record)
    {
        (void)record;
        return nullptr;
    }
};
