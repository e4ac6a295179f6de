// ReplacementRender (in "ProbeScripts.dll"): a scene's script that renders
// its `camera` (left disabled, so that only this render draws) every Update
// with the replacement shader `shader` (none when unset) and the tag `tag`,
// through Camera.RenderWithShader.
#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct ReplacementRender : VororEngine::ScriptBehaviour
{
    VororEngine::Object* camera;
    VororEngine::Object* shader;
    ScriptRuntime::String* tag;

    void Update() { EngineCall::Camera_RenderWithShader(camera, shader, tag); }
};
} // namespace

void DefineReplacementRender(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ReplacementRender>("", "ReplacementRender")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("camera", &ReplacementRender::camera)
        .Field("shader", &ReplacementRender::shader)
        .Field("tag", &ReplacementRender::tag)
        .Method<&ReplacementRender::Update>("Update");
}
} // namespace ProbeScripts
