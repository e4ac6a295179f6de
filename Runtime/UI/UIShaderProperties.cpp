/*
 * Supplies the shader property ids, the global depth test value and two default materials used for
 * UI drawing. Property ids are looked up once and then shared, while each material is created on
 * request and remembered by instance id. ReleaseDefaultCanvasMaterials destroys whatever the two
 * ids still refer to.
 */
#include "Runtime/UI/UIShaderProperties.h"

#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace UI
{
const char* const kGUIZTestModeName = "voror_GUIZTestMode";

namespace
{
    int32_t s_DefaultMaterial = 0;
    int32_t s_ETC1Material = 0;

    Material* CachedMaterial(int32_t& cache, const char* shaderName, const char* materialName)
    {
        // The id is resolved again on each call, so a material destroyed elsewhere is replaced by
        // a new one and no stale pointer is returned.
        if (Material* m = dynamic_object_cast<Material>(Object::IDToPointer(cache)))
            return m;
        Shader* shader = FindShaderByName(shaderName);
        // A material built on the error shader is cached like any other, and later calls return it
        // without searching for the named shader again.
        if (shader == nullptr)
            shader = Shader::GetErrorShader();
        Material* m = Material::CreateMaterial(shader, kHideAndDontSave);
        m->SetName(materialName);
        cache = m->GetInstanceID();
        return m;
    }
}

const UIShaderProperties& GetUIShaderProperties()
{
    // A function-local static is initialised once, on the first call, even if several threads
    // arrive together.
    static const UIShaderProperties properties = [] {
        UIShaderProperties p;
        p.mainTex = FastPropertyName::IdOfName("_MainTex");
        p.mainTexTexelSize = FastPropertyName::IdOfName("_MainTex_TexelSize");
        p.alphaTex = FastPropertyName::IdOfName("_AlphaTex");
        p.textureSampleAdd = FastPropertyName::IdOfName("_TextureSampleAdd");
        p.useClipRect = FastPropertyName::IdOfName("_UseClipRect");
        p.clipRect = FastPropertyName::IdOfName("_ClipRect");
        return p;
    }();
    return properties;
}

void SetGUIZTestMode(int mode)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    // Without a global property sheet the mode is dropped, not stored for later.
    if (state.globals)
        state.globals->SetFloat(FastPropertyName::IdOfName(kGUIZTestModeName), float(mode));
}

Material* GetDefaultCanvasMaterial()
{
    return CachedMaterial(s_DefaultMaterial, "UI/Default", "Default UI Material");
}

Material* GetETC1SupportedCanvasMaterial()
{
    return CachedMaterial(s_ETC1Material, "UI/DefaultETC1", "ETC1 Supported UI Material");
}

void ReleaseDefaultCanvasMaterials()
{
    // Iterates over addresses so that the reset to 0 reaches the static variables and not copies
    // of them.
    for (int32_t* id : { &s_DefaultMaterial, &s_ETC1Material })
    {
        if (Object* o = Object::IDToPointer(*id))
            Object::DestroySingle(o);
        *id = 0;
    }
}
} // namespace UI
