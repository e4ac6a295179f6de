/*
 * Applies an acceleration curve per axis to particle ranges, by two routes. Stepping works in
 * groups of four lanes: draws are chosen, the three curves evaluated at each particle's age,
 * scaled by dt, turned if needed and added to velocity. The closed form integrates the same curves
 * once and twice for particles that already have an age. Both routes take lifelong draws from the
 * particle's stored seed and kRandomStream; only per-step draws use the module's generator.
 */
#include "Runtime/Particles/Modules/ForceModule.h"

#include "Runtime/Particles/Modules/CurveIntegral.h"
#include "Runtime/Particles/Modules/ParticleLanes.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

namespace
{
// True when at least one axis picks between two values; otherwise Update leaves the draws at zero
// and skips the per-particle seed work.
bool DrawsMatter(const MinMaxCurve* const curves[3])
{
    for (int a = 0; a < 3; ++a)
    {
        const uint16_t mode = curves[a]->GetMode();
        if (mode == kMinMaxCurveRandomBetweenScalars || mode == kMinMaxCurveRandomBetweenCurves)
            return true;
    }
    return false;
}
}

void ForceModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    random.SetSeed(uint32_t(settings.randomSeed));
}

void ForceModule::Update(ParticleStorage& storage, size_t first, size_t end, float dt, const Matrix3x3f* toSimulation)
{
    const MinMaxCurve* const curves[3] = { &x, &y, &z };
    const bool lifelongDraws = !randomizePerFrame && DrawsMatter(curves);
    for (size_t g = first; g < end; g += 4)
    {
        const ParticleLaneGroup group(g, end);
        float t[4], d[3][4] = {}, f[3][4];
        group.LoadAge(storage.agePercent, t);
        // Per-step draws advance the generator for every group, whatever the
        // modes, so that a restarted system repeats its sequence.
        if (randomizePerFrame)
            for (int a = 0; a < 3; ++a)
            {
                uint32_t out[4];
                random.Next(out);
                for (int l = 0; l < 4; ++l)
                    d[a][l] = ParticleUnitFloat(out[l]);
            }
        else if (lifelongDraws)
            GroupAxisDraws(group, storage.randomSeed, kRandomStream, d);
        for (int a = 0; a < 3; ++a)
        {
            curves[a]->Evaluate(t, d[a], f[a]);
            for (int l = 0; l < 4; ++l)
                f[a][l] *= dt;
        }
        // The turn mixes the axes, so it has to wait until all three are evaluated.
        if (toSimulation != nullptr)
            TurnLanes(*toSimulation, f);
        group.Add(storage.velocity, f);
    }
}

void ForceModule::UpdateProcedural(ParticleStorage& storage, size_t first, size_t end, const Matrix3x3f* toSimulation) const
{
    if (first >= end)
        return;
    // One axis without an optimized curve takes all three off the polynomial path.
    const bool polynomial = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    const MinMaxCurveIntegral once[3] = { { x, polynomial }, { y, polynomial }, { z, polynomial } };
    const MinMaxCurveIntegral twice[3] = { { x, polynomial, true }, { y, polynomial, true }, { z, polynomial, true } };
    for (size_t i = first; i < end; ++i)
    {
        // Age 25 gives t = 0.25. The integrals run over normalised age, so velocity scales by the
        // lifetime and displacement by its square. A constant 2 over a 4 s life at t = 0.5
        // integrates to 1 and 0.25, giving velocity 4 and displacement 4.
        const float t = storage.agePercent[i] * 0.01f;
        const float lifetime = 1.0f / storage.invStartLifetime[i];
        float d[3];
        ParticleAxisDraws(storage.randomSeed[i], kRandomStream, d);
        Vector3f dv, dp;
        for (int a = 0; a < 3; ++a)
        {
            (&dv.x)[a] = lifetime * once[a].Evaluate(t, d[a]);
            (&dp.x)[a] = lifetime * lifetime * twice[a].Evaluate(t, d[a]);
        }
        if (toSimulation != nullptr)
        {
            dv = toSimulation->MultiplyVector3(dv);
            dp = toSimulation->MultiplyVector3(dp);
        }
        for (int a = 0; a < 3; ++a)
        {
            // Only the force's own share is added; distance covered by the start velocity is not
            // part of it.
            storage.position[a][i] += (&dp.x)[a];
            storage.velocity[a][i] += (&dv.x)[a];
        }
    }
}

MinMaxAABB ForceModule::CalculateProceduralBounds(const Matrix4x4f& worldToSimulation, float duration) const
{
    const MinMaxRange rx = x.GetDoubleIntegralRange(), ry = y.GetDoubleIntegralRange(), rz = z.GetDoubleIntegralRange();
    const float s = duration * duration;
    const MinMaxAABB box(Vector3f(rx.min, ry.min, rz.min) * s, Vector3f(rx.max, ry.max, rz.max) * s);
    if (!inWorldSpace)
        return box;
    Matrix4x4f turn = worldToSimulation;
    // A displacement has no origin, so the translation is dropped and only the rotation and scale
    // act on the box.
    turn.Get(0, 3) = turn.Get(1, 3) = turn.Get(2, 3) = 0.0f;
    MinMaxAABB turned;
    TransformMinMaxAABB(box, turn, turned);
    return turned;
}

// Row order is the index order listed in the header, so the two must change together.
const ModuleBindingRow<ForceModule> ForceModulePropertyBindings::kRows[5] = {
    BindFlag<ForceModule>("ForceModule.enabled", &ForceModule::enabled),
    BindCurve<ForceModule>("ForceModule.x.scalar", &ForceModule::x),
    BindCurve<ForceModule>("ForceModule.y.scalar", &ForceModule::y),
    BindCurve<ForceModule>("ForceModule.z.scalar", &ForceModule::z),
    BindFlag<ForceModule>("ForceModule.randomizePerFrame", &ForceModule::randomizePerFrame),
};
