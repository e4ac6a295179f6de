#pragma once

// The 3D query service behind IRaycast, over the kit's world: rays, box
// overlaps and particle segments, filtered by the engine's rules (layer mask,
// triggers by the query's mode, bodies with collision detection off unseen).

#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Math/Quaternion.h"

class PhysicsQueries final : public IRaycast
{
public:
    void CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits,
        uint32_t layerMask, bool dynamic, int32_t maxShapes, int32_t reserved, bool interior) override;
    void CollideParticlesWithColliders(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, Collider* const* colliders,
        size_t colliderCount, dynamic_array<CollisionHit>& hits) override;
    bool Raycast(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit) override;
    bool RaycastTest(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction) override;
    void RaycastAll(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& hits) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) override;

    // Calls `visit(collider)` for every collider whose shape overlaps the box;
    // layer and trigger rules are the caller's.
    template<class F>
    void OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, F visit);

private:
    void OverlapBoxShapes(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, void (*visit)(Collider*, void*),
        void* context);
};

template<class F>
void PhysicsQueries::OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, F visit)
{
    OverlapBoxShapes(center, halfExtents, rotation, [](Collider* c, void* f) { (*static_cast<F*>(f))(c); }, &visit);
}

// Whether a query with this trigger interaction (0 the settings', 1 no, 2 yes) hits triggers.
bool QueriesHitTriggers(int32_t triggerInteraction);
PhysicsQueries& GetPhysicsQueries();
