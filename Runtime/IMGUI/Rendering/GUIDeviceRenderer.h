#pragma once

#include "Runtime/IMGUI/GUIStyleDraw.h"

class Material;
class Texture2D;

// GUI drawing on the current graphics device. Clipping happens in the pixel
// shader: both materials sample the clip texture through the GUI clip matrix.
class GUIDeviceRenderer final : public IGUIRenderer
{
public:
    void DrawTexture(const GUIRect& rect, int32_t texture, const RectOffset& border, const ColorRGBAf& color) override;
    void DrawText(const TextRendering::CachedTextGenerator& entry, float x, float y, const ColorRGBAf& color, int32_t font) override;
    void SetClipTextureMatrix(const Matrix4x4f& matrix) override;
    void GetTargetSize(float& width, float& height) override;
    void LoadProjection(const Matrix4x4f& projection) override;
};

// Made on first use, kept (hidden, never saved); null when the shader is missing.
Material* GetGUITextureClipMaterial();
Material* GetGUITextureClipTextMaterial();
// 16 x 16 alpha, zero on the outermost texels and opaque inside.
Texture2D* GetGUIClipTexture();

// The renderer the player draws its GUI with.
GUIDeviceRenderer& GetGUIDeviceRenderer();
