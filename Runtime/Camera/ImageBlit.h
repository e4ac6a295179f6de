#pragma once

#include <cstdint>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector.h"

class GfxDevice;
class Material;
class RenderTexture;
class Shader;
class Texture;

enum BlitFlags : uint32_t
{
    kBlitSetRenderTarget = 1,
    kBlitSetMainTexture = 2,
    kBlitKeepViewport = 4,
};

// Full-screen copies and material blits drawn as one quad per pass.
namespace ImageBlit
{
    void BlitCopy(Texture* source, RenderTexture* destination, int depthSlice = 0, bool keepViewport = false);
    // Pass -1 draws every pass of the active subshader.
    void Blit(Texture* source, RenderTexture* destination, int depthSlice, Material& material, int pass, uint32_t flags = kBlitSetRenderTarget,
        int cubeFace = -1, Vector2f scale = Vector2f(1, 1), Vector2f offset = Vector2f(0, 0));
    // The cached copy materials; null (after the error) while their shader is missing.
    Material* GetBlitCopyMaterial(bool fromTextureArray);
    Material* GetBlitCopyDepthMaterial();
    // Forgets the cached materials, so that a later use creates them again.
    void ForgetCachedMaterials();
    void SetRenderTargetForBlit(RenderTexture* destination, int depthSlice, uint32_t targetFlags, int cubeFace);
    void DrawBlitQuad(GfxDevice& device, bool flipped, const Rectf& rect);
    // Every pass of the material, with texture unit k sampling at the base coordinate moved by offsets[k] texels
    // (units past the device's immediate-mode count are dropped by the device).
    void BlitMultiTap(Texture* source, RenderTexture* destination, int depthSlice, Material& material, int offsetCount, const Vector2f* offsets,
        int cubeFace = -1);
    void EmitMultiTapTexCoords(GfxDevice& device, bool flipped, int offsetCount, const Vector2f* offsets, float texelWidth, float texelHeight,
        float baseU, float baseV);
}

void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane = -1.0f, float farPlane = 100.0f);
void LoadPixelOrthoMatrix(const Rectf& rect, GfxDevice& device, bool loadIdentityView);

// Keeps the device's world, view and projection matrices across a scope.
class DeviceMatrixScope
{
public:
    explicit DeviceMatrixScope(GfxDevice& device);
    ~DeviceMatrixScope();
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
};
