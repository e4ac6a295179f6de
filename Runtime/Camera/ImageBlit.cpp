/*
 * Draws full-screen quads that copy a texture or run a material's passes into a render target.
 * BlitCopy picks a cached copy material and hands over to Blit, or, without a source, grabs from
 * the current target through the device. Blit and BlitMultiTap share one pattern: save the
 * matrices, load a 0 to 1 orthographic projection, bind the source as _MainTex, then draw one quad
 * for each pass that can be set. A source with a negative vertical texel size is sampled upside
 * down. The copy materials are kept in file-level pointers until ForgetCachedMaterials clears
 * them.
 */
#include "Runtime/Camera/ImageBlit.h"

#include <algorithm>
#include <cstdio>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
    // Hidden and never saved, like every auxiliary material.
    constexpr uint32_t kBlitHideFlags = 61;

    Material* s_BlitCopyMaterial = nullptr;
    Material* s_ArrayCopyMaterial = nullptr;
    Material* s_DepthCopyMaterial = nullptr;

    // Takes the slot by reference and fills it on the first success. A missing shader leaves it
    // null, so the next call searches, and logs, again.
    Material* CachedMaterial(Material*& slot, const char* shaderName, const char* error)
    {
        if (slot != nullptr)
            return slot;
        Shader* shader = FindShaderByName(shaderName);
        if (shader == nullptr)
        {
            LogError(error);
            return nullptr;
        }
        slot = Material::CreateMaterial(shader, kBlitHideFlags);
        return slot;
    }

    int32_t MainTexName()
    {
        // IdOfName makes the name table if needed; a temporary queued before it exists would be written to after it is gone.
        static const int32_t name = FastPropertyName::IdOfName("_MainTex");
        return name;
    }

    // Null at any step (no shader, no runtime shader) gives null, which Blit counts as zero
    // passes.
    ShaderFX::SubShader* ActiveSubShader(Shader* shader)
    {
        ShaderFX::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        return runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    }

    // Depth textures read by a full-screen pass cover the whole source.
    void SetNeutralDepthScaleOffsets(ShaderPropertySheet& sheet)
    {
        // Scale 1,1 and offset 0,0: a coordinate such as 0.25 stays 0.25.
        const float neutral[4] = { 1, 1, 0, 0 };
        for (const char* name : { "_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST", "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST" })
            sheet.SetVector(FastPropertyName::IdOfName(name), neutral);
    }

    bool IsMultisampled(const RenderTexture* texture) { return texture != nullptr && texture->GetAntiAliasing() > 1; }
}

// The members are copies, so they keep the old matrices while the device's own are replaced.
DeviceMatrixScope::DeviceMatrixScope(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatrixScope::~DeviceMatrixScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
}

void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    // Maps x and y from 0 to 1 onto the whole viewport. The quads' depth of 0.1 lies inside the
    // default range of -1 to 100.
    projection.SetOrtho(0, 1, 0, 1, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadPixelOrthoMatrix(const Rectf& rect, GfxDevice& device, bool loadIdentityView)
{
    Matrix4x4f projection;
    // One unit is one pixel: a rectangle at x 10 with width 100 spans 10 to 110. The view matrix
    // stays as it was unless the caller asks for identity.
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (loadIdentityView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

namespace ImageBlit
{
Material* GetBlitCopyMaterial(bool fromTextureArray)
{
    if (fromTextureArray)
        return CachedMaterial(s_ArrayCopyMaterial, "Hidden/VR/BlitCopyFromTexArray", "Unable to use Blit from Texture Array. Shader is not yet initialized!");
    return CachedMaterial(s_BlitCopyMaterial, "Hidden/BlitCopy", "Unable to use Blit. Shader is not yet initialized!");
}

Material* GetBlitCopyDepthMaterial()
{
    return CachedMaterial(s_DepthCopyMaterial, "Hidden/BlitCopyDepth", "Unable to use Blit. Shader is not yet initialized!");
}

// Drops the pointers without destroying the materials.
void ForgetCachedMaterials()
{
    s_BlitCopyMaterial = s_ArrayCopyMaterial = s_DepthCopyMaterial = nullptr;
}

void BlitCopy(Texture* source, RenderTexture* destination, int depthSlice, bool keepViewport)
{
    if (source == nullptr && destination == nullptr)
        return;
    if (source == nullptr)
    {
        // A grab of the current target: the current camera's part, else the whole texture.
        Rectf rect(0, 0, float(destination->GetGPUWidth()), float(destination->GetGPUHeight()));
        if (Camera* camera = GetCameraRegistry().GetCurrentCamera())
            rect = camera->GetCameraRect();
        const RectInt r = RectfToRectInt(rect);
        if (GfxDevice* device = GetGfxDevice())
        {
            // A negative origin moves to 0 and the size shrinks by the same amount: x -10 with
            // width 100 becomes x 0 with width 90. The size is then capped to the destination's.
            const int x = r.x < 0 ? 0 : r.x, y = r.y < 0 ? 0 : r.y;
            int w = r.width + (r.x < 0 ? r.x : 0), h = r.height + (r.y < 0 ? r.y : 0);
            w = std::min(w, destination->GetGPUWidth());
            h = std::min(h, destination->GetGPUHeight());
            // An empty area after clipping copies nothing, and the texture has to be created
            // before its colour surface is asked for.
            if (w > 0 && h > 0 && RenderTexture::CreateIfNeeded(destination) != nullptr && destination->GetColorSurface() != nullptr)
                device->GrabIntoRenderTexture(destination->GetColorSurface(), nullptr, x, y, w, h);
        }
        return;
    }
    // A texture is not copied onto itself. A null destination passes this test and goes on to
    // Blit.
    if (static_cast<Texture*>(destination) == source)
        return;
    // Depth is tested first, so a depth source uses the depth material whatever its dimension.
    Material* material = source->IsDepthFormat() ? GetBlitCopyDepthMaterial() : GetBlitCopyMaterial(source->GetDimension() == 5);
    // 5 is kBlitSetRenderTarget with kBlitKeepViewport; 1 is kBlitSetRenderTarget alone.
    if (material != nullptr)
        Blit(source, destination, depthSlice, *material, -1, keepViewport ? 5u : 1u);
}


void SetRenderTargetForBlit(RenderTexture* destination, int depthSlice, uint32_t targetFlags, int cubeFace)
{
    const int dimension = destination != nullptr ? destination->GetDimension() : 0;
    // Other dimensions, and a null destination (counted as 0), always get slice 0, so a leftover
    // slice number from the caller has no effect.
    if (dimension != 3 && dimension != 5 && dimension != 6)
        depthSlice = 0;
    RenderTexture::SetActive(destination, 0, cubeFace, depthSlice, targetFlags);
}

void DrawBlitQuad(GfxDevice& device, bool flipped, const Rectf& r)
{
    // For the unit rectangle, a flipped source gives the bottom corners v 1 and the top corners v
    // 0. Only the texture coordinates swap; the corner positions and their order stay the same.
    const float vStart = flipped ? r.y + r.height : r.y;
    const float vEnd = flipped ? r.y : r.y + r.height;
    device.ImmediateBegin(kPrimitiveQuads, -1);
    device.ImmediateColor(1, 1, 1, 1);
    device.ImmediateTexCoordAll(r.x, vStart, 0);
    device.ImmediateVertex(0, 0, 0.1f);
    device.ImmediateTexCoordAll(r.x, vEnd, 0);
    device.ImmediateVertex(0, 1, 0.1f);
    device.ImmediateTexCoordAll(r.x + r.width, vEnd, 0);
    device.ImmediateVertex(1, 1, 0.1f);
    device.ImmediateTexCoordAll(r.x + r.width, vStart, 0);
    device.ImmediateVertex(1, 0, 0.1f);
    device.ImmediateEnd();
}

void EmitMultiTapTexCoords(GfxDevice& device, bool flipped, int offsetCount, const Vector2f* offsets, float texelWidth, float texelHeight,
    float baseU, float baseV)
{
    for (int k = 0; k < offsetCount; ++k)
    {
        // The vertical offset turns with the image, so a tap meant to lie above the pixel still
        // does in a flipped source. An offset of 2 with a texel width of 1/256 moves u by 2/256.
        const float dy = flipped ? -offsets[k].y : offsets[k].y;
        device.ImmediateTexCoord(k, offsets[k].x * texelWidth + baseU, dy * texelHeight + baseV, 0);
    }
}

void BlitMultiTap(Texture* source, RenderTexture* destination, int depthSlice, Material& material, int offsetCount, const Vector2f* offsets,
    int cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Keeps the loops below from reading a null array; the quad is then drawn without texture
    // coordinates.
    if (offsets == nullptr)
        offsetCount = 0;
    // Reads the active target's sample count before the switch, as the arguments are evaluated
    // before the call.
    SetRenderTargetForBlit(destination, depthSlice, IsMultisampled(RenderTexture::GetActive(0)) ? 2u : 0u, cubeFace);

    // Decided once, so that the texture is cleared at the end only if it was bound here.
    const bool setMainTex = source != nullptr && material.HasProperty(MainTexName());
    float texelX = 0, texelY = 0, width = 0, height = 0;
    if (source != nullptr)
    {
        source->GetTexelSize(texelX, texelY);
        width = float(source->GetGPUWidth());
        height = float(source->GetGPUHeight());
    }
    const bool flipped = texelY < 0;
    // Texel steps; a zero-sized source gives no step rather than an infinite one.
    const float stepX = width > 0 ? 1.0f / width : 0.0f, stepY = height > 0 ? 1.0f / height : 0.0f;
    if (setMainTex)
    {
        material.SetTexture(MainTexName(), source);
        const float s[2] = { 1, 1 }, o[2] = { 0, 0 };
        material.SetTextureScaleAndOffset(MainTexName(), s, o);
    }

    DeviceMatrixScope matrices(*device);
    LoadFullScreenOrthoMatrix(*device);
    ShaderPropertySheet sheet;
    SetNeutralDepthScaleOffsets(sheet);

    static const int32_t blurOffsets = FastPropertyName::IdOfName("_BlurOffsets");
    // l is the v coordinate at the bottom edge and t the one at the top; the corners follow the
    // same order as in DrawBlitQuad.
    const float l = flipped ? 1.0f : 0.0f, t = flipped ? 0.0f : 1.0f;
    const struct { float u, v, x, y; } corners[4] = { { 0, l, 0, 0 }, { 0, t, 0, 1 }, { 1, t, 1, 1 }, { 1, l, 1, 0 } };
    const int passCount = material.GetPassCount();
    for (int p = 0; p < passCount; ++p)
    {
        // Carries the first offset, unflipped and in texels, with the flip state in the last
        // component. It is set before ScriptSetPass so that the pass is set up with these values.
        const float first[4] = { offsetCount > 0 ? offsets[0].x : 0.0f, offsetCount > 0 ? offsets[0].y : 0.0f, 0.0f, flipped ? 1.0f : 0.0f };
        material.SetColor(blurOffsets, first);
        if (!material.ScriptSetPass(p))
            continue;
        device->SetShaderPropertiesCopied(sheet);
        device->ImmediateBegin(kPrimitiveQuads, -1);
        for (const auto& c : corners)
        {
            EmitMultiTapTexCoords(*device, flipped, offsetCount, offsets, stepX, stepY, c.u, c.v);
            device->ImmediateVertex(c.x, c.y, 0.1f);
        }
        device->ImmediateEnd();
    }
    // Leaves the material without a main texture, so it no longer refers to the source after the
    // call.
    if (setMainTex)
        material.SetTexture(MainTexName(), nullptr);
}

void Blit(Texture* source, RenderTexture* destination, int depthSlice, Material& material, int pass, uint32_t flags, int cubeFace, Vector2f scale,
    Vector2f offset)
{
    // A material with a _MainTex property gets the source even if the caller did not ask for it.
    if ((flags & kBlitSetMainTexture) == 0 && material.HasProperty(MainTexName()))
        flags |= kBlitSetMainTexture;
    const char* materialName = material.GetName();
    ShaderFX::SubShader* sub = ActiveSubShader(material.GetShader());
    const int passCount = sub != nullptr ? sub->GetPassCount() : 0;
    int first = 0, end = passCount;
    if (pass != -1)
    {
        // With three passes, 0 to 2 are valid and 3 is logged and refused. Without an active
        // subshader the count is 0, so any explicit pass fails here, while -1 draws nothing. This
        // return comes before any device state changes.
        if (pass < 0 || pass >= passCount)
        {
            char text[512];
            std::snprintf(text, sizeof(text), "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, materialName, passCount);
            LogError(text);
            return;
        }
        first = pass;
        end = pass + 1;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    DeviceMatrixScope matrices(*device);
    const bool wireframe = device->GetWireframe();
    // The quad has to be filled even when the scene is drawn in wireframe. Nothing returns between
    // here and the restore at the end, so an exit added in between would have to restore it too.
    device->SetWireframe(false);
    LoadFullScreenOrthoMatrix(*device);

    RenderTexture* active = RenderTexture::GetActive(0);
    // Target flags are numbered differently from BlitFlags: 2 marks a multisampled active target,
    // and bit 1 carries kBlitKeepViewport, whose own value is 4.
    uint32_t targetFlags = IsMultisampled(active) ? 2u : 0u;
    if ((flags & kBlitKeepViewport) != 0)
        targetFlags |= 1u;
    // Without the flag, the quad goes to whatever target is active and the destination is ignored,
    // unless that target is multisampled or random-write targets are bound; either one forces the
    // switch.
    if ((flags & kBlitSetRenderTarget) != 0 || IsMultisampled(active) || device->HasActiveRandomWriteTargets())
        SetRenderTargetForBlit(destination, depthSlice, targetFlags, cubeFace);

    float texelX = 0, texelY = 0;
    if (source != nullptr)
        source->GetTexelSize(texelX, texelY);
    const bool flipped = texelY < 0;
    const Rectf rect(0, 0, 1, 1);

    ShaderPropertySheet sheet;
    if ((flags & kBlitSetMainTexture) != 0 && source != nullptr)
    {
        // The source becomes the material's main texture: passes read it from there.
        material.SetTexture(MainTexName(), source);
        const float s[2] = { scale.x, scale.y }, o[2] = { offset.x, offset.y };
        material.SetTextureScaleAndOffset(MainTexName(), s, o);
    }
    SetNeutralDepthScaleOffsets(sheet);

    for (int p = first; p < end; ++p)
    {
        // The material's pass with its own keywords and values.
        if (!material.ScriptSetPass(p))
            continue;
        // Follows a successful ScriptSetPass for each pass, so the neutral depth values are handed
        // over anew before every quad.
        device->SetShaderPropertiesCopied(sheet);
        DrawBlitQuad(*device, flipped, rect);
    }
    device->SetWireframe(wireframe);
}
} // namespace ImageBlit
