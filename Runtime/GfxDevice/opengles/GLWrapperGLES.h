#pragma once

// The one way the OpenGL ES back end reaches the GL: the entry point table,
// the capabilities read from the context and a cache of the context state whose
// setters skip calls that would change nothing. Used only on the thread that
// owns the GL context.

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <array>
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/GLEnumTablesGLES.h"

enum GLContextLevel
{
    kGLLevelNone = 0,
    kGLLevelES20 = 1,
    kGLLevelES30 = 2,
    kGLLevelES31 = 3,
    kGLLevelES31AEP = 4,
    kGLLevelGL45 = 12,
};

// Engine-side indices of the GL capabilities the cache tracks.
enum GLCapabilityIndex
{
    kGLCapBlend = 0,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapCount
};

// Buffer target indices of the binding cache.
enum GLBufferTargetIndex
{
    kGLBufferElementArray = 0,
    kGLBufferArray,
    kGLBufferCopyWrite,
    kGLBufferCopyRead,
    kGLBufferDispatchIndirect,
    kGLBufferDrawIndirect,
    kGLBufferTargetCount
};

enum GLShaderStageIndex
{
    kGLStageVertex = 0,
    kGLStageHull,
    kGLStageDomain,
    kGLStageGeometry,
    kGLStageFragment,
    kGLStageCompute,
};

constexpr uint64_t kNoContextHandle = 0xDEADDEADDEADDEADull;

// What the context offers, read once by Init.
struct GraphicsCapsGLES
{
    int level = kGLLevelNone;
    int majorVersion = 0, minorVersion = 0;
    bool isDesktopContext = false;
    bool hasInstancing = false, hasDrawBaseVertex = false, hasDrawIndirect = false;
    bool hasComputeShaders = false, hasUniformBuffers = false, hasTransformFeedback = false;
    bool hasSamplerObjects = false, hasCopyBuffer = false, hasCopyImage = false, hasTextureStorage = false;
    bool hasVertexArrayObjects = false, hasFenceSync = false, hasMapBufferRange = false;
    bool hasGeometryShaders = false, hasTessellationShaders = false, hasDebugOutput = false;
    bool hasSRGBReadWrite = false, hasSRGBWriteControl = false, hasES2Compatibility = true;
    bool hasBlendAdvanced = false, hasBlendAdvancedCoherent = false, hasClipCullDistance = false;
    bool hasVertexTextures = true, hasHighPrecisionFragment = true, hasGPUSkinning = false;
    bool has3DTextures = true, hasMipLevelBias = false, hasShadowSamplers = false, hasSRGBDecode = false;
    bool hasAnisoFilter = false, hasImageLoadStore = false;
    int maxAnisotropy = 1, maxImageUnits = 0;
    int maxCubeMapSize = 2048, max3DTextureSize = 256, maxArrayTextureLayers = 1, maxRenderbufferSize = 2048;
    int maxColorAttachments = 1, maxSamples = 1;
    bool hasMultisampledRenderToTexture = false, hasMultiview = false, hasMultiviewMultisampledRenderToTexture = false;
    bool hasMipRendering = true, hasInvalidateFramebuffer = false, hasDebugLabel = false;
    bool hasMultiSample = false, hasFramebufferBlit = false, hasCoverageSample = false;
    // Drivers that lose uniform state unless an unchanged program is bound
    // again; no context known here needs it.
    bool needsProgramRebind = false;
    bool hasSparseTextures = false, hasCubeArrayTextures = false, hasHalfFloatLinearFilter = false;
    bool hasFloatLinearFilter = false;
    int maxVertexAttributes = 8, maxTextureImageUnits = 8, maxTextureSize = 2048;
    int maxUniformBufferBindings = 0, maxUniformBlockSize = 0, maxVertexUniformComponents = 512;
    int maxTransformFeedbackBuffers = 0, maxStorageBufferBindings = 0, maxAtomicCounterBufferBindings = 0;
    // Identity and the rules that follow from the context's answers.
    std::string rendererString, vendorString, versionString, fullVersionString, driverVersionString;
    int glesVersionNumber = 0, shaderCapsLevel = 0, textureSwizzleMode = 0;
    bool isForceClamped = false;
    GLVendorClasses vendor;
    bool supportsTextureFormat[kSampledTextureFormatCount] = {};
};

// A framebuffer or vertex array name with the context it belongs to.
struct GLObjectBinding
{
    GLuint name;
    uint64_t context;
    bool operator==(const GLObjectBinding& o) const { return name == o.name && context == o.context; }
};

// The GL stencil record built from an engine stencil description.
struct GLStencilStateGLES
{
    uint8_t enabled, readMask, writeMask;
    GLenum frontFunc, frontPass, frontFail, frontZFail;
    GLenum backFunc, backPass, backFail, backZFail;
    bool operator==(const GLStencilStateGLES& o) const;
};

class GLWrapperGLES
{
public:
    GLWrapperGLES();
    ~GLWrapperGLES();
    GLWrapperGLES(const GLWrapperGLES&) = delete;
    GLWrapperGLES& operator=(const GLWrapperGLES&) = delete;

    // Loads the entry points and reads the capabilities of the current
    // context; false when no context is current or it reports no version.
    bool Init(int level);
    void ResetState();

    uint64_t GetCurrentContextHandle() const { return m_Context; }
    bool SetCurrentContextHandle(uint64_t handle);
    static uint64_t GetCurrentNativeContext();
    void Submit(int mode);

    bool QueryExtension(const char* name) const;
    std::string GetExtensionsString() const;
    const char* GetGLString(int index) const;
    GLint GetInteger(GLenum pname) const;
    bool CheckGLErrors(const char* context, const char* file, int line);
    static std::string GetContextLevelName(int level);

    GLuint CreateShader(int stage, const char* source);
    bool CheckShader(GLuint& shader);
    void DeleteShader(GLuint& shader);
    GLuint CreateProgram(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment);
    GLuint CreateComputeProgram(GLuint shader);
    bool CheckProgram(GLuint& program);
    void DeleteProgram(GLuint& program);
    void BindProgram(GLuint program, bool hasTessellation = false);
    GLuint GetCurrentProgram() const { return m_Program; }

    // A renderbuffer of a format index, multisampled when samples > 1 and the
    // context has multisampling; bound to nothing afterwards.
    GLuint CreateRenderbuffer(int samples, int formatIndex, int width, int height);
    // Names 0 and -1 are left alone; the name becomes -1.
    void DeleteRenderbuffer(GLuint& name);
    GLObjectBinding GenFramebuffer();
    void BindFramebuffer(int kind, GLObjectBinding binding);
    GLObjectBinding GetFramebufferBinding(int kind) const { return kind == 0 ? m_DrawFramebuffer : m_ReadFramebuffer; }
    void DeleteFramebuffer(GLObjectBinding& binding, GLObjectBinding defaultDraw);
    // Whether a framebuffer with a 16 x 16 texture of the format index as its
    // only colour attachment is complete; leaves no GL error behind.
    bool IsFormatRenderable(int formatIndex);
    // Whether the framebuffer is complete; when it is not and `report` is
    // given, the status and every attachment are described there.
    bool CheckFramebuffer(GLObjectBinding binding, std::string* report);
    // The bound draw framebuffer's channel bits: red, green, blue, alpha,
    // depth, stencil, samples, sample buffers, coverage samples, coverage
    // buffers; those the context cannot have are 0.
    std::array<GLint, 10> QueryFramebufferBits() const;
    static const char* FramebufferStatusName(GLenum status);

    void Draw(int topology, int first, int count, int instances);
    void DrawIndexed(int topology, size_t byteOffset, int count, int baseVertex, int instances);
    void Dispatch(GLuint x, GLuint y, GLuint z);
    void Clear(GLbitfield flags, const float color[4], float depth, int stencil, bool onlyAlpha);

    void EnableCapability(int index);
    void DisableCapability(int index);
    void SetCapability(int index, bool on) { on ? EnableCapability(index) : DisableCapability(index); }
    void SetCullMode(int mode);
    void SetStencilState(const GLStencilStateGLES& state, int reference);
    void ActivateTextureUnit(int unit);
    void BindTextureOnActiveUnit(GLuint name, GLenum target);
    void BindTextureOnUnit(int unit, GLuint name, GLenum target);
    void BindSampler(int unit, GLuint sampler);
    GLuint GetUnitSampler(int unit) const { return unit >= 0 && unit < 32 ? m_UnitSamplers[unit] : 0; }
    // A sampler object of a filter (0 point, 1 bilinear, 2 trilinear, taken
    // without mips) and wrap code (0 repeat, 1 clamp, 2 mirror); 0 when the
    // context has none.
    GLuint CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(GLuint& sampler);
    // Sampling parameters of the texture bound to `target` on the active unit.
    // compareMode 0 compares against the reference, 1 turns comparison off,
    // other values leave it; sRGBDecode 0 decodes, 1 skips.
    void SetTextureSampling(GLenum target, int filter, int wrap, int anisotropy, bool hasMipmaps, int compareMode,
        float lodBias, int sRGBDecode);
    // Unbinds the name from every unit holding it; the active unit stays.
    void UnbindDeletedTexture(GLuint name);
    void BindBuffer(GLuint name, int targetIndex);
    void UnbindBuffer(int targetIndex);
    void BindElementArrayBuffer(GLuint name);
    // The dispatch or draw argument binding (kGLBufferDispatchIndirect, kGLBufferDrawIndirect).
    void BindIndirectBuffer(int targetIndex, GLuint name);
    void BindUniformBuffer(int index, GLuint name);
    void BindTransformFeedbackBuffer(int index, GLuint name);
    void BindShaderStorageBuffer(int index, GLuint name);
    void BindAtomicCounterBuffer(int index, GLuint name);
    void BindVertexArray(GLObjectBinding binding);
    GLObjectBinding GenVertexArray();
    // kind 0 float, 1 normalised, 2 integer; type is a GL component type.
    void SetVertexAttribute(int index, GLuint buffer, int kind, int components, GLenum type, int stride, size_t offset);
    void DisableVertexAttribute(int index);
    // Clears every binding that still holds the name, then deletes it.
    void UnbindDeletedBuffer(GLuint& name);
    // The GL target a generic bind of this target index really uses.
    GLenum EffectiveBufferTarget(int targetIndex) const;

    // The translation tables, built for this context by Init.
    const GLEnumTablesGLES& Tables() const { return m_Tables; }

    const GraphicsCapsGLES& Caps() const { return m_Caps; }
    GraphicsCapsGLES& MutableCaps() { return m_Caps; }
    bool IsCacheValid() const { return m_CacheValid != 0; }
    // Set whenever the element array binding changes (read by the device).
    bool elementArrayChanged = false;

    // The table; all null until Init. Tests may swap single entries.
    struct EntryPoints
    {
#define GLES_ENTRY(name) decltype(&::name) name = nullptr;
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GLES_ENTRY
        // Extension-only entries: set only when the extension is advertised.
        PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC glFramebufferTexture2DMultisampleEXT = nullptr;
        PFNGLFRAMEBUFFERTEXTUREMULTIVIEWOVRPROC glFramebufferTextureMultiviewOVR = nullptr;
        PFNGLFRAMEBUFFERTEXTUREMULTISAMPLEMULTIVIEWOVRPROC glFramebufferTextureMultisampleMultiviewOVR = nullptr;
    } gl;

private:
    void LoadEntryPoints();
    void FillIdentityCaps();
    int ErrorReportLimit() const { return 10; }
    // Wrap, filters and anisotropy through a parameter setter (of a texture or a sampler).
    template<class Set> void SetFilterAndWrap(const Set& set, int filter, int wrap, int anisotropy, bool hasMipmaps) const;

    GraphicsCapsGLES m_Caps;
    GLEnumTablesGLES m_Tables;
    GLuint m_Program = 0;
    bool m_ProgramHasTessellation = false;
    GLObjectBinding m_DrawFramebuffer, m_ReadFramebuffer;
    GLuint m_Buffers[kGLBufferTargetCount] = {};
    GLuint m_UniformBuffers[64] = {};
    GLuint m_TransformFeedbackBuffers[4] = {};
    GLuint m_StorageBuffers[24] = {};
    GLuint m_AtomicCounterBuffers[8] = {};
    GLObjectBinding m_VertexArray;
    struct AttributeRecord
    {
        size_t offset;
        int32_t stride;
        GLuint buffer;
        uint8_t format;
    } m_Attributes[15] = {};
    GLObjectBinding m_DefaultVertexArray;
    uint32_t m_EnabledAttributes = 0;
    int m_CullMode = -1;
    GLStencilStateGLES m_Stencil = {};
    int m_StencilRef = -1;
    bool m_StencilValid = false;
    uint32_t m_Capabilities = 0;
    int m_ActiveUnit = -1;
    GLuint m_UnitTextures[32] = {};
    GLenum m_UnitTargets[32] = {};
    GLuint m_UnitSamplers[32] = {};
    uint64_t m_Context = kNoContextHandle;
    uint8_t m_CacheValid = 0;
};

// The wrapper of the device that was initialised last; code without a device
// at hand reaches the GL through it.
GLWrapperGLES* GetCurrentGLWrapper();
void SetCurrentGLWrapper(GLWrapperGLES* wrapper);
