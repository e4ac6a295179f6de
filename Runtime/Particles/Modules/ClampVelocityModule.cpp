/*
 * Pulls particle speeds towards a limit read from curves at each particle's age, in groups of
 * four. Update works out the damping share for the step, then takes one of two paths. Magnitude
 * mode passes the group to ClampSpeeds; per-axis mode turns the total velocity into module space,
 * limits each component and turns it back. Both subtract the animated velocity before storing.
 * CheckConsistency keeps dampen in the range that the power in StepDamping needs.
 */
#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include "Runtime/Particles/Modules/ParticleLanes.h"
#include "Runtime/Particles/ParticleStorage.h"

void ClampVelocityModule::CheckConsistency()
{
    dampen = dampen < 0.0f ? 0.0f : std::min(dampen, 1.0f);
    for (MinMaxCurve* c : { &x, &y, &z, &magnitude })
    {
        c->scalar = c->scalar > 0.0f ? c->scalar : 0.0f;
        // Comes after the scalar is corrected, so that the rebuild sees the value in force.
        c->BuildOptimizedCurves();
    }
}

float ClampVelocityModule::StepDamping(float share, float dt)
{
    // The power makes the damping independent of the step length. A share of 0.5 removes 0.5 in
    // 1/30 s and about 0.293 in 1/60 s; two of the shorter steps leave 0.707 · 0.707 = 0.5 of the
    // excess, as one long step does.
    return 1.0f - std::pow(1.0f - share, 30.0f * dt);
}

namespace
{
// Magnitude mode on one group. A whole group runs in four lanes; a partial
// one does the same operations per lane. A total speed squared of at most
// 1e-5 has no direction to keep: the total becomes zero. Below the limit the
// velocity stays bit for bit.
void ClampSpeeds(ParticleStorage& storage, const ParticleLaneGroup& group, const float limit[4], float d)
{
    const size_t g = group.first;
    if (group.lanes == 4)
    {
        __m128 vel[3], anim[3], v[3];
        for (int a = 0; a < 3; ++a)
        {
            vel[a] = _mm_loadu_ps(storage.velocity[a].data() + g);
            anim[a] = _mm_loadu_ps(storage.animatedVelocity[a].data() + g);
            v[a] = _mm_add_ps(vel[a], anim[a]);
        }
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2]));
        const __m128 s = _mm_sqrt_ps(q), l = _mm_loadu_ps(limit);
        const __m128 small = _mm_cmple_ps(q, _mm_set1_ps(1e-5f)), over = _mm_cmpgt_ps(s, l);
        // With speed 10, limit 4 and share 0.5 the scale is (10 − 3) / 10 = 0.7. A speed of 0
        // divides by zero here, but that lane is in the small mask and its result is never stored.
        const __m128 scale = _mm_div_ps(_mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(l, s), _mm_set1_ps(d))), s);
        for (int a = 0; a < 3; ++a)
        {
            const __m128 clamped = _mm_sub_ps(_mm_mul_ps(v[a], scale), anim[a]);
            __m128 out = _mm_or_ps(_mm_and_ps(over, clamped), _mm_andnot_ps(over, vel[a]));
            // Applied last so that it wins over the limit test, as the scalar path does by testing
            // q first.
            out = _mm_or_ps(_mm_and_ps(small, _mm_sub_ps(_mm_setzero_ps(), anim[a])), _mm_andnot_ps(small, out));
            _mm_storeu_ps(storage.velocity[a].data() + g, out);
        }
        return;
    }
    // Four-wide loads and stores would touch particles past the end of the range, so a partial
    // group goes lane by lane.
    for (size_t l = 0; l < group.lanes; ++l)
    {
        const size_t i = g + l;
        float v[3];
        for (int a = 0; a < 3; ++a)
            v[a] = storage.velocity[a][i] + storage.animatedVelocity[a][i];
        const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const float s = std::sqrt(q);
        if (q <= 1e-5f)
            for (int a = 0; a < 3; ++a)
                storage.velocity[a][i] = 0.0f - storage.animatedVelocity[a][i];
        else if (s > limit[l])
        {
            const float scale = (s + (limit[l] - s) * d) / s;
            for (int a = 0; a < 3; ++a)
                storage.velocity[a][i] = v[a] * scale - storage.animatedVelocity[a][i];
        }
    }
}

bool Random(const MinMaxCurve& c)
{
    // These two modes are the ones for which Update draws random numbers.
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
        // The draws stay zero when no curve in use needs them. Magnitude mode reads just the first
        // axis's row.
        float t[4], r[3][4] = {}, v[3][4];
        group.LoadAge(storage.agePercent, t);
        if (draws)
            GroupAxisDraws(group, storage.randomSeed, kRandomStream, r);
        if (!separateAxis)
        {
            float limit[4];
            magnitude.Evaluate(t, r[0], limit);
            ClampSpeeds(storage, group, limit, d);
            continue;
        }
        // Fills four lanes even for a partial group, because the curves and TurnLanes work on all
        // four; the write-back at the end stops at group.lanes.
        for (int a = 0; a < 3; ++a)
            for (size_t l = 0; l < 4; ++l)
                v[a][l] = storage.velocity[a][group.Index(l)] + storage.animatedVelocity[a][group.Index(l)];
        if (toModule != nullptr)
            TurnLanes(*toModule, v);
        // Marks lanes rather than writing all of them back: the trip through both matrices and the
        // added and subtracted animated velocity can alter the last bits. One limited axis marks
        // the whole particle, since turning back spreads the change over all three components.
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
                    // Works on the absolute value and puts the sign back: −6 with limit 2 and
                    // share 0.5 becomes −4.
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
