// PoseProbe (in "ProbeScripts.dll"): prints, in every LateUpdate (after the
// frame's animation has written the pose), "PoseProbe y=<the transform's
// local height>", so a test can follow what animation does to its object.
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
struct PoseProbe : VororEngine::ScriptBehaviour
{
    void LateUpdate()
    {
        const VororEngine::Vector3 position = get_transform()->get_localPosition();
        char text[64];
        std::snprintf(text, sizeof(text), "PoseProbe y=%.6f", double(position.y));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefinePoseProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<PoseProbe>("", "PoseProbe").Parent<VororEngine::ScriptBehaviour>().Method<&PoseProbe::LateUpdate>("LateUpdate");
}
} // namespace ProbeScripts
