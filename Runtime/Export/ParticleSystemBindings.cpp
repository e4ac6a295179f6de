// Bindings of the script particle system's module values: the main module's
// start size along x, from the script MinMaxCurve value.
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

// The script MinMaxCurve value, as script code lays it out.
struct ScriptMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    ScriptObject* minCurve; // AnimationCurve or null
    ScriptObject* maxCurve;
    float minConstant;
    float maxConstant;
};
static_assert(sizeof(ScriptMinMaxCurve) == 32, "the script MinMaxCurve's layout");

// The engine curve behind a script AnimationCurve; without one, the curve
// of one key (value 1 at time 0), so that the multiplier alone decides.
void FillParticleCurve(CurveSlot& slot, const ScriptObject* scriptCurve)
{
    if (const auto* curve = static_cast<const AnimationCurve*>(Binding::CachedPtr(scriptCurve)))
    {
        slot.curve = *curve;
        return;
    }
    const Keyframe one(0.0f, 1.0f);
    slot.curve.SetKeys(&one, 1);
}

// A mode outside the four is kept as given and read like two constants.
void ConvertScriptMinMaxCurve(const ScriptMinMaxCurve& in, MinMaxCurve& out)
{
    out.minMaxState = uint16_t(in.mode);
    switch (in.mode)
    {
    case kMinMaxCurveScalar:
        out.scalar = in.maxConstant;
        break;
    case kMinMaxCurveCurve:
        FillParticleCurve(out.GetOrCreateMaxCurve(), in.maxCurve);
        out.scalar = in.curveMultiplier;
        break;
    case kMinMaxCurveRandomBetweenCurves:
        FillParticleCurve(out.GetOrCreateMinCurve(), in.minCurve);
        FillParticleCurve(out.GetOrCreateMaxCurve(), in.maxCurve);
        out.scalar = in.curveMultiplier;
        break;
    default:
        out.minScalar = in.minConstant;
        out.scalar = in.maxConstant;
        break;
    }
    out.BuildOptimizedCurves();
}

ParticleSystem& ModuleSystemOrRaise(const ScriptObject* system)
{
    auto* ps = dynamic_object_cast<ParticleSystem>(static_cast<Object*>(Binding::CachedPtr(system)));
    if (ps == nullptr)
        Scripting::RaiseNullExceptionFormatted("Do not create your own module instances, get them from a ParticleSystem instance");
    return *ps;
}
} // namespace

namespace EngineBinding
{
void ParticleSystem_MainModule_SetStartSizeX(ScriptObject* system, void* curve)
{
    ParticleSystem& ps = ModuleSystemOrRaise(system);
    const ScriptMinMaxCurve& value = Binding::ArgumentOrRaise(static_cast<const ScriptMinMaxCurve*>(curve));
    // A running update job reads the module: it finishes before the write.
    ps.SyncJobs(true);
    ConvertScriptMinMaxCurve(value, ps.GetModules().initial.startSize);
    ps.GetRunState().parametersChanged = true;
}
} // namespace EngineBinding
