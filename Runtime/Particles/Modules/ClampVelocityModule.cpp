#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Particles/Modules/ParticleLanes.h"
#include "Runtime/Particles/ParticleStorage.h"

void ClampVelocityModule::CheckConsistency()
{
    dampen = dampen < 0.0f ? 0.0f : std::min(dampen, 1.0f);
    for (MinMaxCurve* c : { &x, &y, &z, &magnitude })
    {
        c->scalar = c->scalar > 0.0f ? c->scalar : 0.0f;
        c->BuildOptimizedCurves();
    }
}

float ClampVelocityModule::StepDamping(float share, float dt)
{
    return 1.0f - std::pow(1.0f - share, 30.0f * dt);
}

namespace
{
bool Random(const MinMaxCurve& c)
{
    return c.GetMode() == kMinMaxCurveRandomBetweenScalars || c.GetMode() == kMinMaxCurveRandomBetweenCurves;
}
}

void ClampVelocityModule::Update(ParticleStorage& storage, size_t first, size_t end, float dt, const Matrix3x3f* toModule,
    const Matrix3x3f* toSimulation) const
{
    const float d = StepDamping(dampen, dt);
    const bool draws = separateAxis ? Random(x) || Random(y) || Random(z) : Random(magnitude);
    for (size_t g = first; g < end; g += 4)
    {
        const ParticleLaneGroup group(g, end);
        float t[4], r[3][4] = {}, v[3][4];
        group.LoadAge(storage.agePercent, t);
        if (draws)
            GroupAxisDraws(group, storage.randomSeed, kRandomStream, r);
        for (int a = 0; a < 3; ++a)
            for (size_t l = 0; l < 4; ++l)
                v[a][l] = storage.velocity[a][group.Index(l)] + storage.animatedVelocity[a][group.Index(l)];
        if (!separateAxis)
        {
            float limit[4];
            magnitude.Evaluate(t, r[0], limit);
            for (size_t l = 0; l < group.lanes; ++l)
            {
                const size_t i = g + l;
                const float q = v[0][l] * v[0][l] + v[1][l] * v[1][l] + v[2][l] * v[2][l];
                const float s = std::sqrt(q);
                // No direction to keep: the total velocity becomes zero.
                if (q <= 1e-5f)
                    for (int a = 0; a < 3; ++a)
                        storage.velocity[a][i] = -storage.animatedVelocity[a][i];
                else if (s > limit[l])
                {
                    const float scale = (s + (limit[l] - s) * d) / s;
                    for (int a = 0; a < 3; ++a)
                        storage.velocity[a][i] = v[a][l] * scale - storage.animatedVelocity[a][i];
                }
            }
            continue;
        }
        if (toModule != nullptr)
            TurnLanes(*toModule, v);
        bool changed[4] = { false, false, false, false };
        for (int a = 0; a < 3; ++a)
        {
            float limit[4];
            (a == 0 ? x : a == 1 ? y : z).Evaluate(t, r[a], limit);
            for (size_t l = 0; l < 4; ++l)
            {
                const float c = std::fabs(v[a][l]);
                if (c > limit[l])
                {
                    v[a][l] = std::copysign(c + (limit[l] - c) * d, v[a][l]);
                    changed[l] = true;
                }
            }
        }
        if (toSimulation != nullptr)
            TurnLanes(*toSimulation, v);
        // A particle within every limit keeps its velocity bit for bit.
        for (size_t l = 0; l < group.lanes; ++l)
            if (changed[l])
                for (int a = 0; a < 3; ++a)
                    storage.velocity[a][g + l] = v[a][l] - storage.animatedVelocity[a][g + l];
    }
}

// "magnitude" names the curve without ".scalar" but, like the axes, binds its scalar.
const ModuleBindingRow<ClampVelocityModule> ClampVelocityModulePropertyBindings::kRows[6] = {
    BindFlag<ClampVelocityModule>("ClampVelocityModule.enabled", &ClampVelocityModule::enabled),
    BindCurve<ClampVelocityModule>("ClampVelocityModule.x.scalar", &ClampVelocityModule::x),
    BindCurve<ClampVelocityModule>("ClampVelocityModule.y.scalar", &ClampVelocityModule::y),
    BindCurve<ClampVelocityModule>("ClampVelocityModule.z.scalar", &ClampVelocityModule::z),
    BindCurve<ClampVelocityModule>("ClampVelocityModule.magnitude", &ClampVelocityModule::magnitude),
    BindFloat<ClampVelocityModule>("ClampVelocityModule.dampen", &ClampVelocityModule::dampen),
};
