#include "scripts/engine/EngineRenderers.h"

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
float TrailRenderer::get_time() { return EngineCall::TrailRenderer_get_time(this); }
void TrailRenderer::set_time(float value) { EngineCall::TrailRenderer_set_time(this, value); }
float TrailRenderer::get_startWidth() { return EngineCall::TrailRenderer_get_startWidth(this); }
void TrailRenderer::set_startWidth(float value) { EngineCall::TrailRenderer_set_startWidth(this, value); }
float TrailRenderer::get_endWidth() { return EngineCall::TrailRenderer_get_endWidth(this); }
void TrailRenderer::set_endWidth(float value) { EngineCall::TrailRenderer_set_endWidth(this, value); }

void DefineRenderers(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<TrailRenderer>("VororEngine", "TrailRenderer")
        .Parent<Renderer>()
        .Method<&TrailRenderer::get_time>("get_time")
        .Method<&TrailRenderer::set_time>("set_time", {"value"})
        .Method<&TrailRenderer::get_startWidth>("get_startWidth")
        .Method<&TrailRenderer::set_startWidth>("set_startWidth", {"value"})
        .Method<&TrailRenderer::get_endWidth>("get_endWidth")
        .Method<&TrailRenderer::set_endWidth>("set_endWidth", {"value"});
}
} // namespace VororEngine
