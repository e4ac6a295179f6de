/*
 * Holds what overlay draws share: a material per built-in shader, pass application, colour
 * conversion, a vertex layout and matrix saving. A draw needs a non-null material before it can
 * apply a pass. The material cache lasts across calls, while saved matrices live only as long as
 * their scope object.
 */
#include "Runtime/Camera/Overlays/OverlayDrawing.h"

#include <map>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

Material* GetBuiltinShaderMaterial(int builtinType, int minPasses)
{
    static std::map<int, std::pair<int32_t, Material*>> s_Materials; // type -> (shader, material)
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& s = settings->GetBuiltinShaderSettings(builtinType);
    Object* object = s.m_Mode != 0 ? Object::IDToPointer(s.m_Shader) : nullptr;
    if (object == nullptr || !object->Is<Shader>())
        return nullptr;
    std::pair<int32_t, Material*>& slot = s_Materials[builtinType];
    // The slot is reused only while its shader ID still leads to the object the settings name now.
    // Pointing the setting at another shader therefore builds a new material, which takes over the
    // slot.
    Material* material = slot.second != nullptr && Object::IDToPointer(slot.first) == object
            && Object::IDToPointer(slot.second->GetInstanceID()) == slot.second
        ? slot.second
        : nullptr;
    if (material == nullptr)
    {
        material = Material::CreateMaterial(static_cast<Shader*>(object), 61);
        slot = { s.m_Shader, material };
    }
    // The pass count is checked after caching, so a material refused for one minimum can still
    // serve a caller that asks for fewer passes.
    return material != nullptr && material->GetPassCount() >= minPasses ? material : nullptr;
}

int ApplyMaterialPass(Material& material, int pass)
{
    const Shader* shader = material.GetShader();
    return material.SetPass(pass, ShaderFX::GetShaderPassState(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
}

ColorRGBA32 GammaToLinearBytes(ColorRGBA32 c)
{
    // Byte 128 becomes about 0.502, then about 0.216 in linear light, and comes back as 55.
    auto lin = [](uint8_t v) { return NormalizedToByte(GammaToLinearSpace(v / 255.0f)); };
    return ColorRGBA32(lin(c.r), lin(c.g), lin(c.b), c.a);
}

namespace
{
    // The layout of the halos', flares', GUI textures', lines', trails' and particles' vertices.
    StaticVertexFormat s_PositionColorUVFormat(kPositionColorUVChannels);
}

VertexDeclaration* GetPositionColorUVDeclaration(GfxDevice& device)
{
    return s_PositionColorUVFormat.GetDeclaration(device);
}

// The members are initialised before the body runs, so both matrices are read before identity
// replaces them.
OverlayMatrixScope::OverlayMatrixScope(GfxDevice& device, bool identityView)
    : m_Device(device), m_View(identityView), m_SavedView(device.GetViewMatrix()), m_SavedWorld(device.GetWorldMatrix())
{
    if (m_View)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

OverlayMatrixScope::~OverlayMatrixScope()
{
    if (m_View)
        m_Device.SetViewMatrix(m_SavedView);
    m_Device.SetWorldMatrix(m_SavedWorld);
}
