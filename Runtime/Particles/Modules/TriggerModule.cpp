/*
 * Tests each particle's path over the last step against the resolved colliders and then ignores,
 * kills or reports it. ResolveColliders runs first and fills the collider lists; Update packs the
 * particles into groups of four, lets the 3D and 2D services mark them, and compares the marks
 * with the inside bits of the step before. Those bits live in the storage and are kept only when
 * an action needs them. Killing just raises the age, so indices stay valid throughout Update.
 */
#include "Runtime/Particles/Modules/TriggerModule.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
// Just above 100: dead at the system's next removal pass.
constexpr float kTriggerDeadAge = 100.00000762939453f;

bool TriggerBit(const dynamic_array<uint32_t>& bits, size_t i)
{
    // Particle 37 is bit 5 of word 1. An index beyond the stored words reads as not inside.
    return i / 32 < bits.size() && ((bits[i / 32] >> (i % 32)) & 1u) != 0;
}

void SetTriggerBit(dynamic_array<uint32_t>& bits, size_t i, bool on)
{
    if (i / 32 >= bits.size())
        return;
    const uint32_t mask = 1u << (i % 32);
    bits[i / 32] = on ? (bits[i / 32] | mask) : (bits[i / 32] & ~mask);
}

void ReportTriggerParticle(ParticleStorage& storage, int list, size_t i)
{
    // The list gets a copy of the particle as it is now, so a report made before a kill still
    // shows the age from before it.
    ParticleRecord record;
    storage.CopyToParticleRecords(&record, 1, i);
    storage.triggerLists[list].push_back(record);
}

Vector3f TriggerLaneValue(const dynamic_array<float>* axes, size_t i)
{
    return Vector3f(axes[0][i], axes[1][i], axes[2][i]);
}
} // namespace

void TriggerModule::CheckConsistency()
{
    radiusScale = std::max(radiusScale, 0.01f);
}

void TriggerModule::ResolveColliders(ParticleTriggerColliders& out, IRaycast* raycast, IPhysics2D* physics2D) const
{
    // Starting from an empty result means that the early return leaves both counts at 0, whatever
    // `out` held before.
    out = ParticleTriggerColliders();
    out.raycast = raycast;
    out.physics2D = physics2D;
    if (IgnoresAll())
        return;
    int32_t ids[kMaxShapes];
    // Looked up once and then kept, so the type has to be registered before the first call that
    // gets this far.
    static const TypeRecord* const collider3D = TypeRegistry::FindTypeByName("Collider");
    for (int k = 0; k < kMaxShapes; ++k)
    {
        // Stored before any `continue`, because the 2D query below reads all six IDs, even when
        // there is no 3D service.
        ids[k] = collisionShapes[k].instanceID;
        if (raycast == nullptr || collider3D == nullptr || ids[k] == 0)
            continue;
        Voror::Component* component = dynamic_object_cast<Voror::Component>(Object::IDToPointer(ids[k]));
        GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
        // The reference may name any component; the collider is looked for on its game object. One
        // slot adds at most one entry, so the array of six cannot overflow.
        if (go != nullptr)
            if (Voror::Component* collider = go->FindComponentOfType(collider3D))
                out.colliders3D[out.count3D++] = reinterpret_cast<Collider*>(collider);
    }
    if (physics2D != nullptr)
        out.count2D = physics2D->GetCollidersByInstanceID(ids, kMaxShapes, out.colliders2D);
}

void TriggerModule::Update(ParticleStorage& storage, size_t first, float dt, const ParticleTriggerColliders& colliders,
    const Matrix4x4f* localToWorld) const
{
    // Every list is emptied each step: the system reports them after the step, and
    // lists only appended to would grow without end.
    for (dynamic_array<ParticleRecord>& list : storage.triggerLists)
        list.clear();
    const size_t count = storage.GetParticleCount();
    if (first >= count || IgnoresAll())
        return;
    // This has to come before `keep` is read, which asks the storage whether the bits are really
    // there.
    storage.SetTriggerFlags(KeepsPreviousInside());
    dynamic_array<uint32_t>& was = storage.triggerFlags;
    const bool keep = storage.HasTriggerFlags();
    // With no colliders nothing needs testing, but particles marked inside must still leave. The
    // walk starts at 0 rather than `first`, because all the bits are cleared afterwards.
    if (colliders.count3D == 0 && colliders.count2D == 0)
    {
        // The colliders are gone: whatever was inside has left.
        for (size_t i = 0; keep && i < count; ++i)
            if (TriggerBit(was, i))
            {
                if (exit == kReport)
                    ReportTriggerParticle(storage, kExitList, i);
                else if (exit == kKill)
                    storage.agePercent[i] = kTriggerDeadAge;
            }
        // Without this the same particles would leave again in the next step.
        std::fill(was.begin(), was.end(), 0u);
        return;
    }

    const size_t n = count - first;
    dynamic_array<ParticleTriggerGroup> groups(kMemTempAlloc);
    // Rounded up, so 6 particles take 2 groups. The memory is uninitialised, which is why each
    // result is set to 0 in the loop.
    groups.resize_uninitialized((n + 3) / 4);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        ParticleRayBatch& rays = groups[g].rays;
        for (int l = 0; l < 4; ++l)
        {
            groups[g].result[l] = 0;
            // A last group that is not full repeats the last particle, out of range.
            const size_t i = std::min(first + g * 4 + size_t(l), count - 1);
            const Vector3f position = TriggerLaneValue(storage.position, i);
            const Vector3f velocity = TriggerLaneValue(storage.velocity, i) + TriggerLaneValue(storage.animatedVelocity, i);
            // The path is taken as a straight line that ends at the current position: at x = 5
            // with speed 10 and a step of 0.1 it starts at x = 4.
            Vector3f start = position - velocity * dt, end = position;
            if (localToWorld != nullptr)
            {
                start = localToWorld->MultiplyPoint3(start);
                end = localToWorld->MultiplyPoint3(end);
            }
            float size = storage.size[0][i];
            if (storage.Has3DSize())
                size = std::max({ size, storage.size[1][i], storage.size[2][i] });
            // Padding lanes get the index `count`, which no particle has. With `first` 10 and
            // `count` 16, the second group carries 14, 15, 16, 16.
            rays.index[l] = first + g * 4 + size_t(l) < count ? uint32_t(i) : uint32_t(count);
            rays.startX[l] = start.x, rays.startY[l] = start.y, rays.startZ[l] = start.z;
            rays.endX[l] = end.x, rays.endY[l] = end.y, rays.endZ[l] = end.z;
            // Half the largest size is the radius: size 2 at scale 1 gives 1.
            rays.radius[l] = 0.5f * radiusScale * size;
        }
    }
    if (colliders.count3D > 0 && colliders.raycast != nullptr)
    {
        // The 3D query takes a plain array of ray batches, whereas the groups hold results as
        // well, so the rays are copied out.
        dynamic_array<ParticleRayBatch> batches(kMemTempAlloc);
        batches.resize_uninitialized(groups.size());
        for (size_t g = 0; g < groups.size(); ++g)
            batches[g] = groups[g].rays;
        dynamic_array<CollisionHit> hits(kMemTempAlloc);
        colliders.raycast->CollideParticlesWithColliders(batches.data(), batches.size(), uint32_t(count), colliders.colliders3D, colliders.count3D,
            hits);
        // Hits name particles by storage index, so `first` is subtracted to find the lane: with
        // `first` 10, particle 15 is lane 1 of group 1. The range check also drops hits on padding
        // lanes.
        for (const CollisionHit& hit : hits)
            if (hit.particleIndex >= first && hit.particleIndex < count)
                groups[(hit.particleIndex - first) / 4].result[(hit.particleIndex - first) % 4] = 1;
    }
    if (colliders.count2D > 0 && colliders.physics2D != nullptr)
        colliders.physics2D->FindParticlesInColliders(groups.data(), groups.size(), colliders.colliders2D, colliders.count2D);

    for (size_t i = first; i < count; ++i)
    {
        const bool in = groups[(i - first) / 4].result[(i - first) % 4] != 0;
        // Read before the bit is overwritten below. Without kept bits this is false, so nothing
        // counts as having left.
        const bool before = keep && TriggerBit(was, i);
        if (inside == kReport && in)
            ReportTriggerParticle(storage, kInsideList, i);
        if (outside == kReport && !in)
            ReportTriggerParticle(storage, kOutsideList, i);
        if (enter == kReport && in && !before)
            ReportTriggerParticle(storage, kEnterList, i);
        if (exit == kReport && !in && before)
            ReportTriggerParticle(storage, kExitList, i);
        bool kill = exit == kKill && !in && before;
        if (keep)
            SetTriggerBit(was, i, in);
        // Killing on entry needs no earlier state: a particle found inside is killed in that same
        // step, so `enter` acts like `inside` here.
        kill = kill || ((inside == kKill || enter == kKill) && in) || (outside == kKill && !in);
        // Set after the reports, so the lists hold the particle with its age before the kill.
        if (kill)
            storage.agePercent[i] = kTriggerDeadAge;
    }
}
