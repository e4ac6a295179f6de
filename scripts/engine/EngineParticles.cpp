/*
 * Lets scripts reach a particle system's main module and set its start size. The module is a small
 * value that holds only its system, so setters act on the system itself and a copied module works
 * as well as the first.
 */
#include "scripts/engine/EngineParticles.h"

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
ParticleSystemMinMaxCurve ParticleSystemMinMaxCurve::FromConstant(float constant)
{
    // Every field starts at zero, which already selects the constant mode. FromConstant(0.5) sets
    // m_ConstantMax to 0.5, while the minimum and the multiplier stay 0.
    ParticleSystemMinMaxCurve c{};
    c.m_ConstantMax = constant;
    return c;
}

ParticleSystemMainModule ParticleSystem::get_main()
{
    ParticleSystemMainModule module{};
    module.Construct(this);
    return module;
}

void ParticleSystemMainModule::set_startSizeX(ParticleSystemMinMaxCurve value)
{
    // The engine takes the curve by address; the parameter is a local copy that lives until the
    // call returns.
    EngineCall::ParticleSystem_MainModule_SetStartSizeX(m_ParticleSystem, &value);
}

// The same engine call for callers that hold pointers. The module is dereferenced here, so it must
// not be null.
void ParticleSystemMainModule::SetStartSizeX(ParticleSystemMainModule* module, ParticleSystemMinMaxCurve* curve)
{
    EngineCall::ParticleSystem_MainModule_SetStartSizeX(module->m_ParticleSystem, curve);
}

void DefineParticles(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    // The class is kept because both value types below are nested in it, so it has to be defined
    // first.
    ScriptRuntime::Class* system = m.DefineClass<ParticleSystem>("VororEngine", "ParticleSystem")
                                       .Parent<Component>()
                                       .Method<&ParticleSystem::get_main>("get_main")
                                       .Get();
    m.DefineValueType<ParticleSystemMinMaxCurve>("", "MinMaxCurve")
        .NestedIn(system)
        .Field("m_Mode", &ParticleSystemMinMaxCurve::m_Mode, kFieldPrivate)
        .Field("m_CurveMultiplier", &ParticleSystemMinMaxCurve::m_CurveMultiplier, kFieldPrivate)
        .Field("m_CurveMin", &ParticleSystemMinMaxCurve::m_CurveMin, kFieldPrivate)
        .Field("m_CurveMax", &ParticleSystemMinMaxCurve::m_CurveMax, kFieldPrivate)
        .Field("m_ConstantMin", &ParticleSystemMinMaxCurve::m_ConstantMin, kFieldPrivate)
        .Field("m_ConstantMax", &ParticleSystemMinMaxCurve::m_ConstantMax, kFieldPrivate)
        .Method<&ParticleSystemMinMaxCurve::ConstructConstant>(".ctor", {"constant"})
        .Method<&ParticleSystemMinMaxCurve::FromConstant>("op_Implicit", {"constant"});
    // Nested types are registered with an empty namespace.
    m.DefineValueType<ParticleSystemMainModule>("", "MainModule")
        .NestedIn(system)
        .Field("m_ParticleSystem", &ParticleSystemMainModule::m_ParticleSystem, kFieldPrivate)
        .Method<&ParticleSystemMainModule::Construct>(".ctor", {"particleSystem"})
        .Method<&ParticleSystemMainModule::set_startSizeX>("set_startSizeX", {"value"})
        .Method<&ParticleSystemMainModule::SetStartSizeX>("SetStartSizeX", {"module", "curve"});
}
} // namespace VororEngine
