// FallProbe (in "ProbeScripts.dll"): counts its FixedUpdate calls and prints,
// every frame, "FallProbe n=<count> y=<the transform's height>", so a test can
// follow a body that physics moves.
#include <cstdio>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct FallProbe : VororEngine::ScriptBehaviour
{
    int32_t steps;

    void FixedUpdate() { ++steps; }
    void Update()
    {
        const VororEngine::Vector3 position = get_transform()->get_position();
        char text[64];
        std::snprintf(text, sizeof(text), "FallProbe n=%d y=%.6f", int(steps), double(position.y));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineFallProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<FallProbe>("", "FallProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("steps", &FallProbe::steps, ScriptRuntime::kFieldPrivate)
        .Method<&FallProbe::FixedUpdate>("FixedUpdate")
        .Method<&FallProbe::Update>("Update");
}
} // namespace ProbeScripts
