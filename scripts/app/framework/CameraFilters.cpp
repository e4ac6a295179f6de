#include "scripts/app/framework/CameraFilters.h"

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineGraphicsApi.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
void ShaderImageFilter::Start()
{
    VororEngine::Shader* shader = VororEngine::Shader::Find(ScriptRuntime::InternString(kImageFilterShader));
    // Without its shader the filter has no material, and its first frame says so.
    if (!shader) return;
    material = static_cast<VororEngine::Material*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "Material")));
    material->ConstructorWithShader(shader);
}

void ShaderImageFilter::OnRenderImage(VororEngine::RenderTexture* source, VororEngine::RenderTexture* destination)
{
    if (!material) ScriptRuntime::ThrowNullReference();
    material->SetTexture(ScriptRuntime::InternString(kImageFilterTexture), source);
    VororEngine::Graphics::Blit(source, destination, material, -1);
}

void MaterialBlitFilter::OnRenderImage(VororEngine::RenderTexture* source, VororEngine::RenderTexture* destination)
{
    VororEngine::Graphics::Blit(source, destination, material, -1);
}

void DefineCameraFilters(ScriptRuntime::ModuleBuilder& m)
{
    using S = ShaderImageFilter;
    m.DefineClass<S>(kAppNamespace, "ShaderImageFilter")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("material", &S::material, "VororEngine.Material", ScriptRuntime::kFieldPrivate)
        .Method<&S::Start>("Start")
        .Method<&S::OnRenderImage>("OnRenderImage", {"source", "destination"});
    using B = MaterialBlitFilter;
    m.DefineClass<B>(kAppNamespace, "MaterialBlitFilter")
        .Field("name", &B::name)
        .Field("material", &B::material, "VororEngine.Material")
        .Method<&B::OnRenderImage>("OnRenderImage", {"source", "destination"});
}
} // namespace Kavrim
