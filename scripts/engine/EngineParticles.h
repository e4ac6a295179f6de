// The script side of particle systems: the module value types that hold only
// their system, and the MinMaxCurve value that module properties take.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineAnimation.h"
#include "scripts/engine/EngineComponents.h"

namespace VororEngine
{
struct ParticleSystemMainModule;

// A constant, a curve, two curves or two constants (modes 0 to 3); the
// curves are scaled by the multiplier.
struct ParticleSystemMinMaxCurve
{
    int32_t m_Mode;
    float m_CurveMultiplier;
    AnimationCurve* m_CurveMin;
    AnimationCurve* m_CurveMax;
    float m_ConstantMin;
    float m_ConstantMax;

    // Mode 0 with the value as its constant, every other field 0.
    static ParticleSystemMinMaxCurve FromConstant(float constant);
    void ConstructConstant(float constant) { *this = FromConstant(constant); }
};
static_assert(sizeof(ParticleSystemMinMaxCurve) == 32, "the engine reads this layout");

struct ParticleSystem : Component
{
    ParticleSystemMainModule get_main();
};

// The main module of one system; a module made without one raises on use.
struct ParticleSystemMainModule
{
    ParticleSystem* m_ParticleSystem;

    void Construct(ParticleSystem* particleSystem) { m_ParticleSystem = particleSystem; }
    void set_startSizeX(ParticleSystemMinMaxCurve value);
    static void SetStartSizeX(ParticleSystemMainModule* module, ParticleSystemMinMaxCurve* curve);
};

void DefineParticles(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
