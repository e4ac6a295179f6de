/*
 * Evaluates three velocity curves per particle and adds the result to the animated velocity, never
 * to the stored one. Update does this for a range of particles in groups of four, while
 * CatchUpNewParticles also moves particles that start with an age, using the curves' integrals.
 * Both take their random draws from AxisDraws, so a particle keeps the same draws from its
 * catch-up through every later update. GetDisplacementBounds uses the integral ranges to bound how
 * far the module can carry a particle.
 */
#include "Runtime/Particles/Modules/VelocityModule.h"

#include <algorithm>
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/CurveIntegral.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
const uint32_t kVelocityStream = 0xE0FBD834u;

// Three consecutive outputs of one generator: x, y and z draw differently.
void AxisDraws(uint32_t seed, float r[3])
{
    // Seeded afresh on each call, so the draws depend on the particle's seed alone and need no
    // storage. The unsigned sum may wrap, which is harmless.
    Rand random(seed + kVelocityStream);
    for (int a = 0; a < 3; ++a)
        r[a] = ParticleUnitFloat(random.Next());
}

// x's mode decides how all three axes are read.
float AxisValue(uint16_t mode, const MinMaxCurve& c, float t, float r)
{
    switch (mode)
    {
    case kMinMaxCurveScalar:
        return c.scalar;
    case kMinMaxCurveRandomBetweenScalars:
        // A draw of 0 gives minScalar and 1 gives scalar: between 1 and 3, a draw of 0.25 gives
        // 1.5.
        return c.minScalar + r * (c.scalar - c.minScalar);
    default:
        return c.Evaluate(t, r);
    }
}

Vector3f IntoSimulation(const Matrix3x3f* toSimulation, const Vector3f& v)
{
    return toSimulation != nullptr ? toSimulation->MultiplyVector3(v) : v;
}
}

void VelocityModule::Update(ParticleStorage& storage, size_t first, size_t end, const Matrix3x3f* toSimulation) const
{
    const MinMaxCurve* const curves[3] = { &x, &y, &z };
    const uint16_t mode = x.GetMode();
    for (size_t g = first; g < end; g += 4)
    {
        const size_t lanes = std::min<size_t>(4, end - g);
        float t[4], r[3][4], v[3][4];
        for (size_t l = 0; l < 4; ++l)
        {
            // Lanes past the end repeat the last particle; their results are computed but not
            // written back.
            const size_t i = g + std::min(l, lanes - 1);
            t[l] = storage.agePercent[i] * 0.01f;
            float draws[3];
            AxisDraws(storage.randomSeed[i], draws);
            for (int a = 0; a < 3; ++a)
                r[a][l] = draws[a];
        }
        for (int a = 0; a < 3; ++a)
        {
            // Only the curve modes need the four-lane evaluation; the scalar modes go through
            // AxisValue, which ignores t. The test uses x's mode for y and z as well.
            if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveRandomBetweenCurves)
                curves[a]->Evaluate(t, r[a], v[a]);
            else
                for (size_t l = 0; l < 4; ++l)
                    v[a][l] = AxisValue(mode, *curves[a], t[l], r[a][l]);
        }
        for (size_t l = 0; l < lanes; ++l)
        {
            const Vector3f add = IntoSimulation(toSimulation, Vector3f(v[0][l], v[1][l], v[2][l]));
            // Adds rather than assigns, so what is already in the animated velocity stays. Running
            // this twice in a step would count the module twice.
            for (int a = 0; a < 3; ++a)
                storage.animatedVelocity[a][g + l] += (&add.x)[a];
        }
    }
}

void VelocityModule::CatchUpNewParticles(ParticleStorage& storage, size_t first, size_t end, const Matrix3x3f* toSimulation) const
{
    if (first >= end)
        return;
    const MinMaxCurve* const curves[3] = { &x, &y, &z };
    const uint16_t mode = x.GetMode();
    // The polynomial form is used only when all three curves have it, so the axes are integrated
    // the same way.
    const bool polynomial = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    const MinMaxCurveIntegral integrals[3] = { { x, polynomial }, { y, polynomial }, { z, polynomial } };
    for (size_t i = first; i < end; ++i)
    {
        const float t = storage.agePercent[i] * 0.01f;
        // The curves run over normalized age, so their integral must be scaled by the lifetime in
        // seconds: a constant 2 at half of a 4 second life integrates to 1, and 1 * 4 is the 4
        // units covered in 2 seconds.
        const float lifetime = 1.0f / storage.invStartLifetime[i];
        float r[3];
        AxisDraws(storage.randomSeed[i], r);
        Vector3f moved, now;
        for (int a = 0; a < 3; ++a)
        {
            (&moved.x)[a] = integrals[a].Evaluate(t, r[a]) * lifetime;
            (&now.x)[a] = AxisValue(mode, *curves[a], t, r[a]);
        }
        // Displacement and velocity are both vectors in the module's space, so both are turned
        // before they are added to the particle.
        moved = IntoSimulation(toSimulation, moved);
        now = IntoSimulation(toSimulation, now);
        for (int a = 0; a < 3; ++a)
        {
            storage.position[a][i] += (&moved.x)[a];
            storage.animatedVelocity[a][i] += (&now.x)[a];
        }
    }
}

MinMaxAABB VelocityModule::GetDisplacementBounds(float duration, const Matrix4x4f& worldToSimulation) const
{
    const MinMaxRange rx = x.GetIntegralRange(), ry = y.GetIntegralRange(), rz = z.GetIntegralRange();
    MinMaxAABB box(Vector3f(rx.min, ry.min, rz.min) * duration, Vector3f(rx.max, ry.max, rz.max) * duration);
    if (!inWorldSpace)
        return box;
    // Starts from a real corner, number 0, so the box does not take in the origin unless a corner
    // reaches it.
    MinMaxAABB turned(worldToSimulation.MultiplyVector3(box.m_Min), worldToSimulation.MultiplyVector3(box.m_Min));
    for (int corner = 1; corner < 8; ++corner)
    {
        // Each bit of the corner number picks max or min on one axis: corner 5 is max x, min y,
        // max z. All eight are needed, since a rotation can make any of them the outermost.
        const Vector3f p((corner & 1) ? box.m_Max.x : box.m_Min.x, (corner & 2) ? box.m_Max.y : box.m_Min.y,
            (corner & 4) ? box.m_Max.z : box.m_Min.z);
        turned.Encapsulate(worldToSimulation.MultiplyVector3(p));
    }
    return turned;
}

const ModuleBindingRow<VelocityModule> VelocityModulePropertyBindings::kRows[4] = {
    BindFlag<VelocityModule>("VelocityModule.enabled", &VelocityModule::enabled),
    BindCurve<VelocityModule>("VelocityModule.x.scalar", &VelocityModule::x),
    BindCurve<VelocityModule>("VelocityModule.y.scalar", &VelocityModule::y),
    BindCurve<VelocityModule>("VelocityModule.z.scalar", &VelocityModule::z),
};
