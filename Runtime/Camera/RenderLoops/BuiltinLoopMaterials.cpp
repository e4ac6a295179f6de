/*
 * Hands out the materials that render loops draw with, resolving the shader from the graphics
 * settings or by name. Both routes end in one cache step that holds instance IDs instead of
 * pointers and reuses a material only while it exists and still has the wanted shader.
 */
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"

#include <map>
#include <string>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
constexpr uint32_t kLoopMaterialHideFlags = 61;

// Instance IDs, so that a material destroyed elsewhere is simply made again.
int32_t s_Builtin[kBuiltinShaderTypeCount] = {};
std::map<std::string, int32_t>& Named()
{
    static std::map<std::string, int32_t> named;
    return named;
}

// Slot 0 means nothing is kept. The shader comparison matters when a setting is switched to
// another shader: the old material no longer fits, so a new one takes over the slot.
Material* Kept(int32_t& slot, Shader* shader)
{
    Material* material = slot != 0 ? dynamic_object_cast<Material>(Object::IDToPointer(slot)) : nullptr;
    if (material != nullptr && material->GetShader() == shader)
        return material;
    material = Material::CreateMaterial(shader, kLoopMaterialHideFlags);
    // A failed creation stores 0, so the next call tries again.
    slot = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

int ActivePassCount(const Shader& shader)
{
    const ShaderFX::RuntimeShader* runtime = shader.GetRuntimeShader();
    // Without a valid active subshader the count is 0, which fails a minimum of 1 or more.
    if (runtime == nullptr || runtime->activeSubShader < 0 || size_t(runtime->activeSubShader) >= runtime->subShaders.size())
        return 0;
    return runtime->subShaders[size_t(runtime->activeSubShader)]->GetPassCount();
}
} // namespace

Shader* GetBuiltinLoopShader(int builtinType)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || builtinType < 0 || builtinType >= kBuiltinShaderTypeCount)
        return nullptr;
    const BuiltinShaderSettings& s = settings->GetBuiltinShaderSettings(builtinType);
    if (s.m_Mode == 0 || s.m_Shader == 0)
        return nullptr;
    Shader* shader = dynamic_object_cast<Shader>(Object::IDToPointer(s.m_Shader));
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

Material* GetBuiltinLoopMaterial(int builtinType, int minimumPasses)
{
    Shader* shader = GetBuiltinLoopShader(builtinType);
    if (shader == nullptr || ActivePassCount(*shader) < minimumPasses)
        return nullptr;
    return Kept(s_Builtin[builtinType], shader);
}

Material* GetNamedLoopMaterial(const char* shaderName)
{
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
        return nullptr;
    // A new name gets a zero slot from the map, which Kept then fills.
    return Kept(Named()[shaderName], shader);
}

void ForgetBuiltinLoopMaterials()
{
    for (int32_t& id : s_Builtin)
        id = 0;
    Named().clear();
}
