// ParticleStateProbe (in "ProbeScripts.dll"): prints, in every LateUpdate,
// "ParticleStateProbe playing=<0|1> particles=<n>" for the particle system on
// its own game object: whether the system still plays (a cycle that ended
// without looping stops it once its last particle died) and how many
// particles it has.
#include <cstdio>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct ParticleStateProbe : VororEngine::ScriptBehaviour
{
    void LateUpdate()
    {
        const auto* object = static_cast<const ::GameObject*>(VororEngine::CachedPtrOf(get_gameObject()));
        const ParticleSystem* system = object != nullptr ? object->QueryComponent<ParticleSystem>() : nullptr;
        if (system == nullptr)
            return;
        char text[80];
        std::snprintf(text, sizeof(text), "ParticleStateProbe playing=%d particles=%zu", int(system->IsPlaying()), system->GetParticleCount());
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineParticleStateProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ParticleStateProbe>("", "ParticleStateProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&ParticleStateProbe::LateUpdate>("LateUpdate");
}
} // namespace ProbeScripts
