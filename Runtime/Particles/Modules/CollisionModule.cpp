/*
 * Finds where particles meet planes or scene colliders, then bounces, slows, ages or kills them.
 * CollectPlanes comes first, filling the plane list and making the cache; PlanesToSimulationSpace
 * then converts the planes in place, and Update uses both. Detection appends CollisionHit records
 * without touching the particles, and ApplyCollisions does the writing. At higher quality, world
 * mode casts rays for a window of particles within a budget and answers the others from a cache of
 * earlier hits. The run state carries the window start and the remaining budget between calls.
 */
#include "Runtime/Particles/Modules/CollisionModule.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Modules/ParticleCollisionCache.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
    // Unit normal and the plane distance scaled alike; tiny and huge normals
    // are brought near 1 first so that the length does not under- or overflow.
    void NormalizePlane(Vector3f& n, float& d)
    {
        const float m = std::max({ std::fabs(n.x), std::fabs(n.y), std::fabs(n.z) });
        // A zero normal is left alone instead of being divided by zero. Otherwise normal (0, 2, 0)
        // with distance −6 becomes (0, 1, 0) with −3, which is the same plane.
        if (!(m > 0.0f))
            return;
        n = n / m;
        d = d / m;
        const float length = Magnitude(n);
        n = n / length;
        d = d / length;
    }

    float CollisionSize(const ParticleStorage& storage, size_t i)
    {
        float s = storage.size[0][i];
        // With separate sizes per axis the largest one counts, so the collision sphere is as wide
        // as the longest side.
        if (storage.Has3DSize())
            s = std::max({ s, storage.size[1][i], storage.size[2][i] });
        return s;
    }

    Vector3f Position(const ParticleStorage& p, size_t i)
    {
        return Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]);
    }

    Vector3f TotalVelocity(const ParticleStorage& p, size_t i)
    {
        return Vector3f(p.velocity[0][i] + p.animatedVelocity[0][i], p.velocity[1][i] + p.animatedVelocity[1][i],
            p.velocity[2][i] + p.animatedVelocity[2][i]);
    }

    // The rotation of an affine matrix with its scale taken out; the identity when it has none.
    Matrix3x3f PureRotation(const Matrix4x4f& m)
    {
        Matrix3x3f r;
        r.SetIdentity();
        Vector3f x = m.GetAxis(0), y = m.GetAxis(1);
        const float lx = Magnitude(x);
        if (!(lx > 1e-30f))
            return r;
        x = x / lx;
        // Removes the part of y that lies along x, so that a sheared matrix still yields
        // perpendicular axes.
        y = y - x * Dot(x, y);
        const float ly = Magnitude(y);
        if (!(ly > 1e-30f))
            return r;
        y = y / ly;
        // Taken from the cross product rather than the matrix, so the result is a proper rotation
        // even if the matrix mirrors.
        const Vector3f z = Cross(x, y);
        for (int a = 0; a < 3; ++a)
            r.Get(a, 0) = (&x.x)[a], r.Get(a, 1) = (&y.x)[a], r.Get(a, 2) = (&z.x)[a];
        return r;
    }

    // The next float above 100, just enough for an age > 100 test to hold.
    constexpr float kDeadAge = 100.00000762939453f;
}

void CollisionModule::CacheDeleter::operator()(ParticleCollisionCache* cache) const
{
    cache->Clear();
    // The label matches the allocation in CollectPlanes.
    DeleteWithLabel(cache, kMemParticles);
}

CollisionModule::CollisionModule()
{
    m_Dampen.Reset(kMinMaxCurveScalar, 1.0f);
    m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
    m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 1.0f);
    // The state of seed 0 in every lane until the system seeds it.
    for (int l = 0; l < 4; ++l)
    {
        Rand lane(0);
        generator.x[l] = lane.x, generator.y[l] = lane.y, generator.z[l] = lane.z, generator.w[l] = lane.w;
    }
    ResetToDefaults();
}

CollisionModule::~CollisionModule() = default;

void CollisionModule::ResetToDefaults()
{
    enabled = false;
    type = kCollisionPlanes;
    collisionMode = kCollision3D;
    m_Dampen.Reset(kMinMaxCurveScalar, 0.0f);
    m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
    m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    interiorCollisions = true;
    maxCollisionShapes = 256;
    collidesWith.bits = 0xFFFFFFFFu;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
}

void CollisionModule::CheckConsistency()
{
    auto clamp = [](MinMaxCurve& curve, float hi) {
        // The comparison is written so that NaN falls to 0.
        curve.scalar = curve.scalar > 0.0f ? std::min(curve.scalar, hi) : 0.0f;
        curve.BuildOptimizedCurves();
    };
    clamp(m_Dampen, 1.0f);
    // Bounce alone may exceed 1: at 2 a particle leaves with twice its normal speed, before
    // dampening.
    clamp(m_Bounce, 2.0f);
    clamp(m_EnergyLossOnCollision, 1.0f);
    maxKillSpeed = std::max(maxKillSpeed, 0.0f);
    // The upper limit is corrected first because the lower one is cut to it: a minimum of 5 with a
    // maximum of −1 ends as 0 and 0.
    minKillSpeed = std::min(minKillSpeed, maxKillSpeed);
    // Negated so that NaN is also replaced by the smallest scale.
    if (!(radiusScale >= 0.01f))
        radiusScale = 0.01f;
    maxCollisionShapes = std::max(maxCollisionShapes, 0);
}

void CollisionModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    generator.SetSeed(uint32_t(settings.randomSeed));
}

bool CollisionModule::UsesCache() const
{
    // A cell size that is not positive would put every particle in one cell, or none.
    return type == kCollisionWorld && quality > 0 && voxelSize > 0.0f && std::isfinite(voxelSize);
}

void CollisionModule::CollectPlanes(ParticleSystemUpdateData& data)
{
    // Cleared before the type is tested, so that switching away from planes leaves no old ones in
    // the update data.
    data.planes.clear();
    // Update picks up an existing cache but never makes one, so it has to be made here, ahead of
    // the early return for world mode.
    if (!m_Cache && UsesCache())
        m_Cache.reset(VR_NEW(ParticleCollisionCache, kMemParticles)());
    if (type != kCollisionPlanes)
        return;
    for (const ModuleReference<TransformReferenceTag>& reference : planes)
    {
        Transform* transform = dynamic_object_cast<Transform>(Object::IDToPointer(reference.instanceID));
        // References that resolve to no Transform are skipped, so the list can be shorter than the
        // configured one.
        if (transform == nullptr)
            continue;
        Matrix3x3f rotation;
        QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        CollisionPlane plane;
        // The plane faces along the transform's local y axis, and points x on it satisfy
        // Dot(normal, x) + distance = 0. An unrotated transform at (0, 3, 0) gives normal (0, 1,
        // 0) and distance −3, so a particle at height 5 is 2 in front.
        plane.normal = rotation.GetColumn(1);
        plane.distance = -Dot(plane.normal, transform->GetPosition());
        NormalizePlane(plane.normal, plane.distance);
        plane.instanceID = transform->GetInstanceID();
        data.planes.push_back(plane);
    }
}

void CollisionModule::PlanesToSimulationSpace(ParticleSystemUpdateData& data) const
{
    // The collected planes are in world space, so a world-space simulation uses them as they are.
    // In the other case they are overwritten, so this must run once for each CollectPlanes; a
    // second run would apply the matrix twice.
    if (type != kCollisionPlanes || data.settings->moveWithTransform == kSimulationSpaceWorld)
        return;
    const Matrix4x4f& w = data.state->inverseEmitterMatrix;
    for (CollisionPlane& plane : data.planes)
    {
        Vector3f n = w.MultiplyVector3(plane.normal);
        // The plane's point nearest the origin. It is moved as a point while the normal is moved
        // as a direction, and the distance is then rebuilt from the two, because translation and
        // scale change it.
        const Vector3f p = w.MultiplyPoint3(plane.normal * -plane.distance);
        const float length = Magnitude(n);
        // A matrix that flattens the normal to almost nothing gives an arbitrary unit axis instead
        // of a division by a tiny length.
        n = length > 1e-5f ? n / length : Vector3f(0, 0, 1);
        plane.normal = n;
        plane.distance = -Dot(p, n);
        NormalizePlane(plane.normal, plane.distance);
    }
}

void CollisionModule::Update(ParticleSystemUpdateData& data, ParticleStorage& storage, size_t first, float dt)
{
    const size_t count = storage.GetParticleCount();
    if (first >= count)
        return;
    storage.SetRecordCollisionEvents(collisionMessages);
    CollisionUpdateParams params;
    params.bounce = &m_Bounce;
    params.energyLoss = &m_EnergyLossOnCollision;
    params.dampen = &m_Dampen;
    // Squared here so that ApplyCollisions can compare against squared speeds without a root.
    params.minKillSpeedSq = minKillSpeed * minKillSpeed;
    params.maxKillSpeedSq = maxKillSpeed * maxKillSpeed;
    // Size is a diameter, hence the half: size 2 with scale 1 gives radius 1.
    params.radiusFactor = radiusScale * 0.5f;
    params.budgeted = type == kCollisionWorld && quality > 0;
    // A cache kept from earlier settings is ignored unless the current ones still call for it.
    params.cache = params.budgeted && UsesCache() ? m_Cache.get() : nullptr;
    params.raycast = type == kCollisionWorld && collisionMode == kCollision3D ? GetRaycastInterface() : nullptr;
    params.physics2D = type == kCollisionWorld && collisionMode == kCollision2D ? GetPhysics2DInterface() : nullptr;
    const uint64_t start = data.state->raycastWindowStart;
    // Resumes where the previous window stopped. With 100 particles, a stored start of 96 carries
    // on from there, while 120 is past the end and begins again at first. The result is below
    // count either way, which CollideWorld relies on.
    params.windowStart = start < count ? std::max<size_t>(size_t(start), first) : first;
    params.voxelSize = voxelSize;

    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(count, 32));
    // At any quality but 0 dynamic colliders are left out, whatever the flag says.
    const bool dynamic = quality == 0 ? collidesWithDynamic : false;
    if (type == kCollisionPlanes)
        CollidePlanes(data, storage, first, params.radiusFactor, hits);
    else if (type == kCollisionWorld && (params.raycast != nullptr || params.physics2D != nullptr))
        CollideWorld(hits, data, storage, params, first, dynamic, dt);
    if (hits.empty())
        return;
    ApplyCollisions(data, storage, params, hits, dt);
    // Puts the events of one body next to each other. The sort is not stable, so events with equal
    // ids come in no particular order.
    if (storage.RecordsCollisionEvents())
        std::sort(storage.collisionEvents.begin(), storage.collisionEvents.end(),
            [](const CollisionEventRecord& a, const CollisionEventRecord& b) { return a.colliderInstanceID < b.colliderInstanceID; });
}

void CollisionModule::CollidePlanes(const ParticleSystemUpdateData& data, const ParticleStorage& storage, size_t first, float radiusFactor,
    dynamic_array<CollisionHit>& hits) const
{
    for (size_t i = first, n = storage.GetParticleCount(); i < n; ++i)
    {
        const Vector3f p = Position(storage, i), v = TotalVelocity(storage, i);
        const float radius = CollisionSize(storage, i) * radiusFactor;
        for (const CollisionPlane& plane : data.planes)
        {
            const float dist = Dot(plane.normal, p) + plane.distance;
            if (dist > radius)
                continue;
            const float t = Dot(plane.normal, v);
            // Motion parallel to the plane, or none, has no crossing point, and the division below
            // would be by zero.
            if (t == 0.0f)
                continue;
            CollisionHit hit;
            hit.particleIndex = uint32_t(i);
            hit.origin = p;
            hit.direction = v;
            hit.normal = plane.normal;
            // The centre position at which the sphere just touches the plane. For a plane at
            // height 0, radius 0.5, a particle at height −1 and velocity −4: (0.5 + 1) / −4 =
            // −0.375, which leads back to height 0.5.
            hit.intersection = p + v * ((radius - dist) / t);
            hit.colliderInstanceID = hit.bodyInstanceID = plane.instanceID;
            hits.push_back(hit);
            // At most one hit per particle: the first matching plane in list order wins, not the
            // nearest.
            break;
        }
    }
}

void CollisionModule::CollideWorld(dynamic_array<CollisionHit>& hits, ParticleSystemUpdateData& data, const ParticleStorage& storage,
    const CollisionUpdateParams& params, size_t first, bool dynamic, float dt) const
{
    ParticleSystemRunState& state = *data.state;
    const size_t c = storage.GetParticleCount();
    const size_t s = params.windowStart;
    const int64_t b = std::max<int64_t>(state.raycastBudget, 0);
    const size_t windowStart = params.budgeted ? s : first;
    // Without a budget the window covers everything from first on. The sum is formed in 64 bits
    // and cut to the particle count.
    const size_t windowEnd = params.budgeted ? size_t(std::min<uint64_t>(c, uint64_t(s) + uint64_t(b))) : c;
    const size_t n = windowEnd - windowStart;
    // Advances by the whole budget, not by the rays used, so that a window reaching the end makes
    // the next one start over. With 100 particles, start 80 and budget 50, 20 particles are cast
    // and 130 is stored.
    state.raycastWindowStart = uint64_t(s) + uint64_t(b);
    // What is left is rounded up to whole batches of four: 50 − 20 = 30 becomes 32.
    state.raycastBudget = b > int64_t(n) ? (b - int64_t(n) + 3) / 4 * 4 : 0;
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    ParticleCollisionCache* cache = params.cache;
    if (n > 0)
    {
        // Four cells for a positive cell size, so 0.5 gives 2. It is used only with a cache, and
        // UsesCache has then ruled out other sizes.
        const float length = std::max(params.voxelSize, 4.0f * params.voxelSize);
        dynamic_array<ParticleRayBatch> batches(kMemTempAlloc);
        // Left uninitialized because the loop fills every lane, the empty ones included.
        batches.resize_uninitialized((n + 3) / 4);
        for (size_t g = 0; g < batches.size(); ++g)
        {
            ParticleRayBatch& batch = batches[g];
            for (size_t l = 0; l < 4; ++l)
            {
                const size_t i = windowStart + g * 4 + l;
                if (i >= windowEnd)
                {
                    // Empty lanes repeat lane 0 so that they do not widen the gathering box.
                    batch.index[l] = uint32_t(windowEnd);
                    // Copying lane 0 is possible because it is always a real particle: the batch
                    // count is n / 4 rounded up. The index windowEnd, also passed to the cast as
                    // its limit, sets these lanes apart from real ones.
                    batch.startX[l] = batch.startX[0], batch.startY[l] = batch.startY[0], batch.startZ[l] = batch.startZ[0];
                    batch.endX[l] = batch.endX[0], batch.endY[l] = batch.endY[0], batch.endZ[l] = batch.endZ[0];
                    batch.radius[l] = batch.radius[0];
                    continue;
                }
                const Vector3f p = Position(storage, i);
                // The segment runs from where the particle was one step ago to where it is now.
                Vector3f start = p - TotalVelocity(storage, i) * dt, end = p;
                if (cache != nullptr)
                {
                    const Vector3f d = p - start;
                    const float sq = SqrMagnitude(d);
                    // With a cache the ray is lengthened, so that surfaces ahead are found and
                    // stored before they are reached. ApplyCollisions drops the hits that this
                    // step does not get to. A nearly still particle has no usable direction and
                    // gets a ray of no length.
                    end = sq > 1e-5f ? start + d * (length / std::sqrt(sq)) : start;
                }
                if (!world)
                {
                    start = state.emitterMatrix.MultiplyPoint3(start);
                    end = state.emitterMatrix.MultiplyPoint3(end);
                }
                batch.index[l] = uint32_t(i);
                batch.startX[l] = start.x, batch.startY[l] = start.y, batch.startZ[l] = start.z;
                batch.endX[l] = end.x, batch.endY[l] = end.y, batch.endZ[l] = end.z;
                batch.radius[l] = CollisionSize(storage, i) * params.radiusFactor;
            }
        }
        const size_t before = hits.size();
        const int32_t shapes = std::min(maxCollisionShapes, kMaxCollisionShapesLimit);
        if (params.raycast != nullptr)
            params.raycast->CollideParticles(batches.data(), batches.size(), uint32_t(windowEnd), hits, collidesWith.bits, dynamic, shapes, 0,
                interiorCollisions);
        else
            params.physics2D->CollideParticles(batches.data(), batches.size(), uint32_t(windowEnd), hits, collidesWith.bits, shapes);
        // Converts just the hits added by this cast. Origin and direction are left alone, as they
        // serve as the cache's key.
        if (!world && hits.size() > before)
        {
            const Matrix4x4f& inverse = state.inverseEmitterMatrix;
            // A matrix with scale would change the length of the normals, which the reflection
            // needs at 1.
            const Matrix3x3f rotation = PureRotation(inverse);
            for (size_t k = before; k < hits.size(); ++k)
            {
                hits[k].intersection = inverse.MultiplyPoint3(hits[k].intersection);
                hits[k].normal = rotation.MultiplyVector3(hits[k].normal);
            }
        }
        if (cache != nullptr)
            for (size_t k = before; k < hits.size(); ++k)
            {
                const CollisionHit& hit = hits[k];
                // Stored after the conversion above: the ray that forms the key stays in the space
                // of the cast, while the contact is kept in simulation space.
                // CollideWorldFromCache depends on this split.
                cache->Store(hit.origin, hit.direction,
                    ParticleCollisionCacheHit{ hit.normal, hit.intersection, hit.colliderInstanceID, hit.bodyInstanceID }, params.voxelSize);
            }
    }
    if (cache == nullptr)
        return;
    // Together with the window these two ranges cover each particle from first on exactly once.
    // They run after the new hits are stored, so a lookup can already find contacts cast in this
    // call.
    if (windowStart != first)
        CollideWorldFromCache(hits, data, storage, params, first, windowStart, dt);
    if (windowEnd < c)
        CollideWorldFromCache(hits, data, storage, params, windowEnd, c, dt);
}

void CollisionModule::CollideWorldFromCache(dynamic_array<CollisionHit>& hits, const ParticleSystemUpdateData& data,
    const ParticleStorage& storage, const CollisionUpdateParams& params, size_t from, size_t to, float dt) const
{
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = data.state->emitterMatrix;
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f p = Position(storage, i);
        Vector3f start = p - TotalVelocity(storage, i) * dt, end = p;
        if (!world)
        {
            // The key is looked up in world space, matching the stored rays.
            start = toWorld.MultiplyPoint3(start);
            end = toWorld.MultiplyPoint3(end);
        }
        ParticleCollisionCacheHit cached;
        // No cached contact means no collision for this particle in this step.
        if (!params.cache->Lookup(start, end - start, params.voxelSize, cached))
            continue;
        CollisionHit hit;
        hit.particleIndex = uint32_t(i);
        hit.origin = start;
        hit.direction = end - start;
        // Taken over without conversion, since the cached contact is already in simulation space.
        hit.normal = cached.normal;
        hit.intersection = cached.intersection;
        hit.colliderInstanceID = cached.colliderInstanceID;
        hit.bodyInstanceID = cached.bodyInstanceID;
        hits.push_back(hit);
    }
}

void CollisionModule::ApplyCollisions(ParticleSystemUpdateData& data, ParticleStorage& storage, const CollisionUpdateParams& params,
    const dynamic_array<CollisionHit>& hits, float dt)
{
    const size_t n = hits.size();
    // Rounded up to whole groups of draws: 5 hits need room for 8 values.
    const size_t padded = (n + 3) / 4 * 4;
    // Three values per hit, drawn four hits at a time: on the stack up to 496 hits.
    constexpr size_t kStackValues = 1984 / sizeof(float);
    float stack[3][kStackValues];
    dynamic_array<float> heap(kMemTempAlloc);
    float* values[3] = { stack[0], stack[1], stack[2] };
    if (padded > kStackValues)
    {
        heap.resize_uninitialized(padded * 3);
        for (int k = 0; k < 3; ++k)
            values[k] = heap.data() + padded * size_t(k);
    }
    float* bounceKeep = values[0];
    float* lifeLoss = values[1];
    float* dampenKeep = values[2];
    for (size_t g = 0; g < padded; g += 4)
    {
        uint32_t draws[4];
        // The order is bounce, life loss, dampen for each group, with spare lanes drawn too. The
        // generator runs on between updates, so another order or number of draws changes every
        // later result.
        generator.Next(draws);
        // Kept as the share taken away: 0 leaves the full rebound, 1 removes it.
        for (int l = 0; l < 4; ++l)
            bounceKeep[g + l] = 1.0f - params.bounce->Evaluate(0.0f, ParticleUnitFloat(draws[l]));
        generator.Next(draws);
        for (int l = 0; l < 4; ++l)
            lifeLoss[g + l] = params.energyLoss->Evaluate(0.0f, ParticleUnitFloat(draws[l]));
        generator.Next(draws);
        for (int l = 0; l < 4; ++l)
            dampenKeep[g + l] = 1.0f - params.dampen->Evaluate(0.0f, ParticleUnitFloat(draws[l]));
    }

    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = data.state->emitterMatrix;
    const uint32_t seed = data.state->emission.random.x;
    // Goes from the last hit to the first, and sub-emitter triggers and events come in that order.
    // The random values belong to the hit's index k, not to the order of the loop.
    for (size_t k = n; k-- > 0;)
    {
        const CollisionHit& hit = hits[k];
        const size_t m = hit.particleIndex;
        // Compared with the current count before the index is used on any array.
        if (m >= storage.GetParticleCount())
            continue;
        const Vector3f normal = hit.normal;
        Vector3f h = hit.intersection;
        const Vector3f p = Position(storage, m), v = TotalVelocity(storage, m);
        if (params.cache != nullptr)
        {
            // A cached or lengthened hit counts only when this step's segment crosses its plane inwards.
            const Vector3f s = v * dt;
            const float I = Dot(normal, s);
            // Leaving the plane or moving along it is no collision; the small threshold also
            // protects the division below.
            if (I >= 0.0f || std::fabs(I) < 1.1920929e-7f)
                continue;
            // The fraction of this step at which the path meets the plane. From height 3 with a
            // motion of −4 towards a plane at 0: (0 − 3) / −4 = 0.75.
            const float F = (Dot(normal, h) - Dot(normal, p - s)) / I;
            if (!(F >= 0.0f && F <= 1.0f))
                continue;
            // Replaces the stored contact with the point on this particle's own path, because a
            // cached one may come from another particle's ray.
            h = (p - s) + s * F;
        }
        float& age = storage.agePercent[m];
        // Life loss is a share of the lifetime and age a percentage, so a loss of 0.25 adds 25.
        age += lifeLoss[k] * 100.0f;
        const float speedSq = SqrMagnitude(v);
        // The kill limits test the speed before the bounce. A kill only marks the age: the
        // particle is still moved below, triggers its sub-emitters and can record an event.
        if (age > 100.0f || speedSq < params.minKillSpeedSq || speedSq > params.maxKillSpeedSq)
            age = kDeadAge;
        Vector3f q = p - h;
        // q is the overshoot past the contact. With normal (0, 1, 0) and q = (1, −1, 0) the mirror
        // image is (1, 1, 0); dampen 0.5 makes it (0.5, 0.5, 0), and bounce 0.5 then halves the
        // normal part to give (0.5, 0.25, 0).
        q = (q - normal * (2.0f * Dot(q, normal))) * dampenKeep[k];
        const Vector3f position = h + q - normal * (bounceKeep[k] * Dot(normal, q));
        Vector3f u = (v - normal * (2.0f * Dot(v, normal))) * dampenKeep[k];
        u = u - normal * (bounceKeep[k] * Dot(normal, u));
        for (int a = 0; a < 3; ++a)
        {
            storage.position[a][m] = (&position.x)[a];
            // Subtracts the animated part so that stored plus animated velocity equals the bounced
            // total.
            storage.velocity[a][m] = (&u.x)[a] - storage.animatedVelocity[a][m];
        }
        // Runs after the write-back, so storage already holds the bounced position and velocity.
        for (int32_t j = 0; j < data.subEmitterCollisions; ++j)
        {
            // Each trigger gets a fresh state with the same seed, so nothing carries over from one
            // collision to the next.
            EmissionState emission;
            emission.stepFraction = emission.remainder = 0.0f;
            emission.random.SetSeed(seed);
            TriggerSubEmitterFromParticle(emission, data, storage, kSubEmitterCollision, j, m, 0.0001f, 0.0001f, 1.0f);
        }
        // A collider id of 0 records no event, though the bounce itself has taken place.
        if (storage.RecordsCollisionEvents() && hit.colliderInstanceID != 0)
        {
            CollisionEventRecord event;
            // Events are given in world space, and their velocity is the one before the bounce.
            event.point = world ? h : toWorld.MultiplyPoint3(h);
            event.normal = world ? normal : toWorld.MultiplyVector3(normal);
            event.velocity = world ? v : toWorld.MultiplyVector3(v);
            event.instanceID = hit.colliderInstanceID;
            // The names shift by one here: the event's instanceID takes the hit's collider and its
            // colliderInstanceID the hit's body, which is the key Update sorts by.
            event.colliderInstanceID = hit.bodyInstanceID;
            storage.collisionEvents.push_back(event);
        }
    }
}

// A further row does not compile until the array size is raised as well.
const ModuleBindingRow<CollisionModule> CollisionModulePropertyBindings::kRows[9] = {
    BindFlag<CollisionModule>("CollisionModule.enabled", &CollisionModule::enabled),
    BindCurve<CollisionModule>("CollisionModule.m_Dampen.scalar", &CollisionModule::m_Dampen),
    BindCurve<CollisionModule>("CollisionModule.m_Bounce.scalar", &CollisionModule::m_Bounce),
    BindCurve<CollisionModule>("CollisionModule.m_EnergyLossOnCollision.scalar", &CollisionModule::m_EnergyLossOnCollision),
    BindFloat<CollisionModule>("CollisionModule.minKillSpeed", &CollisionModule::minKillSpeed),
    BindFloat<CollisionModule>("CollisionModule.maxKillSpeed", &CollisionModule::maxKillSpeed),
    // Offered as a float, unlike the other flags: clips made for it carry a float curve.
    BindFlagAsFloat<CollisionModule>("CollisionModule.collidesWithDynamic", &CollisionModule::collidesWithDynamic),
    BindFlag<CollisionModule>("CollisionModule.interiorCollisions", &CollisionModule::interiorCollisions),
    BindFloat<CollisionModule>("CollisionModule.radiusScale", &CollisionModule::radiusScale),
};
