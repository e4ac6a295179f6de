#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include <cmath>
#include "Runtime/Particles/Modules/ParticleLanes.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Shaders/TreeWind.h"

float ExternalForcesModule::PulsedStrength(float strength, float magnitude, float frequency, float time)
{
    const float a = time * 3.1415927f * frequency;
    const float pulse = (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f;
    return strength * (magnitude * pulse + 1.0f);
}

void ExternalForcesModule::GatherWindZones(WindSnapshot& snapshot, float time)
{
    const std::vector<WindSource*> sources = GetWindSources();
    snapshot.time = time;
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
    for (int a = 0; a < 3; ++a)
    {
        float* v = storage.velocity[a].data();
        const float d = (&push.x)[a];
        for (size_t i = first; i < end; ++i)
            v[i] += d;
    }
}

// Towards the centre, 1 − r² of the push at r radii from it, nothing beyond
// the radius or right at the centre (no direction there).
void Spherical(ParticleStorage& storage, size_t first, size_t end, const Vector3f& centre, float radius, float k)
{
    for (size_t g = first; g < end; g += 4)
    {
        const ParticleLaneGroup group(g, end);
        float add[3][4];
        for (size_t l = 0; l < 4; ++l)
        {
            const size_t i = group.Index(l);
            const Vector3f v(centre.x - storage.position[0][i], centre.y - storage.position[1][i], centre.z - storage.position[2][i]);
            const float s = Dot(v, v);
            const float length = std::sqrt(s);
            const float r = std::min(std::max(length / radius, 0.0f), 1.0f);
            const float scale = s > 0.00001f ? k * (1.0f - r * r) / length : 0.0f;
            add[0][l] = v.x * scale, add[1][l] = v.y * scale, add[2][l] = v.z * scale;
        }
        group.Add(storage.velocity, add);
    }
}
}

void ExternalForcesModule::Update(ParticleStorage& storage, size_t first, size_t end, float dt, const WindSnapshot& wind,
    const Matrix4x4f* worldToSimulation, const MinMaxAABB& bounds) const
{
    if (first >= end)
        return;
    const AABB box((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    for (const WindRecord& zone : wind.zones)
    {
        const Vector3f p = worldToSimulation ? worldToSimulation->MultiplyPoint3(zone.position) : zone.position;
        const Vector3f d = worldToSimulation ? worldToSimulation->MultiplyVector3(zone.direction) : zone.direction;
        const float k = dt * zone.strength * multiplier;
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
