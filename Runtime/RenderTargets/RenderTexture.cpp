/*
 * Turns a stored description of a render target into device surfaces, binds those surfaces for
 * drawing and loads or saves the description. Most setters work only while no surfaces exist;
 * Create then builds the colour, resolve and depth surfaces from the fields, and Release takes
 * them down so that the fields can change again. A map from surface to texture, filled by Create
 * and emptied by DestroySurfaces, lets the active texture be found from what the device has bound.
 * Binding goes through SetActiveSurfaces, which also resolves multisampled targets that are being
 * left.
 */
#include "Runtime/RenderTargets/RenderTexture.h"

#include <algorithm>
#include <unordered_map>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"

namespace
{
// Which render texture owns a surface (main thread).
std::unordered_map<const RenderSurfaceBase*, RenderTexture*>& SurfaceOwners()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // constructed. There is no lock, so callers have to stay on one thread.
    static std::unordered_map<const RenderSurfaceBase*, RenderTexture*> owners;
    return owners;
}
RenderTextureDestroyedFunc s_OnDestroyed = nullptr;
} // namespace

// There is one slot: a new function replaces the one before, and null turns the notification off.
void SetRenderTextureDestroyedFunction(RenderTextureDestroyedFunc function)
{
    s_OnDestroyed = function;
}

RenderTexture::RenderTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
}

RenderTexture::~RenderTexture()
{
    // Normally released on the main thread already; the device is not touched from the delete thread.
    if (m_ColorSurface || m_ResolvedSurface || m_DepthSurface)
        DestroySurfaces();
}

void RenderTexture::CleanupBeforeDestroy()
{
    // The listener runs first, while the surfaces still exist and can be looked up; Release
    // destroys them right after.
    if (s_OnDestroyed)
        s_OnDestroyed(*this);
    Release();
    Texture::CleanupBeforeDestroy();
}

// Returns true when the change must be refused, after logging the message against this object.
// Callers test it before writing a field, because existing surfaces would no longer match the
// description.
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
    // A width of zero or less is stored but must not be divided by, so the texel size falls back
    // to 1. Create later refuses such a size.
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
    // Setting the count it already has is accepted on a created texture; only a real change is
    // refused.
    if (samples != m_AntiAliasing && RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return false;
    m_AntiAliasing = samples;
    return true;
}

bool RenderTexture::SetFormat(int format)
{
    // Format 7 is replaced by the device's default before the range check, so the field holds a
    // concrete format. Without a device it stays 7, which passes the check.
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
    // Depth formats lose anisotropic filtering here, and choosing a colour format later does not
    // bring the old value back.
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

bool RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return false;
    m_SRGB = sRGB;
    return true;
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    for (RenderSurfaceBase* s : { m_ColorSurface, m_DepthSurface, m_ResolvedSurface })
        if (s)
            device->SetSurfaceParameter(s, kSurfaceParamRestoreExpected, 1);
}

// Unlike the size and format setters this also works on a created texture, since it changes how
// the texture is sampled and not its surfaces. Other colour formats ignore the call without a
// message.
void RenderTexture::SetShadowSamplingMode(int mode)
{
    constexpr int kShadowMapFormat = 3;
    if (m_ColorFormat != kShadowMapFormat || m_ShadowSamplingMode == mode)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

bool RenderTexture::SetDimension(int dimension)
{
    // The range test relies on the supported dimensions being numbered without gaps from 2D to
    // cube array.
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

// Can be called again at no cost: a created texture returns true at once. A false result leaves no
// surfaces behind, whether the device is absent, the size is refused or a surface fails.
bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    GfxDevice* device = GetGfxDevice();
    if (!device || m_Width <= 0 || m_Height <= 0 || !device->IsValidRenderTextureSize(m_Width, m_Height))
        return false;
    // Devices without multisampled render textures get one sample, while m_AntiAliasing keeps the
    // requested count. Code that needs to know whether a resolve is possible must look at
    // m_ResolvedSurface.
    const int samples = GetGraphicsCaps().hasMultisampledRenderTextures ? m_AntiAliasing : 1;
    m_MipCount = m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A depth or shadow-map format is its depth buffer, sampled; the colour
    // surface only stands in for the target. Without native depth textures the
    // depth lives in an ordinary colour texture.
    const bool depthTexture = m_Dimension == kTexDim2D &&
        ((m_ColorFormat == 1 && caps.hasDepthRenderTextures) || (m_ColorFormat == 3 && caps.supportsRenderTextureFormat[3]));
    if (depthTexture)
    {
        // The depth surface is what shaders sample here, so it cannot be left out. The changed
        // format stays in the description after Create.
        if (m_DepthFormat == 0)
        {
            DebugLogMessage("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.",
                0, "", 0, kLogModeWarning, GetInstanceID());
            m_DepthFormat = 1;
        }
        m_ColorSurface = device->CreateRenderColorSurface(0, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, m_ColorFormat, kSurfacePlaceholder);
        m_DepthSurface = device->CreateRenderDepthSurface(m_TexID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, m_DepthFormat,
            m_ColorFormat == 3 ? unsigned(kSurfaceShadowCompare) : 0u);
        // Depth is read point-sampled where the device cannot filter it.
        AdjustFilterForRenderTextureFormat(m_TextureSettings, m_ColorFormat);
        m_TextureSettings.m_WrapMode = 1;
    }
    else
    {
        m_ColorSurface = device->CreateRenderColorSurface(m_TexID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, m_ColorFormat, 0);
        // Shaders sample a single-sampled texture: a multisampled target resolves into one.
        if (samples > 1)
            m_ResolvedSurface = device->CreateRenderColorSurface(m_TexID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, m_ColorFormat, 0);
        // Depth must have the same sample count as the colour surface it is bound with. It passes
        // id 0, since m_TexID stands for the colour here.
        if (m_DepthFormat != 0)
            m_DepthSurface = device->CreateRenderDepthSurface(0, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, m_DepthFormat, 0);
        AdjustFilterForRenderTextureFormat(m_TextureSettings, m_ColorFormat);
    }
    // The placeholder's own failure flag is ignored for depth textures, as no image is kept in it.
    const bool failed = (m_ColorSurface && !depthTexture && (m_ColorSurface->flags & kSurfaceCreateFailed)) ||
        (m_ResolvedSurface && (m_ResolvedSurface->flags & kSurfaceCreateFailed)) ||
        (m_DepthSurface && (m_DepthSurface->flags & kSurfaceCreateFailed));
    if (failed)
    {
        DestroySurfaces();
        return false;
    }
    // Surfaces enter the map only after the failure check, so a lookup cannot find a texture that
    // was only partly built.
    for (RenderSurfaceBase* surface : { m_ColorSurface, m_ResolvedSurface, m_DepthSurface })
        if (surface)
            SurfaceOwners()[surface] = this;
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    GfxDevice* device = GetGfxDevice();
    for (RenderSurfaceBase** surface : { &m_ColorSurface, &m_ResolvedSurface, &m_DepthSurface })
    {
        // The entry goes before the surface does; otherwise a later surface at the same address
        // could be taken for this texture's.
        if (*surface)
            SurfaceOwners().erase(*surface);
        if (*surface && device)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    // The back buffer is bound first, so the device is not left drawing into a destroyed surface.
    // That switch may also resolve this texture, which needs its surfaces, so it has to come
    // before DestroySurfaces.
    if (IsCreated() && GetActive(0) == this)
    {
        DebugLogMessage("Releasing render texture that is set to be RenderTexture.active!", 0, "", 0, kLogModeError, GetInstanceID());
        SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

// Discarding colour covers the multisampled surface and the one it resolves into, as both hold the
// same image. Nothing happens before the texture is created.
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

// The resolved surface exists only when Create made a multisampled colour target, so other
// textures pass through without work.
void RenderTexture::ResolveIfNeeded()
{
    if (m_ResolvedSurface)
        if (GfxDevice* device = GetGfxDevice())
            device->ResolveColorSurface(m_ColorSurface, m_ResolvedSurface);
}

// Resolves into another texture's colour surface instead of this one's own. The target is not
// created on demand: without a colour surface the call does nothing.
void RenderTexture::ResolveAntiAliasedSurface(RenderTexture* target)
{
    if (target && target->m_ColorSurface)
        if (GfxDevice* device = GetGfxDevice())
            device->ResolveColorSurface(m_ColorSurface, target->m_ColorSurface);
}

void RenderTexture::SetMipMap(bool mipmap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    m_MipMap = mipmap;
}

RenderTextureDesc RenderTexture::GetRenderTextureDesc() const
{
    RenderTextureDesc d;
    d.width = m_Width;
    d.height = m_Height;
    d.antiAliasing = m_AntiAliasing;
    d.volumeDepth = m_VolumeDepth;
    d.colorFormat = m_ColorFormat;
    d.depthFormat = m_DepthFormat;
    d.dimension = m_Dimension;
    d.shadowSamplingMode = m_ShadowSamplingMode;
    d.vrUsage = m_VRUsage;
    // Three of the flags live in their own fields and are merged back in here; m_OtherFlags holds
    // only the rest.
    d.flags = m_OtherFlags | (m_MipMap ? kRTFlagMipMap : 0u) | (m_GenerateMips ? kRTFlagGenerateMips : 0u) | (m_SRGB ? kRTFlagSRGB : 0u);
    return d;
}

// The check at the top covers the setters below, which can then fail only on a bad value. Such a
// setter logs, leaves its field as it was and does not stop the others, and the result is still
// true.
bool RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseWhenCreated("Setting render texture desc of already created render texture is not supported!"))
        return false;
    m_VRUsage = desc.vrUsage;
    m_OtherFlags = desc.flags & ~uint32_t(kRTFlagMipMap | kRTFlagGenerateMips | kRTFlagSRGB);
    m_VolumeDepth = std::max(desc.volumeDepth, 1);
    m_ShadowSamplingMode = desc.shadowSamplingMode;
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    // A request for mips is dropped where the device has none, so a description read back may lack
    // a flag that was set.
    m_MipMap = (desc.flags & kRTFlagMipMap) != 0 && GetGraphicsCaps().hasRenderTextureMips;
    m_GenerateMips = (desc.flags & kRTFlagGenerateMips) != 0;
    m_SRGB = (desc.flags & kRTFlagSRGB) != 0;
    SetAntiAliasing(desc.antiAliasing);
    SetDimension(desc.dimension);
    return true;
}

void RenderTexture::SetRenderTextureFlag(uint32_t bit, bool on)
{
    const uint32_t shaping = kRTFlagMipMap | kRTFlagGenerateMips | kRTFlagSRGB;
    // Flags that shape the surfaces are masked out because their own fields decide them: passing
    // only kRTFlagSRGB leaves no bit and changes nothing.
    bit &= ~shaping;
    m_OtherFlags = on ? (m_OtherFlags | bit) : (m_OtherFlags & ~bit);
}

// Null covers both no texture and a failed creation, so SetActive treats the two alike and binds
// the back buffer.
RenderTexture* RenderTexture::CreateIfNeeded(RenderTexture* texture)
{
    return texture && texture->Create() ? texture : nullptr;
}

RenderTexture* RenderTexture::FindTextureForSurface(const RenderSurfaceBase* surface)
{
    // Uses find, since indexing the map would add an empty entry for each unknown surface.
    // Surfaces that no render texture created, such as the back buffer's, give null.
    auto it = SurfaceOwners().find(surface);
    return it == SurfaceOwners().end() ? nullptr : it->second;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return nullptr;
    // Depth is asked only when no colour surface is bound at this index. A back buffer colour
    // therefore ends the search with null.
    if (RenderSurfaceBase* color = device->GetActiveRenderColorSurface(index))
        return FindTextureForSurface(color);
    return FindTextureForSurface(device->GetActiveRenderDepthSurface());
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    // Without a device there is nothing to bind, and that counts as success.
    if (!device)
        return true;
    texture = CreateIfNeeded(texture);
    RenderSurfaceBase* color = texture ? texture->m_ColorSurface : device->GetBackBufferColorSurface();
    RenderSurfaceBase* depth = texture ? texture->m_DepthSurface : device->GetBackBufferDepthSurface();
    const int mip = texture && texture->m_MipMap ? mipLevel : 0;
    return SetActiveSurfaces(1, &color, depth, &texture, mip, cubeFace, depthSlice, flags);
}

bool RenderTexture::SetActiveSurfaces(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
    RenderTexture* const* textures, int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return true;
    RenderTargetSetup setup{};
    // At least one slot is set up even for a count of 0; that slot, like any null entry, takes the
    // back buffer's colour surface.
    setup.colorCount = uint32_t(std::clamp(count, 1, int(kMaxColorTargets)));
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* s = i < uint32_t(count) && colorSurfaces[i] ? colorSurfaces[i] : device->GetBackBufferColorSurface();
        setup.color[i] = s;
        // A surface's load action serves one binding: it is read here and reset to 0 below, so the
        // next bind starts from the default. The don't-restore flag overrides it, and the reset
        // still happens.
        setup.colorLoadAction[i] = (flags & kDontRestoreColor) ? 2 : (s ? s->loadAction : 0);
        if (s)
            s->loadAction = 0;
    }
    setup.depth = depthSurface ? depthSurface : device->GetBackBufferDepthSurface();
    setup.depthLoadAction = (flags & kDontRestoreDepth) ? 2 : (setup.depth ? setup.depth->loadAction : 0);
    if (setup.depth)
        setup.depth->loadAction = 0;
    setup.cubeFace = cubeFace;
    // The slot may still be null after the fallback, and a null first surface counts as the back
    // buffer from here on.
    setup.depthSlice = depthSlice;
    // A device that keeps no record of its back buffer binds it with no colour surface.
    if (!setup.color[0])
        setup.colorCount = 0;
    RenderSurfaceBase* first = setup.color[0];
    const bool backBuffer = !first || first->isBackBuffer;
    const int levels = backBuffer ? 1 : CalculateMipMapCount3D(first->width, first->height, 1);
    // Keeps the level inside the chain; the back buffer has one level, so any request there
    // becomes 0.
    setup.mipLevel = uint32_t(std::clamp(mipLevel, 0, levels - 1));
    // Moves the caller's bits to the device's layout: 0x30 stays, bits 2 and 3 drop to 0 and 1,
    // and bit 1 rises to bit 3. For example 0x26 gives 0x20 | 0x1 | 0x8 = 0x29.
    setup.flags = (flags & 0x30) | ((flags >> 2) & 3) | ((flags & 2) << 2);

    // Multisampled targets that are being left are resolved into their textures.
    if (!(setup.flags & 0x20))
        for (int i = 0; i < device->GetActiveRenderTargetCount(); ++i)
        {
            // This has to run before SetRenderTargets, while the device still reports the old
            // targets.
            RenderSurfaceBase* bound = device->GetActiveRenderColorSurface(i);
            bool staying = false;
            for (uint32_t j = 0; j < setup.colorCount; ++j)
                staying = staying || setup.color[j] == bound;
            // A target that stays bound will be drawn into further, so it is resolved only when
            // bit 3 asks for it.
            if (staying && !(setup.flags & 0x8))
                continue;
            RenderTexture* owner = GetActive(i);
            if (owner && owner->m_AntiAliasing >= 2)
                owner->ResolveIfNeeded();
        }
    device->SetRenderTargets(setup);
    if (!(flags & kDontSetViewport))
    {
        int width = 0, height = 0;
        if (!backBuffer)
        {
            // The viewport follows the mip level: level 2 of 256 by 100 is 64 by 25. The lower
            // bound matters for narrow textures, as 4 >> 4 would give 0.
            width = std::max(first->width >> setup.mipLevel, 1);
            height = std::max(first->height >> setup.mipLevel, 1);
        }
        else
        {
            // The size is asked after the targets were set, so the device answers for the back
            // buffer just bound.
            width = device->GetCurrentTargetWidth();
            height = device->GetCurrentTargetHeight();
        }
        device->SetViewport({ 0, 0, width, height });
    }
    // This device samples render textures with the origin they were drawn with.
    device->SetInvertProjectionMatrix(false);
    (void)textures;
    return true;
}

// One body serves reading, writing and the remap pass. The order of the calls is part of the
// stored layout, so fields must not be moved.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());
    // The remap pass looks for object references, and the fields that follow hold none.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Values are read into copies, so a refused description leaves the fields as they were; the
    // name has already been taken by then. When writing, the copies supply the current values.
    int width = m_Width, height = m_Height, samples = m_AntiAliasing, depthFormat = m_DepthFormat, colorFormat = m_ColorFormat;
    bool mipMap = m_MipMap, generateMips = m_GenerateMips, srgb = m_SRGB;
    int dimension = m_Dimension, volumeDepth = m_VolumeDepth;
    GLTextureSettings settings = m_TextureSettings;
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(samples, "m_AntiAliasing");
    transfer.Transfer(depthFormat, "m_DepthFormat");
    transfer.Transfer(colorFormat, "m_ColorFormat");
    transfer.Transfer(mipMap, "m_MipMap");
    transfer.Transfer(generateMips, "m_GenerateMips");
    transfer.Transfer(srgb, "m_SRGB");
    transfer.Align();
    transfer.Transfer(settings, "m_TextureSettings");
    transfer.Transfer(dimension, "m_Dimension");
    transfer.Transfer(volumeDepth, "m_VolumeDepth");
    if constexpr (TransferFunction::IsReading())
    {
        // Stored descriptions are outside data: one that no device could create is refused whole.
        const bool valid = width >= 1 && width <= 16384 && height >= 1 && height <= 16384 &&
            (samples == 1 || samples == 2 || samples == 4 || samples == 8) && depthFormat >= 0 && depthFormat <= 2 && colorFormat >= 0 &&
            colorFormat <= 25 && dimension >= kTexDim2D && dimension <= kTexDimCubeArray && volumeDepth >= 1 && volumeDepth <= 2048;
        if (!valid)
        {
            DebugLogMessage(FormatString("RenderTexture '%s' has a damaged stored description and keeps its current one", GetName()).c_str(),
                0, "", 0, kLogModeError, GetInstanceID());
            return;
        }
        // The old surfaces were built from the old description and have to go before the fields
        // change. Nothing is created here; the next Create uses the new values.
        Release();
        m_Width = width;
        m_Height = height;
        m_AntiAliasing = samples;
        m_DepthFormat = depthFormat;
        m_ColorFormat = colorFormat;
        m_MipMap = mipMap;
        m_GenerateMips = generateMips;
        m_SRGB = srgb;
        m_TextureSettings = settings;
        m_Dimension = dimension;
        m_VolumeDepth = volumeDepth;
        // The setters are bypassed, so the texel sizes have to be renewed by hand. The check above
        // guarantees no division by zero.
        m_TexelSizeX = 1.0f / float(width);
        m_TexelSizeY = 1.0f / float(height);
    }
}

VR_DEFINE_OBJECT_TRANSFERS(RenderTexture)

ModuleClassRegistrar gRenderTargetClasses([] {
    RegisterNativeClass<RenderTexture, Texture>("RenderTexture", "", 84, false);
    // Registered directly under Texture, beside RenderTexture and not below it.
    RegisterNativeClass<LowerResBlitTexture, Texture>("LowerResBlitTexture", "", 1480428607, false);
});
