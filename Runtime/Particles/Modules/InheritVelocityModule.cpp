/*
 * Hands the emitter's velocity to particles of a world-space system, scaled by a multiplier curve.
 * Birth either adds the scaled velocity at once or, when the curve needs evaluating over life,
 * stores the emitter velocity per particle for the step update to read. Both methods must follow
 * their InitialModule counterparts, which overwrite the velocities written here.
 */
#include "Runtime/Particles/Modules/InheritVelocityModule.h"

#include <algorithm>
#include "Runtime/Particles/Modules/ParticleLanes.h"
#include "Runtime/Particles/ParticleStorage.h"

void InheritVelocityModule::CheckConsistency()
{
    // NaN reads as 0: clamp(NaN) would keep it.
    m_Curve.scalar = m_Curve.scalar == m_Curve.scalar ? std::clamp(m_Curve.scalar, -100000.0f, 100000.0f) : 0.0f;
    // Runs after the clamp so that it sees the corrected scalar.
    m_Curve.BuildOptimizedCurves();
}

void InheritVelocityModule::InitializeParticles(ParticleStorage& storage, size_t first, size_t end, const Vector3f& emitterVelocity,
    float t, bool simulateInWorldSpace) const
{
    if (!enabled || m_Mode != kInheritVelocityInitial || !simulateInWorldSpace)
        return;
    if (m_Curve.UsesMaxCurve())
    {
        if (!storage.HasEmitterVelocity())
            return;
        // Stored unscaled; Update applies the multiplier at the particle's age.
        for (int a = 0; a < 3; ++a)
            std::fill(storage.emitterVelocity[a].begin() + first, storage.emitterVelocity[a].begin() + end, (&emitterVelocity.x)[a]);
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        // Here the curve is read at the emission's cycle time, since the particle has no age yet.
        const float m = m_Curve.Evaluate(t, ParticleRandom(storage.randomSeed[i], kRandomStream));
        for (int a = 0; a < 3; ++a)
            storage.velocity[a][i] += (&emitterVelocity.x)[a] * m;
    }
}

void InheritVelocityModule::Update(ParticleStorage& storage, size_t first, size_t end, const Vector3f& emitterVelocity,
    bool simulateInWorldSpace) const
{
    if (!simulateInWorldSpace)
        return;
    const bool current = m_Mode == kInheritVelocityCurrent;
    // Initial mode with a constant: birth has already done the work.
    if (!current && (!m_Curve.UsesMaxCurve() || !storage.HasEmitterVelocity()))
        return;
    for (size_t g = first; g < end; g += 4)
    {
        const ParticleLaneGroup group(g, end);
        float t[4], r[4], m[4], add[3][4];
        group.LoadAge(storage.agePercent, t);
        for (size_t l = 0; l < 4; ++l)
            r[l] = ParticleRandom(storage.randomSeed[group.Index(l)], kRandomStream);
        m_Curve.Evaluate(t, r, m);
        // Current mode gives the whole range one live velocity, initial mode each particle its
        // stored one. Velocity 4 with multiplier 0.5 adds 2, for this step only, because
        // InitialModule::Update clears animatedVelocity.
        for (int a = 0; a < 3; ++a)
            for (size_t l = 0; l < 4; ++l)
                add[a][l] = (current ? (&emitterVelocity.x)[a] : storage.emitterVelocity[a][group.Index(l)]) * m[l];
        group.Add(storage.animatedVelocity, add);
    }
}

// Indices follow the row order given in the header.
const ModuleBindingRow<InheritVelocityModule> InheritVelocityModulePropertyBindings::kRows[2] = {
    BindFlag<InheritVelocityModule>("InheritVelocityModule.enabled", &InheritVelocityModule::enabled),
    BindCurve<InheritVelocityModule>("InheritVelocityModule.m_Curve.scalar", &InheritVelocityModule::m_Curve),
};
