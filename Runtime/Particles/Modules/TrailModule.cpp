/*
 * Keeps a ring of timed points for each particle. A step advances the clock, then drops a
 * particle's expired points at `start` and may add a new one after `head`. The ring of particle i
 * begins at i * entriesPerParticle and holds `count` points from `start` on, the last of them at
 * `head`; every change has to keep these three in agreement.
 */
#include "Runtime/Particles/Modules/TrailModule.h"

#include <algorithm>
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Rendering/ParticleTrailGeometry.h"

void TrailModule::CheckConsistency()
{
    // The comparisons here and below are written so that NaN fails them and becomes 0.
    ratio = ratio > 0.0f ? std::min(ratio, 1.0f) : 0.0f;
    lifetime.scalar = lifetime.scalar > 0.0f ? std::min(lifetime.scalar, 1.0f) : 0.0f;
    lifetime.BuildOptimizedCurves();
    if (!(minVertexDistance >= 0.0f))
        minVertexDistance = 0.0f;
    if (!(widthOverTrail.scalar >= 0.0f))
        widthOverTrail.scalar = 0.0f;
    widthOverTrail.BuildOptimizedCurves();
}

bool TrailModule::SelectsParticle(uint32_t seed) const
{
    // The test for 0 is needed because a random value of exactly 0 is not above a ratio of 0 and
    // would be selected.
    return ratio > 0.0f && !(ParticleRandom(seed, kRatioStream) > ratio);
}

void TrailModule::Update(ParticleStorage& storage, size_t first, float dt, const Matrix4x4f* toWorld)
{
    if (!storage.HasTrailHistory())
        return;
    ParticleTrailHistory& trails = storage.trailHistory;
    if (worldSpaceChanged)
    {
        // Every slot is reset, not just those from `first` on, because the flag is cleared for all
        // of them at once.
        for (size_t i = 0; i < trails.particleCount; ++i)
            trails.ResetSlot(i);
        worldSpaceChanged = false;
    }
    trailClock += dt;
    const float clock = trailClock;
    const float minDistanceSq = minVertexDistance * minVertexDistance;
    const size_t n = std::min(storage.GetParticleCount(), trails.particleCount);
    for (size_t i = first; i < n; ++i)
    {
        // Read again for each particle, since growth for an earlier one changes the stride of all
        // rings.
        uint32_t capacity = trails.entriesPerParticle;
        const float age = storage.agePercent[i];
        const uint32_t seed = storage.randomSeed[i];
        float life = lifetime.Evaluate(age * 0.01f, ParticleRandom(seed, kLifetimeStream));
        if (sizeAffectsLifetime)
        {
            float size = storage.size[0][i];
            if (storage.Has3DSize())
                size = std::max({ size, storage.size[1][i], storage.size[2][i] });
            life *= size;
        }
        // The share of life in seconds: 0.5 with an inverse lifetime of 0.25 gives 2, so a point
        // stamped 3 expires once the clock passes 5.
        const float span = life / storage.invStartLifetime[i];
        // Expiry comes before the tests for selection and death, so the trail of a dead particle
        // still in the storage goes on shrinking.
        while (trails.count[i] > 0 && clock > trails.points[i * capacity + trails.start[i]].w + span)
        {
            trails.start[i] = (trails.start[i] + 1) % capacity;
            --trails.count[i];
        }
        if (!SelectsParticle(seed) || age >= 100.0f)
            continue;
        Vector3f p(storage.position[0][i], storage.position[1][i], storage.position[2][i]);
        if (toWorld != nullptr && worldSpace)
            p = toWorld->MultiplyPoint3(p);
        if (trails.count[i] > 0)
        {
            const Vector4f& newest = trails.points[i * capacity + trails.head[i]];
            // A move of exactly the minimum is too short, so a resting particle adds no points
            // even when the minimum is 0.
            if (!(SqrMagnitude(p - Vector3f(newest.x, newest.y, newest.z)) > minDistanceSq))
                continue;
        }
        if (trails.count[i] == capacity)
        {
            // Growing doubles every particle's ring; at the cap (or without the
            // memory) the oldest point makes room instead.
            if (capacity >= kMaxPointsPerParticle || !trails.Resize(trails.particleCount, int32_t(capacity * 2)))
            {
                trails.start[i] = (trails.start[i] + 1) % capacity;
                --trails.count[i];
            }
            // After growth the old stride would address another particle's points.
            capacity = trails.entriesPerParticle;
        }
        // With capacity 4, start 3 and count 2, slots 3 and 0 are in use and `head` is 0; the new
        // point goes to slot 1.
        trails.head[i] = (trails.head[i] + 1) % capacity;
        trails.points[i * capacity + trails.head[i]] = Vector4f(p.x, p.y, p.z, clock);
        ++trails.count[i];
    }
}

void TrailModule::CountVertices(const ParticleStorage& storage)
{
    vertexEstimate = CountParticleTrailVertices(storage);
}

// `worldSpace` has no row here; its change is noticed in Transfer, which sets the flag that clears
// the old points.
const ModuleBindingRow<TrailModule> TrailModulePropertyBindings::kRows[25] = {
    BindFlag<TrailModule>("TrailModule.enabled", &TrailModule::enabled),
    BindFloat<TrailModule>("TrailModule.ratio", &TrailModule::ratio),
    BindCurve<TrailModule>("TrailModule.lifetime.scalar", &TrailModule::lifetime),
    BindFloat<TrailModule>("TrailModule.minVertexDistance", &TrailModule::minVertexDistance),
    BindFlag<TrailModule>("TrailModule.dieWithParticles", &TrailModule::dieWithParticles),
    BindFlag<TrailModule>("TrailModule.sizeAffectsWidth", &TrailModule::sizeAffectsWidth),
    BindFlag<TrailModule>("TrailModule.sizeAffectsLifetime", &TrailModule::sizeAffectsLifetime),
    BindFlag<TrailModule>("TrailModule.inheritParticleColor", &TrailModule::inheritParticleColor),
    VR_BIND_GRADIENT_COLORS(TrailModule, "TrailModule.colorOverLifetime", &MemberAt<&TrailModule::colorOverLifetime>),
    BindCurve<TrailModule>("TrailModule.widthOverTrail.scalar", &TrailModule::widthOverTrail),
    VR_BIND_GRADIENT_COLORS(TrailModule, "TrailModule.colorOverTrail", &MemberAt<&TrailModule::colorOverTrail>),
};
