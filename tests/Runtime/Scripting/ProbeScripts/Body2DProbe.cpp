// Body2DProbe (in "ProbeScripts.dll"): every 50th frame prints
// "Body2DProbe frame=<n> x=<x> y=<y> angle=<degrees about z>" from its
// transform, so a test can follow a 2D body falling and coming to rest.
#include <cmath>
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
struct Body2DProbe : VororEngine::ScriptBehaviour
{
    int32_t frames;

    void Update()
    {
        if (++frames % 50 != 0)
            return;
        VororEngine::Transform* transform = get_transform();
        const VororEngine::Vector3 position = transform->get_position();
        VororEngine::Quaternion q = transform->get_rotation();
        if (q.w < 0)
            q = VororEngine::Quaternion{ -q.x, -q.y, -q.z, -q.w };
        const double angle = 2.0 * std::atan2(double(q.z), double(q.w)) * 57.29577951308232;
        char text[128];
        std::snprintf(text, sizeof(text), "Body2DProbe frame=%d x=%.6f y=%.6f angle=%.4f", int(frames), double(position.x), double(position.y), angle);
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineBody2DProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<Body2DProbe>("", "Body2DProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("frames", &Body2DProbe::frames, ScriptRuntime::kFieldPrivate)
        .Method<&Body2DProbe::Update>("Update");
}
} // namespace ProbeScripts
