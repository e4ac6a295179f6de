// RenderProbe (in "ProbeScripts.dll"): from Start, through the engine calls,
// sets its serialised `light`'s shadow strength to 1.5 and prints
// "RenderProbe shadowStrength <value>", prints the scene's linear fog as
// "RenderProbe fog <start> <end>", and takes its `renderer`'s material twice:
// "RenderProbe material <name> same <yes|no>".
#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
void RenderLog(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}
} // namespace

struct RenderProbe : VororEngine::ScriptBehaviour
{
    VororEngine::Object* light;
    VororEngine::Object* renderer;

    void Start()
    {
        EngineCall::Light_set_shadowStrength(light, 1.5f);
        RenderLog("RenderProbe shadowStrength " + Number(EngineCall::Light_get_shadowStrength(light)));
        RenderLog("RenderProbe fog " + Number(EngineCall::RenderSettings_get_fogStartDistance()) + " " +
            Number(EngineCall::RenderSettings_get_fogEndDistance()));
        ScriptRuntime::Object* first = EngineCall::Renderer_get_material(renderer);
        ScriptRuntime::Object* second = EngineCall::Renderer_get_material(renderer);
        const std::string name = first != nullptr ? ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(first)) : "none";
        RenderLog("RenderProbe material " + name + " same " + (first == second ? "yes" : "no"));
    }
};

void DefineRenderProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<RenderProbe>("", "RenderProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("light", &RenderProbe::light)
        .Field("renderer", &RenderProbe::renderer)
        .Method<&RenderProbe::Start>("Start");
}
} // namespace ProbeScripts
