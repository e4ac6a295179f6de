/*
 * Turns the engine's graphics calls into OpenGL work, going through the state-caching wrapper
 * m_Api. Setting render targets just records them in m_Active and raises m_ApplyPending;
 * PrepareForDraw later binds the framebuffer, viewport and scissor, settles load actions and
 * copies the record to m_Current, which stands for what GL has bound. A draw runs BeforeDrawCall,
 * which prepares the targets and then sends matrices, constant buffers, random-write targets and
 * memory barriers. GPU writes are stamped from m_BarrierCounter and compared with m_LastBarrier to
 * decide when a barrier is due. Setters skip values that seem unchanged, so InvalidateState has to
 * follow whenever other code has touched the context.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "Runtime/Meshes/GenericDynamicVBO.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "Runtime/Textures/Decompression/TextureDecompression.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
// Render surface flags: a mipmapped render texture, and one whose mips follow
// what is drawn into it.
constexpr uint32_t kSurfaceMipmapped = 0x2;
// Takes effect only together with kSurfaceMipmapped: ApplySetup queues a colour target for mip
// rebuilding when both bits are set, that is when flags & 0x82 equals 0x82.
constexpr uint32_t kSurfaceAutoMips = 0x80;
// Compute buffer flags that give the buffer a counter.
constexpr uint32_t kComputeBufferAppend = 0x2, kComputeBufferCounter = 0x4;

// Barrier bits that FlushPendingBarriers may issue ahead of a draw. Pending bits outside the mask
// in force are not dropped; they stay in m_PendingBarriers.
constexpr uint32_t kDrawBarrierMask = 0x3C2F;
// The same for a compute dispatch, which puts it into m_BarrierMask just before its resources are
// prepared.
constexpr uint32_t kDispatchBarrierMask = 0x382C;

// Uses the raw bytes of a state description as its cache key. Two descriptions share an entry only
// when all their bytes agree, padding included, so the type must be plain data, and unset padding
// would make equal states miss each other.
template<class T>
std::string KeyOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Passes a null buffer through as null, so callers can look up optional buffers and test just the
// result.
DataBufferGLES* DataOf(GfxBuffer* buffer) { return buffer ? static_cast<BufferGLES*>(buffer)->data : nullptr; }

// A surface draws into a texture or into a renderbuffer, and a placeholder into neither. The base
// allocates these records by the size RenderSurfaceStructMemorySize reports, so fields added here
// are covered by that sizeof.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    // Name of the texture kept in m_Textures under textureID, or 0. The surface does not own it:
    // destroying the surface deletes the renderbuffer, while the texture goes through
    // DeleteTexture.
    GLuint texture;
    GLuint renderbuffer;
    GLenum attachmentTarget;
    // Shared by every record aliasing the same GL objects; they go with the last.
    int* refCount;
};

// kSurfaceNotAttached is the placeholder bit seen from the framebuffer side: FramebufferFor leaves
// such surfaces out and Clear drops the matching clear bits.
const uint32_t kSurfaceNotAttached = kSurfacePlaceholder, kSurfaceMultiview = 0x200;
// Format table index given to depth renderbuffers and recorded for depth textures, so that format
// comparisons such as the one in CheckCopyTextures work on them too.
const int kDepthStencilFormatIndex = 36;

// The framebuffer key of a set of surfaces: texture ids for surfaces with a
// texture, renderbuffer names for the others.
FramebufferSetupGLES FramebufferKey(const RenderTargetSetup& setup)
{
    // Two setups with equal keys share one framebuffer within a context. Since ids and names can
    // be handed out again after deletion, DestroyRenderSurfacePlatform has to remove the
    // framebuffers made with a surface before its numbers are reused.
    FramebufferSetupGLES key;
    key.colorCount = std::min<uint32_t>(setup.colorCount, kMaxColorTargets);
    for (uint32_t i = 0; i < key.colorCount; ++i)
        if (const RenderSurfaceGLES* c = static_cast<const RenderSurfaceGLES*>(setup.color[i]))
        {
            // One of the two fields is always 0, which keeps the number spaces apart: texture id 7
            // gives the pair 7, 0 and renderbuffer 7 gives 0, 7.
            key.colorTexture[i] = c->texture ? c->textureID : 0;
            key.colorRenderbuffer[i] = c->texture ? 0 : c->renderbuffer;
        }
    if (const RenderSurfaceGLES* d = static_cast<const RenderSurfaceGLES*>(setup.depth))
    {
        key.hasDepth = true;
        key.depthTexture = d->texture ? d->textureID : 0;
        key.depthRenderbuffer = d->texture ? 0 : d->renderbuffer;
    }
    // The view into the target is part of the key, because mip 0 and mip 1 of one texture need
    // different attachments and so different framebuffers.
    key.mipLevel = setup.mipLevel;
    key.cubeFace = setup.cubeFace;
    key.depthSlice = setup.depthSlice;
    return key;
}
} // namespace

// A cached blend description, handed to the engine as an opaque DeviceBlendState pointer. Each
// distinct description has one record, so comparing two pointers compares the states.
struct GfxDeviceGLES::BlendStateGLES
{
    GfxBlendState desc;
    // Worked out once by CreateBlendState; false means ApplyBlend turns blending off and sends
    // just the colour mask.
    bool enabled;
};
struct GfxDeviceGLES::DepthStateGLES
{
    GfxDepthState desc;
    // GL form of desc.depthFunc, translated once at creation rather than at each state change.
    GLenum func;
};
struct GfxDeviceGLES::StencilStateGLES
{
    GfxStencilState desc;
    // The record the wrapper takes; desc stays beside it so that ClearNow can derive a variant
    // with another write mask.
    GLStencilStateGLES gl;
};
// Holds the description alone. SetRasterState looks up a second record of the same cache for the
// effective state, after global bias and forced culling.
struct GfxDeviceGLES::RasterStateGLES
{
    GfxRasterState desc;
};

// ---- Creation ----

GfxDeviceGLES::GfxDeviceGLES() {}

// Chooses the context level for an engine renderer. For kGfxRendererOpenGLES3x, host API values 2
// to 5 map to one less, so 3 gives level 2 (kGLLevelES30), and values outside that range ask for
// kGLLevelES31AEP. An unknown renderer gives kGLLevelNone, which makes Init fail.
int GLLevelForRenderer(int renderer, int hostAPI)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20: return kGLLevelES20;
    case kGfxRendererOpenGLES3x: return hostAPI >= 2 && hostAPI <= 5 ? hostAPI - 1 : kGLLevelES31AEP;
    case kGfxRendererOpenGLCore: return kGLLevelGL45;
    default: return kGLLevelNone;
    }
}

// Returns null when Init fails. Deleting the half-made device is harmless then, because its
// destructor returns at once unless m_Initialised was set.
GfxDevice* GfxDeviceGLES::CreateForRenderer(int renderer)
{
    const int level = GLLevelForRenderer(renderer, HostGetRenderingAPI());
    GfxDeviceGLES* device = new GfxDeviceGLES();
    if (!device->Init(level))
    {
        delete device;
        return nullptr;
    }
    return device;
}

// Both ES renderers share one factory function, which works out the level from the renderer number
// it is called with.
void RegisterGfxDeviceGLES()
{
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, &GfxDeviceGLES::CreateForRenderer);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, &GfxDeviceGLES::CreateForRenderer);
}

// Copies the wrapper's capabilities into the engine-wide structure. Init calls it first and then
// overwrites glesLevel and fills the format tables, so a value set here can still change before
// the device is in use.
void FillGraphicsCapsFromGLES(const GraphicsCapsGLES& caps, GraphicsCaps& shared)
{
    // Levels 1 to 4 count as ES; kGLLevelGL45 is 12 and takes the desktop branches below.
    const bool es = caps.level >= kGLLevelES20 && caps.level <= kGLLevelES31AEP;
    shared.usesOpenGLClipSpace = true;
    shared.usesReversedZBuffer = false;
    shared.glLevel = caps.level;
    shared.glesLevel = es ? caps.level : 0;
    shared.isOpenGLES = es;
    shared.isDesktopGL = !es;
    shared.isES2 = caps.level == kGLLevelES20;
    shared.isForceClamped = caps.isForceClamped;
    shared.apiMajorVersion = caps.majorVersion;
    shared.apiMinorVersion = caps.minorVersion;
    shared.deviceName = caps.rendererString;
    shared.vendorString = caps.vendorString;
    shared.versionString = caps.versionString;
    shared.fullVersionString = caps.fullVersionString;
    shared.driverVersionString = caps.driverVersionString;
    shared.shaderLevel = caps.shaderCapsLevel;
    shared.defaultVertexChannelMask = 134; // position, normal, tangent
    shared.hasInstancing = caps.hasInstancing;
    shared.maxTextureSize = shared.maxRenderTextureSize = caps.maxTextureSize;
    shared.maxCubeMapSize = caps.maxCubeMapSize;
    shared.maxRenderBufferSize = caps.maxRenderbufferSize;
    shared.max3DTextureSize = caps.max3DTextureSize;
    shared.has3DTexture = caps.has3DTextures;
    shared.has2DArrayTexture = caps.level >= kGLLevelES30 && !caps.vendor.isVivante;
    // Without array textures the limit is held at 1, whatever number the driver reported.
    shared.maxTextureArraySlices = shared.has2DArrayTexture ? caps.maxArrayTextureLayers : 1;
    shared.hasCubeArrayTexture = caps.hasCubeArrayTextures;
    shared.maxTextureImageUnits = shared.maxTexturesPerProgram = caps.maxTextureImageUnits;
    shared.maxAnisotropy = caps.maxAnisotropy;
    shared.hasAnisoFilter = caps.hasAnisoFilter;
    shared.hasMipLevelBias = caps.hasMipLevelBias;
    shared.hasSamplerObjects = caps.hasSamplerObjects;
    shared.hasShadowSamplers = caps.hasShadowSamplers;
    shared.hasSRGBDecode = caps.hasSRGBDecode;
    shared.hasSRGBReadWrite = shared.hasLinearRendering = caps.hasSRGBReadWrite;
    shared.hasSRGBWriteControl = caps.hasSRGBWriteControl;
    shared.npot = 2;
    shared.hasHalfFilter = caps.hasHalfFloatLinearFilter;
    // ES filters sized depth formats only when they compare.
    shared.hasDepthFilter = !es;
    shared.hasFloatFilter = caps.hasFloatLinearFilter;
    shared.maxMRTs = caps.maxColorAttachments;
    shared.maxAASamples = caps.maxSamples;
    shared.hasMultisampledRenderTextures = caps.maxSamples > 1;
    shared.hasRenderTextureMips = true;
    shared.hasComputeShaders = caps.hasComputeShaders;
    // A random-write slot holds either a buffer or an image at the same index, so the smaller
    // limit counts: 8 storage bindings with 4 image units give 4.
    shared.maxRandomWriteTargets = caps.hasComputeShaders ? std::min(caps.maxStorageBufferBindings, caps.maxImageUnits) : 0;
    shared.maxVertexAttributes = caps.maxVertexAttributes;
    shared.hasGPUSkinning = caps.hasGPUSkinning;
    shared.hasSparseTextures = caps.hasSparseTextures ? 1 : 0;
    shared.copyTextureSupport = caps.hasCopyImage ? 31 : 0;
    // GLSL program types this context runs, most capable first.
    shared.supportedProgramTypeCount = 0;
    // Appends in call order. Level 12 yields 6, 7, 8; level 1 yields 5; level 2 yields 4, level 3
    // yields 4, 3 and level 4 yields 4, 3, 2.
    auto add = [&](int type) { shared.supportedProgramTypes[shared.supportedProgramTypeCount++] = type; };
    if (!es)
    {
        add(6);
        if (caps.level >= 8)
            add(7);
        if (caps.level >= 10)
            add(8);
    }
    else if (caps.level == kGLLevelES20)
        add(5);
    else
    {
        add(4);
        if (caps.level >= kGLLevelES31)
            add(3);
        if (caps.level == kGLLevelES31AEP)
            add(2);
    }
}

// Brings the device up in a fixed order: host context, entry points and capabilities, context
// handle, format tables, and last the default state. A false return leaves m_Initialised unset, so
// the destructor has nothing to undo.
bool GfxDeviceGLES::Init(int level)
{
    // Renderers this back end does not serve map to no level.
    if (level == kGLLevelNone)
        return false;
    // The context must be current before m_Api.Init, which reads the capabilities from it. The
    // result is kept because the destructor lets go of the host's context only when the device
    // took it.
    m_HoldsHostContext = CreateHostGLContext(level == kGLLevelES20 ? 2 : 3);
    m_Renderer = level == kGLLevelES20 ? kGfxRendererOpenGLES20 : level <= kGLLevelES31AEP ? kGfxRendererOpenGLES3x : kGfxRendererOpenGLCore;
    if (!m_Api.Init(level))
        return false;
    // From here on code without a device at hand reaches GL through this wrapper, which is why the
    // destructor has to withdraw it.
    SetCurrentGLWrapper(&m_Api);
    // Framebuffer and vertex array names are recorded together with this handle, so it is set
    // before the format tests below make their own framebuffers.
    m_Api.SetCurrentContextHandle(GLWrapperGLES::GetCurrentNativeContext());
    if (m_Api.Caps().hasDebugOutput)
        m_Api.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
            "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GraphicsCapsGLES& caps = m_Api.Caps();
    FillGraphicsCapsFromGLES(caps, GetGraphicsCaps());
    // The start-up check holds the context to the level it was asked for,
    // which a driver may not reach (an ES 2.0 context for an ES 3 device).
    if (caps.level >= kGLLevelES20 && caps.level <= kGLLevelES31AEP)
        GetGraphicsCaps().glesLevel = level;
    // The test captures this device, so it is meant for the calls below and must not outlive the
    // device.
    const GLExtensionTest has = [this](const char* name) { return m_Api.QueryExtension(name); };
    FillSampledTextureFormats(caps.level, caps.isForceClamped, caps.textureSwizzleMode, caps.vendor.isAMD, has,
        GetGraphicsCaps().supportsTextureFormat);
    // Support is decided by building a small framebuffer with the format and asking whether it is
    // complete, which needs a working context at this point.
    FillRenderTextureFormats(caps.level, caps.isForceClamped, caps.hasShadowSamplers, has,
        [this](int format) { return m_Api.IsFormatRenderable(GLEnumTablesGLES::FormatOfRenderTexture(format)); },
        GetGraphicsCaps().supportsRenderTextureFormat);
    FillRandomWriteRenderTextureFormats(caps.level, caps.hasComputeShaders, GetGraphicsCaps().supportsRandomWriteOnRenderTextureFormat);
    // Reads supportsRenderTextureFormat, so it has to follow the call that fills that table.
    GetGraphicsCaps().hasDeferredShading =
        HoldsDeferredGBuffer(caps.level, caps.maxColorAttachments, GetGraphicsCaps().supportsRenderTextureFormat);
    // The handle is a native pointer: printed whole and unsigned, never cut to an int.
    ConsolePrintfDetail("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %llu\n",
        level >= 1 && level <= 4 ? " ES " : " ", caps.majorVersion, caps.minorVersion,
        GLWrapperGLES::GetContextLevelName(level).c_str(), static_cast<unsigned long long>(m_Api.GetCurrentContextHandle()));

    GfxDepthState depth{ 0, 0 };
    CreateDepthState(depth);
    m_Api.ResetState();
    InvalidateState();
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0;
    // The main display's framebuffer, described by the host once it exists
    // (SetBackBufferColorDepthSurface): targets reset to the screen take its
    // size. Its depth is left unrecorded, as a render texture without depth
    // would be paired with it.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferColor->isBackBuffer = 1;
    // Set only once everything above has succeeded; the destructor uses it to tell a complete
    // device from one that failed on the way.
    m_Initialised = true;
    // The thread that made the context current owns the device.
    SetRealGfxDeviceThreadOwner();
    // The plug-ins hear of the device by its renderer; this back end hands them no device object.
    PluginsSetGraphicsDevice(nullptr, m_Renderer, kPluginGfxDeviceEventInitialize);
    return true;
}

// Tears down from users to providers: plug-ins are told while GL still works, holders of pooled
// buffers release them before DestroyBufferPool, and the host context is given up last, since the
// deletions before it need a current context.
GfxDeviceGLES::~GfxDeviceGLES()
{
    if (!m_Initialised)
        return;
    PluginsSetGraphicsDevice(nullptr, m_Renderer, kPluginGfxDeviceEventShutdown);
    m_Skinning.reset();
    ReleaseDeviceObjects();
    // Its buffers are deleted through this device, which the base's destructor no longer is.
    ReleaseDynamicVBO();
    m_ConstantBuffers.RemoveAll();
    for (auto& entry : m_ComputeBuffers)
    {
        entry.second.data->Release();
        // A counter exists just for buffers created with the append or counter flag.
        if (entry.second.counter)
            entry.second.counter->Release();
    }
    m_ComputeBuffers.clear();
    for (auto& entry : m_ComputeConstantBuffers)
        entry.second->Release();
    m_ComputeConstantBuffers.clear();
    if (m_CounterBuffer)
        m_CounterBuffer->Release();
    // Aliased ids hold the same GL name, so a name may be deleted more than once here. GL silently
    // ignores names that no longer exist, which is why m_SharedTextureNames need not be consulted.
    for (auto& entry : m_Textures)
    {
        m_Api.gl.glDeleteTextures(1, &entry.second->name);
        delete entry.second;
    }
    m_Textures.clear();
    // Framebuffers of other contexts go with those contexts.
    m_Contexts.ReleaseAllContexts(m_Api, MainFramebuffer());
    m_Blit.Destroy(m_Api);
    // The default samplers are made on first use by SetTextureState, so some entries may still be
    // 0.
    for (GLuint& sampler : m_DefaultSamplers)
        if (sampler)
            m_Api.DeleteSampler(sampler);
    BufferPoolGLES::DestroyBufferPool();
    DeallocRenderSurface(m_BackBufferColor);
    m_BackBufferColor = nullptr;
    // Another device may have been initialised since and published its own wrapper; that one must
    // stay in place.
    if (GetCurrentGLWrapper() == &m_Api)
        SetCurrentGLWrapper(nullptr);
    // The host's context is the host's to destroy now (one the device did
    // not take from the host stays as its maker left it).
    if (m_HoldsHostContext)
        ReleaseThreadOwnership();
}

// Built anew on each call, so it carries the host's present framebuffer and the present context.
// The name need not be 0: InvalidateAttachments looks at it to tell GL's default framebuffer from
// a framebuffer object.
GLObjectBinding GfxDeviceGLES::MainFramebuffer() const { return { HostMainDisplayFramebuffer(), m_Api.GetCurrentContextHandle() }; }

// ---- State ----

void GfxDeviceGLES::InvalidateState()
{
    // Brings GL and the device's records back to one known state. It is needed after foreign code
    // has used the context, because the setters would otherwise compare against values GL no
    // longer holds and skip calls that matter.
    GfxDevice::InvalidateState();
    m_TransformDirty = true;
    m_Api.ResetState();
    // The context may have changed: its postponed framebuffer deletions are due.
    CurrentContext();
    // No program has -1 patch vertices, so the next program with tessellation sends its count
    // again.
    m_PatchVertices = -1;
    m_ClipDistanceMask = 0;
    m_ActiveProgram = nullptr;
    m_StencilRef = -1;
    m_BackfaceMode = false;
    m_ScissorEnabled = false;
    // The reset turned conversion off; what was asked for is applied again.
    m_SRGBActive = false;
    const bool srgb = m_SRGBRequested;
    m_SRGBRequested = false;
    SetSRGBWrite(srgb);
    GfxDepthState depth{ 0, 0 };
    // The assignments to m_CurrentDepth and the three records after it send nothing to GL. They
    // state what GL is taken to hold after the wrapper's reset, so these defaults and those of
    // ResetState have to be changed together.
    m_CurrentDepth = reinterpret_cast<const DepthStateGLES*>(CreateDepthState(depth));
    GfxBlendState blend{};
    // Writes to the four channels are on and the factors are 1 and 0 with operation 0, the
    // combination CreateBlendState counts as not blending.
    for (GfxBlendTarget& t : blend.targets)
        t = { 15, 1, 0, 1, 0, 0, 0, 0 };
    m_CurrentBlend = reinterpret_cast<const BlendStateGLES*>(CreateBlendState(blend));
    GfxStencilState stencil{ 0, 255, 255, 0, { 8, 0, 0, 0 }, { 8, 0, 0, 0 } };
    m_CurrentStencil = reinterpret_cast<const StencilStateGLES*>(CreateStencilState(stencil));
    GfxRasterState raster{ 2, 0, 0.0f };
    m_CurrentRaster = reinterpret_cast<const RasterStateGLES*>(CreateRasterState(raster));
    ApplyFrontFace();
    InvalidateBindings();
}

void GfxDeviceGLES::InvalidateBindings()
{
    // The reset (or whoever changed GL) left another framebuffer bound: the
    // targets the device holds are bound again before they are next used.
    m_ApplyPending = true;
    // With no valid current targets StoreAttachments will not invalidate contents of a framebuffer
    // that may not be the bound one.
    m_Current.valid = false;
    // A width of -1 equals no real rectangle, so the next ApplyViewportAndScissor sends the
    // viewport, and the scissor too if it is enabled.
    m_AppliedViewport = m_AppliedScissor = { 0, 0, -1, -1 };
}

// Returns the one record for this description, creating it on first use. The device's cache owns
// it, so the caller must not free it, and a repeated call with equal bytes returns the same
// pointer.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    auto& slot = m_BlendCache[KeyOf(state)];
    if (!slot)
    {
        slot.reset(new BlendStateGLES{ state, false });
        // Bit 0 of alphaToMask counts as enabled even when the factors are trivial, because
        // ApplyBlend visits more than target 0 just for enabled states.
        bool enabled = (state.alphaToMask & 1) != 0;
        for (const GfxBlendTarget& t : state.targets)
            enabled = enabled || t.srcBlend != 1 || t.dstBlend != 0 || t.srcBlendAlpha != 1 || t.dstBlendAlpha != 0 ||
                t.blendOp != 0 || t.blendOpAlpha != 0;
        slot->enabled = enabled;
    }
    return reinterpret_cast<DeviceBlendState*>(slot.get());
}

// Works like CreateBlendState: one owned record per description, so SetDepthState can start with a
// pointer comparison.
DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    auto& slot = m_DepthCache[KeyOf(state)];
    if (!slot)
        slot.reset(new DepthStateGLES{ state, GLEnumTablesGLES::CompareFunction(state.depthFunc) });
    return reinterpret_cast<DeviceDepthState*>(slot.get());
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& s)
{
    auto& slot = m_StencilCache[KeyOf(s)];
    if (!slot)
    {
        // The initialiser is positional and follows GLStencilStateGLES: func, pass, fail, zFail
        // for the front and then the back. This differs from the argument order of glStencilOp, so
        // moving a field there means moving it here.
        GLStencilStateGLES g{ s.enabled, s.readMask, s.writeMask, GLEnumTablesGLES::CompareFunction(s.front.func),
            GLEnumTablesGLES::StencilOperation(s.front.pass), GLEnumTablesGLES::StencilOperation(s.front.fail),
            GLEnumTablesGLES::StencilOperation(s.front.zFail), GLEnumTablesGLES::CompareFunction(s.back.func),
            GLEnumTablesGLES::StencilOperation(s.back.pass), GLEnumTablesGLES::StencilOperation(s.back.fail),
            GLEnumTablesGLES::StencilOperation(s.back.zFail) };
        slot.reset(new StencilStateGLES{ s, g });
    }
    return reinterpret_cast<DeviceStencilState*>(slot.get());
}

// SetRasterState calls this at draw-time frequency with derived states, so each new combination of
// bias and cull mode adds one record and later uses only look it up.
DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    auto& slot = m_RasterCache[KeyOf(state)];
    if (!slot)
        slot.reset(new RasterStateGLES{ state });
    return reinterpret_cast<DeviceRasterState*>(slot.get());
}

// Sends the difference between the current blend state and n, then makes n current. A null state
// is ignored and leaves the current one in force.
void GfxDeviceGLES::ApplyBlend(const BlendStateGLES* n)
{
    const BlendStateGLES* p = m_CurrentBlend;
    if (n == p || !n)
        return;
    m_CurrentBlend = n;
    auto& gl = m_Api.gl;
    // Flag bit 0 asks for each colour target's own blend; without the
    // indexed entry points every target takes target 0's.
    const bool perTarget = (n->desc.alphaToMask & 1) && gl.glColorMaski && gl.glBlendFuncSeparatei && gl.glBlendEquationSeparatei;
    const bool wasPerTarget = p && (p->desc.alphaToMask & 1) && gl.glColorMaski;
    // Switching between one setting for the whole framebuffer and indexed settings leaves earlier
    // records without meaning for the other mode, so the values are sent in full.
    const bool modeChanged = !p || perTarget != wasPerTarget;
    // Factors and operations are not sent for a state with blending off. After such a state its
    // record says nothing about what GL holds, so comparison is allowed only when the previous
    // state was enabled.
    const bool comparing = p && p->enabled && !modeChanged;
    if (n->enabled)
        m_Api.EnableCapability(kGLCapBlend);
    else
        m_Api.DisableCapability(kGLCapBlend);
    // Indexed settings go to as many targets as the active setup has, at least one: a depth-only
    // setup with colorCount 0 still handles target 0.
    const int targets = perTarget && n->enabled ? std::clamp(int(m_Active.setup.colorCount), 1, int(kMaxColorTargets)) : 1;
    for (int i = 0; i < targets; ++i)
    {
        const GfxBlendTarget& t = n->desc.targets[i];
        const GfxBlendTarget* pt = p ? &p->desc.targets[i] : nullptr;
        // The write mask runs from red in bit 3 down to alpha in bit 0, so 8 writes red alone, 7
        // writes all but red and 15 writes the four channels.
        const GLboolean r = (t.writeMask >> 3) & 1, g = (t.writeMask >> 2) & 1, b = (t.writeMask >> 1) & 1, a = t.writeMask & 1;
        // pt is null only when there is no previous state, and then modeChanged is true, so the
        // test stops before the pointer is read.
        if (modeChanged || pt->writeMask != t.writeMask)
            perTarget ? gl.glColorMaski(GLuint(i), r, g, b, a) : gl.glColorMask(r, g, b, a);
        if (!n->enabled)
            continue;
        const GLenum src = GLEnumTablesGLES::BlendFactor(t.srcBlend, GL_ONE), dst = GLEnumTablesGLES::BlendFactor(t.dstBlend, GL_ZERO);
        const GLenum srcA = GLEnumTablesGLES::BlendFactor(t.srcBlendAlpha, GL_ONE), dstA = GLEnumTablesGLES::BlendFactor(t.dstBlendAlpha, GL_ZERO);
        if (!comparing || pt->srcBlend != t.srcBlend || pt->dstBlend != t.dstBlend || pt->srcBlendAlpha != t.srcBlendAlpha ||
            pt->dstBlendAlpha != t.dstBlendAlpha)
            perTarget ? gl.glBlendFuncSeparatei(GLuint(i), src, dst, srcA, dstA) : gl.glBlendFuncSeparate(src, dst, srcA, dstA);
        const GLenum op = GLEnumTablesGLES::BlendOperation(t.blendOp), opA = GLEnumTablesGLES::BlendOperation(t.blendOpAlpha);
        if (!comparing || pt->blendOp != t.blendOp || pt->blendOpAlpha != t.blendOpAlpha)
            perTarget ? gl.glBlendEquationSeparatei(GLuint(i), op, opA) : gl.glBlendEquationSeparate(op, opA);
    }
    // Bit 1 of alphaToMask drives alpha to coverage on its own, whether or not blending is
    // enabled.
    m_Api.SetCapability(kGLCapSampleAlphaToCoverage, (n->desc.alphaToMask & 2) != 0);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    ApplyBlend(reinterpret_cast<const BlendStateGLES*>(state));
}

// Sends the function and the write flag separately, each only when it differs from the current
// record. Null is ignored; a missing current record sends both.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateGLES* n = reinterpret_cast<const DepthStateGLES*>(state);
    if (!n || n == m_CurrentDepth)
        return;
    if (!m_CurrentDepth || m_CurrentDepth->desc.depthFunc != n->desc.depthFunc)
        m_Api.gl.glDepthFunc(n->func);
    if (!m_CurrentDepth || m_CurrentDepth->desc.depthWrite != n->desc.depthWrite)
        m_Api.gl.glDepthMask(n->desc.depthWrite ? GL_TRUE : GL_FALSE);
    m_CurrentDepth = n;
}

// The reference value is not part of the cached record, so the same state with another reference
// still has to reach GL.
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const StencilStateGLES* n = reinterpret_cast<const StencilStateGLES*>(state);
    if (!n || (n == m_CurrentStencil && stencilRef == m_StencilRef))
        return;
    m_Api.SetStencilState(n->gl, stencilRef);
    m_CurrentStencil = n;
    m_StencilRef = stencilRef;
}

// Works out the effective state from the given one, the global depth biases and the forced cull
// mode, then looks that up in the same cache. m_CurrentRaster therefore holds the effective
// record, which can differ from the one the caller passed.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const RasterStateGLES* n = reinterpret_cast<const RasterStateGLES*>(state);
    if (!n)
        return;
    GfxRasterState effective = n->desc;
    if (m_GlobalDepthBias != 0 || m_GlobalSlopeDepthBias != 0)
    {
        // The sum is cut to a whole number towards zero: a global bias of 1.5 on a state's 2 gives
        // 3.
        effective.depthBias = int32_t(m_GlobalDepthBias + float(effective.depthBias));
        effective.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
    }
    if (m_ForcedCullMode != -1)
        effective.cullMode = m_ForcedCullMode;
    n = reinterpret_cast<const RasterStateGLES*>(CreateRasterState(effective));
    const RasterStateGLES* p = m_CurrentRaster;
    if (n == p)
        return;
    m_CurrentRaster = n;
    m_Api.SetCullMode(n->desc.cullMode);
    // glPolygonOffset takes the slope factor first and the constant units second. The capability
    // is switched on only when one of the two is non-zero, so unbiased states do not pay for it.
    if (!p || p->desc.depthBias != n->desc.depthBias || p->desc.slopeScaledDepthBias != n->desc.slopeScaledDepthBias)
    {
        m_Api.gl.glPolygonOffset(n->desc.slopeScaledDepthBias, float(n->desc.depthBias));
        m_Api.SetCapability(kGLCapPolygonOffsetFill, n->desc.depthBias != 0 || n->desc.slopeScaledDepthBias != 0);
    }
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    // -1 lets raster states keep their own cull mode; other values replace it in SetRasterState.
    m_ForcedCullMode = mode;
    if (m_CurrentRaster)
    {
        const RasterStateGLES* current = m_CurrentRaster;
        m_CurrentRaster = nullptr;
        SetRasterState(reinterpret_cast<const DeviceRasterState*>(current));
    }
}

// The two flags act as an exclusive or: clockwise is the front when they agree and
// counter-clockwise when one alone is set, so setting both cancels out.
void GfxDeviceGLES::ApplyFrontFace() { m_Api.gl.glFrontFace(m_BackfaceMode == m_UserBackface ? GL_CW : GL_CCW); }

void GfxDeviceGLES::SetBackfaceMode(bool backface)
{
    if (m_BackfaceMode == backface)
        return;
    m_BackfaceMode = backface;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    if (m_UserBackface == enable)
        return;
    m_UserBackface = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The request is remembered even where the context cannot honour it, so that InvalidateState
    // can apply it again after a reset.
    m_SRGBRequested = enable;
    const GraphicsCapsGLES& caps = m_Api.Caps();
    if (!caps.hasSRGBReadWrite || enable == m_SRGBActive)
        return;
    // Without write control there is nothing to switch, but m_SRGBActive is still updated below so
    // that repeated requests return early.
    if (caps.hasSRGBWriteControl)
        m_Api.SetCapability(kGLCapFramebufferSRGB, enable);
    m_SRGBActive = enable;
}

// Reports true only where the context can really switch the conversion; elsewhere the answer is
// false even if a caller asked for it.
bool GfxDeviceGLES::GetSRGBWrite()
{
    return m_Api.Caps().hasSRGBReadWrite && m_Api.Caps().hasSRGBWriteControl && m_SRGBRequested;
}

void GfxDeviceGLES::BeginPluginEvent()
{
    // Targets are bound lazily, so without this the plug-in would draw into whatever framebuffer
    // was bound before.
    PrepareForDraw();
    m_Api.CheckGLErrors("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
}

void GfxDeviceGLES::EndPluginEvent()
{
    m_Api.CheckGLErrors("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
    // The plug-in may have changed GL behind the caches, so nothing recorded about the context can
    // be relied on after it returns.
    InvalidateState();
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // Makes SendBuiltinMatrices send the world matrix and its inverse again at the next draw, to
    // the programs that use them.
    m_TransformDirty = true;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // While new targets are waiting the rectangle is just stored; PrepareForDraw sends it after
    // binding their framebuffer. With the targets bound it goes to GL at once.
    m_Viewport = rect;
    if (!m_ApplyPending)
        ApplyViewportAndScissor();
}

void GfxDeviceGLES::ApplyViewportAndScissor()
{
    const auto differ = [](const RectInt& a, const RectInt& b) {
        return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
    };
    if (differ(m_Viewport, m_AppliedViewport))
    {
        m_Api.gl.glViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
        m_AppliedViewport = m_Viewport;
    }
    // While the scissor test is off, a changed rectangle is left unsent. m_AppliedScissor keeps
    // what GL holds, so the difference is noticed once the test is on again.
    if (m_ScissorEnabled && differ(m_Scissor, m_AppliedScissor))
    {
        m_Api.gl.glScissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
        m_AppliedScissor = m_Scissor;
    }
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The capability is switched at once, even while targets are pending; only the rectangle may
    // wait for them.
    if (!m_ScissorEnabled)
    {
        m_Api.EnableCapability(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    if (!m_ApplyPending)
        ApplyViewportAndScissor();
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Api.DisableCapability(kGLCapScissorTest);
    m_ScissorEnabled = false;
}

// Bit 0 of flags clears colour, bit 1 depth and bit 2 stencil, so 7 clears all three. Bits for
// attachments that do not exist are removed before ClearNow runs.
void GfxDeviceGLES::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    // A clear of the whole target replaces the pending load clear it covers.
    int width = 0, height = 0;
    if (m_ApplyPending && TargetSize(width, height) && m_Viewport.x == 0 && m_Viewport.y == 0 && m_Viewport.width == width &&
        m_Viewport.height == height)
    {
        // Must happen before PrepareForDraw, which would otherwise clear or invalidate the same
        // contents first. Colour and depth are forgotten separately, so a depth-only clear keeps
        // the load handling of the colour targets.
        m_Active.ForgetLoadActions((flags & 1) != 0, (flags & 2) != 0);
    }
    PrepareForDraw();
    // Placeholder surfaces (creation failed) have nothing to clear; the back
    // buffer's records are never placeholders for this purpose.
    const auto placeholder = [](const RenderSurfaceBase* s) { return s && !s->isBackBuffer && (s->flags & kSurfaceNotAttached); };
    const RenderSurfaceBase* firstColor = m_Active.setup.color[0];
    const RenderSurfaceBase* activeDepth = m_Active.setup.depth;
    if (placeholder(firstColor))
        flags &= ~1u;
    if (placeholder(activeDepth))
        flags &= ~2u;
    // Every depth surface made here is depth-stencil; a render texture without one has no stencil.
    const bool renderTexture = firstColor && !firstColor->isBackBuffer;
    // Example: a colour render texture without depth, cleared with flags 7, keeps bits 1 and 2 and
    // loses the stencil bit.
    if (placeholder(activeDepth) || (!activeDepth && renderTexture))
        flags &= ~4u;
    ClearNow(flags, color, depth, stencil);
}

// GL applies the colour, depth and stencil write masks to clears as well, so the masks are opened
// through the normal state path before the clear. The changed states stay current; a caller that
// needs the old ones has to restore them, as PrepareForDraw does.
void GfxDeviceGLES::ClearNow(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    GLbitfield bits = 0;
    if (flags & 1)
    {
        // Starts from the current description so that factors and operations stay as they are and
        // only the channel masks change.
        GfxBlendState all = m_CurrentBlend ? m_CurrentBlend->desc : GfxBlendState{};
        for (GfxBlendTarget& t : all.targets)
            t.writeMask = 15;
        ApplyBlend(reinterpret_cast<const BlendStateGLES*>(CreateBlendState(all)));
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2)
    {
        // Turns depth writing on and keeps the compare function, so that only glDepthMask has to
        // be sent.
        GfxDepthState d{ 1, m_CurrentDepth ? m_CurrentDepth->desc.depthFunc : uint8_t(0) };
        SetDepthState(CreateDepthState(d));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 4)
    {
        GfxStencilState s = m_CurrentStencil ? m_CurrentStencil->desc : GfxStencilState{};
        s.writeMask = 255;
        SetStencilState(CreateStencilState(s), m_StencilRef);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // A null colour means transparent black.
    static const float kBlack[4] = { 0, 0, 0, 0 };
    m_Api.Clear(bits, color ? color : kBlack, depth, int(stencil), false);
}

// ---- Textures ----

TextureGLES* GfxDeviceGLES::FindTexture(uint32_t textureID) const
{
    auto it = m_Textures.find(textureID);
    return it == m_Textures.end() ? nullptr : it->second;
}

// Returns the texture of an id, making the record and a GL name without storage when the id is
// new. An existing texture keeps its own dimension and target whatever is passed, which is why the
// cube and 3D uploads check the target afterwards.
TextureGLES& GfxDeviceGLES::GetOrCreateTexture(uint32_t textureID, int dimension)
{
    TextureGLES*& t = m_Textures[textureID];
    if (!t)
    {
        t = new TextureGLES();
        t->dimension = dimension;
        t->target = m_Api.Tables().TextureTarget(dimension);
        m_Api.gl.glGenTextures(1, &t->name);
    }
    return *t;
}

// Hands out the GL name itself in pointer form, not an address; an unknown id gives null.
void* GfxDeviceGLES::GetNativeTexturePointer(uint32_t textureID)
{
    TextureGLES* t = FindTexture(textureID);
    return t ? reinterpret_cast<void*>(uintptr_t(t->name)) : nullptr;
}

// An external texture samples the device texture registered as its native
// one (the media framework's texture cache hands out device texture ids).
uint32_t GfxDeviceGLES::SampledTextureID(uint32_t textureID) const
{
    void* native = FindNativeTexture(textureID);
    const uint32_t registered = uint32_t(uintptr_t(native));
    // The registered id is used only when it is non-null, differs from the id asked for and names
    // a known texture. The lookup goes one step and does not follow a chain.
    return native != nullptr && registered != textureID && FindTexture(registered) ? registered : textureID;
}

void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        const TextureGLES* t = FindTexture(SampledTextureID(bindings[i].textureID));
        // A stamp newer than the last texture-fetch barrier means the texture was written since.
        // The barrier is only noted here and issued with others by FlushPendingBarriers before the
        // next draw.
        if (t && t->writeTime > m_LastBarrier[kBarrierTextureFetch])
            m_PendingBarriers |= GL_TEXTURE_FETCH_BARRIER_BIT;
        // An unknown id binds texture 0 on the 2D target, so the unit does not keep showing what
        // an earlier draw used.
        m_Api.BindTextureOnUnit(bindings[i].bindIndex, t ? t->name : 0, t ? t->target : GL_TEXTURE_2D);
    }
}

void GfxDeviceGLES::SetTextureParams(uint32_t textureID, int dimension, int filter, int wrap, int anisoLevel, float mipBias)
{
    // Dimensions outside 2 to 6 are ignored before the lookup, so no record is created for them.
    if (dimension < 2 || dimension > 6)
        return;
    TextureGLES& t = GetOrCreateTexture(textureID, dimension);
    m_Api.BindTextureOnUnit(0, t.name, t.target);
    // Trilinear filtering blends between levels, so with a single level filter 2 is passed on as
    // 1.
    const bool mips = t.mipCount > 1;
    // Comparison and sRGB decoding are left as the texture has them.
    m_Api.SetTextureSampling(t.target, filter == 2 && !mips ? 1 : filter, wrap, anisoLevel, mips, -1, mipBias, -1);
}

void GfxDeviceGLES::SetTextureState(GLuint name, GLenum target, int unit, int samplerMode)
{
    if (unit < 0 || unit >= 32)
        return;
    // The unit is made active first because BindTextureOnActiveUnit works on whichever unit is
    // active.
    m_Api.ActivateTextureUnit(unit);
    // Sampler objects override the texture's own parameters only where a
    // mode asks for one of the four defaults; mode 4 and above leave the
    // texture's parameters in force.
    if (m_Api.Caps().hasComputeShaders && m_Api.Caps().hasSamplerObjects)
    {
        GLuint sampler = 0;
        if (samplerMode >= 0 && samplerMode < 4)
        {
            // Modes 0 and 1 clamp, 2 and 3 repeat, and the low bit picks bilinear over point: mode
            // 3 is bilinear with repeat, mode 0 is point with clamp. A sampler is made at first
            // use and kept until the device goes.
            GLuint& made = m_DefaultSamplers[samplerMode];
            if (made == 0)
                made = m_Api.CreateSampler(samplerMode & 1, samplerMode < 2 ? 1 : 0, 0);
            sampler = made;
        }
        // Sampler 0 removes a sampler object left on the unit, which would otherwise go on
        // overriding the texture's own parameters.
        m_Api.BindSampler(unit, sampler);
    }
    m_Api.BindTextureOnActiveUnit(name, target);
}

namespace
{
// A compressed format this device cannot sample: decoded in software and
// uploaded as RGBA32, or, without a decoder, replaced by a 1x1 placeholder with
// one error (never uninitialised storage reported as a texture).
void UploadCompressedInSoftware(GfxDevice& device, uint32_t textureID, const uint8_t* data, size_t dataSize, int width, int height,
    int format, int mipCount, uint32_t flags, int colorSpace)
{
    // Counts the levels it managed to decode. Some levels are enough for an upload with that
    // shorter chain; none at all leads to the placeholder.
    std::vector<uint8_t> rgba;
    int decoded = 0;
    if (CanDecompressTextureFormat(format) && data)
    {
        PrintDecompressionWarning(format);
        // Room for the whole chain at four bytes a texel, although decoding may stop early; the
        // upload accepts more bytes than it needs.
        rgba.resize(size_t(CalculateMipChainSize(width, height, 4, mipCount)));
        size_t in = 0, out = 0;
        for (; decoded < mipCount; ++decoded)
        {
            const int w = std::max(width >> decoded, 1), h = std::max(height >> decoded, 1);
            const size_t levelSize = size_t(CalculateImageSize(w, h, format));
            // Stops at the first level that is cut short or fails to decode. The levels before it
            // are complete, so they remain usable.
            if (in + levelSize > dataSize || !DecompressImage(format, w, h, data + in, dataSize - in, w, h, rgba.data() + out))
                break;
            in += levelSize;
            // Output advances by the decoded size and input by the compressed size, so the two
            // offsets move at different rates through their chains.
            out += size_t(w) * size_t(h) * 4;
        }
    }
    if (decoded == 0)
    {
        LogFormat(kLogModeError, __LINE__, "Texture format %d has no decoder on this platform; a 1x1 placeholder is uploaded instead",
            format);
        // The engine's placeholder colour (ARGB 255, 128, 128, 255) as RGBA bytes.
        static const uint8_t kPlaceholder[4] = { 128, 128, 255, 255 };
        // Goes back into UploadTexture2D with format 4, which is uncompressed and therefore takes
        // the direct path instead of returning here.
        device.UploadTexture2D(textureID, 2, kPlaceholder, 4, 1, 1, 4, 1, flags & ~1u, colorSpace);
        return;
    }
    device.UploadTexture2D(textureID, 2, rgba.data(), rgba.size(), width, height, 4, decoded, flags & ~1u, colorSpace);
}
} // namespace

namespace
{
// Swizzle is texture state: set once when the storage is made.
template <class GL> void ApplyFormatSwizzle(GL& gl, const GLEnumTablesGLES& tables, GLenum target, int formatIndex)
{
    // Acts on the texture bound to the target on the active unit, so the caller must have bound
    // it; the uploads here bind it on unit 0 beforehand.
    GLint swizzle[4];
    tables.FormatSwizzle(formatIndex, swizzle);
    const GLenum channels[4] = { GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A };
    for (int i = 0; i < 4; ++i)
        gl.glTexParameteri(target, channels[i], swizzle[i]);
}
} // namespace

void GfxDeviceGLES::UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, size_t dataSize, int width,
    int height, int format, int mipCount, uint32_t flags, int colorSpace)
{
    // Index 0 means the context has no such format. A compressed format then goes to the software
    // decoder, and other formats are refused below.
    const int formatIndex = m_Api.Tables().FormatOfTexture(format, colorSpace == 1);
    if (formatIndex == 0 && IsCompressedTextureFormat(format) && width > 0 && height > 0 && mipCount > 0)
    {
        UploadCompressedInSoftware(*this, textureID, data, dataSize, width, height, format, mipCount, flags, colorSpace);
        return;
    }
    const GLFormatDescGLES& f = m_Api.Tables().FormatDesc(formatIndex);
    if (formatIndex == 0 || width <= 0 || height <= 0 || mipCount <= 0 || (dimension != 2 && dimension != 0))
    {
        LogFormat(kLogModeError, __LINE__, "Texture upload refused: format %d, %dx%d, %d mips", format, width, height, mipCount);
        return;
    }
    // Sums the chain with sides held at 1 or more: a 4x4 texture of four bytes a texel with three
    // levels needs 64 + 16 + 4 = 84 bytes.
    size_t needed = 0;
    for (int m = 0; m < mipCount; ++m)
        needed += m_Api.Tables().FormatLevelSize(formatIndex, std::max(width >> m, 1), std::max(height >> m, 1));
    if (data && dataSize < needed)
    {
        LogFormat(kLogModeError, __LINE__, "Texture upload refused: %zu bytes given, %zu needed", dataSize, needed);
        return;
    }
    TextureGLES& t = GetOrCreateTexture(textureID, 2);
    auto& gl = m_Api.gl;
    m_Api.BindTextureOnUnit(0, t.name, t.target);
    // Storage made by glTexStorage2D is fixed in size, format and level count. When all of these
    // match, the texture is reused and only its texels are replaced.
    const bool sameShape = t.immutable && t.width == width && t.height == height && t.mipCount == mipCount &&
        t.formatIndex == formatIndex;
    if (!sameShape)
    {
        if (t.immutable)
        {
            // Immutable storage cannot change shape: start a fresh texture under the same id.
            m_Api.BindTextureOnUnit(0, 0, GL_TEXTURE_2D);
            // The unit was cleared just before so that its cache does not hold the old name.
            // glGenTextures may return the same number again, and the bind that follows would then
            // be skipped as unchanged.
            gl.glDeleteTextures(1, &t.name);
            gl.glGenTextures(1, &t.name);
            m_Api.BindTextureOnUnit(0, t.name, t.target);
        }
        gl.glTexStorage2D(GL_TEXTURE_2D, mipCount, f.internalFormat, width, height);
        ApplyFormatSwizzle(gl, m_Api.Tables(), GL_TEXTURE_2D, formatIndex);
        t.immutable = true;
    }
    t.formatIndex = formatIndex;
    t.width = width;
    t.height = height;
    t.mipCount = mipCount;
    // Kept for BindImage, which has to pass the storage format to glBindImageTexture.
    t.imageFormat = f.internalFormat;
    t.writeTime = m_BarrierCounter;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    // Null data is a valid request for storage alone; the texels stay undefined until something
    // writes them.
    if (!data)
        return;
    size_t offset = 0;
    for (int m = 0; m < mipCount; ++m)
    {
        const int w = std::max(width >> m, 1), h = std::max(height >> m, 1);
        const size_t size = m_Api.Tables().FormatLevelSize(formatIndex, w, h);
        // Compressed levels are described by their internal format and byte size, others by the
        // external format and component type.
        if (f.flags & kGLFormatCompressed)
            gl.glCompressedTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, w, h, f.internalFormat, GLsizei(size), data + offset);
        else
            gl.glTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, w, h, f.externalFormat, f.type, data + offset);
        offset += size;
    }
}

void GfxDeviceGLES::UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, size_t dataSize, int mipLevel, int x,
    int y, int width, int height, int format, int colorSpace)
{
    TextureGLES* t = FindTexture(textureID);
    const int formatIndex = m_Api.Tables().FormatOfTexture(format, colorSpace == 1);
    // The texture must exist with the same format, and the region must lie inside the level. Level
    // 1 of a 16-wide texture is 8 wide, so x = 6 with width 4 ends at 10 and is refused. Nothing
    // is clipped.
    if (!t || !data || t->formatIndex != formatIndex || mipLevel < 0 || mipLevel >= t->mipCount || x < 0 || y < 0 ||
        width <= 0 || height <= 0 || x + width > std::max(t->width >> mipLevel, 1) ||
        y + height > std::max(t->height >> mipLevel, 1) || dataSize < m_Api.Tables().FormatLevelSize(formatIndex, width, height))
    {
        LogError("Texture sub-upload refused: the region or data does not fit the texture");
        return;
    }
    const GLFormatDescGLES& f = m_Api.Tables().FormatDesc(formatIndex);
    m_Api.BindTextureOnUnit(0, t->name, t->target);
    if (t->writeTime > m_LastBarrier[kBarrierTextureUpdate])
        m_PendingBarriers |= GL_TEXTURE_UPDATE_BARRIER_BIT;
    m_Api.gl.glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, f.externalFormat, f.type, data);
    t->writeTime = m_BarrierCounter;
}

void GfxDeviceGLES::UploadTextureCube(uint32_t textureID, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
    int format, int mipCount, uint32_t, int colorSpace)
{
    const int formatIndex = m_Api.Tables().FormatOfTexture(format, colorSpace == 1);
    const GLFormatDescGLES& f = m_Api.Tables().FormatDesc(formatIndex);
    // Bytes one face needs for its whole chain. The caller's faceDataSize may be larger, leaving a
    // gap after each face, but not smaller.
    size_t face = 0;
    // This loop runs before the arguments are checked, so it stops at 32 levels on its own:
    // shifting a 32-bit size by 32 or more is undefined.
    for (int m = 0; m < mipCount && m < 32; ++m)
        face += m_Api.Tables().FormatLevelSize(formatIndex, std::max(size >> m, 1), std::max(size >> m, 1));
    // Dividing dataSize by 6 instead of multiplying faceDataSize keeps the comparison free of
    // overflow.
    if (formatIndex == 0 || size <= 0 || mipCount <= 0 || mipCount > 32 || faceDataSize < 0 || size_t(faceDataSize) < face ||
        (data && dataSize / 6 < size_t(faceDataSize)))
    {
        LogFormat(kLogModeError, __LINE__, "Cube texture upload refused: format %d, size %d, %d mips", format, size, mipCount);
        return;
    }
    TextureGLES& t = GetOrCreateTexture(textureID, 4);
    // A cube id gets its storage once. Unlike UploadTexture2D, this refuses a second upload rather
    // than making a fresh texture.
    if (t.target != GL_TEXTURE_CUBE_MAP || t.immutable)
    {
        LogError("Cube texture upload refused: the texture id holds another texture");
        return;
    }
    auto& gl = m_Api.gl;
    m_Api.BindTextureOnUnit(0, t.name, t.target);
    gl.glTexStorage2D(GL_TEXTURE_CUBE_MAP, mipCount, f.internalFormat, size, size);
    ApplyFormatSwizzle(gl, m_Api.Tables(), GL_TEXTURE_CUBE_MAP, formatIndex);
    t.immutable = true;
    t.formatIndex = formatIndex;
    t.width = t.height = size;
    t.mipCount = mipCount;
    t.imageFormat = f.internalFormat;
    t.writeTime = m_BarrierCounter;
    for (int side = 0; data && side < 6; ++side)
    {
        // Faces follow GL's order from positive X to negative Z and start faceDataSize apart, so
        // side 3 begins at 3 * faceDataSize even if its levels fill less.
        size_t offset = size_t(side) * size_t(faceDataSize);
        for (int m = 0; m < mipCount; ++m)
        {
            const int w = std::max(size >> m, 1);
            const size_t bytes = m_Api.Tables().FormatLevelSize(formatIndex, w, w);
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(side);
            if (f.flags & kGLFormatCompressed)
                gl.glCompressedTexSubImage2D(target, m, 0, 0, w, w, f.internalFormat, GLsizei(bytes), data + offset);
            else
                gl.glTexSubImage2D(target, m, 0, 0, w, w, f.externalFormat, f.type, data + offset);
            offset += bytes;
        }
    }
}

void GfxDeviceGLES::UploadTexture3D(uint32_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth,
    int format, int mipCount, uint32_t)
{
    const int formatIndex = m_Api.Tables().FormatOfTexture(format, false);
    const GLFormatDescGLES& f = m_Api.Tables().FormatDesc(formatIndex);
    size_t needed = 0;
    // Depth halves along with width and height: 8x8x4 at four bytes a texel with two levels needs
    // 1024 + 128 = 1152 bytes.
    for (int m = 0; m < mipCount && m < 32; ++m)
        needed += m_Api.Tables().FormatLevelSize(formatIndex, std::max(width >> m, 1), std::max(height >> m, 1)) * size_t(std::max(depth >> m, 1));
    // Compressed formats are refused here, since the upload below describes texels by external
    // format and type only.
    if (formatIndex == 0 || (f.flags & kGLFormatCompressed) || width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 ||
        mipCount > 32 || (data && dataSize < needed))
    {
        LogFormat(kLogModeError, __LINE__, "3D texture upload refused: format %d, %dx%dx%d, %d mips", format, width, height,
            depth, mipCount);
        return;
    }
    TextureGLES& t = GetOrCreateTexture(textureID, 3);
    // As with cubes, the id must be new to storage and must have been created as a 3D texture;
    // GetOrCreateTexture returns an older record unchanged.
    if (t.target != GL_TEXTURE_3D || t.immutable)
    {
        LogError("3D texture upload refused: the texture id holds another texture");
        return;
    }
    auto& gl = m_Api.gl;
    m_Api.BindTextureOnUnit(0, t.name, t.target);
    gl.glTexStorage3D(GL_TEXTURE_3D, mipCount, f.internalFormat, width, height, depth);
    ApplyFormatSwizzle(gl, m_Api.Tables(), GL_TEXTURE_3D, formatIndex);
    t.immutable = true;
    t.formatIndex = formatIndex;
    t.width = width;
    t.height = height;
    t.depth = depth;
    t.mipCount = mipCount;
    t.imageFormat = f.internalFormat;
    t.writeTime = m_BarrierCounter;
    size_t offset = 0;
    for (int m = 0; data && m < mipCount; ++m)
    {
        const int w = std::max(width >> m, 1), h = std::max(height >> m, 1), d = std::max(depth >> m, 1);
        gl.glTexSubImage3D(GL_TEXTURE_3D, m, 0, 0, 0, w, h, d, f.externalFormat, f.type, data + offset);
        // FormatLevelSize covers one slice, so the step is multiplied by the number of slices in
        // this level.
        offset += m_Api.Tables().FormatLevelSize(formatIndex, w, h) * size_t(d);
    }
}

void GfxDeviceGLES::DeleteTexture(uint32_t textureID)
{
    auto it = m_Textures.find(textureID);
    if (it == m_Textures.end())
        return;
    // The count holds the ids beyond the first. With one alias it is 1: deleting either id brings
    // it to 0 and removes the entry while the GL texture stays, and deleting the other then finds
    // no entry and deletes the texture.
    auto shared = m_SharedTextureNames.find(it->second->name);
    if (shared != m_SharedTextureNames.end())
    {
        // Another id still names this texture.
        if (--shared->second == 0)
            m_SharedTextureNames.erase(shared);
    }
    else
    {
        // Clears the cached unit bindings first, so that a later texture given the same name is
        // not taken for one already bound.
        m_Api.UnbindDeletedTexture(it->second->name);
        m_Api.gl.glDeleteTextures(1, &it->second->name);
    }
    delete it->second;
    m_Textures.erase(it);
}

// Looks up both textures and decides whether a copy may go ahead. On true both pointers are set
// and non-null, which the callers rely on.
bool GfxDeviceGLES::CheckCopyTextures(uint32_t source, uint32_t destination, TextureGLES*& src, TextureGLES*& dst)
{
    src = FindTexture(source);
    dst = FindTexture(destination);
    if (!src || !src->name)
    {
        LogError("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not "
                 "created yet?");
        return false;
    }
    if (!dst || !dst->name)
    {
        LogError("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is "
                 "not created yet?");
        return false;
    }
    const GLFormatDescGLES& a = m_Api.Tables().FormatDesc(src->formatIndex);
    const GLFormatDescGLES& b = m_Api.Tables().FormatDesc(dst->formatIndex);
    // glCopyImageSubData moves raw blocks without conversion, so formats may differ only as long
    // as their blocks have the same size.
    if (a.blockSize != b.blockSize)
    {
        LogFormat(kLogModeError, __LINE__,
            "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, "
            "blockSize=%i ; dst=%i, blockSize=%i)",
            int(a.internalFormat), int(a.blockSize), int(b.internalFormat), int(b.blockSize));
        return false;
    }
    // Without image copy support this returns false and logs nothing, so the copy calls do nothing
    // on such a context.
    return m_Api.Caps().hasCopyImage;
}

void GfxDeviceGLES::CopyTexture(uint32_t source, uint32_t destination)
{
    TextureGLES *src, *dst;
    if (!CheckCopyTextures(source, destination, src, dst))
        return;
    // Copies the levels both textures have, and in each the area both cover, so textures of
    // different sizes copy from the corner at 0, 0 without an error.
    for (int m = 0; m < src->mipCount && m < dst->mipCount; ++m)
    {
        const int w = std::min(std::max(src->width >> m, 1), std::max(dst->width >> m, 1));
        const int h = std::min(std::max(src->height >> m, 1), std::max(dst->height >> m, 1));
        m_Api.gl.glCopyImageSubData(src->name, src->target, m, 0, 0, 0, dst->name, dst->target, m, 0, 0, 0, w, h, 1);
    }
    // Stamped as written, so that later uses compare it with their last barrier.
    dst->writeTime = m_BarrierCounter;
}

void GfxDeviceGLES::CopyTextureElement(uint32_t source, int sourceElement, int sourceMip, uint32_t destination,
    int destElement, int destMip)
{
    TextureGLES *src, *dst;
    // Checked here because src is read for the level size below; CopyTextureRegion looks the
    // textures up and checks them again.
    if (!CheckCopyTextures(source, destination, src, dst))
        return;
    CopyTextureRegion(source, sourceElement, sourceMip, 0, 0, std::max(src->width >> sourceMip, 1),
        std::max(src->height >> sourceMip, 1), destination, destElement, destMip, 0, 0);
}

void GfxDeviceGLES::CopyTextureRegion(uint32_t source, int sourceElement, int sourceMip, int x, int y, int width, int height,
    uint32_t destination, int destElement, int destMip, int destX, int destY)
{
    TextureGLES *src, *dst;
    if (!CheckCopyTextures(source, destination, src, dst))
        return;
    // A region that does not fit is refused as a whole rather than clipped, on the source side
    // here and the destination side next.
    const bool fitsSource = sourceMip >= 0 && sourceMip < src->mipCount && x >= 0 && y >= 0 && width > 0 && height > 0 &&
        x + width <= std::max(src->width >> sourceMip, 1) && y + height <= std::max(src->height >> sourceMip, 1);
    const bool fitsDest = destMip >= 0 && destMip < dst->mipCount && destX >= 0 && destY >= 0 &&
        destX + width <= std::max(dst->width >> destMip, 1) && destY + height <= std::max(dst->height >> destMip, 1);
    if (!fitsSource || !fitsDest || sourceElement < 0 || destElement < 0)
    {
        LogError("Graphics.CopyTexture region is outside the source or destination texture");
        return;
    }
    // The element numbers go in as the z offsets, which is how GL addresses array layers and cube
    // faces in this call.
    m_Api.gl.glCopyImageSubData(src->name, src->target, sourceMip, x, y, sourceElement, dst->name, dst->target, destMip, destX,
        destY, destElement, width, height, 1);
    dst->writeTime = m_BarrierCounter;
}

// ---- Programs ----

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, const char* source, GpuProgramCreationRequest& request)
{
    // GL programs are made on the thread that owns the device's context;
    // another thread gets the unsupported program of the base.
    if (programType < kGpuProgramGLSLFirst || programType > kGpuProgramGLSLLast || !source || !IsRealGfxDeviceThreadOwner())
        return GfxDevice::CreateGpuProgram(programType, source, request);
    // The program is returned even when it did not compile, so callers must look at IsSupported
    // rather than test for null.
    GlslGpuProgramGLES* program = new GlslGpuProgramGLES(m_Api, source, request.shaderName);
    if (program->IsSupported())
    {
        // Tells the caller which vertex channels the program reads. BindVertexAttributes uses the
        // same mask to work out attribute locations.
        request.channelMask = int32_t(program->GetVertexInputMask());
        GpuProgramParamLayout* layout = NewGpuProgramParamLayout(request);
        ReflectGlslProgram(m_Api, program->GetGLName(), *layout, request.names);
        for (int m = 0; m < 6; ++m)
            program->builtinMatrices[m] = layout->builtinMatrices[m];
        // The program keeps its own copy, because applying values and matrices at draw time reads
        // the layout through the program.
        program->layout = *layout;
        // Registers each uniform block by name and size with no contents, so that a buffer exists
        // before the first values arrive.
        for (const ProgramConstantBuffer& cb : layout->constantBuffers)
            UpdateConstantBuffer(cb.name, size_t(cb.size), nullptr);
        if (int(layout->textures.size()) > m_Api.Caps().maxTextureImageUnits)
        {
            ConsolePrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                request.shaderName && *request.shaderName ? request.shaderName : "<unknown>");
            // Marked unsupported but still returned: SetShadersMainThread then treats it as no
            // program.
            program->m_NotSupported = 1;
        }
    }
    return program;
}

void GfxDeviceGLES::SetShadersMainThread(GpuProgram* const programs[6], const ShaderPropertySheet*)
{
    // Programs come by stage (the vertex stage's text holds every stage);
    // callers that give a single program put it first.
    GpuProgram* first = programs ? (programs[kShaderVertex] ? programs[kShaderVertex] : programs[0]) : nullptr;
    // A program of another family or an unsupported one becomes null, and the cast is reached only
    // for GLSL programs.
    GlslGpuProgramGLES* program = first && first->m_Family == kGpuProgramFamilyGLSL && first->IsSupported()
        ? static_cast<GlslGpuProgramGLES*>(first)
        : nullptr;
    // Uniform values live in the program object, so a program that comes back may still hold
    // matrices of an earlier draw. Clearing the record makes SendBuiltinMatrices send the full
    // set.
    if (program != m_ActiveProgram)
        m_MatricesSentTo = nullptr;
    m_ActiveProgram = program;
    if (program)
        SetProgramState(program->GetGLName(), program->HasStage(kGLStageHull), program->patchVertices, program->clipDistanceMask);
}

// Binds the program and the context state that goes with it: patch size and clip distances. These
// belong to the context rather than the program object, so they are compared with the device's own
// records.
void GfxDeviceGLES::SetProgramState(GLuint program, bool hasTessellation, int patchVertices, uint32_t clipDistanceMask)
{
    if (m_Api.GetCurrentProgram() != program)
        m_Api.BindProgram(program, hasTessellation);
    else if (m_Api.Caps().needsProgramRebind)
    {
        m_Api.BindProgram(0);
        m_Api.BindProgram(program, hasTessellation);
    }
    // The value matters only while a tessellation program is bound, so others leave it and
    // m_PatchVertices unchanged.
    if (hasTessellation && m_Api.Caps().hasTessellationShaders && patchVertices != m_PatchVertices && m_Api.gl.glPatchParameteri)
    {
        m_Api.gl.glPatchParameteri(GL_PATCH_VERTICES, patchVertices);
        m_PatchVertices = patchVertices;
    }
    if (m_Api.Caps().hasClipCullDistance)
    {
        // The exclusive or leaves just the bits that differ. Going from mask 3 to mask 6 gives 5:
        // plane 0 is switched off, plane 2 on, and plane 1 is not touched.
        for (uint32_t changed = clipDistanceMask ^ m_ClipDistanceMask, bit = 0; changed != 0; changed >>= 1, ++bit)
            if (changed & 1)
                ((clipDistanceMask >> bit) & 1 ? m_Api.gl.glEnable : m_Api.gl.glDisable)(GLenum(GL_CLIP_DISTANCE0_EXT + bit));
        m_ClipDistanceMask = clipDistanceMask;
    }
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    // Values reach the program in two steps: the sheet is written into m_ValueScratch as a compact
    // byte block, and ApplyWrittenValues then reads that block back in the same order.
    GlslGpuProgramGLES* program = m_ActiveProgram;
    if (!program || program->GetGLName() == 0)
        return;
    const GpuProgramParamLayout& layout = program->layout;
    // glUniform calls act on the bound program, so it has to be bound before values are applied.
    m_Api.BindProgram(program->GetGLName(), program->HasStage(kGLStageHull));
    // clear keeps the vector's memory, so repeated calls settle at the largest size needed.
    m_ValueScratch.clear();
    WriteValuesFromSheet(layout, sheet, m_ValueScratch);
    ApplyWrittenValues(layout);
}

void GfxDeviceGLES::SetShaderPropertiesFromSheets(const ShaderPropertySheet* material, const ShaderPropertySheet* globals)
{
    GlslGpuProgramGLES* program = m_ActiveProgram;
    if (!program || program->GetGLName() == 0)
        return;
    m_Api.BindProgram(program->GetGLName(), program->HasStage(kGLStageHull));
    m_ValueScratch.clear();
    // Takes a material and a global sheet instead of one; from here the path is that of
    // SetShaderPropertiesCopied.
    WriteValuesFromSheets(program->layout, material, globals, this, m_ValueScratch);
    ApplyWrittenValues(program->layout);
}

void GfxDeviceGLES::ApplyWrittenValues(const GpuProgramParamLayout& layout)
{
    const uint8_t* data = m_ValueScratch.data();
    const size_t size = m_ValueScratch.size();
    // One position runs through the whole block: plain uniforms, then the constant buffers in
    // layout order, then textures. If a part cannot be read the rest is given up, since the
    // position no longer marks the start of anything.
    size_t position = 0;
    if (!ApplyValueBlock(layout.globalValues, layout.floatCount, layout.vectorCount, -1, data, size, position))
        return;
    for (const ProgramConstantBuffer& cb : layout.constantBuffers)
    {
        const int index = m_ConstantBuffers.SetBinding(uint32_t(cb.name), cb.bindIndex, uint32_t(cb.size));
        // A buffer that could not be given a binding passes -2, so its values are still stepped
        // over and the following parts are found where they belong.
        if (!ApplyValueBlock(cb.values, cb.floatCount, cb.vectorCount, index < 0 ? -2 : index, data, size, position))
            return;
    }
    ReadTextureBlock(data, size, position, *this, 0);
}

// Reads records until the end marker and returns false on a malformed block. bufferIndex selects
// the destination: 0 and up is a constant buffer, -1 the program's plain uniforms, and -2 reads
// without writing.
bool GfxDeviceGLES::ApplyValueBlock(const std::vector<ProgramValueParam>& values, uint32_t floats, uint32_t vectors,
    int bufferIndex, const uint8_t* data, size_t size, size_t& position)
{
    auto& gl = m_Api.gl;
    for (;;)
    {
        // position stays at or below size throughout, so the subtraction cannot wrap.
        if (size - position < 4)
            return false;
        uint32_t header;
        std::memcpy(&header, data + position, 4);
        position += 4;
        if (header == kPreparedBlockEnd)
            return true;
        // The low half of the header is the parameter index and the high half the element count:
        // 0x00020003 means two elements for parameter 3.
        const uint32_t i = header & 0xFFFF, count = header >> 16;
        if (i >= values.size())
            return false;
        // The layout lists floats first, then vectors, then matrices, so the index alone gives the
        // kind. With 2 floats and 3 vectors, index 4 is the last vector and index 5 the first
        // matrix.
        const int kind = i < floats ? kSheetFloat : i < floats + vectors ? kSheetVector : kSheetMatrix;
        const size_t element = size_t(ShaderPropertySheet::ElementSize(kind));
        if (count == 0 || element * count > size - position)
            return false;
        const float* v = reinterpret_cast<const float*>(data + position);
        position += element * count;
        const ProgramValueParam& p = values[i];
        // Tested only after position has moved past the data, which keeps the reader in step.
        if (bufferIndex == -2)
            continue;
        if (bufferIndex >= 0)
        {
            // Inside a constant buffer: arrays keep a 16-byte stride.
            const size_t bytes = kind == kSheetMatrix ? 64 : kind == kSheetFloat ? 4 : size_t(p.columnCount) * 4;
            // p.index is a byte offset here. A float array at offset 32 puts its elements at 32,
            // 48 and 64, writing 4 bytes in each.
            for (uint32_t e = 0; e < count; ++e)
                m_ConstantBuffers.SetData(bufferIndex, size_t(p.index) + e * (kind == kSheetMatrix ? 64 : 16),
                    reinterpret_cast<const uint8_t*>(v) + e * element, bytes);
            continue;
        }
        const GLsizei n = GLsizei(count);
        if (kind == kSheetMatrix)
        {
            if (p.rowCount == 4 && p.columnCount == 4)
            {
                // A matrix the shader declares as an array of row vectors has to be set with the
                // vector call, four vectors for each matrix.
                if (p.flags & kProgramValueRowArray)
                    gl.glUniform4fv(p.index, n * 4, v);
                else
                    gl.glUniformMatrix4fv(p.index, n, GL_FALSE, v);
            }
            else if (p.rowCount == 3 && p.columnCount == 3)
            {
                // The sheet holds 4x4 matrices, so a 3x3 uniform takes floats 0 to 2, 4 to 6 and 8
                // to 10 of each, packed without gaps. Matrices of other shapes are read past and
                // not sent.
                std::vector<float>& m3 = m_UniformScratch;
                m3.resize(size_t(count) * 9);
                for (uint32_t e = 0; e < count; ++e)
                    for (int c = 0; c < 3; ++c)
                        std::memcpy(&m3[e * 9 + size_t(c) * 3], v + e * 16 + c * 4, 12);
                if (p.flags & kProgramValueRowArray)
                    gl.glUniform3fv(p.index, n * 3, m3.data());
                else
                    gl.glUniformMatrix3fv(p.index, n, GL_FALSE, m3.data());
            }
            continue;
        }
        const int columns = kind == kSheetFloat ? 1 : p.columnCount;
        // Elements lie stride floats apart in the sheet, but GL wants them tight. For a
        // two-component array with a stride of 4, floats 0, 1, 4, 5 become 0, 1, 2, 3.
        const size_t stride = element / 4;
        // Kept scratch: applying values every draw allocates nothing once warm.
        std::vector<float>& packed = m_UniformScratch;
        packed.resize(size_t(count) * size_t(columns));
        for (uint32_t e = 0; e < count; ++e)
            std::memcpy(&packed[e * size_t(columns)], v + e * stride, size_t(columns) * 4);
        // Type 0 marks a float uniform, which takes the packed values as they are; the other types
        // need whole numbers.
        if (p.type == 0)
        {
            switch (columns)
            {
            case 1: gl.glUniform1fv(p.index, n, packed.data()); break;
            case 2: gl.glUniform2fv(p.index, n, packed.data()); break;
            case 3: gl.glUniform3fv(p.index, n, packed.data()); break;
            default: gl.glUniform4fv(p.index, n, packed.data()); break;
            }
            continue;
        }
        // Sheets hold floats, so integer uniforms are converted by cutting the fraction: 2.9
        // becomes 2.
        std::vector<GLint>& ints = m_UniformIntScratch;
        ints.resize(packed.size());
        for (size_t k = 0; k < packed.size(); ++k)
            ints[k] = GLint(packed[k]);
        if (p.type == 5)
        {
            // Unsigned uniforms reuse the signed conversion and reinterpret its bits, so -1
            // arrives as 0xFFFFFFFF.
            const GLuint* u = reinterpret_cast<const GLuint*>(ints.data());
            switch (columns)
            {
            case 1: gl.glUniform1uiv(p.index, n, u); break;
            case 2: gl.glUniform2uiv(p.index, n, u); break;
            case 3: gl.glUniform3uiv(p.index, n, u); break;
            default: gl.glUniform4uiv(p.index, n, u); break;
            }
        }
        else
        {
            switch (columns)
            {
            case 1: gl.glUniform1iv(p.index, n, ints.data()); break;
            case 2: gl.glUniform2iv(p.index, n, ints.data()); break;
            case 3: gl.glUniform3iv(p.index, n, ints.data()); break;
            default: gl.glUniform4iv(p.index, n, ints.data()); break;
            }
        }
    }
}

// Sends the engine's own matrices to the active program, leaving out those the program does not
// use and those that have not changed since it last received them.
void GfxDeviceGLES::SendBuiltinMatrices()
{
    GlslGpuProgramGLES* program = m_ActiveProgram;
    const bool newProgram = program != m_MatricesSentTo;
    if (!program || (!newProgram && !m_TransformDirty && m_MatrixDirtyFlags == 0))
        return;
    Matrix4x4f worldToObject;
    // The order must match the program's builtinMatrices slots, since both arrays are walked with
    // the same index.
    const Matrix4x4f* values[6] = { &m_WorldMatrix, &worldToObject, &m_Builtins.matrices[kShaderMatView],
        &m_Builtins.matrices[kShaderMatInvView], &m_Builtins.matrices[kShaderMatProj], &m_Builtins.matrices[kShaderMatViewProj] };
    // Bit 1 of m_MatrixDirtyFlags covers view and inverse view, bit 2 the projection. The
    // view-projection entry is sent each time this point is reached.
    const bool send[6] = { newProgram || m_TransformDirty, newProgram || m_TransformDirty, newProgram || (m_MatrixDirtyFlags & 1),
        newProgram || (m_MatrixDirtyFlags & 1), newProgram || (m_MatrixDirtyFlags & 2), true };
    for (int m = 0; m < 6; ++m)
    {
        const BuiltinMatrixParamSlot& slot = program->builtinMatrices[m];
        if (slot.index < 0 || !send[m])
            continue;
        // The inverse is worked out only when the program uses it and it is due; values[1] already
        // points at this local, so the send below sees the result.
        if (m == kProgramMatWorldToObject)
            InvertMatrix4x4Full(m_WorldMatrix, worldToObject);
        if (slot.constantBuffer != 0)
        {
            WriteBuiltinMatrixToBuffer(program->layout, slot, *values[m]);
            continue;
        }
        if (slot.rowArray)
            m_Api.gl.glUniform4fv(slot.index, 4, values[m]->m_Data);
        else
            m_Api.gl.glUniformMatrix4fv(slot.index, 1, GL_FALSE, values[m]->m_Data);
    }
    // Only the view and projection flags are cleared here; PrepareResources clears
    // m_TransformDirty right after this call.
    m_MatrixDirtyFlags = 0;
    m_MatricesSentTo = program;
}

// A matrix inside a uniform block goes into the block's buffer, which the
// next draw uploads and binds with the other blocks.
void GfxDeviceGLES::WriteBuiltinMatrixToBuffer(const GpuProgramParamLayout& layout, const BuiltinMatrixParamSlot& slot, const Matrix4x4f& value)
{
    for (const ProgramConstantBuffer& cb : layout.constantBuffers)
    {
        // The slot names its block by a key made from name and size, so the key is rebuilt for
        // each block until one matches. The first match is written and the search ends.
        if (BuiltinMatrixBufferKey(cb.name, cb.size) != slot.constantBuffer)
            continue;
        const int index = m_ConstantBuffers.Add(uint32_t(cb.name), uint32_t(cb.size), nullptr);
        m_ConstantBuffers.SetBinding(uint32_t(cb.name), cb.bindIndex, uint32_t(cb.size));
        m_ConstantBuffers.SetData(index, size_t(slot.index), value.m_Data, sizeof(value.m_Data));
        return;
    }
}

bool GfxDeviceGLES::IsShaderActive(int stage) const
{
    // One GLSL program object holds the stages, so the answer comes from the active program rather
    // than from a record for each stage.
    if (!m_ActiveProgram)
        return false;
    switch (stage)
    {
    case kShaderVertex: return m_ActiveProgram->HasStage(kGLStageVertex);
    case kShaderFragment: return m_ActiveProgram->HasStage(kGLStageFragment);
    case kShaderHull: return m_ActiveProgram->HasStage(kGLStageHull);
    case kShaderDomain: return m_ActiveProgram->HasStage(kGLStageDomain);
    default: return false;
    }
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    // Both records are compared by address. Without this reset a later program allocated at the
    // same address would pass for the deleted one and miss its matrices.
    if (program == m_ActiveProgram)
        m_ActiveProgram = nullptr;
    if (program == m_MatricesSentTo)
        m_MatricesSentTo = nullptr;
    delete program;
}

void GfxDeviceGLES::UpdateConstantBuffer(int id, size_t size, const void* data)
{
    // The constant buffer store takes 32-bit sizes, so a larger request is ignored rather than cut
    // short.
    if (size > 0xFFFFFFFFu)
        return;
    m_ConstantBuffers.Add(uint32_t(id), uint32_t(size), data);
}

// ---- Buffers ----

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* data)
{
    BufferGLES* buffer = new BufferGLES();
    buffer->desc = desc;
    const bool dynamic = desc.mode == kGfxBufferModeDynamic;
    // Usage codes for the pool: 4 and 5 for index buffers, 0 and 1 for the rest, with the odd one
    // of each pair for dynamic data.
    const int usage = desc.target == kGfxBufferIndex ? (dynamic ? 5 : 4) : (dynamic ? 1 : 0);
    buffer->data = BufferPoolGLES::GetBufferPool().AcquireBuffer(desc.size, usage, false);
    // Without initial data the storage keeps undefined contents until the first update.
    if (data && desc.size)
        buffer->data->Upload(0, desc.size, data);
    LinkBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size)
{
    BufferGLES* b = static_cast<BufferGLES*>(buffer);
    if (!b || !data)
        return;
    if (size > b->desc.size)
    {
        LogError("Buffer update larger than the buffer");
        return;
    }
    if (b->data->IsInFlight())
    {
        // Never overwrite what the GPU may still read: take another buffer.
        const int usage = b->data->GetUsage();
        // The usage was read beforehand because data must not be touched after its release.
        b->data->Release();
        b->data = BufferPoolGLES::GetBufferPool().AcquireBuffer(b->desc.size, usage, false);
    }
    b->data->Upload(0, size, data);
}

// Hands out CPU memory instead of mapping GL memory; nothing reaches the GPU until EndBufferWrite.
// The pointer is valid only until then, and a second call on the same buffer replaces the first.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    BufferGLES* b = static_cast<BufferGLES*>(buffer);
    // Testing offset first makes the subtraction after it unable to wrap.
    if (!b || offset > b->desc.size || size > b->desc.size - offset)
        return nullptr;
    b->staging.resize(size);
    b->writeOffset = offset;
    return b->staging.data();
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    BufferGLES* b = static_cast<BufferGLES*>(buffer);
    if (!b)
        return;
    // A caller that reports more than it was given is held to the size of the staging memory;
    // reporting 0 abandons the write.
    bytesWritten = std::min(bytesWritten, b->staging.size());
    if (bytesWritten)
    {
        // A fresh buffer has none of the old contents, so the swap is allowed only when the write
        // covers the whole buffer. A partial write goes into the existing one.
        if (b->data->IsInFlight() && b->writeOffset == 0 && bytesWritten == b->desc.size)
        {
            const int usage = b->data->GetUsage();
            b->data->Release();
            b->data = BufferPoolGLES::GetBufferPool().AcquireBuffer(b->desc.size, usage, false);
        }
        b->data->Upload(b->writeOffset, bytesWritten, b->staging.data());
    }
    // Emptying the staging memory makes a second EndBufferWrite without a new begin upload
    // nothing.
    b->staging.clear();
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    BufferGLES* b = static_cast<BufferGLES*>(buffer);
    if (!b)
        return;
    // Taken out of the device's list before it is deleted, so the list does not keep a dangling
    // entry.
    UnlinkBuffer(b);
    if (b->data)
        b->data->Release();
    delete b;
}

// ---- Vertex input and draws ----

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_Declarations.GetVertexDeclaration(layout);
}

// Points the attribute locations of the program at the given streams and switches off those it
// does not feed. baseVertex is folded into the byte offsets, for contexts that cannot add it in
// the draw call.
void GfxDeviceGLES::BindVertexAttributes(uint32_t mask, const VertexChannelLayout& layout, const VertexStreamSource* streams,
    int baseVertex, int streamCount, uint32_t programInputs)
{
    const int maxAttributes = m_Api.Caps().maxVertexAttributes;
    // A program binds its inputs to consecutive locations in channel order, so
    // a channel's location is its rank among the program's inputs, whatever
    // else the caller offers (immediate quads offer every channel). A caller
    // running a program of its own (the skinning) names that program's inputs.
    if (programInputs == 0)
        programInputs = m_ActiveProgram ? m_ActiveProgram->GetVertexInputMask() : mask;
    mask &= programInputs;
    uint32_t enabled = 0;
    // The second condition ends the loop once the channel's bit lies above the highest bit of the
    // mask.
    for (int channel = 0; channel < kVertexChannelCount && (1u << channel) <= mask; ++channel)
    {
        if (!(mask & (1u << channel)))
            continue;
        const ChannelInfo& c = layout.channels[channel];
        // Counts the program's inputs below this channel. With inputs 0b1011, channel 3 has two
        // below it and gets location 2, although channel 2 is not used.
        const int i = __builtin_popcount(programInputs & ((1u << channel) - 1));
        // A channel the mesh does not have, or whose stream was not supplied, is left out; its
        // location is switched off at the end.
        if (c.dimension == 0 || c.stream >= streamCount)
            continue;
        DataBufferGLES* data = DataOf(streams[c.stream].buffer);
        if (!data)
            continue;
        if (i >= maxAttributes)
        {
            ConsolePrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", i, maxAttributes);
            continue;
        }
        const uint32_t stride = streams[c.stream].stride;
        // With base vertex 10, a stride of 32 and a channel offset of 12 the attribute starts at
        // byte 332.
        const size_t offset = c.offset + size_t(baseVertex) * stride;
        GLenum type = GL_FLOAT;
        int kind = 0, components = c.dimension;
        // kind follows SetVertexAttribute: colours are normalised, so 255 reads as 1.0, plain
        // bytes keep their value as a float, and format 4 reaches the shader as integers.
        switch (c.format)
        {
        case kChannelFormatFloat16: type = GL_HALF_FLOAT; break;
        case kChannelFormatColor: type = GL_UNSIGNED_BYTE; kind = 1; components = 4; break;
        case kChannelFormatByte: type = GL_UNSIGNED_BYTE; break;
        case 4: type = GL_INT; kind = 2; break;
        case 5: type = GL_INT; break; // integer data read by a float input
        default: break;
        }
        m_Api.SetVertexAttribute(i, data->GetName(), kind, components, type, int(stride), offset);
        enabled |= 1u << i;
    }
    // An attribute left enabled would go on reading from the buffer of an earlier draw. The loop
    // starts at 1, so location 0 is left as it is even when unused.
    for (int i = 1; i < maxAttributes; ++i)
        if (!(enabled & (1u << i)))
            m_Api.DisableVertexAttribute(i);
}

void GfxDeviceGLES::BeforeDrawCall()
{
    // The targets come first because settling their load actions may itself clear, and that must
    // be done before the draw's resources are put in place.
    PrepareForDraw();
    PrepareResources();
}

void GfxDeviceGLES::PrepareResources()
{
    // Matrices go before Apply because those inside uniform blocks are written into
    // m_ConstantBuffers, which Apply then brings to the GPU.
    SendBuiltinMatrices();
    m_TransformDirty = false;
    m_ConstantBuffers.Apply();
    if (m_Api.Caps().hasComputeShaders)
        BindRandomWriteTargets();
    // Last, because binding textures and random-write targets adds bits to the pending barriers,
    // which have to be issued before the draw.
    FlushPendingBarriers();
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    if (!declaration || rangeCount <= 0 || !ranges)
        return;
    const VertexChannelLayout& layout = static_cast<VertexDeclarationGLES*>(declaration)->layout;
    // Where GL can add the base vertex itself, the attributes are bound once for all ranges.
    // Otherwise they are bound again whenever a range has another base vertex.
    const bool baseVertexDraws = m_Api.Caps().hasDrawBaseVertex;
    if (baseVertexDraws)
        BindVertexAttributes(channelMask, layout, streams, 0, streamCount);
    BeforeDrawCall();
    int boundBase = baseVertexDraws ? 0 : -1;
    DataBufferGLES* indices = DataOf(indexBuffer);
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        int baseVertex = range.baseVertex;
        if (!baseVertexDraws)
        {
            // The test for the first range makes sure attributes are bound at least once, even if
            // its base vertex happens to equal the starting value of boundBase.
            if (baseVertex != boundBase || r == 0)
            {
                BindVertexAttributes(channelMask, layout, streams, baseVertex, streamCount);
                boundBase = baseVertex;
            }
            // The base is already inside the attribute offsets; passing it on as well would apply
            // it twice.
            baseVertex = 0;
        }
        if (indices)
        {
            m_Api.BindElementArrayBuffer(indices->GetName());
            m_Api.DrawIndexed(range.topology, size_t(range.firstIndexByte), range.indexCount, baseVertex, range.instanceCount);
        }
        else
            m_Api.Draw(range.topology, range.firstVertex, range.vertexCount, range.instanceCount);
        // An instance count of 0 stands for a draw without instancing, so it counts as one in the
        // statistics.
        const int instances = range.instanceCount > 0 ? range.instanceCount : 1;
        const int primitives = PrimitiveCountForTopology(range.topology, indices ? range.indexCount : range.vertexCount);
        GfxDeviceStats::Counters& c = m_FrameStats.counters;
        c.calls++;
        // ranges goes up once for each call of this method, while calls counts the GL draws it
        // made.
        if (r == 0)
            c.ranges++;
        c.primitivesA += primitives * instances;
        c.primitivesB += primitives * instances;
        c.vertices += range.vertexCount * instances;
    }
    // Marked after the draws have been issued, so that later updates can see through IsInFlight
    // that the GPU may still be reading these buffers.
    if (indices)
        indices->MarkUsed();
    for (int s = 0; s < streamCount; ++s)
        if (DataBufferGLES* d = DataOf(streams[s].buffer))
            d->MarkUsed();
    m_ConstantBuffers.MarkUsed();
}

void GfxDeviceGLES::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    // No vertex attributes are bound; the vertex shader is expected to build its positions from
    // the vertex number.
    BeforeDrawCall();
    m_Api.Draw(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    DataBufferGLES* indices = DataOf(indexBuffer);
    // Indices are 16-bit, so first index 3 with 6 indices needs 18 bytes. The sum is made in
    // size_t, so large values cannot overflow before the comparison.
    if (!indices || indexCount <= 0 || firstIndex < 0 || (size_t(firstIndex) + size_t(indexCount)) * 2 > indices->GetSize())
        return;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(indices->GetName());
    m_Api.DrawIndexed(topology, size_t(firstIndex) * 2, indexCount, 0, instanceCount);
    indices->MarkUsed();
}

// ---- Frames ----

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = 1;
}

void GfxDeviceGLES::EndFrame()
{
    m_InsideFrame = 0;
}

void GfxDeviceGLES::PresentFrameBackEnd()
{
    BufferPoolGLES::GetBufferPool().AdvanceFrame();
    // The frame's fence must reach the GPU, or it never signals and no buffer comes back.
    m_Api.Submit(0);
    VororFrameStats stats{};
    const SharedFrameStats& shared = *GetSharedFrameStats();
    // Copies the shared counters as they stand at this moment, so the host gets a snapshot that
    // later frames do not change.
    std::copy(std::begin(shared.values), std::end(shared.values), stats.values);
    stats.count = uint32_t(shared.count);
    PresentHostFrame(stats);
}

bool GfxDeviceGLES::IsValidState()
{
    bool reset = false;
    QueryHostGLContextLost(&reset);
    // A reset seen once is remembered until HandleInvalidState deals with it, even if a later
    // query no longer reports it.
    m_ContextReset = m_ContextReset || reset;
    return !m_ContextReset;
}

// Returns false when the context was not lost. After a reset the resources are made again; after a
// loss without one, only the cached state is renewed.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool reset = false;
    if (!QueryHostGLContextLost(&reset))
        return false;
    if (reset || m_ContextReset)
    {
        // Cleared before the reload so that IsValidState does not go on reporting the handled
        // reset.
        m_ContextReset = false;
        ReloadResources();
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::ReloadResources()
{
    ConsolePrintfDetail("OPENGL LOG: the context was reset; the device's resources are made again\n");
    // Programs are not made again here: the base says so.
    ReloadDeviceResources(7);
    InvalidateState();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Queued commands are pushed out while the context is still current. A context that was reset
    // has nothing worth submitting, so that step is skipped.
    if (IsValidState())
        m_Api.Submit(0);
    ClearHostGLContext();
}

// ---- Render surfaces ----

size_t GfxDeviceGLES::RenderSurfaceStructMemorySize(bool) const { return sizeof(RenderSurfaceGLES); }

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorTargets ? m_Active.setup.color[index] : nullptr;
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(surface);
    // Starts the count shared with later aliases; AliasRenderSurfacePlatform raises it and
    // DestroyRenderSurfacePlatform lowers it.
    s->refCount = new int(1);
    s->renderbuffer = 0;
    s->texture = 0;
    s->attachmentTarget = GL_TEXTURE_2D;
    // A stand-in beside a sampled depth surface: nothing to make.
    if (s->flags & kSurfacePlaceholder)
        return true;
    // ARGB32, ARGBHalf, ARGB2101010, RGHalf and the one- and two-channel float
    // formats (shadow distances); other formats draw into ARGB32.
    const bool floatRed = (format == 12 || format == 14 || format == 15) && GetGraphicsCaps().supportsRenderTextureFormat[format];
    // A float format the context cannot render to ends at index 3, like the formats that are not
    // listed.
    const int formatIndex = format == 2 ? 23 : format == 8 ? 11 : format == 13 ? 22 : floatRed ? GLEnumTablesGLES::FormatOfRenderTexture(format) : 3;
    const GLFormatDescGLES& f = m_Api.Tables().FormatDesc(formatIndex);
    // Written back into the surface, so later decisions and the framebuffer see the count really
    // used: 8 asked for on a context with 4 becomes 4.
    s->samples = std::min(s->samples, m_Api.Caps().maxSamples);
    if (s->samples > 1 && !m_Api.Caps().hasMultisampledRenderToTexture)
    {
        // Multisampled colour lives in a renderbuffer; ResolveColorSurface
        // copies it into a texture. Where the context resolves on its own,
        // the texture itself is attached multisampled.
        s->texture = 0;
        s->attachmentTarget = GL_RENDERBUFFER;
        s->renderbuffer = m_Api.CreateRenderbuffer(s->samples, formatIndex, s->width, s->height);
        return true;
    }
    // Cube render textures are drawn face by face; everything else as one 2D image.
    const int dimension = s->dimension == 4 ? 4 : 2; // cube, else 2D
    // Creates the texture under the surface's id, so materials can sample the render texture by
    // that id with no further registration.
    TextureGLES& t = GetOrCreateTexture(uint32_t(s->textureID), dimension);
    const GLenum target = t.target;
    m_Api.BindTextureOnUnit(0, t.name, target);
    // A mipmapped render texture gets its whole chain.
    int levels = 1;
    // Levels are counted from the longer side: 256x64 halves eight times down to 1, which makes 9
    // levels.
    if (s->flags & kSurfaceMipmapped)
        for (int size = std::max(s->width, s->height); size > 1; size >>= 1)
            ++levels;
    // An id that already has immutable storage keeps it, so the surface has to ask for the same
    // size and format as that storage.
    if (!t.immutable)
        m_Api.gl.glTexStorage2D(target, levels, f.internalFormat, s->width, s->height);
    // GL's default minification filter expects a mip chain, so a single-level texture is given
    // plain linear filtering.
    m_Api.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    t.immutable = true;
    t.mipCount = levels;
    t.formatIndex = formatIndex;
    t.width = s->width;
    t.height = s->height;
    s->texture = t.name;
    return true;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(surface);
    s->refCount = new int(1);
    s->texture = 0;
    s->renderbuffer = 0;
    s->samples = std::min(s->samples, m_Api.Caps().maxSamples);
    // Depth that cannot be sampled as a plain 2D texture, because it has no id, is multisampled or
    // has another dimension, lives in a renderbuffer.
    if (s->textureID == 0 || s->samples > 1 || s->dimension != 2)
    {
        s->renderbuffer = m_Api.CreateRenderbuffer(s->samples, kDepthStencilFormatIndex, s->width, s->height);
        return true;
    }
    // A depth surface with a texture id is sampled later (shadow maps).
    TextureGLES& t = GetOrCreateTexture(uint32_t(s->textureID), 2);
    m_Api.BindTextureOnUnit(0, t.name, t.target);
    if (!t.immutable)
        m_Api.gl.glTexStorage2D(t.target, 1, GL_DEPTH24_STENCIL8, s->width, s->height);
    // Depth is read without blending neighbouring texels, which would produce distances that no
    // surface has.
    m_Api.gl.glTexParameteri(t.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_Api.gl.glTexParameteri(t.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Makes a shadow sampler return the comparison result: a reference less than or equal to the
    // stored depth passes.
    if (s->flags & kSurfaceShadowCompare)
    {
        m_Api.gl.glTexParameteri(t.target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_Api.gl.glTexParameteri(t.target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    t.immutable = true;
    t.mipCount = 1;
    t.formatIndex = kDepthStencilFormatIndex;
    t.width = s->width;
    t.height = s->height;
    s->texture = t.name;
    return true;
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, uint32_t oldTextureID)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(surface);
    // The aliasing record points at the same counter as its original, so raising it keeps the
    // renderbuffer alive until both are destroyed.
    if (s->refCount)
        ++*s->refCount;
    const TextureGLES* original = FindTexture(oldTextureID);
    // No second texture entry is made when the surface has no id, the original is unknown or the
    // new id is already taken; the shared counter was raised regardless.
    if (s->textureID == 0 || !original || FindTexture(uint32_t(s->textureID)))
        return;
    // The new id names the same GL texture; it is deleted with the last id.
    m_Textures[uint32_t(s->textureID)] = new TextureGLES(*original);
    // Counts one more id for this GL name. DeleteTexture lowers the count and deletes the texture
    // only when no entry is left.
    ++m_SharedTextureNames[original->name];
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(surface);
    // Asked at the start, before the clean-up below changes the records it looks at.
    const bool active = m_Active.Uses(surface);
    // Framebuffers made with the surface would keep drawing into storage
    // about to go (or, for an alias, under an id about to go). Those of other
    // contexts can only go once their context is current again.
    const int32_t textureID = s->texture ? s->textureID : 0;
    CurrentContext();
    m_Contexts.ForgetSurfaceInOtherContexts(textureID, s->renderbuffer, 0);
    m_Contexts.DeleteFramebuffersUsing(m_Api, textureID, s->renderbuffer, 0, MainFramebuffer());
    // The bound framebuffer may be gone: what is bound is no longer known to
    // be the current targets, and the active ones are bound again when used.
    if (m_Current.Uses(surface))
    {
        m_Current.valid = false;
        m_ApplyPending = true;
    }
    // Has to come before ApplyBackBufferSetup, which rebuilds the mips of all queued surfaces and
    // would otherwise use this one while it is being destroyed.
    m_PendingMips.erase(std::remove(m_PendingMips.begin(), m_PendingMips.end(), surface), m_PendingMips.end());
    if (active)
    {
        LogFormat(kLogModeError, __LINE__, "RenderTexture warning: Destroying active render texture. Switching to main context.");
        // The active setup must not keep a pointer to a surface that is about to go, so drawing
        // continues on the main display.
        ApplyBackBufferSetup();
    }
    // An alias still uses the GL objects.
    if (s->refCount && --*s->refCount > 0)
        return;
    // Reached by the last record using these GL objects, or by a surface without a counter. A
    // texture is not deleted here; it goes with its id in DeleteTexture.
    delete s->refCount;
    s->refCount = nullptr;
    m_Api.DeleteRenderbuffer(s->renderbuffer);
    s->renderbuffer = 0;
}

ContextRecordGLES& GfxDeviceGLES::CurrentContext()
{
    ContextRecordGLES& context = m_Contexts.MakeContextCurrent(m_Api.GetCurrentContextHandle());
    // A surface released while another context was current may have left
    // framebuffers here; its id or names may since have been handed out again.
    m_Contexts.ProcessPendingReleases(m_Api, MainFramebuffer());
    return context;
}

// Finds or builds the framebuffer for a set of surfaces in the current context. Building needs it
// bound, so the previous draw binding is saved and put back; callers see no change of binding.
GLObjectBinding GfxDeviceGLES::FramebufferFor(const RenderTargetSetup& setup)
{
    ContextRecordGLES& context = CurrentContext();
    const FramebufferSetupGLES key = FramebufferKey(setup);
    // The lookup comes after CurrentContext, which first removes framebuffers of surfaces released
    // in the meantime. Looking earlier could return one whose ids now belong to other surfaces.
    auto found = context.framebuffers.find(key);
    if (found != context.framebuffers.end())
        return found->second;
    const GraphicsCapsGLES& caps = m_Api.Caps();
    AttachFeaturesGLES features;
    features.hasMipRendering = caps.hasMipRendering;
    features.hasMultisampledRenderToTexture = caps.hasMultisampledRenderToTexture;
    features.hasLayeredAttach = m_Api.gl.glFramebufferTexture != nullptr;
    features.hasMultiview = caps.hasMultiview;
    features.hasMultiviewMultisampledRenderToTexture = caps.hasMultiviewMultisampledRenderToTexture;
    const GLObjectBinding previous = m_Api.GetFramebufferBinding(0);
    GLObjectBinding fb = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(0, fb);
    const GLenum target = GL_DRAW_FRAMEBUFFER;
    bool mipWarning = false;
    auto attach = [&](const RenderSurfaceGLES* surface, GLenum point, bool stencil) {
        const TextureGLES* texture = FindTexture(uint32_t(surface->textureID));
        // Chooses the attachment call from the texture's dimension, sample count and chosen mip,
        // face or slice, limited by what the context supports.
        const TextureAttachmentGLES how = ChooseTextureAttachment(features, texture ? texture->dimension : 2, surface->samples,
            surface->depth, (surface->flags & kSurfaceMultiview) != 0, setup.mipLevel, setup.cubeFace, setup.depthSlice, stencil);
        // Remembered across the attachments so that the warning is logged once for each
        // framebuffer built.
        mipWarning = mipWarning || how.mipWarning;
        AttachTextureGLES(m_Api, target, point, surface->texture, how);
    };
    GLenum buffers[kMaxColorTargets];
    std::vector<std::pair<GLenum, GLuint>> labelled; // (kind, name) of every attachment
    for (uint32_t i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<RenderSurfaceGLES*>(setup.color[i]);
        // GL wants entry i of the draw buffer list to be colour attachment i or GL_NONE, so a gap
        // is filled with GL_NONE instead of moving later targets up.
        buffers[i] = GL_NONE;
        if (!color || (color->flags & kSurfaceNotAttached))
            continue;
        if (color->texture)
            attach(color, GL_COLOR_ATTACHMENT0 + i, false);
        else
            m_Api.gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, color->renderbuffer);
        labelled.push_back({ color->texture ? GLenum(GL_TEXTURE) : GLenum(GL_RENDERBUFFER), color->texture ? color->texture : color->renderbuffer });
        buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    const RenderSurfaceGLES* depth = static_cast<RenderSurfaceGLES*>(setup.depth);
    if (depth && !(depth->flags & kSurfaceNotAttached))
    {
        if (depth->texture)
        {
            // The texture holds depth and stencil together and is attached at both points, while a
            // renderbuffer can use the combined point in one call.
            attach(depth, GL_DEPTH_ATTACHMENT, false);
            attach(depth, GL_STENCIL_ATTACHMENT, true);
        }
        else if (depth->renderbuffer)
            m_Api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
        if (depth->texture || depth->renderbuffer)
            labelled.push_back({ depth->texture ? GLenum(GL_TEXTURE) : GLenum(GL_RENDERBUFFER), depth->texture ? depth->texture : depth->renderbuffer });
    }
    if (mipWarning)
        LogFormat(kLogModeWarning, __LINE__, "Warning: Rendering to mipmap levels other than zero is not supported on this device");
    if (key.colorCount > 0)
        m_Api.gl.glDrawBuffers(GLsizei(key.colorCount), buffers);
    else
    {
        // With no colour targets one GL_NONE entry switches colour output off, so the depth-only
        // framebuffer does not refer to a missing attachment.
        const GLenum none = GL_NONE;
        m_Api.gl.glDrawBuffers(1, &none);
    }
    LabelFramebuffer(fb.name, labelled);
    m_Api.BindFramebuffer(0, previous);
    // Stored in this context's own record, since framebuffer objects are not shared between
    // contexts.
    context.framebuffers.emplace(key, fb);
    return fb;
}

void GfxDeviceGLES::LabelFramebuffer(GLuint framebuffer, const std::vector<std::pair<GLenum, GLuint>>& attachments)
{
    if (!m_Api.Caps().hasDebugLabel || !m_Api.gl.glGetObjectLabel || !m_Api.gl.glObjectLabel || attachments.empty())
        return;
    // A framebuffer whose attachments all carry one label is named after it.
    char first[128] = {}, other[128] = {};
    GLsizei length = 0;
    // An attachment without a label ends the attempt, as there would be no common name to give.
    m_Api.gl.glGetObjectLabel(attachments[0].first, attachments[0].second, sizeof(first), &length, first);
    if (length == 0)
        return;
    for (size_t i = 1; i < attachments.size(); ++i)
    {
        GLsizei otherLength = 0;
        m_Api.gl.glGetObjectLabel(attachments[i].first, attachments[i].second, sizeof(other), &otherLength, other);
        // Lengths are compared first, so memcmp runs only over labels of equal length and a label
        // that merely begins like the other does not match.
        if (otherLength != length || std::memcmp(first, other, size_t(length)) != 0)
            return;
    }
    m_Api.gl.glObjectLabel(GL_FRAMEBUFFER, framebuffer, length, first);
}

void GfxDeviceGLES::StoreAttachments()
{
    // Contents nobody reads after this pass need not be written back (tiled
    // GPUs skip the store). Only while its framebuffer is the one bound: GL
    // may have been reset to another since.
    const uint32_t colour = m_Current.storeColorMask;
    const bool depth = m_Current.storeDepth;
    // Taken out and cleared before the check, so the drop is tried once and does not carry over to
    // other targets.
    m_Current.storeColorMask = 0;
    m_Current.storeDepth = false;
    if (m_Current.valid && m_Api.GetFramebufferBinding(0) == m_Current.framebuffer)
        InvalidateAttachments(colour, depth);
}

// Tells GL that contents of the bound draw framebuffer are no longer needed. Bit i of colorMask
// stands for colour target i, and depth stands for depth and stencil together.
void GfxDeviceGLES::InvalidateAttachments(uint32_t colorMask, bool depth)
{
    if ((colorMask == 0 && !depth) || !m_Api.Caps().hasInvalidateFramebuffer)
        return;
    // GL names the buffers of its default framebuffer differently from attachments of a
    // framebuffer object; using the wrong set is a GL error.
    const bool defaultFramebuffer = m_Api.GetFramebufferBinding(0).name == 0;
    GLenum list[kMaxColorTargets + 2];
    GLsizei n = 0;
    for (int i = 0; i < kMaxColorTargets; ++i)
        if ((colorMask >> i) & 1)
        {
            if (defaultFramebuffer)
            {
                // The default framebuffer has a single colour buffer, so the first set bit is
                // enough and the loop ends.
                list[n++] = GL_COLOR;
                break;
            }
            list[n++] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        }
    if (depth)
    {
        list[n++] = defaultFramebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        list[n++] = defaultFramebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    }
    m_Api.gl.glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, n, list);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (!surface)
        return;
    // Bound and drawn into: dropped when the next targets come. Otherwise
    // (targets set but not bound yet among them) its next first use does not load it.
    for (uint32_t i = 0; m_Current.valid && i < m_Current.setup.colorCount && i < uint32_t(kMaxColorTargets); ++i)
        if (m_Current.setup.color[i] == surface)
            m_Current.storeColorMask |= 1u << i;
    if (m_Current.valid && m_Current.setup.depth == surface)
        m_Current.storeDepth = true;
    // PendingLoads reads this value on the surface itself, so it works whichever setup uses the
    // surface next.
    surface->loadAction = 2;
}

void GfxDeviceGLES::DiscardDepthStencil()
{
    // Binds pending targets first, so that the depth dropped belongs to the targets the caller has
    // set.
    PrepareForDraw();
    InvalidateAttachments(0, true);
}

void GfxDeviceGLES::PendingLoads(uint32_t& colorMask, bool& depth) const
{
    // What the setup asked for, and what was discarded since it was set.
    const RenderTargetSetup& setup = m_Active.setup;
    colorMask = 0;
    // Load action 2 means the old contents are not needed. It counts whether it comes from the
    // setup or from a discard recorded on the surface; bit i stands for colour target i.
    for (uint32_t i = 0; i < setup.colorCount && i < uint32_t(kMaxColorTargets); ++i)
        if (setup.colorLoadAction[i] == 2 || (setup.color[i] && setup.color[i]->loadAction == 2))
            colorMask |= 1u << i;
    depth = setup.depthLoadAction == 2 || (setup.depth && setup.depth->loadAction == 2);
}

// Does the deferred part of a target change: binds the framebuffer, sends viewport and scissor,
// then handles contents that need not be loaded. Draws, clears and reads call it first, and it
// returns at once when nothing is pending.
void GfxDeviceGLES::PrepareForDraw()
{
    if (!m_ApplyPending)
        return;
    m_ApplyPending = false;
    // Framebuffer objects belong to one context: targets set under another
    // get this context's framebuffer for them.
    if (m_Active.framebuffer.context != m_Api.GetCurrentContextHandle())
        m_Active.framebuffer = m_Active.IsBackBuffer() ? MainFramebuffer() : FramebufferFor(m_Active.setup);
    // Bound for drawing and reading alike, so that ReadbackImage and GrabIntoRenderTexture read
    // from the targets just set.
    m_Api.BindFramebuffer(0, m_Active.framebuffer);
    m_Api.BindFramebuffer(1, m_Active.framebuffer);
    ApplyViewportAndScissor();
    uint32_t loadColor = 0;
    bool loadDepth = false;
    // The actions are collected before they are forgotten on the next line; they apply to this
    // first use of the targets only.
    PendingLoads(loadColor, loadDepth);
    m_Active.ForgetLoadActions(true, true);
    // m_Current takes over the store actions, which StoreAttachments applies when these targets
    // are left. They are cleared in m_Active so that one set does not exist twice.
    m_Current = m_Active;
    m_Active.storeColorMask = 0;
    m_Active.storeDepth = false;
    if (!(loadColor & 1) && !loadDepth)
        return;
    // Contents the pass does not need are cleared rather than loaded where
    // the GPU would otherwise read them back into its tiles.
    const GLVendorClasses& vendor = m_Api.Caps().vendor;
    if (vendor.isAdreno)
        InvalidateAttachments(loadColor, loadDepth);
    if (vendor.isPowerVR || vendor.isMali)
    {
        // The operation that triggered this has its states set already.
        const BlendStateGLES* blend = m_CurrentBlend;
        const DepthStateGLES* depth = m_CurrentDepth;
        const StencilStateGLES* stencil = m_CurrentStencil;
        const int stencilRef = m_StencilRef;
        static const float kOpaqueBlack[4] = { 0, 0, 0, 1 };
        // Colour target 0 gives bit 0, and depth gives 6, which is depth and stencil: both
        // together clear with flags 7.
        ClearNow((loadColor & 1) | (loadDepth ? 6u : 0u), kOpaqueBlack, 1.0f, 0);
        // ClearNow left its own write masks current. The states are put back here, so the draw
        // that led to this call keeps the ones it had set.
        ApplyBlend(blend);
        SetDepthState(reinterpret_cast<const DeviceDepthState*>(depth));
        SetStencilState(reinterpret_cast<const DeviceStencilState*>(stencil), stencilRef);
    }
}

void GfxDeviceGLES::ApplySetup(const RenderTargetSetup& setup)
{
    // Comes first, while the framebuffer of the old targets is still the bound one; its contents
    // could not be invalidated later.
    StoreAttachments();
    m_Active.setup = setup;
    m_Active.valid = true;
    m_Active.TakeStoreActions(setup);
    const bool backBuffer = m_Active.IsBackBuffer();
    m_Active.framebuffer = backBuffer ? MainFramebuffer() : FramebufferFor(setup);
    // Nothing is bound yet, so setting targets several times without drawing costs no GL binds for
    // the setups that were skipped.
    m_ApplyPending = true;
    // What the previous targets drew is final now: rebuild their mips, then
    // queue the new targets that want theirs kept up to date.
    std::vector<RenderSurfaceBase*> due;
    // The list is swapped out before the loop, leaving m_PendingMips empty for the new targets
    // added below.
    due.swap(m_PendingMips);
    for (RenderSurfaceBase* surface : due)
        GenerateMips(surface);
    for (uint32_t i = 0; !backBuffer && i < setup.colorCount; ++i)
        if (setup.color[i] && (setup.color[i]->flags & (kSurfaceMipmapped | kSurfaceAutoMips)) == (kSurfaceMipmapped | kSurfaceAutoMips))
            m_PendingMips.push_back(setup.color[i]);
}

void GfxDeviceGLES::ApplyBackBufferSetup()
{
    RenderTargetSetup setup{};
    setup.color[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.cubeFace = setup.depthSlice = -1;
    ApplySetup(setup);
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // The same targets again change nothing (flag 0x10 asks for them to be
    // applied and prepared at once). Their store actions are the ones asked
    // for last, so contents the caller now keeps are not dropped; a load
    // action matters only while nothing was drawn yet.
    if (m_Active.valid && m_Active.SameTargets(setup) && !(setup.flags & 0x10))
    {
        // Adds requests to skip loading, and only while nothing has been drawn yet; it does not
        // take back one made earlier for the same targets.
        for (uint32_t i = 0; m_ApplyPending && i < setup.colorCount && i < uint32_t(kMaxColorTargets); ++i)
            if (setup.colorLoadAction[i] == 2)
                m_Active.setup.colorLoadAction[i] = 2;
        if (m_ApplyPending && setup.depthLoadAction == 2)
            m_Active.setup.depthLoadAction = 2;
        m_Active.TakeStoreActions(setup);
        if (!m_ApplyPending && m_Current.valid)
        {
            // Once the targets are bound, StoreAttachments reads m_Current, so the latest store
            // actions have to be there as well.
            m_Current.storeColorMask = m_Active.storeColorMask;
            m_Current.storeDepth = m_Active.storeDepth;
        }
        return;
    }
    ++m_FrameStats.counters.renderTargetChanges;
    ApplySetup(setup);
    if (setup.flags & 0x10)
        PrepareForDraw();
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceBase* surface)
{
    const TextureGLES* t = surface ? FindTexture(uint32_t(surface->textureID)) : nullptr;
    // Leaves out unknown ids and single-level textures, for which there is nothing to build.
    if (!t || t->name == 0 || t->mipCount <= 1)
        return;
    m_Api.BindTextureOnUnit(0, t->name, t->target);
    m_Api.gl.glGenerateMipmap(t->target);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int width, int height)
{
    if (!color || color->isBackBuffer)
        return;
    // The copy below reads from the bound read framebuffer, so the active targets have to be bound
    // first.
    PrepareForDraw();
    const TextureGLES* t = FindTexture(uint32_t(color->textureID));
    if (!t || t->name == 0 || t->target != GL_TEXTURE_2D)
        return;
    // The rectangle is clipped to the current target and to the texture.
    int targetWidth = 0, targetHeight = 0;
    if (!TargetSize(targetWidth, targetHeight))
        return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int w = std::min({ x + width, targetWidth }) - x0, h = std::min({ y + height, targetHeight }) - y0;
    // Example: x = -10 and width 100 on an 80-wide target with a 64-wide texture. x0 is 0 and w is
    // 80; the texture has 64 - 10 = 54 columns left, so 54 are copied, starting at texel 10.
    const int copyWidth = std::min(w, t->width - (x0 - x)), copyHeight = std::min(h, t->height - (y0 - y));
    if (copyWidth <= 0 || copyHeight <= 0)
        return;
    m_Api.BindTextureOnUnit(0, t->name, GL_TEXTURE_2D);
    m_Api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0 - x, y0 - y, x0, y0, copyWidth, copyHeight);
}

// Copies a colour surface into another by a framebuffer blit, which also resolves multisampling.
// GL resolves only between equal rectangles, so a multisampled source needs a destination of the
// same size.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!source || !destination || !source->isColor || !destination->isColor)
    {
        LogWarning("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    TextureGLES* target = destination->isBackBuffer ? nullptr : FindTexture(uint32_t(destination->textureID));
    const RenderSurfaceGLES* src = static_cast<RenderSurfaceGLES*>(source);
    // Both sides need something to attach: the destination a texture or the main display, the
    // source a texture, a renderbuffer or the main display.
    if ((!destination->isBackBuffer && (!target || target->name == 0)) || (!source->isBackBuffer && !src->texture && !src->renderbuffer))
    {
        LogWarning("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Wraps one surface as a single-target setup, so its framebuffer comes from the same cache as
    // those used for drawing.
    const auto framebufferOf = [this](RenderSurfaceBase* surface) {
        if (surface->isBackBuffer)
            return MainFramebuffer();
        RenderTargetSetup one{};
        one.color[0] = surface;
        one.colorCount = 1;
        return FramebufferFor(one);
    };
    // Work still waiting on the active targets, such as a load clear, lands before the copy.
    PrepareForDraw();
    const int from[4] = { 0, 0, source->width, source->height };
    const int to[4] = { 0, 0, destination->width, destination->height };
    BlitFramebufferGLES(m_Api, framebufferOf(source), framebufferOf(destination), { 0, m_Api.GetCurrentContextHandle() }, from, to,
        GL_COLOR_BUFFER_BIT, false);
    // Recorded as a write so that later uses of the texture compare it with their last barrier.
    if (target)
        target->writeTime = m_BarrierCounter;
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* depth)
{
    RenderSurfaceGLES* d = static_cast<RenderSurfaceGLES*>(depth);
    if (!d || d->isColor || d->isBackBuffer)
        return;
    // A compute write into the texture must land before the copy overwrites it.
    if (const TextureGLES* t = FindTexture(uint32_t(d->textureID)))
        ImmediateBarrier(kBarrierFramebuffer, t->writeTime);
    PrepareForDraw();
    if (!m_Api.Caps().hasFramebufferBlit || (d->flags & kSurfaceNotAttached) || (!d->texture && !d->renderbuffer))
        return;
    // The source is the depth of whichever targets are active, since PrepareForDraw has just bound
    // them.
    const GLObjectBinding source = m_Api.GetFramebufferBinding(0);
    RenderTargetSetup one{};
    one.depth = depth;
    const GLObjectBinding destination = FramebufferFor(one);
    // The active targets are this depth surface alone, so the copy would read and write the same
    // image.
    if (destination == source)
        return;
    // Both rectangles take the size of the destination surface, so the depth is copied without
    // scaling.
    const int whole[4] = { 0, 0, d->width, d->height };
    BlitFramebufferGLES(m_Api, source, destination, { 0, m_Api.GetCurrentContextHandle() }, whole, whole, GL_DEPTH_BUFFER_BIT, false);
}

void GfxDeviceGLES::BlitTexture(uint32_t textureID, const float uvOffsetAndScale[4])
{
    const TextureGLES* t = FindTexture(textureID);
    if (!t || !m_Blit.Create(m_Api, 1, false))
        return;
    // Before the blit's states: a load clear would leave its own.
    PrepareForDraw();
    // Opaque drawing into the four channels with depth and stencil off. The states go through the
    // normal setters and stay current afterwards, so the next draw has to set its own.
    GfxBlendState blend{};
    for (GfxBlendTarget& target : blend.targets)
        target = { 15, 1, 0, 1, 0, 0, 0, 0 };
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(GfxDepthState{ 0, 0 }));
    SetStencilState(CreateStencilState(GfxStencilState{ 0, 255, 255, 0, { 8, 0, 0, 0 }, { 8, 0, 0, 0 } }), 0);
    // The triangle's winding must not matter.
    SetRasterState(CreateRasterState(GfxRasterState{ 0, 0, 0.0f }));
    m_Blit.Draw(m_Api, t->name, t->target, uvOffsetAndScale);
    // The device's own program is no longer bound.
    m_ActiveProgram = nullptr;
    m_MatricesSentTo = nullptr;
}

void GfxDeviceGLES::BlitTextureRect(uint32_t textureID, int sourceWidth, int sourceHeight, const RectInt& source, const RectInt& destination)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Offset and scale in texture units: a source rectangle at x = 64 and 128 wide in a 256-wide
    // texture gives offset 0.25 and scale 0.5.
    const float uv[4] = { float(source.x) / float(sourceWidth), float(source.y) / float(sourceHeight), float(source.width) / float(sourceWidth),
        float(source.height) / float(sourceHeight) };
    const bool scissor = IsScissorEnabled();
    // Both rectangles are saved before SetViewport overwrites the stored one. The scissor is
    // turned off because it would cut the destination, and is set again only if it was on.
    const RectInt scissorRect = GetScissorRect(), viewport = GetViewport();
    SetViewport(destination);
    DisableScissor();
    BlitTexture(textureID, uv);
    SetViewport(viewport);
    if (scissor)
        SetScissorRect(scissorRect);
}

bool GfxDeviceGLES::TargetSize(int& width, int& height) const
{
    // A setup without a first colour target falls back to the main display's record, so a
    // depth-only setup reports the display's size.
    const RenderSurfaceBase* s = m_Active.setup.color[0] ? m_Active.setup.color[0] : m_BackBufferColor;
    if (!s || s->isBackBuffer)
    {
        // The main display's framebuffer: its size is what the viewport may cover.
        GLint dims[2] = { 0, 0 };
        m_Api.gl.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
        // The size the host recorded is preferred; until it is known the largest viewport stands
        // in for it.
        width = s && s->width > 0 ? s->width : dims[0];
        height = s && s->height > 0 ? s->height : dims[1];
        return width > 0 && height > 0;
    }
    width = s->width;
    height = s->height;
    return true;
}

// Reads 8-bit RGBA (format 4) or RGB (format 3) from the active targets, bottom row first as GL
// delivers it. out must hold width * height * 4 or * 3 bytes; other formats return false without a
// message.
bool GfxDeviceGLES::ReadbackImage(int left, int bottom, int width, int height, int format, uint8_t* out)
{
    PrepareForDraw();
    int tw = 0, th = 0;
    if (!out || width <= 0 || height <= 0 || left < 0 || bottom < 0 || !TargetSize(tw, th) || left + width > tw ||
        bottom + height > th)
    {
        LogError("ReadPixels: the rectangle lies outside the render target");
        return false;
    }
    if (format != 4 && format != 3)
        return false;
    // Rows must follow each other without gaps. An alignment of 8, for instance, would pad a row
    // of three RGBA pixels from 12 to 16 bytes and overrun the caller's buffer.
    m_Api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (format == 4)
    {
        m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
        return true;
    }
    // ES guarantees the RGBA byte read for ordinary colour targets but not an RGB one, so four
    // channels are read and the fourth is dropped.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
        std::memcpy(out + i * 3, &rgba[i * 4], 3);
    return true;
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba)
{
    return ReadbackImage(left, bottom, width, height, 4, rgba);
}

// OpenGL ES has no shared-buffer streaming: every chunk gets its own exactly-sized buffers.
DynamicVBO* GfxDeviceGLES::CreateDynamicVBO() { return new GenericDynamicVBO(*this, GenericDynamicVBO::kBufferPerChunk, 0, 0); }

// ---- Compute ----

void GfxDeviceGLES::ImmediateBarrier(int kind, uint64_t time)
{
    // A barrier of this kind issued at or after the write already covers it. With the counter at
    // 5, a write stamped 5 causes one barrier, which records 5 and moves the counter to 6; asking
    // again for time 5 returns here.
    if (m_LastBarrier[kind] >= time)
        return;
    if (m_Api.gl.glMemoryBarrier)
        m_Api.gl.glMemoryBarrier(GLEnumTablesGLES::BarrierBit(kind));
    m_LastBarrier[kind] = m_BarrierCounter++;
    // The bit is no longer pending, as the barrier just issued did its work.
    m_PendingBarriers &= ~GLEnumTablesGLES::BarrierBit(kind);
}

void GfxDeviceGLES::FlushPendingBarriers()
{
    if (m_PendingBarriers == 0)
        return;
    // Joins the due bits into one glMemoryBarrier call and records them for each kind they cover.
    // Bits outside the mask are kept for a later flush.
    const uint32_t bits = m_PendingBarriers & m_BarrierMask;
    if (bits)
    {
        if (m_Api.gl.glMemoryBarrier)
            m_Api.gl.glMemoryBarrier(bits);
        for (int k = 0; k < kBarrierKindCount; ++k)
            if (bits & GLEnumTablesGLES::BarrierBit(k))
                m_LastBarrier[k] = m_BarrierCounter;
        m_PendingBarriers &= ~bits;
        // Moves time on after the barrier, so writes stamped from now on count as newer than it.
        ++m_BarrierCounter;
    }
    m_BarrierMask = kDrawBarrierMask;
}

void GfxDeviceGLES::CreateComputeBuffer(uint32_t id, size_t count, size_t stride, uint32_t flags)
{
    // The division guards the product count * stride against overflow. An id already in use is
    // left alone, so an existing buffer is not replaced.
    if (!m_Api.Caps().hasComputeShaders || id == 0 || count == 0 || stride == 0 || count > SIZE_MAX / stride ||
        m_ComputeBuffers.count(id))
        return;
    ComputeBufferGLES b;
    b.size = count * stride;
    b.flags = flags;
    b.data = BufferPoolGLES::GetBufferPool().AcquireBuffer(b.size, 9, true);
    // The hidden counter is one 32-bit value with a buffer of its own, where the count rests while
    // the compute buffer holds no slot in m_CounterBuffer.
    if (flags & (kComputeBufferAppend | kComputeBufferCounter))
        b.counter = BufferPoolGLES::GetBufferPool().AcquireBuffer(4, 9, true);
    // BindCounter keeps pointers to the records in this map, so the container must not move its
    // elements when others are added or removed.
    m_ComputeBuffers[id] = b;
}

void GfxDeviceGLES::DestroyComputeBuffer(uint32_t id)
{
    auto it = m_ComputeBuffers.find(id);
    if (it == m_ComputeBuffers.end())
        return;
    // Random-write slots refer to the buffer by id; clearing them keeps a later buffer with the
    // same id from being bound unasked.
    for (int i = 0; i < 8; ++i)
        if (m_RandomWriteBuffers[i] == id)
            m_RandomWriteBuffers[i] = 0;
    ComputeBufferGLES& b = it->second;
    // Must come before the erase, because m_CounterOwners may point at this record.
    ReleaseCounterSlot(b);
    b.data->Release();
    if (b.counter)
        b.counter->Release();
    m_ComputeBuffers.erase(it);
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
{
    for (int i = 0; i < count && i < kMaxComputeConstantBuffers; ++i)
    {
        if (!m_Api.Caps().hasComputeShaders || sizes[i] == 0)
        {
            outIDs[i] = 0;
            continue;
        }
        // outIDs is read as well as written: 0 asks for a new id, and another value keeps that id
        // and replaces its buffer.
        if (outIDs[i] == 0)
            outIDs[i] = CreateComputeBufferID();
        DataBufferGLES*& buffer = m_ComputeConstantBuffers[outIDs[i]];
        if (buffer)
            buffer->Release();
        buffer = BufferPoolGLES::GetBufferPool().AcquireBuffer(sizes[i], kDataBufferUsageUniform, true);
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, const uint32_t* ids)
{
    for (int i = 0; i < count && i < kMaxComputeConstantBuffers; ++i)
    {
        auto it = m_ComputeConstantBuffers.find(ids[i]);
        if (ids[i] == 0 || it == m_ComputeConstantBuffers.end())
            continue;
        GLuint name = it->second->GetName();
        // The binding points are cleared while the name is still known. Otherwise a later buffer
        // with the same name could be taken for one already bound.
        for (int b = 0; b < kMaxComputeConstantBuffers; ++b)
            if (m_BoundComputeConstants[b] == name)
            {
                m_Api.BindUniformBuffer(b, 0);
                m_BoundComputeConstants[b] = 0;
            }
        it->second->Release();
        m_ComputeConstantBuffers.erase(it);
    }
}

// Binds the buffers to the uniform binding points by their position in the list, after filling
// them when data is given. Null data binds them with the contents they have.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const uint32_t* ids, const void* data)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; i < count && i < kMaxComputeConstantBuffers; ++i)
    {
        auto it = m_ComputeConstantBuffers.find(ids[i]);
        if (it == m_ComputeConstantBuffers.end())
            continue;
        DataBufferGLES*& buffer = it->second;
        const size_t size = buffer->GetSize();
        if (bytes)
        {
            // The GPU may still read the old contents: take a fresh buffer.
            if (buffer->IsInFlight())
            {
                buffer->Release();
                buffer = BufferPoolGLES::GetBufferPool().AcquireBuffer(size, kDataBufferUsageUniform, false);
            }
            buffer->Upload(0, size, bytes);
            // The contents lie one after the other without gaps: with sizes 64 and 32 the second
            // buffer reads from byte 64.
            bytes += size;
        }
        buffer->MarkUsed();
        m_Api.BindUniformBuffer(i, buffer->GetName());
        m_BoundComputeConstants[i] = buffer->GetName();
    }
}

void GfxDeviceGLES::ReleaseCounterSlot(ComputeBufferGLES& b)
{
    // The slot is freed only if this buffer still owns it, so another buffer's claim is left
    // alone.
    if (b.counterSlot >= 0 && m_CounterOwners[b.counterSlot] == &b)
        m_CounterOwners[b.counterSlot] = nullptr;
    b.counterSlot = -1;
}

void* GfxDeviceGLES::GetNativeComputeBufferPointer(uint32_t bufferID)
{
    auto it = m_ComputeBuffers.find(bufferID);
    return bufferID == 0 || it == m_ComputeBuffers.end() ? nullptr : reinterpret_cast<void*>(uintptr_t(it->second.data->GetName()));
}

void GfxDeviceGLES::SetComputeBufferCounterValue(uint32_t id, uint32_t value)
{
    auto it = m_ComputeBuffers.find(id);
    if (it == m_ComputeBuffers.end() || !it->second.counter)
        return;
    ComputeBufferGLES& b = it->second;
    // The GPU may still count into it: wait for that before overwriting.
    ImmediateBarrier(kBarrierAtomicCounter, b.counterWriteTime);
    // The value is written to the buffer's own counter and, if it currently holds a slot, to the
    // shared buffer too, which is the copy the shaders count in.
    b.counter->Upload(0, 4, &value);
    if (b.counterSlot >= 0 && m_CounterOwners[b.counterSlot] == &b)
        m_CounterBuffer->Upload(size_t(b.counterSlot) * 4, 4, &value);
}

void GfxDeviceGLES::CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset)
{
    auto s = m_ComputeBuffers.find(source), d = m_ComputeBuffers.find(destination);
    if (s == m_ComputeBuffers.end() || d == m_ComputeBuffers.end() || !s->second.counter)
        return;
    ComputeBufferGLES& src = s->second;
    ComputeBufferGLES& dst = d->second;
    // The count is four bytes, so a 16-byte destination accepts offsets 0, 4, 8 and 12.
    if (offset % 4 != 0 || offset > dst.size || dst.size - offset < 4)
    {
        LogError("ComputeBuffer.CopyCount: the destination offset lies outside the buffer or is not a multiple of 4");
        return;
    }
    ImmediateBarrier(kBarrierBufferUpdate, src.writeTime);
    ImmediateBarrier(kBarrierAtomicCounter, src.counterWriteTime);
    ImmediateBarrier(kBarrierBufferUpdate, dst.writeTime);
    // The live count is in the shared buffer while the source owns a slot, at slot * 4, so slot 3
    // means byte 12. Otherwise it is at the start of the source's own counter.
    const bool inShared = src.counterSlot >= 0 && m_CounterOwners[src.counterSlot] == &src;
    dst.data->CopyFrom(inShared ? *m_CounterBuffer : *src.counter, inShared ? size_t(src.counterSlot) * 4 : 0, offset, 4);
    dst.writeTime = m_BarrierCounter;
    if (m_LastBarrier[kBarrierBufferUpdate] < dst.writeTime)
        m_PendingBarriers |= GL_BUFFER_UPDATE_BARRIER_BIT;
}

// Counters of all bound buffers live in one shared buffer, one 32-bit slot each, because shaders
// see them at fixed offsets of one binding. This moves b's count into the slot for the offset,
// first saving the count of another buffer that held it.
void GfxDeviceGLES::BindCounter(ComputeBufferGLES& b, int binding, int offset)
{
    // The offset must be a multiple of 4 inside the shared buffer, since offset / 4 indexes
    // m_CounterOwners; buffers without a counter are ignored.
    if (binding < 0 || offset < 0 || offset % 4 != 0 || offset >= kCounterBufferSize || !b.counter)
        return;
    b.counterBinding = binding;
    b.counterOffset = offset;
    if (!m_CounterBuffer)
        m_CounterBuffer = BufferPoolGLES::GetBufferPool().AcquireBuffer(kCounterBufferSize, 10, true);
    const int slot = offset / 4;
    ComputeBufferGLES* owner = m_CounterOwners[slot];
    if (owner && owner != &b)
    {
        // Keep the previous holder's count in its own buffer until it returns.
        ImmediateBarrier(kBarrierAtomicCounter, owner->counterWriteTime);
        owner->counter->CopyFrom(*m_CounterBuffer, size_t(offset), 0, 4);
        // From now on the count of the previous owner is read from its own buffer, as its slot of
        // -1 says.
        owner->counterSlot = -1;
        m_CounterOwners[slot] = nullptr;
    }
    if (m_CounterOwners[slot] != &b)
    {
        ImmediateBarrier(kBarrierAtomicCounter, b.counterWriteTime);
        // If b sits in another slot its newest count is there and not in its own buffer, so the
        // copy starts from that slot.
        const bool ownsOld = b.counterSlot >= 0 && m_CounterOwners[b.counterSlot] == &b;
        m_CounterBuffer->CopyFrom(ownsOld ? *m_CounterBuffer : *b.counter, ownsOld ? size_t(b.counterSlot) * 4 : 0,
            size_t(offset), 4);
        // Gives up the old slot after the copy has read from it; the new one is recorded below.
        ReleaseCounterSlot(b);
    }
    else if (b.counterWriteTime > m_LastBarrier[kBarrierAtomicCounter])
        m_PendingBarriers |= GL_ATOMIC_COUNTER_BARRIER_BIT;
    b.counterWriteTime = m_BarrierCounter;
    // Owner and slot are set as a pair, since every check of who holds the live count compares
    // both.
    m_CounterOwners[slot] = &b;
    b.counterSlot = slot;
    m_CounterBuffer->MarkUsed();
    m_Api.BindAtomicCounterBuffer(binding, m_CounterBuffer->GetName());
}

void GfxDeviceGLES::BindImage(uint32_t textureID, int unit)
{
    TextureGLES* t = FindTexture(textureID);
    if (!t || !m_Api.Caps().hasImageLoadStore)
        return;
    if (t->writeTime > m_LastBarrier[kBarrierImageAccess])
        m_PendingBarriers |= GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;
    // The shader writes after the coming flush, which may advance the counter by one. With the
    // counter at 5 the stamp is 6; a flush records 5 and moves on to 6, so the next use still
    // finds 6 newer than 5 and asks for a barrier.
    t->writeTime = m_BarrierCounter + 1;
    // Binds level 0 with all its layers for writing only, so a shader cannot read the image
    // through this binding.
    m_Api.gl.glBindImageTexture(GLuint(unit), t->name, 0, GL_TRUE, 0, GL_WRITE_ONLY, t->imageFormat);
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    for (int i = 0; i <= m_HighestRandomWrite; ++i)
    {
        // A texture takes the slot; the buffer id is looked at only when no texture is set.
        // SetRandomWriteTarget stores both, with 0 for the one not used.
        if (m_RandomWriteTextures[i])
        {
            BindImage(m_RandomWriteTextures[i], i);
            continue;
        }
        auto it = m_ComputeBuffers.find(m_RandomWriteBuffers[i]);
        if (it == m_ComputeBuffers.end())
            continue;
        ComputeBufferGLES& b = it->second;
        if (b.writeTime > m_LastBarrier[kBarrierShaderStorage])
            m_PendingBarriers |= GL_SHADER_STORAGE_BARRIER_BIT;
        // Stamped one ahead for the same reason as in BindImage: the write happens after the next
        // flush.
        b.writeTime = m_BarrierCounter + 1;
        b.data->MarkUsed();
        m_Api.BindShaderStorageBuffer(i, b.data->GetName());
        // The counter of slot i sits at byte i * 4 of atomic binding 0, so slot 2 uses byte 8.
        // Buffers without a counter pass through without effect.
        BindCounter(b, 0, i * 4);
    }
}

void GfxDeviceGLES::SetComputeBufferData(uint32_t id, const void* data, size_t size, size_t offset)
{
    auto it = m_ComputeBuffers.find(id);
    if (id == 0 || it == m_ComputeBuffers.end() || !data)
        return;
    ComputeBufferGLES& b = it->second;
    // Checking offset before subtracting keeps the second test free of wrap-around.
    if (offset > b.size || size > b.size - offset)
    {
        LogError("ComputeBuffer.SetData: the range lies outside the buffer");
        return;
    }
    // Replacing the whole contents of a buffer the GPU may still use takes a fresh one and needs
    // no barrier. A partial write has to keep the rest, so it waits on earlier shader writes
    // instead.
    if (b.data->IsInFlight() && offset == 0 && size == b.size)
    {
        b.data->Release();
        b.data = BufferPoolGLES::GetBufferPool().AcquireBuffer(b.size, 9, false);
    }
    else
        ImmediateBarrier(kBarrierBufferUpdate, b.writeTime);
    b.data->Upload(offset, size, data);
    b.writeTime = m_BarrierCounter;
    if (m_LastBarrier[kBarrierBufferUpdate] < b.writeTime)
        m_PendingBarriers |= GL_BUFFER_UPDATE_BARRIER_BIT;
}

void GfxDeviceGLES::GetComputeBufferData(uint32_t id, void* destination, size_t size, size_t offset)
{
    auto it = m_ComputeBuffers.find(id);
    if (it == m_ComputeBuffers.end() || !destination)
        return;
    ComputeBufferGLES& b = it->second;
    // A size of 0 is refused as well, since GL cannot map an empty range.
    if (offset > b.size || size > b.size - offset || size == 0)
    {
        LogError("ComputeBuffer.GetData: the range lies outside the buffer");
        return;
    }
    // Makes shader writes visible to the mapping; without it the CPU could read contents from
    // before the last dispatch.
    ImmediateBarrier(kBarrierBufferUpdate, b.writeTime);
    // If the mapping fails, the destination is left untouched and nothing is logged here.
    if (const void* p = b.data->MapData(offset, size, GL_MAP_READ_BIT))
    {
        std::memcpy(destination, p, size);
        b.data->UnmapData();
    }
}

void GfxDeviceGLES::SetRandomWriteTarget(int index, uint32_t textureID, uint32_t bufferID)
{
    if (index < 0 || index >= 8)
    {
        LogWarning("Random write target index out of bounds");
        return;
    }
    m_RandomWriteTextures[index] = textureID;
    m_RandomWriteBuffers[index] = bufferID;
    // Grows until ClearRandomWriteTargets, so emptying the top slot leaves it in the loop of
    // BindRandomWriteTargets, where an empty slot is passed over.
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, uint32_t textureID) { SetRandomWriteTarget(index, textureID, 0); }

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, uint32_t bufferID) { SetRandomWriteTarget(index, 0, bufferID); }

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i < 8; ++i)
        m_RandomWriteBuffers[i] = m_RandomWriteTextures[i] = 0;
    // With -1 the loop in BindRandomWriteTargets runs no times.
    m_HighestRandomWrite = -1;
}

void* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!code || size == 0 || !m_Api.Caps().hasComputeShaders)
        return nullptr;
    // The code is GLSL text given by length; the string adds the terminator that CreateShader
    // needs to find its end.
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = m_Api.CreateShader(kGLStageCompute, source.c_str());
    if (!m_Api.CheckShader(shader))
        return nullptr;
    GLuint program = m_Api.CreateComputeProgram(shader);
    // The program has been built from it, so the shader object is not needed whether or not
    // linking succeeded.
    m_Api.DeleteShader(shader);
    GLint linked = 0;
    m_Api.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        LogError("ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        return nullptr;
    }
    // The caller holds this as an opaque handle and has to give it back to DestroyComputeProgram
    // while the device exists.
    return new ComputeProgramGLES{ program };
}

void GfxDeviceGLES::DestroyComputeProgram(void*& program)
{
    ComputeProgramGLES* p = static_cast<ComputeProgramGLES*>(program);
    if (!p)
        return;
    // Drops the device's own reference before the record is deleted, and the caller's pointer is
    // set to null at the end, so neither is left dangling.
    if (m_ComputeProgram == p)
        m_ComputeProgram = nullptr;
    m_Api.DeleteProgram(p->program);
    delete p;
    program = nullptr;
}

void GfxDeviceGLES::SetComputeProgram(void* program) { m_ComputeProgram = static_cast<ComputeProgramGLES*>(program); }

void GfxDeviceGLES::DispatchComputeProgram(void* program, int x, int y, int z)
{
    ComputeProgramGLES* p = static_cast<ComputeProgramGLES*>(program);
    // A group count of zero or less does nothing, which also keeps negative values from turning
    // into huge unsigned ones below.
    if (!p || x <= 0 || y <= 0 || z <= 0)
        return;
    m_Api.BindProgram(p->program);
    // Set before PrepareResources, because the flush at its end is where the mask is used.
    m_BarrierMask = kDispatchBarrierMask;
    PrepareResources(); // no framebuffer: the targets stay as they are
    m_Api.Dispatch(GLuint(x), GLuint(y), GLuint(z));
}

// Checks that a compute buffer holds bytes of arguments at offset and makes it ready to be read by
// the command. Null means the call must be dropped. The pointer refers into m_ComputeBuffers and
// is good only until the buffer is destroyed.
const ComputeBufferGLES* GfxDeviceGLES::IndirectArguments(uint32_t bufferID, uint32_t offset, size_t bytes)
{
    auto it = m_ComputeBuffers.find(bufferID);
    // GL reads the arguments as words; a misaligned offset is an error there too.
    if (it == m_ComputeBuffers.end() || offset % 4 != 0 || offset > it->second.size || bytes > it->second.size - offset)
    {
        LogError("Indirect arguments: the buffer does not hold them at that offset");
        return nullptr;
    }
    // The arguments may come from a compute shader; without this barrier GL could fetch the counts
    // from before that write.
    ImmediateBarrier(kBarrierCommand, it->second.writeTime);
    it->second.data->MarkUsed();
    return &it->second;
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(void* program, uint32_t argsBufferID, uint32_t offset)
{
    ComputeProgramGLES* p = static_cast<ComputeProgramGLES*>(program);
    if (!p || !m_Api.gl.glDispatchComputeIndirect)
        return;
    // Twelve bytes are the three 32-bit group counts.
    const ComputeBufferGLES* args = IndirectArguments(argsBufferID, offset, 12);
    if (!args)
        return;
    m_Api.BindProgram(p->program);
    m_BarrierMask = kDispatchBarrierMask;
    PrepareResources();
    // Bound last, just before the call that reads it, since the offset below is taken relative to
    // this binding.
    m_Api.BindIndirectBuffer(kGLBufferDispatchIndirect, args->data->GetName());
    m_Api.gl.glDispatchComputeIndirect(GLintptr(offset));
}

void GfxDeviceGLES::DrawNullGeometryIndirect(int topology, uint32_t argsBufferID, uint32_t offset)
{
    // Sixteen bytes are the four words of an array draw. A context without the entry point ends
    // here too, with args null and no error logged.
    const ComputeBufferGLES* args = m_Api.gl.glDrawArraysIndirect ? IndirectArguments(argsBufferID, offset, 16) : nullptr;
    if (!args)
        return;
    BeforeDrawCall();
    m_Api.BindIndirectBuffer(kGLBufferDrawIndirect, args->data->GetName());
    // With an indirect buffer bound, the pointer argument is a byte offset into it, not an
    // address.
    m_Api.gl.glDrawArraysIndirect(GLEnumTablesGLES::Topology(topology), reinterpret_cast<const void*>(uintptr_t(offset)));
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, uint32_t argsBufferID, uint32_t offset)
{
    DataBufferGLES* indices = DataOf(indexBuffer);
    // An indexed draw has one word more than an array draw, the base vertex, which makes 20 bytes.
    const ComputeBufferGLES* args = indices && m_Api.gl.glDrawElementsIndirect ? IndirectArguments(argsBufferID, offset, 20) : nullptr;
    if (!args)
        return;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(indices->GetName());
    m_Api.BindIndirectBuffer(kGLBufferDrawIndirect, args->data->GetName());
    // The index type is fixed to 16 bits, as in DrawIndexedNullGeometry, so the index buffer has
    // to hold 16-bit indices.
    m_Api.gl.glDrawElementsIndirect(GLEnumTablesGLES::Topology(topology), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(offset)));
    indices->MarkUsed();
}

// ---- Skinning ----

GfxBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Null tells the caller that the context has no GPU skinning.
    if (!m_Api.Caps().hasGPUSkinning)
        return nullptr;
    // The skinning object is made with the first pose buffer, so projects that skin nothing do not
    // pay for its programs.
    if (!m_Skinning)
        m_Skinning.reset(new TransformFeedbackSkinningGLES(m_Api));
    return m_Skinning->CreatePoseBuffer();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GfxBuffer* buffer)
{
    // No pose buffer can exist before the skinning object, so without one there is nothing to
    // delete.
    if (m_Skinning)
        m_Skinning->DeletePoseBuffer(buffer);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GfxBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    // Incomplete requests are ignored, and the pose buffer keeps its earlier contents.
    if (m_Skinning && buffer && bones && boneCount > 0)
        m_Skinning->UploadSkinPose(buffer, bones, boneCount);
}

void GfxDeviceGLES::SkinOnGPU(const GPUSkinningInfo& info, GfxBuffer* destination)
{
    if (!m_Skinning || !destination)
        return;
    DataBufferGLES* vertices = DataOf(info.vertices);
    DataBufferGLES* weights = DataOf(info.skin);
    DataBufferGLES* out = DataOf(destination);
    // The source vertices, the weights and the destination all need a data buffer; if one is
    // missing the skinning is dropped and the destination stays as it was.
    if (!vertices || !weights || !out)
        return;
    // The device passes itself along so that the skinning can use its methods, such as
    // BindVertexAttributes with the inputs of the skinning program.
    m_Skinning->SkinOnGPU(*this, info, vertices, weights, out);
}
