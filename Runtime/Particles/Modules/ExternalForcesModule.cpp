/*
 * Turns wind sources into changes of particle velocity. GatherWindZones copies each source into a
 * record with its pulse already applied, so one update sees a single strength per source. Update
 * then brings each record into simulation space and adds its push to the velocities in place, so
 * overlapping zones add up. Positions are only read.
 */
#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Shaders/TreeWind.h"

float ExternalForcesModule::PulsedStrength(float strength, float magnitude, float frequency, float time)
{
    // The three cosines run at 1, 0.375 and 0.05 times the base rate, so the pulse takes long to
    // repeat. At time 0, strength 2 and magnitude 0.5 give 2 × 1.4995 = 2.999. A large enough
    // magnitude can turn the factor negative, which reverses the push.
    const float a = time * 3.1415927f * frequency;
    const float pulse = (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f;
    return strength * (magnitude * pulse + 1.0f);
}

void ExternalForcesModule::GatherWindZones(WindSnapshot& snapshot, float time)
{
    const std::vector<WindSource*> sources = GetWindSources();
    snapshot.time = time;
    // Clearing first means a snapshot gathered again holds only the latest sources; the reserve
    // then covers all the appends.
    snapshot.zones.clear();
    snapshot.zones.reserve(sources.size());
    for (const WindSource* s : sources)
        snapshot.zones.push_back(WindRecord{ s->position, s->forward, int32_t(s->mode), s->radius,
            PulsedStrength(s->strength, s->pulseMagnitude, s->pulseFrequency, time) });
}

namespace
{
void Directional(ParticleStorage& storage, size_t first, size_t end, const Vector3f& push)
{
    // Velocities are stored as one array per axis, so each pass adds one component of the push.
    // Indexing from push.x relies on x, y and z lying next to each other.
    for (int a = 0; a < 3; ++a)
    {
        float* v = storage.velocity[a].data();
        const float d = (&push.x)[a];
        for (size_t i = first; i < end; ++i)
            v[i] += d;
    }
}

// Towards the centre, 1 − r² of the push at r radii from it, nothing beyond
// the radius or right at the centre (no direction there). Whole groups in
// four lanes; the lanes do the tail's operations in the same order.
void Spherical(ParticleStorage& storage, size_t first, size_t end, const Vector3f& centre, float radius, float k)
{
    float* vx = storage.velocity[0].data();
    float* vy = storage.velocity[1].data();
    float* vz = storage.velocity[2].data();
    const float* px = storage.position[0].data();
    const float* py = storage.position[1].data();
    const float* pz = storage.position[2].data();
    const __m128 cx = _mm_set1_ps(centre.x), cy = _mm_set1_ps(centre.y), cz = _mm_set1_ps(centre.z);
    const __m128 radius4 = _mm_set1_ps(radius), k4 = _mm_set1_ps(k), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    // Compared with the squared distance, so the cut-off is about 0.003 units from the centre.
    const __m128 tiny = _mm_set1_ps(0.00001f);
    size_t i = first;
    for (; i + 4 <= end; i += 4)
    {
        const __m128 x = _mm_sub_ps(cx, _mm_loadu_ps(px + i)), y = _mm_sub_ps(cy, _mm_loadu_ps(py + i)), z = _mm_sub_ps(cz, _mm_loadu_ps(pz + i));
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        const __m128 length = _mm_sqrt_ps(s);
        // Clamping r to 1 makes 1 − r² zero from the radius outwards, so no separate range test is
        // needed. With radius 4, distance 2 and k = 0.2, r is 0.5 and the push 0.2 × 0.75 = 0.15;
        // dividing by the length makes the offset a unit direction.
        const __m128 r = _mm_min_ps(_mm_max_ps(_mm_div_ps(length, radius4), zero), one);
        // A lane at the centre divides by 0; the mask drops it.
        const __m128 scale = _mm_and_ps(_mm_cmpgt_ps(s, tiny), _mm_div_ps(_mm_mul_ps(k4, _mm_sub_ps(one, _mm_mul_ps(r, r))), length));
        _mm_storeu_ps(vx + i, _mm_add_ps(_mm_loadu_ps(vx + i), _mm_mul_ps(x, scale)));
        _mm_storeu_ps(vy + i, _mm_add_ps(_mm_loadu_ps(vy + i), _mm_mul_ps(y, scale)));
        _mm_storeu_ps(vz + i, _mm_add_ps(_mm_loadu_ps(vz + i), _mm_mul_ps(z, scale)));
    }
    // At most three particles remain. A change to the formula has to be made in both loops, or a
    // particle's push would depend on its place in the range.
    for (; i < end; ++i)
    {
        const float x = centre.x - px[i], y = centre.y - py[i], z = centre.z - pz[i];
        const float s = x * x + y * y + z * z;
        const float length = std::sqrt(s);
        const float r = std::min(std::max(length / radius, 0.0f), 1.0f);
        const float scale = s > 0.00001f ? k * (1.0f - r * r) / length : 0.0f;
        vx[i] += x * scale, vy[i] += y * scale, vz[i] += z * scale;
    }
}
}

void ExternalForcesModule::Update(ParticleStorage& storage, size_t first, size_t end, float dt, const WindSnapshot& wind,
    const Matrix4x4f* worldToSimulation, const MinMaxAABB& bounds) const
{
    if (first >= end)
        return;
    // The box is held as centre and half size: 0 to 4 on an axis becomes 2 and 2.
    const AABB box((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    for (const WindRecord& zone : wind.zones)
    {
        // The position is transformed as a point and takes the matrix's translation; the direction
        // is transformed as a vector and does not.
        const Vector3f p = worldToSimulation ? worldToSimulation->MultiplyPoint3(zone.position) : zone.position;
        const Vector3f d = worldToSimulation ? worldToSimulation->MultiplyVector3(zone.direction) : zone.direction;
        // The push is an acceleration times the step, so k is a change of velocity; a negative
        // multiplier turns attraction into repulsion.
        const float k = dt * zone.strength * multiplier;
        // A directional zone reaches every particle in the range. A spherical one is first tested
        // against the box, which spares the loop over particles when its sphere lies elsewhere.
        if (zone.mode == 0)
            Directional(storage, first, end, d * k);
        else if (zone.mode == 1 && IntersectAABBSphere(box, Sphere{ p, zone.radius }))
            Spherical(storage, first, end, p, zone.radius, k);
    }
}

const ModuleBindingRow<ExternalForcesModule> ExternalForcesModulePropertyBindings::kRows[2] = {
    BindFlag<ExternalForcesModule>("ExternalForcesModule.enabled", &ExternalForcesModule::enabled),
    BindFloat<ExternalForcesModule>("ExternalForcesModule.multiplier", &ExternalForcesModule::multiplier),
};
