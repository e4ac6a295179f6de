#include "Runtime/RenderTargets/RenderTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"

RenderTexture::RenderTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
}

RenderTexture::~RenderTexture()
{
    DestroySurfaces();
}

void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    Texture::CleanupBeforeDestroy();
}

bool RenderTexture::RefuseWhenCreated(const char* message)
{
    if (!IsCreated())
        return false;
    DebugLogMessage(message, 0, "", 0, kLogModeError, GetInstanceID());
    return true;
}

bool RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return false;
    m_Width = width;
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    return true;
}

bool RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return false;
    m_Height = height;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    return true;
}

bool RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        DebugLogMessage("Invalid antiAliasing value (must be 1, 2, 4 or 8)", 0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    if (samples != m_AntiAliasing && RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return false;
    m_AntiAliasing = samples;
    return true;
}

bool RenderTexture::SetFormat(int format)
{
    if (format == 7)
        if (GfxDevice* device = GetGfxDevice())
            format = device->GetDefaultRenderTextureFormat();
    if (format < 0 || format > 25)
    {
        DebugLogMessage("Invalid RenderTextureFormat!", 0, "", 0, kLogModeError);
        return false;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return false;
    m_ColorFormat = format;
    if (IsDepthRenderTextureFormat(format))
        m_TextureSettings.m_Aniso = 0;
    return true;
}

bool RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format > 2)
    {
        DebugLogMessage("Invalid DepthBufferFormat!", 0, "", 0, kLogModeError);
        return false;
    }
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return false;
    m_DepthFormat = format;
    return true;
}

bool RenderTexture::SetDimension(int dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        DebugLogMessage(FormatString("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
                            dimension).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return false;
    m_Dimension = dimension;
    return true;
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    GfxDevice* device = GetGfxDevice();
    if (!device || m_Width <= 0 || m_Height <= 0 || !device->IsValidRenderTextureSize(m_Width, m_Height))
        return false;
    const int samples = GetGraphicsCaps().hasMultisampledRenderTextures ? m_AntiAliasing : 1;
    m_ColorSurface = device->CreateRenderColorSurface(m_TexID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, m_ColorFormat, 0);
    // Shaders sample a single-sampled texture: a multisampled target resolves into one.
    if (samples > 1)
        m_ResolvedSurface = device->CreateRenderColorSurface(m_TexID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, m_ColorFormat, 0);
    if (m_DepthFormat != 0)
        m_DepthSurface = device->CreateRenderDepthSurface(0, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, m_DepthFormat, 0);
    const bool failed = (m_ColorSurface && (m_ColorSurface->flags & kSurfaceCreateFailed)) ||
        (m_ResolvedSurface && (m_ResolvedSurface->flags & kSurfaceCreateFailed)) ||
        (m_DepthSurface && (m_DepthSurface->flags & kSurfaceCreateFailed));
    if (failed)
    {
        DestroySurfaces();
        return false;
    }
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    GfxDevice* device = GetGfxDevice();
    for (RenderSurfaceBase** surface : { &m_ColorSurface, &m_ResolvedSurface, &m_DepthSurface })
    {
        if (*surface && device)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    GfxDevice* device = GetGfxDevice();
    if (device && IsCreated() && device->GetActiveRenderTargetCount() > 0 &&
        (device->GetActiveRenderColorSurface(0) == m_ColorSurface || device->GetActiveRenderDepthSurface() == m_DepthSurface))
    {
        DebugLogMessage("Releasing render texture that is set to be RenderTexture.active!", 0, "", 0, kLogModeError, GetInstanceID());
        RenderTargetSetup back{};
        back.color[0] = device->GetBackBufferColorSurface();
        back.depth = device->GetBackBufferDepthSurface();
        back.colorCount = 1;
        back.cubeFace = -1;
        device->SetRenderTargets(back);
    }
    DestroySurfaces();
}

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !IsCreated())
        return;
    if (discardColor)
        for (RenderSurfaceBase* s : { m_ColorSurface, m_ResolvedSurface })
            if (s)
                device->DiscardContents(s);
    if (discardDepth && m_DepthSurface)
        device->DiscardContents(m_DepthSurface);
}

void RenderTexture::ResolveIfNeeded()
{
    if (m_ResolvedSurface)
        if (GfxDevice* device = GetGfxDevice())
            device->ResolveColorSurface(m_ColorSurface, m_ResolvedSurface);
}

void RenderTexture::ResolveAntiAliasedSurface(RenderTexture* target)
{
    if (target && target->m_ColorSurface)
        if (GfxDevice* device = GetGfxDevice())
            device->ResolveColorSurface(m_ColorSurface, target->m_ColorSurface);
}

ModuleClassRegistrar gRenderTargetClasses([] {
    RegisterNativeClass<RenderTexture, Texture>("RenderTexture", "", 84, false);
    RegisterNativeClass<LowerResBlitTexture, Texture>("LowerResBlitTexture", "", 1480428607, false);
});
