// SparkProbe (in "ProbeScripts.dll"): adds a particle system to its own game
// object in Start, as a game's script would, and gives the system's renderer
// its `material`. It prints "SparkProbe added system=<0|1> renderer=<0|1>":
// whether the addition gave a system, and whether the object then had a
// renderer (the system's) to give the material to.
#include <cstdio>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
ScriptRuntime::Class* EngineClassNamed(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

struct SparkProbe : VororEngine::ScriptBehaviour
{
    VororEngine::Material* material;

    void Start()
    {
        ScriptRuntime::Class* system = EngineClassNamed("ParticleSystem");
        const bool added = system != nullptr && get_gameObject()->AddComponentGeneric(system) != nullptr;
        ScriptRuntime::Class* rendererClass = EngineClassNamed("Renderer");
        auto* renderer = rendererClass != nullptr
                             ? static_cast<VororEngine::Renderer*>(GetComponent(ScriptRuntime::SystemTypeFromClass(rendererClass)))
                             : nullptr;
        if (renderer != nullptr)
            renderer->set_sharedMaterial(material);
        char text[64];
        std::snprintf(text, sizeof(text), "SparkProbe added system=%d renderer=%d", int(added), int(renderer != nullptr));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineSparkProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<SparkProbe>("", "SparkProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("material", &SparkProbe::material)
        .Method<&SparkProbe::Start>("Start");
}
} // namespace ProbeScripts
