#pragma once

// Render textures: textures the device draws into.

#include "Runtime/Textures/Texture.h"

struct ModuleClassRegistrar;

struct RenderSurfaceBase;

// The description a render texture is created from.
struct RenderTextureDesc
{
    int width = 256;
    int height = 256;
    int antiAliasing = 1;
    int volumeDepth = 1;
    int colorFormat = 0;
    int depthFormat = 2;
    int dimension = 2;
    int shadowSamplingMode = 2;
    int vrUsage = 0;
    uint32_t flags = 0x82;
};

// Bits of RenderTextureDesc::flags.
enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagNoAniso = 0x8,
    kRTFlagRandomWrite = 0x10,
    kRTFlagCreatedOnDemand = 0x20,
    kRTFlagDepthSurfaceFlag = 0x40,
    kRTFlagInvertsProjection = 0x80,
    kRTFlagNoResolve = 0x100,
};

// The surface parameter of RenderTexture::MarkRestoreExpected (value 1).
enum { kSurfaceParamRestoreExpected = 1 };

// Render textures: textures the device draws into. Their description may only
// change while no surfaces exist.
class RenderTexture : public Texture
{
    VR_DECLARE_OBJECT_CLASS(RenderTexture, Texture)
public:
    RenderTexture(MemLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    int GetDimension() const override { return m_Dimension; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    bool IsDepthFormat() const override { return IsDepthRenderTextureFormat(m_ColorFormat); }
    void UnloadFromGfxDevice(bool) override { Release(); }
    void UploadToGfxDevice() override {}

    // Creates the surfaces if they do not exist; true when created.
    bool Create();
    void Release();
    bool IsCreated() const { return m_ColorSurface || m_DepthSurface; }
    void DiscardContents(bool discardColor, bool discardDepth);
    // Copies the multisampled colour into the texture that shaders sample.
    void ResolveIfNeeded();
    void ResolveAntiAliasedSurface(RenderTexture* target);

    bool SetWidth(int width);
    bool SetHeight(int height);
    bool SetAntiAliasing(int samples);
    bool SetFormat(int format);
    bool SetDepthFormat(int format);
    bool SetDimension(int dimension);
    // Refused once the surfaces exist, like the other shaping settings.
    bool SetSRGBReadWrite(bool sRGB);
    bool GetSRGBReadWrite() const { return m_SRGB; }
    // Tells the device, for each existing surface, that its next use as a
    // target reads the earlier contents.
    void MarkRestoreExpected();
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetDepthFormat() const { return m_DepthFormat; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    RenderTextureDesc GetRenderTextureDesc() const;
    // Refused (false, with an error) once the surfaces exist.
    bool SetRenderTextureDesc(const RenderTextureDesc& desc);
    uint32_t GetRenderTextureFlags() const { return GetRenderTextureDesc().flags; }
    // Sets or clears flag bits that do not shape the surfaces (0x8 to 0x100).
    void SetRenderTextureFlag(uint32_t bit, bool on);

    // ---- Active render targets ----

    enum SetActiveFlags
    {
        kDontSetViewport = 0x1,
        kResolveStayingTargets = 0x2,
        kDontRestoreColor = 0x4,
        kDontRestoreDepth = 0x8,
        kSetupFlag10 = 0x10,
        kDontResolvePrevious = 0x20,
    };
    // Makes the texture (created first if needed) or, for null, the back buffer the device's target.
    static bool SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
    static bool SetActiveSurfaces(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
        RenderTexture* const* textures, int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
    // The render texture whose surface is bound at colour index `index` (or as depth when no colour is bound).
    static RenderTexture* GetActive(int index);
    static RenderTexture* FindTextureForSurface(const RenderSurfaceBase* surface);
    static RenderTexture* CreateIfNeeded(RenderTexture* texture);
    bool HasMipMap() const override { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    void SetMipMap(bool mipmap);
    int GetColorFormat() const { return m_ColorFormat; }
    // Shadow-map textures only (colour format 3): 0 compares depths, 1 reads them raw.
    void SetShadowSamplingMode(int mode);
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    RenderSurfaceBase* GetResolvedSurface() const { return m_ResolvedSurface; }

private:
    bool RefuseWhenCreated(const char* message);
    void DestroySurfaces();

    int m_Width = 256, m_Height = 256;
    int m_AntiAliasing = 1;
    int m_DepthFormat = 2;
    int m_ColorFormat = 0;
    int m_Dimension = kTexDim2D;
    int m_VolumeDepth = 1;
    int m_ShadowSamplingMode = 2;
    bool m_MipMap = false, m_GenerateMips = true, m_SRGB = false;
    int m_VRUsage = 0;
    uint32_t m_OtherFlags = kRTFlagInvertsProjection; // flag bits above sRGB
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
};

// Told of every render texture as it is destroyed (the camera module lets go
// of cameras' targets); null for none.
using RenderTextureDestroyedFunc = void (*)(RenderTexture& texture);
void SetRenderTextureDestroyedFunction(RenderTextureDestroyedFunc function);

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
