/*
 * Passes property reads and writes of renderers, lights, mesh filters and the fog and quality
 * settings straight to the engine, then registers the classes for scripts in DefineRenderers. No
 * value is kept on this side, so each read asks the engine again. Colours travel by address and
 * plain numbers by value.
 */
#include "scripts/engine/EngineRenderers.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineMeshes.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
// The Renderer accessors are not registered by DefineRenderers, which only names the class as a
// parent; a new accessor here does not reach scripts through it.
void Renderer::set_enabled(bool value) { EngineCall::Renderer_set_enabled(this, value); }
// The cast to Material is not checked at run time, so it relies on the engine call returning a
// Material or null.
Material* Renderer::get_material() { return static_cast<Material*>(EngineCall::Renderer_get_material(this)); }
Material* Renderer::get_sharedMaterial() { return static_cast<Material*>(EngineCall::Renderer_get_sharedMaterial(this)); }
void Renderer::set_sharedMaterial(Material* value) { EngineCall::Renderer_set_sharedMaterial(this, value); }
int32_t Renderer::get_sortingLayerID() { return EngineCall::Renderer_get_sortingLayerID(this); }
int32_t Renderer::get_sortingOrder() { return EngineCall::Renderer_get_sortingOrder(this); }
void Renderer::set_sortingOrder(int32_t value) { EngineCall::Renderer_set_sortingOrder(this, value); }

// The trail's time and widths go to the engine unchanged; no range is enforced at this level.
float TrailRenderer::get_time() { return EngineCall::TrailRenderer_get_time(this); }
void TrailRenderer::set_time(float value) { EngineCall::TrailRenderer_set_time(this, value); }
float TrailRenderer::get_startWidth() { return EngineCall::TrailRenderer_get_startWidth(this); }
void TrailRenderer::set_startWidth(float value) { EngineCall::TrailRenderer_set_startWidth(this, value); }
float TrailRenderer::get_endWidth() { return EngineCall::TrailRenderer_get_endWidth(this); }
void TrailRenderer::set_endWidth(float value) { EngineCall::TrailRenderer_set_endWidth(this, value); }

// The engine call takes the colour by address. It points at this function's own copy, which lives
// until the call returns.
void LineRenderer::set_startColor(Color color) { EngineCall::LineRenderer_INTERNAL_set_startColor(this, &color); }
void LineRenderer::set_endColor(Color color) { EngineCall::LineRenderer_INTERNAL_set_endColor(this, &color); }
void LineRenderer::SetColors(Color start, Color end)
{
    // Between the two calls the line has its new start colour and still its old end colour.
    set_startColor(start);
    set_endColor(end);
}

Color Light::get_color()
{
    // Zeroed first, so the result is defined (all components 0) even if the call writes nothing.
    Color c{};
    EngineCall::Light_INTERNAL_get_color(this, &c);
    return c;
}
void Light::set_color(Color color) { EngineCall::Light_INTERNAL_set_color(this, &color); }
float Light::get_intensity() { return EngineCall::Light_get_intensity(this); }
void Light::set_intensity(float value) { EngineCall::Light_set_intensity(this, value); }
float Light::get_shadowStrength() { return EngineCall::Light_get_shadowStrength(this); }
// The value is sent as given and the engine limits it, so a later read can differ from what was
// set: after writing 1.5, get_shadowStrength gives 1.
void Light::set_shadowStrength(float value) { EngineCall::Light_set_shadowStrength(this, value); }

// Reading this property can create a copy of the mesh. Code that only wants to look at the mesh
// should use get_sharedMesh, while a change made to the shared mesh shows in everything that draws
// it.
Mesh* MeshFilter::get_mesh() { return static_cast<Mesh*>(EngineCall::MeshFilter_get_mesh(this)); }
void MeshFilter::set_mesh(Mesh* value) { EngineCall::MeshFilter_set_mesh(this, value); }
Mesh* MeshFilter::get_sharedMesh() { return static_cast<Mesh*>(EngineCall::MeshFilter_get_sharedMesh(this)); }
void MeshFilter::set_sharedMesh(Mesh* value) { EngineCall::MeshFilter_set_sharedMesh(this, value); }

// The settings belong to no object, so these calls take no instance. The fog mode and the colour
// space come back as bare integers.
int32_t RenderSettings::get_fogMode() { return EngineCall::RenderSettings_get_fogMode(); }
float RenderSettings::get_fogDensity() { return EngineCall::RenderSettings_get_fogDensity(); }
float RenderSettings::get_fogStartDistance() { return EngineCall::RenderSettings_get_fogStartDistance(); }
float RenderSettings::get_fogEndDistance() { return EngineCall::RenderSettings_get_fogEndDistance(); }
int32_t QualitySettings::get_activeColorSpace() { return EngineCall::QualitySettings_get_activeColorSpace(); }

// Registers each class with its parent and methods. The strings are the names scripts bind to, so
// renaming a C++ method must leave them as they are.
void DefineRenderers(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    m.DefineClass<TrailRenderer>(ns, "TrailRenderer")
        .Parent<Renderer>()
        .Method<&TrailRenderer::get_time>("get_time")
        .Method<&TrailRenderer::set_time>("set_time", {"value"})
        .Method<&TrailRenderer::get_startWidth>("get_startWidth")
        .Method<&TrailRenderer::set_startWidth>("set_startWidth", {"value"})
        .Method<&TrailRenderer::get_endWidth>("get_endWidth")
        .Method<&TrailRenderer::set_endWidth>("set_endWidth", {"value"});
    // The colour setters' parameter is called "value" for scripts, although the C++ parameter is
    // named color.
    m.DefineClass<LineRenderer>(ns, "LineRenderer")
        .Parent<Renderer>()
        .Method<&LineRenderer::set_startColor>("set_startColor", {"value"})
        .Method<&LineRenderer::set_endColor>("set_endColor", {"value"})
        .Method<&LineRenderer::SetColors>("SetColors", {"start", "end"});
    m.DefineClass<Light>(ns, "Light")
        .Parent<Behaviour>()
        .Method<&Light::get_color>("get_color")
        .Method<&Light::set_color>("set_color", {"value"})
        .Method<&Light::get_intensity>("get_intensity")
        .Method<&Light::set_intensity>("set_intensity", {"value"})
        .Method<&Light::get_shadowStrength>("get_shadowStrength")
        .Method<&Light::set_shadowStrength>("set_shadowStrength", {"value"});
    // Each ReturnType or ParamType belongs to the Method just before it, and index 0 is that
    // method's first parameter; keep them together when adding or moving entries.
    m.DefineClass<MeshFilter>(ns, "MeshFilter")
        .Parent<Component>()
        .Method<&MeshFilter::get_mesh>("get_mesh")
        .ReturnType("VororEngine.Mesh")
        .Method<&MeshFilter::set_mesh>("set_mesh", {"value"})
        .ParamType(0, "VororEngine.Mesh")
        .Method<&MeshFilter::get_sharedMesh>("get_sharedMesh")
        .ReturnType("VororEngine.Mesh")
        .Method<&MeshFilter::set_sharedMesh>("set_sharedMesh", {"value"})
        .ParamType(0, "VororEngine.Mesh");
    m.DefineClass<RenderSettings>(ns, "RenderSettings")
        .Parent<Object>()
        .Method<&RenderSettings::get_fogMode>("get_fogMode")
        .Method<&RenderSettings::get_fogDensity>("get_fogDensity")
        .Method<&RenderSettings::get_fogStartDistance>("get_fogStartDistance")
        .Method<&RenderSettings::get_fogEndDistance>("get_fogEndDistance");
    // Has a single static getter, registered like the fog getters above.
    m.DefineClass<QualitySettings>(ns, "QualitySettings").Parent<Object>().Method<&QualitySettings::get_activeColorSpace>("get_activeColorSpace");
}
} // namespace VororEngine
