#pragma once

// Render textures: textures the device draws into.

#include "Runtime/Textures/Texture.h"

struct ModuleClassRegistrar;

class RenderTexture : public Texture
{
    VR_DECLARE_OBJECT_CLASS(RenderTexture, Texture)
public:
    RenderTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return m_Dimension; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }

protected:
    int m_Width = 256, m_Height = 256;
    int m_Dimension = kTexDim2D;
};

// The texture the host presents from when it renders below the screen's resolution.
class LowerResBlitTexture : public Texture
{
    VR_DECLARE_OBJECT_CLASS(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    int m_Width = 0, m_Height = 0;
};

// The registrar of the render-target classes; naming it keeps them linked into a program.
extern ModuleClassRegistrar gRenderTargetClasses;
