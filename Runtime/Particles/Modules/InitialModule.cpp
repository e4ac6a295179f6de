/*
 * Fills in newborn particles and applies gravity on each step. Birth walks the new slots in groups
 * of four, drawing seeds and start values from one shared generator in a fixed order, then
 * combines them with the inherited properties and resets the optional channels. The step update
 * adds gravity to the stored velocity and clears the animated velocity, so it has to run before
 * modules that add to the latter. Results repeat for a given seed only while the order and number
 * of draws stay the same.
 */
#include "Runtime/Particles/Modules/InitialModule.h"

#include <algorithm>
#include <atomic>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/PhysicsInterface.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

namespace
{
    // Shared by all systems, so the missing-physics warning is logged once per process.
    std::atomic<bool> s_DefaultGravityWarned{false};

    float Clamp(float v, float lo, float hi)
    {
        // NaN compares false both ways and ends at the lower bound.
        return v >= lo ? (v <= hi ? v : hi) : lo;
    }

    // Limits only the scalar, not the curve's evaluated values, and rebuilds afterwards so the
    // optimized form sees the new scalar.
    void ClampScalar(MinMaxCurve& curve, float lo, float hi)
    {
        curve.scalar = Clamp(curve.scalar, lo, hi);
        curve.BuildOptimizedCurves();
    }

    // One generator step yields four values in [0, 1], one per lane; a partly filled group still
    // consumes all four.
    void Draw(Rand4& random, float out[4])
    {
        uint32_t u[4];
        random.Next(u);
        for (int l = 0; l < 4; ++l)
            out[l] = ParticleUnitFloat(u[l]);
    }

    // Simulation-space gravity: the world vector turned by the inverse
    // emitter rotation (its rows normalised, so scale does not shrink it).
    Vector3f IntoEmitterSpace(const Matrix4x4f& inverse, const Vector3f& v)
    {
        Vector3f out;
        for (int i = 0; i < 3; ++i)
        {
            Vector3f row(inverse.Get(i, 0), inverse.Get(i, 1), inverse.Get(i, 2));
            const float length = Magnitude(row);
            (&out.x)[i] = length > 0.0f ? Dot(row, v) / length : 0.0f;
        }
        return out;
    }

    // Flags are packed 32 to a word: slot 70 is bit 6 of word 2. A slot beyond the array is
    // ignored.
    void ClearBit(dynamic_array<uint32_t>& bits, size_t i)
    {
        if ((i >> 5) < bits.size())
            bits[i >> 5] &= ~(1u << (i & 31));
    }
}

InitialModule::InitialModule()
{
    random.SetSeed(0);
    // The state of seed 0 in every lane until the system seeds it.
    for (int l = 0; l < 4; ++l)
    {
        // Equal lane states mean the four particles of a group draw identical numbers until
        // ResetSeed spreads the lanes.
        Rand lane(0);
        random.x[l] = lane.x, random.y[l] = lane.y, random.z[l] = lane.z, random.w[l] = lane.w;
    }
    ResetToDefaults();
}

// Leaves the random generator alone, so a reset does not restart the sequence.
void InitialModule::ResetToDefaults()
{
    enabled = true;
    randomizeRotationDirection = 0.0f;
    inheritVelocity = 0.0f;
    maxNumParticles = 1000;
    size3D = rotation3D = false;
    startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    startColor.Reset(kMinMaxGradientSingleColor);
    startSize.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationX.Reset(kMinMaxCurveScalar, 0.0f);
    startRotationY.Reset(kMinMaxCurveScalar, 0.0f);
    startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    // Neutral values: white and size 1 keep the products unchanged, rotation 0 adds nothing, and
    // the zero axis makes InitializeParticles fall back to (0, 0, 1).
    SetInheritedProperties(ColorRGBA32(255, 255, 255, 255), Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void InitialModule::CheckConsistency()
{
    // The lower bound stays above zero because birth stores the reciprocal of the lifetime.
    ClampScalar(startLifetime, 0.05f, 100000.0f);
    ClampScalar(startSpeed, -100000.0f, 100000.0f);
    ClampScalar(gravityModifier, -100000.0f, 100000.0f);
    ClampScalar(startSize, 0.0f, 100000.0f);
    ClampScalar(startSizeY, 0.0f, 100000.0f);
    ClampScalar(startSizeZ, 0.0f, 100000.0f);
    maxNumParticles = std::clamp(maxNumParticles, 0, int32_t(kMaxParticlesPerSystem));
    randomizeRotationDirection = Clamp(randomizeRotationDirection, 0.0f, 1.0f);
}

void InitialModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    // Seeds and start values come from this one generator, so reseeding repeats both.
    random.SetSeed(uint32_t(settings.randomSeed));
}

void InitialModule::SetInheritedProperties(ColorRGBA32 color, const Vector3f& size, const Vector3f& rotation, const Vector3f& axis)
{
    // These stay in force for later births until they are set again.
    inheritedColor = color;
    inheritedSize = size;
    inheritedRotation = rotation;
    inheritedAxisOfRotation = axis;
}

size_t InitialModule::GetParticleLimit() const
{
    // Clamped again because the field is public and can change after CheckConsistency. A budget of
    // -1 becomes 0 here rather than a huge size_t.
    return size_t(std::clamp(maxNumParticles, 0, int32_t(kMaxParticlesPerSystem)));
}

Vector3f InitialModule::GetGravity() const
{
    // Tested first, so a system without gravity neither queries physics nor triggers the warning.
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0, 0, 0);
    if (IPhysics* physics = GetPhysicsInterface())
        return physics->GetGravity();
    // exchange returns the previous value, so just one caller logs even when several threads
    // arrive together.
    if (!s_DefaultGravityWarned.exchange(true))
        DebugLogMessage("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
                        "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.",
            0, "", 0, kLogModeWarning);
    return Vector3f(0, -9.81f, 0);
}

// The storage must already have been grown: the new particles are the slots from `first` to its
// current count. Each group takes whole generator steps, so the way births are split into calls
// also shapes the sequence: eight at once use two groups, four calls of two use four.
void InitialModule::InitializeParticles(const ParticleSystemMainSettings& settings, ParticleStorage& storage, const Matrix4x4f& birth,
    size_t first, float emissionTime)
{
    const size_t end = storage.GetParticleCount();
    const float t = emissionTime / settings.lengthInSec;
    const float times[4] = { t, t, t, t };
    const Vector3f origin = birth.GetPosition();
    Vector3f heading = birth.GetAxis(2);
    // A degenerate birth matrix gives a zero heading instead of a division by a tiny length. The
    // velocity stored below is this direction alone; startSpeed is not read in this method.
    heading = SqrMagnitude(heading) > 1e-5f ? Normalize(heading) : Vector3f(0, 0, 0);
    const bool has3DSize = storage.Has3DSize(), has3DRotation = storage.Has3DRotation();
    const Vector3f axis = SqrMagnitude(inheritedAxisOfRotation) > 1e-5f ? inheritedAxisOfRotation : Vector3f(0, 0, 1);
    for (size_t g = first; g < end; g += 4)
    {
        // Six particles make one group of 4 and one of 2. Evaluation still covers four lanes, but
        // only `lanes` of them are stored, which keeps writes inside the arrays.
        const size_t lanes = std::min<size_t>(4, end - g);
        uint32_t seeds[4];
        random.Next(seeds);
        float flip[4], r[4], v[4];
        for (size_t l = 0; l < lanes; ++l)
        {
            const size_t i = g + l;
            storage.randomSeed[i] = seeds[l];
            // The direction comes from the particle's seed, so it costs no generator step. With
            // 0.25, a draw of 0.6 keeps the rotation and one of 0.2 mirrors it.
            flip[l] = ParticleRandom(seeds[l], 0xFF2BB1A4u) > randomizeRotationDirection ? 1.0f : -1.0f;
            storage.position[0][i] = origin.x, storage.position[1][i] = origin.y, storage.position[2][i] = origin.z;
            storage.velocity[0][i] = heading.x, storage.velocity[1][i] = heading.y, storage.velocity[2][i] = heading.z;
            for (int k = 0; k < 3; ++k)
                storage.animatedVelocity[k][i] = 0.0f;
            storage.agePercent[i] = 0.0f;
        }

        Draw(random, r);
        startLifetime.Evaluate(times, r, v);
        // A curve can reach zero even though the scalar is clamped, so this floor keeps the
        // inverse finite. A life of 5 s is stored as 0.2.
        for (size_t l = 0; l < lanes; ++l)
            storage.invStartLifetime[g + l] = 1.0f / std::max(1e-5f, v[l]);

        Draw(random, r);
        float size[4];
        startSize.Evaluate(times, r, size);
        for (int l = 0; l < 4; ++l)
            size[l] = std::max(0.0f, size[l]);
        if (has3DSize)
        {
            const MinMaxCurve* axes[2] = { &startSizeY, &startSizeZ };
            const float inherited[2] = { inheritedSize.y, inheritedSize.z };
            for (int k = 0; k < 2; ++k)
            {
                // Without size3D, Y and Z start from the X size before inheritance, and no draw is
                // spent. Size 2 with inherited (1, 3, 1) becomes (2, 6, 2).
                float s[4] = { size[0], size[1], size[2], size[3] };
                if (size3D)
                {
                    Draw(random, r);
                    axes[k]->Evaluate(times, r, s);
                    for (int l = 0; l < 4; ++l)
                        s[l] = std::max(0.0f, s[l]);
                }
                for (size_t l = 0; l < lanes; ++l)
                    storage.size[k + 1][g + l] = inherited[k] * s[l];
            }
        }
        // Written after the Y and Z block, which needs `size` without the inherited factor.
        for (size_t l = 0; l < lanes; ++l)
            storage.size[0][g + l] = inheritedSize.x * size[l];

        Draw(random, r);
        startRotation.Evaluate(times, r, v);
        // The flip covers the sum: inherited 10 plus own 30 mirrored gives -40.
        for (size_t l = 0; l < lanes; ++l)
            storage.rotation[2][g + l] = flip[l] * (inheritedRotation.z + v[l]);
        if (has3DRotation)
        {
            const MinMaxCurve* axes[2] = { &startRotationX, &startRotationY };
            const float inherited[2] = { inheritedRotation.x, inheritedRotation.y };
            for (int k = 0; k < 2; ++k)
            {
                float s[4] = { 0, 0, 0, 0 };
                // The extra draws happen only with rotation3D, so switching it changes the values
                // drawn after it. Otherwise x and y are 0.
                if (rotation3D)
                {
                    Draw(random, r);
                    axes[k]->Evaluate(times, r, s);
                    for (int l = 0; l < 4; ++l)
                        s[l] = flip[l] * (inherited[k] + s[l]);
                }
                for (size_t l = 0; l < lanes; ++l)
                    storage.rotation[k][g + l] = s[l];
            }
        }

        Draw(random, r);
        ColorRGBA32 colors[4];
        startColor.Evaluate4(times, r, colors);

        for (size_t l = 0; l < lanes; ++l)
        {
            const size_t i = g + l;
            const ColorRGBA32 c = colors[l];
            // Channels multiply as fractions of 255: 128 with 128 gives 64, and 255 leaves the
            // other factor unchanged.
            storage.color[i] = ColorRGBA32(MultiplyColorByte(c.r, inheritedColor.r), MultiplyColorByte(c.g, inheritedColor.g),
                MultiplyColorByte(c.b, inheritedColor.b), MultiplyColorByte(c.a, inheritedColor.a));
            // Optional channels are touched only if the storage holds them, and are reset so that
            // a new particle starts without values left in its slot.
            if (storage.HasAngularVelocity())
            {
                storage.angularVelocity[2][i] = 0.0f;
                if (has3DRotation)
                    storage.angularVelocity[0][i] = storage.angularVelocity[1][i] = 0.0f;
            }
            // InheritVelocityModule writes the real value later; running it before this would lose
            // it.
            if (storage.HasEmitterVelocity())
                for (int k = 0; k < 3; ++k)
                    storage.emitterVelocity[k][i] = 0.0f;
            if (storage.HasAxisOfRotation())
                storage.axisOfRotation[0][i] = axis.x, storage.axisOfRotation[1][i] = axis.y, storage.axisOfRotation[2][i] = axis.z;
            for (int k = 0; k < storage.GetEmitAccumulatorCount() && k < 2; ++k)
                storage.emitAccumulator[k][i] = 0.0f;
            if (storage.HasLightFlags())
                ClearBit(storage.lightFlags, i);
            if (storage.HasTriggerFlags())
                ClearBit(storage.triggerFlags, i);
            if (storage.HasTrailHistory())
                storage.trailHistory.ResetSlot(i);
            for (int s = 0; s < 2; ++s)
                if (storage.HasCustomData(ParticleStorage::CustomDataStream(s)))
                    for (dynamic_array<float>& channel : storage.customData[s])
                        channel[i] = 0.0f;
        }
    }
}

Vector3f InitialModule::GetConstantGravity(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state) const
{
    // Uses the scalar alone, with no curve evaluation, so the result does not vary over the cycle.
    const Vector3f g = GetGravity() * gravityModifier.scalar;
    return settings.moveWithTransform != kSimulationSpaceWorld ? IntoEmitterSpace(state.inverseEmitterMatrix, g) : g;
}

bool InitialModule::GetUniformGravityStep(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state, float dt,
    Vector3f& dv) const
{
    // Random modes need a factor per particle. On this return `dv` is left unwritten, so callers
    // must check the result or rule out these modes first.
    const uint16_t mode = gravityModifier.GetMode();
    if (mode == kMinMaxCurveRandomBetweenCurves || mode == kMinMaxCurveRandomBetweenScalars)
        return false;
    dv = Vector3f(0, 0, 0);
    const Vector3f g = GetGravity();
    // Compares the squared length, so gravity weaker than about 0.0001 counts as none; the method
    // then still returns true, with a zero step.
    if (SqrMagnitude(g) > 9.999999e-9f)
    {
        // The modifier is read at the system's cycle time, not the particle's age. Gravity -9.81
        // with modifier 2 and dt 0.02 gives -0.3924. The draw argument can be fixed because random
        // modes have already returned.
        dv = g * gravityModifier.Evaluate(state.cycleTime / settings.lengthInSec, 1.0f) * dt;
        if (settings.moveWithTransform != kSimulationSpaceWorld)
            dv = IntoEmitterSpace(state.inverseEmitterMatrix, dv);
    }
    return true;
}

void InitialModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state, ParticleStorage& storage,
    size_t first, size_t end, float dt, bool rotationModuleActive) const
{
    const float t = state.cycleTime / settings.lengthInSec;
    const Vector3f g = GetGravity();
    const bool world = settings.moveWithTransform == kSimulationSpaceWorld;
    const uint16_t mode = gravityModifier.GetMode();
    float* vx = storage.velocity[0].data();
    float* vy = storage.velocity[1].data();
    float* vz = storage.velocity[2].data();
    if (mode == kMinMaxCurveRandomBetweenCurves || mode == kMinMaxCurveRandomBetweenScalars)
    {
        Vector3f step = g * dt;
        // The turn is linear, so doing it once before the loop gives the same result as turning
        // each particle's scaled step.
        if (!world)
            step = IntoEmitterSpace(state.inverseEmitterMatrix, step);
        for (size_t i = first; i < end; ++i)
        {
            // Seed and stream are fixed, so a particle keeps the same draw for life while the
            // curve moves with the cycle time.
            const float m = gravityModifier.Evaluate(t, ParticleRandom(storage.randomSeed[i], 0xE2B7C3C3u));
            vx[i] += step.x * m, vy[i] += step.y * m, vz[i] += step.z * m;
        }
    }
    else
    {
        Vector3f dv;
        // The result can be ignored because this branch excludes the random modes, the one case
        // that returns false.
        GetUniformGravityStep(settings, state, dt, dv);
        if (dv != Vector3f(0, 0, 0))
        {
            for (size_t i = first; i < end; ++i)
                vx[i] += dv.x;
            for (size_t i = first; i < end; ++i)
                vy[i] += dv.y;
            for (size_t i = first; i < end; ++i)
                vz[i] += dv.z;
        }
    }
    // Done even without gravity: modules add to this velocity anew each step, and without the
    // clearing their shares would pile up.
    for (int k = 0; k < 3; ++k)
        std::fill(storage.animatedVelocity[k].begin() + first, storage.animatedVelocity[k].begin() + end, 0.0f);
    // Angular velocity is cleared only when the rotation module is active; otherwise it keeps its
    // value. Without 3D rotation only the z channel is touched.
    if (rotationModuleActive && storage.HasAngularVelocity())
        for (int k = storage.Has3DRotation() ? 0 : 2; k < 3; ++k)
            std::fill(storage.angularVelocity[k].begin() + first, storage.angularVelocity[k].begin() + end, 0.0f);
}

// The gradient entry expands to eight rows, four channels each for two colours, which with the ten
// single rows makes 18. Inserting or moving a row shifts the indices after it.
const ModuleBindingRow<InitialModule> InitialModulePropertyBindings::kRows[18] = {
    BindCurve<InitialModule>("InitialModule.startLifetime.scalar", &InitialModule::startLifetime),
    BindCurve<InitialModule>("InitialModule.startSpeed.scalar", &InitialModule::startSpeed),
    BindCurve<InitialModule>("InitialModule.startSize.scalar", &InitialModule::startSize),
    BindCurve<InitialModule>("InitialModule.startSizeY.scalar", &InitialModule::startSizeY),
    BindCurve<InitialModule>("InitialModule.startSizeZ.scalar", &InitialModule::startSizeZ),
    BindCurve<InitialModule>("InitialModule.startRotationX.scalar", &InitialModule::startRotationX),
    BindCurve<InitialModule>("InitialModule.startRotationY.scalar", &InitialModule::startRotationY),
    BindCurve<InitialModule>("InitialModule.startRotation.scalar", &InitialModule::startRotation),
    VR_BIND_GRADIENT_COLORS(InitialModule, "InitialModule.startColor", &MemberAt<&InitialModule::startColor>),
    BindFloat<InitialModule>("InitialModule.randomizeRotationDirection", &InitialModule::randomizeRotationDirection),
    BindCurve<InitialModule>("InitialModule.gravityModifier.scalar", &InitialModule::gravityModifier),
};
