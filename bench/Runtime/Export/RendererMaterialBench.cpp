// A renderer's material through its script call once the renderer has its
// own copy, against its shared material. Target: within 1.5x. And a
// material's SetFloat by name against PropertyToID then SetFloat by id
// (target: within 1.5x).
#include <benchmark/benchmark.h>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "scripts/engine/EngineMaterials.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

// Measures repeated material reads on one renderer and repeated float writes on one material, each
// against its counterpart. Two lazily built objects are shared: RendererWithItsOwnMaterial makes
// the renderer, and ItsMaterial takes the material from it, so the benchmarks can run in any order
// or alone. Setup happens before the timed loops, which therefore see only the settled state.
[[gnu::used]] static ModuleClassRegistrar* const kRendererBenchRegistrars[] = { &gRendererClasses, &gShaderObjectClasses };

namespace
{
// A renderer whose one slot holds its own copy of a material.
ScriptRuntime::Object* RendererWithItsOwnMaterial()
{
    // A function-local static runs the lambda on the first call only, so runtime start-up and
    // scene creation happen once however often the benchmarks are entered.
    static ScriptRuntime::Object* renderer = [] {
        RegisterScriptInternalCalls();
        StartScriptingWith([] {}, { "VororEngine.dll" });
        InitializeShaderData();
        GameObject& go = CreateGameObject("renderer", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Material* material = Material::CreateMaterial(shader, 0);
        Renderer& r = *go.QueryComponent<MeshRenderer>();
        r.SetSharedMaterial(material->GetInstanceID(), 0);
        ScriptRuntime::Object* script = Scripting::GetOrCreateScriptObject(&r).Get();
        // The static is a plain pointer; the strong handle keeps the script object alive across
        // collections. It is not released, since later benchmarks use the same object.
        ScriptRuntime::NewGCHandle(script, ScriptRuntime::kHandleStrong);
        // The first read gives the renderer its own copy of the material. Without this call that
        // one-off work would fall into a timed loop.
        EngineCall::Renderer_get_material(script);
        return script;
    }();
    return renderer;
}

void GetMaterialOfItsOwn(benchmark::State& state)
{
    ScriptRuntime::Object* renderer = RendererWithItsOwnMaterial();
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCall::Renderer_get_material(renderer));
}
BENCHMARK(GetMaterialOfItsOwn);

void GetSharedMaterial(benchmark::State& state)
{
    ScriptRuntime::Object* renderer = RendererWithItsOwnMaterial();
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCall::Renderer_get_sharedMaterial(renderer));
}
BENCHMARK(GetSharedMaterial);

VororEngine::Material* ItsMaterial()
{
    static VororEngine::Material* material = [] {
        auto* m = static_cast<VororEngine::Material*>(EngineCall::Renderer_get_material(RendererWithItsOwnMaterial()));
        // Held for the same reason as the renderer: the pointer outlives this call.
        ScriptRuntime::NewGCHandle(m, ScriptRuntime::kHandleStrong);
        return m;
    }();
    return material;
}

void SetFloatByName(benchmark::State& state)
{
    VororEngine::Material* material = ItsMaterial();
    ScriptRuntime::String* name = ScriptRuntime::NewString("_Glossiness");
    for (auto _ : state)
        material->SetFloat(name, 0.5f);
}
BENCHMARK(SetFloatByName);

void PropertyToIDThenSetFloatById(benchmark::State& state)
{
    VororEngine::Material* material = ItsMaterial();
    ScriptRuntime::String* name = ScriptRuntime::NewString("_Glossiness");
    // The lookup stays inside the loop on purpose, so both forms start from a name on each pass.
    for (auto _ : state)
        material->SetFloat(VororEngine::Shader::PropertyToID(name), 0.5f);
}
BENCHMARK(PropertyToIDThenSetFloatById);
} // namespace
