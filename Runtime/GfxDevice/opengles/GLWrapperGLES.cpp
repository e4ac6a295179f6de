/*
 * Resolves the GL entry points of the current context, works out what that context can do, and
 * then passes GL calls through a cache that drops redundant binds and state changes. Init comes
 * first: it loads the functions, parses the version, fills the capabilities and builds the enum
 * tables that the other methods read. ResetState then forces GL and the cache into one known state
 * and marks the cache valid; until then most cached setters go straight to GL. Framebuffers and
 * vertex arrays carry the handle of the context that made them, so a name is not reused in a
 * different context. Delete methods clear cached uses of a name before GL can hand it out again,
 * and leave GLuint(-1) in the caller's variable.
 */
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
// Non-owning: Init and SetCurrentGLWrapper set it, and the destructor clears it only when it still
// points at the wrapper being destroyed.
GLWrapperGLES* gCurrentWrapper = nullptr;

// Searches the symbols already loaded into the process, so a null result really means the function
// is absent. Init and the capability flags depend on that when they test entry points against
// null.
void* LookUpCore(const char* name)
{
    static void* program = nullptr;
    static std::once_flag once;
    // The handle is opened once, even with several threads asking, and stays open because the
    // function pointers taken from it are used for as long as the process runs.
    std::call_once(once, [] { program = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL); });
    return program ? dlsym(program, name) : nullptr;
}

// Run this after LoadEntryPoints: an entry that is already set is left alone, so a core function
// wins over its extension twin, and of two extensions the one tried first wins.
template<class F>
void FillFromExtension(F& entry, const char* name)
{
    // The EGL loader answers any name with a stub, so only names of an
    // advertised extension are asked for, and only where the core left a gap.
    if (!entry)
        entry = reinterpret_cast<F>(eglGetProcAddress(name));
}

// Codes without a case, such as GL_CONTEXT_LOST, come out as the default text.
const char* ErrorText(GLenum error)
{
    switch (error)
    {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
    default: return "Unknown error";
    }
}

// The order must match the stage numbers of GLEnumTablesGLES::ShaderStage, because StageOfGLType
// returns such a number and CheckShader passes it here. Its -1 for no match becomes "unknown".
const char* StageName(int stage)
{
    static const char* const names[] = { "vertex", "tessellation control", "tessellation evaluation", "geometry",
        "fragment", "compute" };
    return stage >= 0 && stage < 6 ? names[stage] : "unknown";
}

// Inverts ShaderStage by trying the six stages in turn, which keeps the stage mapping in one
// place.
int StageOfGLType(GLint type)
{
    for (int s = 0; s < 6; ++s)
        if (GLEnumTablesGLES::ShaderStage(s) == GLenum(type))
            return s;
    return -1;
}
} // namespace

// SetStencilState skips its GL calls when this says equal, so a field left out of the comparison
// would make changes to that field disappear. The reference value is not part of the state and is
// compared separately.
bool GLStencilStateGLES::operator==(const GLStencilStateGLES& o) const
{
    return enabled == o.enabled && readMask == o.readMask && writeMask == o.writeMask && frontFunc == o.frontFunc &&
        frontPass == o.frontPass && frontFail == o.frontFail && frontZFail == o.frontZFail && backFunc == o.backFunc &&
        backPass == o.backPass && backFail == o.backFail && backZFail == o.backZFail;
}

GLWrapperGLES* GetCurrentGLWrapper() { return gCurrentWrapper; }
void SetCurrentGLWrapper(GLWrapperGLES* wrapper) { gCurrentWrapper = wrapper; }

// The framebuffer records start with a name and context that no real binding has, so the first
// BindFramebuffer reaches GL. The vertex array starts at name 0, which is what a new GL context
// has bound.
GLWrapperGLES::GLWrapperGLES()
    : m_DrawFramebuffer{ GLuint(-1), kNoContextHandle }
    , m_ReadFramebuffer{ GLuint(-1), kNoContextHandle }
    , m_VertexArray{ 0, kNoContextHandle }
    , m_DefaultVertexArray{ 0, kNoContextHandle }
{
}

GLWrapperGLES::~GLWrapperGLES()
{
    if (gCurrentWrapper == this)
        gCurrentWrapper = nullptr;
}

// Only records which context later bindings are compared with; it does not make a context current.
// A refused handle leaves the old one in place.
bool GLWrapperGLES::SetCurrentContextHandle(uint64_t handle)
{
    if (handle == kNoContextHandle)
        return false;
    m_Context = handle;
    return true;
}

// The context pointer itself serves as the identity, widened to 64 bits. Having no current context
// gives kNoContextHandle, which makes Init fail.
uint64_t GLWrapperGLES::GetCurrentNativeContext()
{
    void* context = HostGetCurrentGLContext();
    return context ? uint64_t(reinterpret_cast<uintptr_t>(context)) : kNoContextHandle;
}

// Mode 0 hands queued commands to the driver without waiting, mode 1 blocks until they have
// finished, and other modes do nothing.
void GLWrapperGLES::Submit(int mode)
{
    if (mode == 0 && gl.glFlush)
        gl.glFlush();
    else if (mode == 1 && gl.glFinish)
        gl.glFinish();
}

// The include file is expanded with GLES_ENTRY defined as one assignment for each function, so the
// symbol name and the member name are the same token. Functions that are not found stay null, and
// the code that follows tests for that.
void GLWrapperGLES::LoadEntryPoints()
{
#define GLES_ENTRY(name) gl.name = reinterpret_cast<decltype(gl.name)>(LookUpCore(#name));
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GLES_ENTRY
}

// Needs a current context and returns false if there is none, if the basic queries cannot be
// loaded or if the version cannot be read. The order matters: entry points before queries, level
// and identity before extension tests, and the enum tables last, once the capabilities are
// settled. It does not touch the cached state; ResetState does that.
bool GLWrapperGLES::Init(int level)
{
    m_Context = GetCurrentNativeContext();
    if (m_Context == kNoContextHandle)
        return false;
    gCurrentWrapper = this;
    m_Caps = GraphicsCapsGLES();
    // A provisional value, replaced once the version of the context is known.
    m_Caps.level = level;
    LoadEntryPoints();
    if (!gl.glGetString || !gl.glGetIntegerv)
        return false;
    const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    if (!version)
        return false;
    // ES version strings put text before the number, so parsing starts at the first digit. "OpenGL
    // ES 3.2 build" gives major 3 and minor 2, and a desktop "4.5.0" gives 4 and 5.
    const char* digits = std::strpbrk(version, "0123456789");
    if (!digits || std::sscanf(digits, "%d.%d", &m_Caps.majorVersion, &m_Caps.minorVersion) != 2)
        return false;
    // QueryExtension chooses its query method by this level, so it has to be final before
    // FillIdentityCaps asks for the first extension.
    m_Caps.level = ContextLevelForVersion(level, m_Caps.majorVersion, m_Caps.minorVersion);
    m_Caps.isDesktopContext = m_Caps.level > kGLLevelES31AEP;
    FillIdentityCaps();

    // Features follow the lower of the level asked for and what the context is.
    const int have = m_Caps.majorVersion * 10 + m_Caps.minorVersion;
    // Versions are compared as major * 10 + minor. An ES 3.2 context asked for as ES 3.0 has 32
    // against 30, so v is 30: instancing is on and compute is off. A desktop 4.5 context has 45
    // against 32 and gets v = 32. Level 0 asks for 0, which turns off everything gated on v.
    const int asked = level == kGLLevelES20 ? 20 : level == kGLLevelES30 ? 30 : level >= kGLLevelES31 ? 32 : 0;
    const int v = have < asked ? have : asked;
    GraphicsCapsGLES& c = m_Caps;
    c.hasInstancing = c.hasSamplerObjects = c.hasCopyBuffer = c.hasTextureStorage = c.hasVertexArrayObjects =
        c.hasFenceSync = c.hasMapBufferRange = c.hasUniformBuffers = c.hasTransformFeedback = c.hasSRGBReadWrite = v >= 30;
    c.hasComputeShaders = c.hasDrawIndirect = v >= 31;
    c.hasDrawBaseVertex = c.hasCopyImage = c.hasGeometryShaders = c.hasTessellationShaders = v >= 32;
    c.hasDebugOutput = v >= 32 && gl.glDebugMessageInsert != nullptr;
    // The upper limits here and below match the ranges the bind methods accept, such as 15
    // attributes, 32 texture units and 64 uniform buffers. ResetState loops up to these values, so
    // raising a clamp means raising the matching cache range as well.
    c.maxVertexAttributes = std::min<int>(GetInteger(GL_MAX_VERTEX_ATTRIBS), 15);
    c.maxTextureImageUnits = std::min<int>(GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    c.maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE);
    c.maxVertexUniformComponents = GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    c.maxCubeMapSize = GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    c.maxRenderbufferSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // These limits do not exist in ES 2.0, where asking for them would raise a GL error and
    // GetInteger would answer 0.
    if (v >= 30)
    {
        c.max3DTextureSize = GetInteger(GL_MAX_3D_TEXTURE_SIZE);
        c.maxArrayTextureLayers = GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS);
        c.maxColorAttachments = std::clamp<int>(GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8);
        // Raised to at least 1, so that maxSamples > 1 can serve as the test for multisampling in
        // CreateRenderbuffer.
        c.maxSamples = std::max<int>(GetInteger(GL_MAX_SAMPLES), 1);
    }
    if (c.hasUniformBuffers)
    {
        c.maxUniformBufferBindings = std::min<int>(GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
        c.maxUniformBlockSize = GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        c.maxTransformFeedbackBuffers = std::min<int>(GetInteger(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS), 4);
    }
    if (c.hasComputeShaders)
    {
        c.maxStorageBufferBindings = std::min<int>(GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        c.maxAtomicCounterBufferBindings = std::min<int>(GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }

    // Extension gaps, filled only where the core gave nothing.
    if (QueryExtension("GL_OES_vertex_array_object"))
    {
        FillFromExtension(gl.glBindVertexArray, "glBindVertexArrayOES");
        FillFromExtension(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        FillFromExtension(gl.glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (QueryExtension("GL_EXT_map_buffer_range"))
    {
        FillFromExtension(gl.glMapBufferRange, "glMapBufferRangeEXT");
        FillFromExtension(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
    }
    // The OES form is preferred, and the EXT form is looked up only when OES is not advertised.
    if (QueryExtension("GL_OES_copy_image"))
        FillFromExtension(gl.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (QueryExtension("GL_EXT_copy_image"))
        FillFromExtension(gl.glCopyImageSubData, "glCopyImageSubDataEXT");
    if (QueryExtension("GL_OES_draw_elements_base_vertex"))
    {
        FillFromExtension(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        FillFromExtension(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    if (QueryExtension("GL_EXT_texture_storage"))
    {
        FillFromExtension(gl.glTexStorage2D, "glTexStorage2DEXT");
        FillFromExtension(gl.glTexStorage3D, "glTexStorage3DEXT");
    }
    // The EXT and IMG extensions offer the same function under different names, so one entry
    // serves both. The suffix must belong to the extension that is advertised.
    if (!c.isForceClamped && (QueryExtension("GL_EXT_multisampled_render_to_texture") ||
                                 QueryExtension("GL_IMG_multisampled_render_to_texture")))
        FillFromExtension(gl.glFramebufferTexture2DMultisampleEXT,
            QueryExtension("GL_EXT_multisampled_render_to_texture") ? "glFramebufferTexture2DMultisampleEXT"
                                                                     : "glFramebufferTexture2DMultisampleIMG");
    // Several flags are read back from the entry points and not from the extension strings, so
    // that a set flag also means the function can be called.
    c.hasMultisampledRenderToTexture = gl.glFramebufferTexture2DMultisampleEXT != nullptr;
    const FramebufferMultisampleCaps multisample = FramebufferMultisampleCapsForContext(c.isDesktopContext, v, c.isForceClamped,
        c.hasMultisampledRenderToTexture, [this](const char* name) { return QueryExtension(name); });
    c.hasMultiSample = multisample.hasMultiSample;
    c.hasFramebufferBlit = multisample.hasFramebufferBlit;
    // A context that answers no samples has no multisampling whatever it advertises.
    if (v >= 30 && GetInteger(GL_MAX_SAMPLES) <= 0)
        c.hasMultiSample = c.hasMultisampledRenderToTexture = false;
    c.hasCoverageSample = !c.isForceClamped && QueryExtension("GL_NV_coverage_sample");
    if (v >= 30 && !c.isForceClamped && QueryExtension("GL_OVR_multiview"))
        FillFromExtension(gl.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
    c.hasMultiview = gl.glFramebufferTextureMultiviewOVR != nullptr;
    // The multisampled form is looked up only once plain multiview has its function.
    if (c.hasMultiview && QueryExtension("GL_OVR_multiview_multisampled_render_to_texture"))
        FillFromExtension(gl.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    c.hasMultiviewMultisampledRenderToTexture = gl.glFramebufferTextureMultisampleMultiviewOVR != nullptr;
    c.hasInvalidateFramebuffer = gl.glInvalidateFramebuffer != nullptr && v >= 30;
    c.hasDebugLabel = QueryExtension("GL_EXT_debug_label");
    // An entry point can widen a flag or narrow it. Copy image is turned on by any function found,
    // core or extension, while sampler objects and, further down, base vertex draws are turned off
    // when a function they call is null.
    c.hasCopyImage = c.hasCopyImage || gl.glCopyImageSubData != nullptr;
    c.hasSamplerObjects = c.hasSamplerObjects && gl.glGenSamplers && gl.glSamplerParameteri && gl.glBindSampler;
    c.has3DTextures = v >= 30 || (!c.isForceClamped && QueryExtension("GL_OES_texture_3D"));
    c.hasMipLevelBias = c.isDesktopContext;
    c.hasShadowSamplers = QueryExtension("GL_EXT_shadow_samplers");
    // Conversion on write can be switched off where the context says so (on
    // ES it is otherwise always on for sRGB targets).
    c.hasSRGBWriteControl = c.hasSRGBReadWrite &&
        (c.isDesktopContext || (!c.isForceClamped && QueryExtension("GL_EXT_sRGB_write_control")));
    c.hasSRGBDecode = !c.isForceClamped && QueryExtension("GL_EXT_texture_sRGB_decode");
    // The query is valid only with the extension, so without it maxAnisotropy keeps its initial
    // value and hasAnisoFilter follows from that.
    if (!c.isForceClamped &&
        (QueryExtension("GL_EXT_texture_filter_anisotropic") || QueryExtension("WEBKIT_EXT_texture_filter_anisotropic")))
        c.maxAnisotropy = std::max<int>(GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT), 1);
    c.hasAnisoFilter = c.maxAnisotropy > 1;
    // Level 7 is OpenGL 4.0 in the list of GetContextLevelName, the first desktop version with
    // cube map arrays in core. ES has them in core from 3.2, and below that an extension is
    // needed.
    c.hasCubeArrayTextures = c.level >= 7 || v >= 32 ||
        (!c.isForceClamped && (QueryExtension("GL_OES_texture_cube_map_array") || QueryExtension("GL_EXT_texture_cube_map_array")));
    // ES 3.0 made linear filtering of half floats core, but full 32-bit floats still need the
    // extension on ES, so the two tests differ.
    c.hasHalfFloatLinearFilter = c.level != kGLLevelES20 || QueryExtension("GL_OES_texture_half_float_linear");
    c.hasFloatLinearFilter = c.isDesktopContext || QueryExtension("GL_OES_texture_float_linear");
    c.hasSparseTextures = !c.isForceClamped && (QueryExtension("GL_ARB_sparse_texture") || QueryExtension("GL_EXT_sparse_texture"));
    c.hasImageLoadStore = c.hasComputeShaders && gl.glBindImageTexture != nullptr;
    c.maxImageUnits = c.hasImageLoadStore ? std::min<int>(GetInteger(GL_MAX_IMAGE_UNITS), 8) : 0;
    c.hasDrawBaseVertex = c.hasDrawBaseVertex && gl.glDrawElementsBaseVertex != nullptr;
    // The tables depend on the capabilities, so this has to follow the last change to m_Caps.
    m_Tables.Build(m_Caps);
    // Gives UnbindDeletedTexture a valid target for units that nothing has been bound to yet.
    for (int u = 0; u < 32; ++u)
        m_UnitTargets[u] = GL_TEXTURE_2D;
    return true;
}

// Called by Init once the level is final. Inside, the order counts too: the strings come before
// the parsing and vendor tests that read them, isForceClamped before the swizzle mode, and the
// swizzle mode before the sampled formats.
void GLWrapperGLES::FillIdentityCaps()
{
    GraphicsCapsGLES& c = m_Caps;
    c.vendorString = GetGLString(0);
    c.rendererString = GetGLString(1);
    c.versionString = GetGLString(2);
    const GLVersionText text = ParseGLVersionText(c.versionString.c_str());
    c.fullVersionString = text.fullVersion;
    c.driverVersionString = text.driverVersion;
    c.glesVersionNumber = text.glesVersionNumber;
    c.shaderCapsLevel = ShaderCapsLevelForLevel(c.level);
    c.isForceClamped = HasCommandLineOption("force-clamped");
    c.vendor = ClassifyGLVendor(c.rendererString.c_str(), c.vendorString.c_str(), c.level);
    const GLExtensionTest has = [this](const char* name) { return QueryExtension(name); };
    c.textureSwizzleMode = TextureSwizzleModeForContext(c.level, c.isForceClamped, c.rendererString.c_str(), has);
    FillSampledTextureFormats(c.level, c.isForceClamped, c.textureSwizzleMode, c.vendor.isAMD, has, c.supportsTextureFormat);
}

// Answers false for every name under the "no-extensions" option. Each call walks the driver's list
// again, which is why Init stores the answers as flags for later code to read.
bool GLWrapperGLES::QueryExtension(const char* name) const
{
    if (HasCommandLineOption("no-extensions") || !name || !*name)
        return false;
    // ES 2.0 has only the single space-separated string. Later contexts are asked entry by entry,
    // since desktop core profiles no longer accept GL_EXTENSIONS in glGetString.
    if (m_Caps.level == kGLLevelES20)
    {
        const char* all = gl.glGetString ? reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)) : nullptr;
        return ExtensionListHasWord(all, name);
    }
    if (!gl.glGetStringi)
        return false;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const char* ext = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (ext && std::strcmp(ext, name) == 0)
            return true;
    }
    return false;
}

// Lists what the driver reports, even under the "no-extensions" option that silences
// QueryExtension. On levels other than ES 2.0 the text is joined here and each name has a space in
// front of it, the first included.
std::string GLWrapperGLES::GetExtensionsString() const
{
    std::string out;
    if (m_Caps.level == kGLLevelES20)
    {
        const char* all = gl.glGetString ? reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)) : nullptr;
        return all ? all : "";
    }
    if (!gl.glGetStringi)
        return out;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
        if (const char* ext = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i))))
            out += std::string(" ") + ext;
    return out;
}

const char* GLWrapperGLES::GetGLString(int index) const
{
    if (!gl.glGetString || index < 0 || index > 3)
        return "";
    // The four enums are consecutive: 0 is the vendor, 1 the renderer, 2 the version and 3 the
    // extensions. Null from GL becomes an empty string, so callers can build a std::string from
    // the result.
    const char* s = reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR + GLenum(index)));
    return s ? s : "";
}

// The value starts at 0 and GL leaves it alone when it rejects the name, so an unsupported limit
// reads as 0. Callers that need a usable minimum clamp the result themselves.
GLint GLWrapperGLES::GetInteger(GLenum pname) const
{
    GLint value = 0;
    if (gl.glGetIntegerv)
        gl.glGetIntegerv(pname, &value);
    return value;
}

// Returns true when no error was pending. GL can hold more than one error, so the queue is read
// until it is empty or the report limit ends the loop, which also stops a context that keeps
// returning errors from hanging the caller.
bool GLWrapperGLES::CheckGLErrors(const char* context, const char* file, int line)
{
    if (!gl.glGetError)
        return true;
    GLenum error = gl.glGetError();
    if (error == GL_NO_ERROR)
        return true;
    int reported = 0;
    while (error != GL_NO_ERROR)
    {
        if (reported > ErrorReportLimit())
        {
            ConsolePrintf("GLES: error count exceeds %i, stop reporting errors\n", ErrorReportLimit());
            break;
        }
        std::string message = context && *context ? std::string(context) + ": " + ErrorText(error) : ErrorText(error);
        DebugLogMessage(message.c_str(), 0, file, line, kLogModeError);
        ++reported;
        error = gl.glGetError();
    }
    return false;
}

// Level 2 gives " <OpenGL ES 3.0>" with its leading space, and " <OpenGL ES 3.0 (no extensions)>"
// under "force-clamped". Levels outside 0 to 12 are shown as plain "OpenGL".
std::string GLWrapperGLES::GetContextLevelName(int level)
{
    static const char* const names[] = { "OpenGL", "OpenGL ES 2.0", "OpenGL ES 3.0", "OpenGL ES 3.1", "OpenGL ES 3.1 AEP",
        "OpenGL 3.2", "OpenGL 3.3", "OpenGL 4.0", "OpenGL 4.1", "OpenGL 4.2", "OpenGL 4.3", "OpenGL 4.4", "OpenGL 4.5" };
    if (level < 0 || level > 12)
        level = 0;
    std::string name = std::string(" <") + names[level];
    if (level > 0 && HasCommandLineOption("force-clamped"))
        name += " (no extensions)";
    return name + ">";
}




// Shared by sampler objects and texture parameters: the caller passes a function that sets one
// parameter, so both paths apply the same rules.
template<class Set>
void GLWrapperGLES::SetFilterAndWrap(const Set& set, int filter, int wrap, int anisotropy, bool hasMipmaps) const
{
    const GLint w = GLint(GLEnumTablesGLES::Wrap(wrap));
    set(GL_TEXTURE_WRAP_S, w);
    set(GL_TEXTURE_WRAP_T, w);
    // The R coordinate exists only with 3D textures, and setting it elsewhere would raise an
    // error.
    if (m_Caps.has3DTextures)
        set(GL_TEXTURE_WRAP_R, w);
    set(GL_TEXTURE_MAG_FILTER, GLint(GLEnumTablesGLES::MagFilter(filter)));
    set(GL_TEXTURE_MIN_FILTER, GLint(GLEnumTablesGLES::MinFilter(filter, hasMipmaps)));
    // Anisotropy is capped at the device limit: 16 asked of a device with 8 sets 8. Zero or less
    // leaves the parameter untouched.
    if (anisotropy > 0 && m_Caps.hasAnisoFilter)
        set(GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, m_Caps.maxAnisotropy));
}

// Returns 0 when the context has no sampler objects. In GL, sampler 0 means that the texture's own
// parameters apply, which SetTextureSampling sets.
GLuint GLWrapperGLES::CreateSampler(int filter, int wrap, int anisotropy)
{
    if (!m_Caps.hasSamplerObjects)
        return 0;
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    SetFilterAndWrap([&](GLenum pname, GLint value) { gl.glSamplerParameteri(sampler, pname, value); }, filter, wrap,
        anisotropy, false);
    return sampler;
}

void GLWrapperGLES::DeleteSampler(GLuint& sampler)
{
    if (sampler != 0 && sampler != GLuint(-1) && gl.glDeleteSamplers)
    {
        // A deleted name may be handed out again: no unit may still claim it.
        for (GLuint& s : m_UnitSamplers)
            if (s == sampler)
                s = GLuint(-1);
        gl.glDeleteSamplers(1, &sampler);
    }
    sampler = GLuint(-1);
}

// Works on the texture bound to the target on the active unit, so bind it first with
// BindTextureOnUnit. For compareMode, 0 turns depth comparison on and 1 turns it off; for
// sRGBDecode, 0 decodes and 1 skips decoding. Other values leave the texture's setting as it is.
void GLWrapperGLES::SetTextureSampling(GLenum target, int filter, int wrap, int anisotropy, bool hasMipmaps, int compareMode,
    float lodBias, int sRGBDecode)
{
    SetFilterAndWrap([&](GLenum pname, GLint value) { gl.glTexParameteri(target, pname, value); }, filter, wrap,
        anisotropy, hasMipmaps);
    // ES has no texture LOD bias parameter, so hasMipLevelBias is set for desktop contexts only.
    if (m_Caps.hasMipLevelBias && gl.glTexParameterf)
        gl.glTexParameterf(target, 0x8501 /* TEXTURE_LOD_BIAS */, lodBias);
    if (m_Caps.hasShadowSamplers && (compareMode == 0 || compareMode == 1))
    {
        gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, compareMode == 0 ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        if (compareMode == 0)
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    if (m_Caps.hasSRGBDecode && (sRGBDecode == 0 || sRGBDecode == 1))
        gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, sRGBDecode == 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
}





// ---- Shaders and programs ----

GLuint GLWrapperGLES::CreateShader(int stage, const char* source)
{
    // Compile errors are not looked at here; CheckShader asks for the result. The null length
    // array tells GL that the source is null-terminated.
    GLuint shader = gl.glCreateShader(GLEnumTablesGLES::ShaderStage(stage));
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// On failure this prints the source, the stage and the log, deletes the shader and sets the
// caller's variable to GLuint(-1), a value that CreateProgram and DeleteShader skip.
bool GLWrapperGLES::CheckShader(GLuint& shader)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        // The lengths GL reports include the terminating null, so the buffers are large enough as
        // they are, and printing through c_str stops at that null.
        std::string log(size_t(logLength), '\0');
        gl.glGetShaderInfoLog(shader, logLength, nullptr, &log[0]);
        GLint sourceLength = 0;
        gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            std::string source(size_t(sourceLength), '\0');
            gl.glGetShaderSource(shader, sourceLength, nullptr, &source[0]);
            GLint type = 0;
            gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            ConsolePrintf("-------- Shader compilation failed\n");
            PrintLongTextInLines(source.c_str());
            ConsolePrintf("-------- failed compiling:\n%s\n", StageName(StageOfGLType(type)));
        }
        ConsolePrintf("%s\n", log.c_str());
    }
    else
        LogError("GLSL compilation failed, no infolog provided");
    DeleteShader(shader);
    return false;
}

void GLWrapperGLES::DeleteShader(GLuint& shader)
{
    if (shader != 0 && shader != GLuint(-1))
        gl.glDeleteShader(shader);
    shader = GLuint(-1);
}

// Attaches the stages in use but does not link, which leaves room for settings that take effect
// only at link time, such as attribute locations. Stages given as 0 or GLuint(-1) are skipped.
// CreateComputeProgram links at once.
GLuint GLWrapperGLES::CreateProgram(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment)
{
    GLuint program = gl.glCreateProgram();
    for (GLuint shader : { vertex, hull, domain, geometry, fragment })
        if (shader != 0 && shader != GLuint(-1))
            gl.glAttachShader(program, shader);
    return program;
}

GLuint GLWrapperGLES::CreateComputeProgram(GLuint shader)
{
    GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    return program;
}

// Valid only after linking. A failed program is logged and deleted, and the caller's variable
// becomes GLuint(-1).
bool GLWrapperGLES::CheckProgram(GLuint& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        std::string log(size_t(logLength), '\0');
        gl.glGetProgramInfoLog(program, logLength, nullptr, &log[0]);
        LogFormat(kLogModeError, __LINE__, "-------- GLSL link error: %s\n\n", log.c_str());
    }
    else
        LogError("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void GLWrapperGLES::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == GLuint(-1))
        return;
    // GL postpones deleting a program that is in use, so it is unbound first. Clearing m_Program
    // also matters: a later program given the same name would otherwise be taken for the current
    // one by BindProgram and not be bound.
    if (program == m_Program)
    {
        gl.glUseProgram(0);
        m_Program = 0;
    }
    gl.glDeleteProgram(program);
    program = GLuint(-1);
}

// The tessellation flag is kept for Draw and DrawIndexed, which must use patches with such
// programs. Binding the same program again returns early and keeps the flag from the first bind.
void GLWrapperGLES::BindProgram(GLuint program, bool hasTessellation)
{
    if (m_CacheValid && m_Program == program)
        return;
    m_Program = program;
    m_ProgramHasTessellation = hasTessellation;
    gl.glUseProgram(program);
}

// ---- Framebuffers ----

GLuint GLWrapperGLES::CreateRenderbuffer(int samples, int formatIndex, int width, int height)
{
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum format = m_Tables.FormatDesc(formatIndex).internalFormat;
    // The sample count is capped at the device limit, so 8 samples on a device with 4 gives 4. A
    // count of 1 or less takes ordinary storage.
    if (samples > 1 && m_Caps.maxSamples > 1)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, std::min(samples, m_Caps.maxSamples), format, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void GLWrapperGLES::DeleteRenderbuffer(GLuint& name)
{
    if (name == 0 || name == GLuint(-1))
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glDeleteRenderbuffers(1, &name);
    name = GLuint(-1);
}

// Finds out by trying: it makes a 16x16 texture of the format, attaches it to a temporary
// framebuffer and asks GL whether that is complete. The draw framebuffer is restored, but the
// active unit ends up with no texture bound, and the cache records that.
bool GLWrapperGLES::IsFormatRenderable(int formatIndex)
{
    const GLFormatDescGLES& f = m_Tables.FormatDesc(formatIndex);
    if (formatIndex <= 0 || f.internalFormat == 0 || f.externalFormat == 0)
        return false;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    BindTextureOnActiveUnit(texture, GL_TEXTURE_2D);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.internalFormat), 16, 16, 0, f.externalFormat, f.type, nullptr);
    const GLObjectBinding previous = GetFramebufferBinding(0);
    GLObjectBinding framebuffer = GenFramebuffer();
    BindFramebuffer(0, framebuffer);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    BindFramebuffer(0, previous);
    DeleteFramebuffer(framebuffer, previous);
    // The unit records must drop the name before it is deleted, or a new texture with the same
    // name would look bound already.
    UnbindDeletedTexture(texture);
    gl.glDeleteTextures(1, &texture);
    // A format the context refuses leaves its error: it is the answer, not a fault.
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    return complete;
}

// The current context is stored with the name because framebuffers are not shared between
// contexts, even those that share textures.
GLObjectBinding GLWrapperGLES::GenFramebuffer()
{
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    return { name, m_Context };
}

// Does not consult m_CacheValid; ResetState forces a rebind by storing a binding that matches
// nothing. Two bindings with name 0 count as equal whatever their contexts, because 0 is the
// default framebuffer.
void GLWrapperGLES::BindFramebuffer(int kind, GLObjectBinding binding)
{
    GLObjectBinding& cached = kind == 0 ? m_DrawFramebuffer : m_ReadFramebuffer;
    if (cached == binding || (binding.name == 0 && cached.name == 0))
        return;
    cached = binding;
    // A framebuffer name means nothing outside the context that made it and could belong to
    // another object here, so GLuint(-1) goes to GL in its place. Name 0 exists in each context
    // and is passed on.
    const GLuint name = binding.name != 0 && binding.context != m_Context ? GLuint(-1) : binding.name;
    gl.glBindFramebuffer(kind == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, name);
}

const char* GLWrapperGLES::FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "INCOMPLETE_MULTISAMPLE";
    // Codes of extensions and desktop contexts that the ES 3.2 header lacks.
    case 0x8CDA: return "INCOMPLETE_FORMATS";
    case 0x8CDB: return "INCOMPLETE_DRAW_BUFFER";
    case 0x8CDC: return "INCOMPLETE_READ_BUFFER";
    case 0x9633: return "INCOMPLETE_VIEW_TARGETS_OVR";
    default: return "unknown error";
    }
}

// The order is red, green, blue, alpha, depth, stencil, samples, sample buffers, coverage samples,
// coverage buffers. Entries the context cannot answer stay 0.
std::array<GLint, 10> GLWrapperGLES::QueryFramebufferBits() const
{
    std::array<GLint, 10> bits{};
    static const GLenum kChannels[6] = { GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS };
    for (int i = 0; i < 6; ++i)
        bits[size_t(i)] = GetInteger(kChannels[i]);
    if (m_Caps.hasMultiSample)
    {
        bits[6] = GetInteger(GL_SAMPLES);
        bits[7] = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (m_Caps.hasCoverageSample)
    {
        bits[8] = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits[9] = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

// Binds the framebuffer for drawing, asks for its status and puts the previous one back. The
// report is written only on failure, and passing null leaves it out.
bool GLWrapperGLES::CheckFramebuffer(GLObjectBinding binding, std::string* report)
{
    const GLObjectBinding previous = m_DrawFramebuffer;
    BindFramebuffer(0, binding);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE && report)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "Framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status));
        *report = line;
        // Stays at 1 where GL rejects the query, as ES 2.0 does, so the first colour attachment is
        // still described.
        GLint attachments = 1;
        gl.glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
        auto describe = [&](GLenum attachment, const char* format, int index) {
            GLint type = GL_NONE, value = 0;
            gl.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type != GL_NONE)
                gl.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &value);
            // An empty attachment point leaves the name at 0 and adds no line to the report.
            if (value == 0)
                return;
            const char* kind = type == GL_RENDERBUFFER ? "GL_RENDERBUFFER" : type == GL_TEXTURE ? "GL_TEXTURE" : "GL_NONE";
            if (index >= 0)
                std::snprintf(line, sizeof(line), format, index, kind, value);
            else
                std::snprintf(line, sizeof(line), format, kind, value);
            *report += line;
        };
        for (GLint i = 0; i < attachments; ++i)
            describe(GLenum(GL_COLOR_ATTACHMENT0 + i), "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i);
        describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", -1);
        describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", -1);
    }
    BindFramebuffer(0, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// The caller's defaultDraw takes over wherever the deleted framebuffer was bound, for drawing or
// reading. If the default itself is being deleted, framebuffer 0 takes over. The caller's binding
// ends as GLuint(-1) without a context, which the first test accepts as already deleted.
void GLWrapperGLES::DeleteFramebuffer(GLObjectBinding& binding, GLObjectBinding defaultDraw)
{
    if (binding.name == 0 || (binding.name == GLuint(-1) && binding.context == kNoContextHandle))
        return;
    const GLObjectBinding replacement = binding == defaultDraw ? GLObjectBinding{ 0, uint64_t(-1) } : defaultDraw;
    if (m_DrawFramebuffer == binding)
        BindFramebuffer(0, replacement);
    if (m_ReadFramebuffer == binding)
        BindFramebuffer(1, replacement);
    // GL silently ignores unused names on delete. Passing GLuint(-1) for a framebuffer of another
    // context therefore spares an object here that happens to have the same number.
    GLuint name = binding.context != m_Context ? GLuint(-1) : binding.name;
    gl.glDeleteFramebuffers(1, &name);
    binding = { GLuint(-1), kNoContextHandle };
}

// ---- Draws ----

void GLWrapperGLES::Draw(int topology, int first, int count, int instances)
{
    // GL accepts only patches while a tessellation program is in use, so the topology argument is
    // ignored then.
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : GLEnumTablesGLES::Topology(topology);
    if (instances > 1 && m_Caps.hasInstancing)
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

// Indices are 16 bits wide and come from the bound element array buffer, so drawing from index 6
// means a byteOffset of 12. The base vertex reaches GL only when it is nonzero and
// hasDrawBaseVertex is set.
void GLWrapperGLES::DrawIndexed(int topology, size_t byteOffset, int count, int baseVertex, int instances)
{
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : GLEnumTablesGLES::Topology(topology);
    const void* offset = reinterpret_cast<const void*>(byteOffset);
    const bool instanced = instances > 1 && m_Caps.hasInstancing;
    if (baseVertex != 0 && m_Caps.hasDrawBaseVertex)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, baseVertex);
    }
    else if (instanced)
        gl.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, offset, instances);
    else
        gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, offset);
}

void GLWrapperGLES::Dispatch(GLuint x, GLuint y, GLuint z)
{
    if (gl.glDispatchCompute)
        gl.glDispatchCompute(x, y, z);
}

// glClear obeys the write masks. With onlyAlpha the colour mask is narrowed for the clear and then
// opened for all channels, not put back to what it was. The depth mask is left alone, and since
// ResetState turns it off, a depth clear has no effect until it is turned on again.
void GLWrapperGLES::Clear(GLbitfield flags, const float color[4], float depth, int stencil, bool onlyAlpha)
{
    if (flags == 0)
        return;
    if (onlyAlpha)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (flags & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (flags & GL_DEPTH_BUFFER_BIT)
        gl.glClearDepthf(depth);
    if (flags & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(flags);
    if (onlyAlpha)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// ---- Cached state ----

void GLWrapperGLES::EnableCapability(int index)
{
    // Each capability index owns one bit of a 32-bit mask, so indices must stay below 32.
    const uint32_t bit = 1u << index;
    if (m_CacheValid && (m_Capabilities & bit))
        return;
    m_Capabilities |= bit;
    gl.glEnable(GLEnumTablesGLES::Capability(index));
}

void GLWrapperGLES::DisableCapability(int index)
{
    const uint32_t bit = 1u << index;
    if (m_CacheValid && !(m_Capabilities & bit))
        return;
    m_Capabilities &= ~bit;
    gl.glDisable(GLEnumTablesGLES::Capability(index));
}

// Mode 0 turns culling off, 1 culls front faces and 2 culls back faces. Turning it off leaves the
// face selection in GL as it was, and modes 1 and 2 set the face again before enabling.
void GLWrapperGLES::SetCullMode(int mode)
{
    if (m_CacheValid && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0)
        DisableCapability(kGLCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        EnableCapability(kGLCapCullFace);
    }
}

void GLWrapperGLES::SetStencilState(const GLStencilStateGLES& s, int reference)
{
    // m_StencilValid is needed as well as m_CacheValid because ResetState writes its stencil
    // defaults straight to GL without recording them in m_Stencil. The first call after a reset
    // therefore has to go through.
    if (m_CacheValid && m_StencilValid && m_Stencil == s && m_StencilRef == reference)
        return;
    m_Stencil = s;
    m_StencilRef = reference;
    m_StencilValid = true;
    SetCapability(kGLCapStencilTest, s.enabled != 0);
    gl.glStencilFuncSeparate(GL_FRONT, s.frontFunc, reference, s.readMask);
    gl.glStencilOpSeparate(GL_FRONT, s.frontFail, s.frontZFail, s.frontPass);
    gl.glStencilFuncSeparate(GL_BACK, s.backFunc, reference, s.readMask);
    gl.glStencilOpSeparate(GL_BACK, s.backFail, s.backZFail, s.backPass);
    gl.glStencilMask(s.writeMask);
}

void GLWrapperGLES::ActivateTextureUnit(int unit)
{
    if (m_CacheValid && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
}

void GLWrapperGLES::BindTextureOnActiveUnit(GLuint name, GLenum target)
{
    // Before a unit has been chosen, unit 0 is assumed, which is where a new GL context starts.
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    if (m_CacheValid && m_UnitTextures[unit] == name)
        return;
    m_UnitTextures[unit] = name;
    // The target is kept with the name because unbinding in UnbindDeletedTexture needs the target
    // the texture was bound to.
    m_UnitTargets[unit] = target;
    gl.glBindTexture(target, name);
}

void GLWrapperGLES::BindTextureOnUnit(int unit, GLuint name, GLenum target)
{
    if (unit < 0 || unit >= 32)
        return;
    // The unit is active afterwards even when the texture was bound there
    // already: callers go on to upload to or set up the bound texture.
    ActivateTextureUnit(unit);
    if (m_CacheValid && m_UnitTextures[unit] == name)
        return;
    m_UnitTextures[unit] = name;
    m_UnitTargets[unit] = target;
    gl.glBindTexture(target, name);
}

// Call this before glDeleteTextures. Every unit that holds the name is set to 0, because the
// driver may give the same name to a new texture and the bind methods would then skip binding it.
void GLWrapperGLES::UnbindDeletedTexture(GLuint name)
{
    if (name == 0)
        return;
    // glBindTexture acts on the active unit only, so the loop has to switch units, and the unit
    // that was active before is restored at the end.
    const int previous = m_ActiveUnit;
    for (int unit = 0; unit < 32; ++unit)
        if (m_UnitTextures[unit] == name)
        {
            ActivateTextureUnit(unit);
            gl.glBindTexture(m_UnitTargets[unit], 0);
            m_UnitTextures[unit] = 0;
        }
    if (previous >= 0)
        ActivateTextureUnit(previous);
}

void GLWrapperGLES::BindSampler(int unit, GLuint sampler)
{
    if (unit < 0 || unit >= 32 || (m_CacheValid && m_UnitSamplers[unit] == sampler))
        return;
    m_UnitSamplers[unit] = sampler;
    // ES 2.0 contexts have no sampler objects.
    if (gl.glBindSampler)
        gl.glBindSampler(GLuint(unit), sampler);
}

GLenum GLWrapperGLES::EffectiveBufferTarget(int targetIndex) const
{
    (void)targetIndex;
    return m_Caps.hasCopyBuffer ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER;
}

void GLWrapperGLES::BindBuffer(GLuint name, int targetIndex)
{
    // Generic binds all go to one target so that they never disturb the
    // bindings draws depend on.
    const int index = m_Caps.hasCopyBuffer ? kGLBufferCopyWrite : (targetIndex == kGLBufferElementArray ? targetIndex : kGLBufferArray);
    if (index == kGLBufferElementArray)
    {
        BindElementArrayBuffer(name);
        return;
    }
    if (m_CacheValid && m_Buffers[index] == name)
        return;
    m_Buffers[index] = name;
    gl.glBindBuffer(GLEnumTablesGLES::BufferTarget(index), name);
}

// Indirect draws and dispatches read their arguments from these two bindings, so they keep their
// own targets instead of going through BindBuffer. Other target indices are ignored.
void GLWrapperGLES::BindIndirectBuffer(int targetIndex, GLuint name)
{
    if (targetIndex != kGLBufferDispatchIndirect && targetIndex != kGLBufferDrawIndirect)
        return;
    if (m_CacheValid && m_Buffers[targetIndex] == name)
        return;
    m_Buffers[targetIndex] = name;
    gl.glBindBuffer(GLEnumTablesGLES::BufferTarget(targetIndex), name);
}

// Calls GL without checking the cache and does not set elementArrayChanged, so UnbindDeletedBuffer
// sets that flag itself.
void GLWrapperGLES::UnbindBuffer(int targetIndex)
{
    m_Buffers[targetIndex] = 0;
    gl.glBindBuffer(GLEnumTablesGLES::BufferTarget(targetIndex), 0);
}

void GLWrapperGLES::BindElementArrayBuffer(GLuint name)
{
    if (m_CacheValid && m_Buffers[kGLBufferElementArray] == name)
        return;
    m_Buffers[kGLBufferElementArray] = name;
    elementArrayChanged = true;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
}

// Indexed bindings have their own cache, one name for each slot. The range of 64 agrees with the
// clamp on maxUniformBufferBindings in Init, and the three methods below follow the same pattern
// with 4, 24 and 8 slots.
void GLWrapperGLES::BindUniformBuffer(int index, GLuint name)
{
    if (index < 0 || index >= 64 || (m_CacheValid && m_UniformBuffers[index] == name))
        return;
    m_UniformBuffers[index] = name;
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(index), name);
}

void GLWrapperGLES::BindTransformFeedbackBuffer(int index, GLuint name)
{
    if (index < 0 || index >= 4 || (m_CacheValid && m_TransformFeedbackBuffers[index] == name))
        return;
    m_TransformFeedbackBuffers[index] = name;
    gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, GLuint(index), name);
}

void GLWrapperGLES::BindShaderStorageBuffer(int index, GLuint name)
{
    if (index < 0 || index >= 24 || (m_CacheValid && m_StorageBuffers[index] == name))
        return;
    m_StorageBuffers[index] = name;
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(index), name);
}

void GLWrapperGLES::BindAtomicCounterBuffer(int index, GLuint name)
{
    if (index < 0 || index >= 8 || (m_CacheValid && m_AtomicCounterBuffers[index] == name))
        return;
    m_AtomicCounterBuffers[index] = name;
    gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(index), name);
}

// Follows the rules of BindFramebuffer: m_CacheValid is not consulted, two bindings of name 0
// count as equal, and a name from another context is replaced by GLuint(-1).
void GLWrapperGLES::BindVertexArray(GLObjectBinding binding)
{
    if (m_VertexArray == binding || (binding.name == 0 && m_VertexArray.name == 0))
        return;
    m_VertexArray = binding;
    gl.glBindVertexArray(binding.context != m_Context ? GLuint(-1) : binding.name);
}

GLObjectBinding GLWrapperGLES::GenVertexArray()
{
    GLuint name = 0;
    gl.glGenVertexArrays(1, &name);
    return { name, m_Context };
}

// Kind 0 passes values as they are, 1 normalizes integers to the 0 to 1 or -1 to 1 range, and 2
// keeps them as integers for the shader. Attributes beyond the device limit are ignored.
void GLWrapperGLES::SetVertexAttribute(int index, GLuint buffer, int kind, int components, GLenum type, int stride, size_t offset)
{
    if (index < 0 || index >= m_Caps.maxVertexAttributes || index >= 15)
        return;
    const uint32_t bit = 1u << index;
    if (!m_CacheValid || !(m_EnabledAttributes & bit))
    {
        gl.glEnableVertexAttribArray(GLuint(index));
        m_EnabledAttributes |= bit;
    }
    // These codes only need to differ from one another inside the cache record; they are not
    // passed to GL.
    const uint8_t typeCode = type == GL_FLOAT ? 0 : type == GL_HALF_FLOAT ? 1 : type == GL_UNSIGNED_BYTE ? 3 : type == GL_BYTE ? 2 : 4;
    // Packs kind into bits 0 and 1, components minus one into bits 2 and 3, and the type code
    // above them. Four normalized unsigned bytes give 1 + (3 << 2) + (3 << 4) = 61. Components
    // must be 1 to 4 to fit.
    const uint8_t format = uint8_t((kind & 3) | ((components - 1) << 2) | (typeCode << 4));
    AttributeRecord& r = m_Attributes[index];
    if (m_CacheValid && r.offset == offset && r.stride == stride && r.buffer == buffer && r.format == format)
        return;
    r = { offset, stride, buffer, format };
    // GL takes the buffer for an attribute from the GL_ARRAY_BUFFER binding at the moment the
    // pointer is set, so the bind has to come before the pointer call.
    if (!m_CacheValid || m_Buffers[kGLBufferArray] != buffer)
    {
        m_Buffers[kGLBufferArray] = buffer;
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (kind == 2)
        gl.glVertexAttribIPointer(GLuint(index), components, type, stride, pointer);
    else
        gl.glVertexAttribPointer(GLuint(index), components, type, kind == 1 ? GL_TRUE : GL_FALSE, stride, pointer);
}

// The layout record is kept, so enabling the same attribute again with an unchanged layout costs
// only the enable call.
void GLWrapperGLES::DisableVertexAttribute(int index)
{
    const uint32_t bit = 1u << index;
    if (index < 0 || index >= 15 || (m_CacheValid && !(m_EnabledAttributes & bit)))
        return;
    m_EnabledAttributes &= ~bit;
    gl.glDisableVertexAttribArray(GLuint(index));
}

// Unbinds the buffer from the targets and indexed slots that the cache shows, then deletes it as
// well. Without this a new buffer with the same name would be taken as already bound.
void GLWrapperGLES::UnbindDeletedBuffer(GLuint& name)
{
    if (name == 0 || name == GLuint(-1))
        return;
    for (int t = 0; t < kGLBufferTargetCount; ++t)
    {
        if (m_Buffers[t] != name)
            continue;
        if (t == kGLBufferElementArray)
            elementArrayChanged = true;
        UnbindBuffer(t);
    }
    for (int i = 0; i < 64; ++i)
        if (m_UniformBuffers[i] == name)
            BindUniformBuffer(i, 0);
    for (int i = 0; i < 4; ++i)
        if (m_TransformFeedbackBuffers[i] == name)
            BindTransformFeedbackBuffer(i, 0);
    for (int i = 0; i < 24; ++i)
        if (m_StorageBuffers[i] == name)
            BindShaderStorageBuffer(i, 0);
    for (int i = 0; i < 8; ++i)
        if (m_AtomicCounterBuffers[i] == name)
            BindAtomicCounterBuffer(i, 0);
    // The attribute records hold buffer names too. Clearing them makes the next SetVertexAttribute
    // send its pointer again even if a new buffer gets the old name and the same layout.
    for (AttributeRecord& r : m_Attributes)
        if (r.buffer == name)
            r = {};
    gl.glDeleteBuffers(1, &name);
    name = GLuint(-1);
}

// Brings GL and the cache together after a context change or after other code has used the
// context. Init must have succeeded first, since the loops and branches follow the capabilities.
void GLWrapperGLES::ResetState()
{
    m_Context = GetCurrentNativeContext();
    // With the cache invalid, the setters used below call GL even where the recorded value already
    // matches. It becomes valid again on the last line, once the records hold what was set.
    m_CacheValid = 0;
    m_Capabilities = 0;
    const GraphicsCapsGLES& c = m_Caps;
    for (int cap : { kGLCapDepthTest, kGLCapBlend, kGLCapSampleAlphaToCoverage, kGLCapStencilTest, kGLCapPolygonOffsetFill,
             kGLCapScissorTest })
        DisableCapability(cap);
    // The enum for this switch is accepted only by contexts with write control; elsewhere the call
    // would raise an error.
    if (c.hasSRGBWriteControl)
        DisableCapability(kGLCapFramebufferSRGB);
    EnableCapability(kGLCapDither);
    // Depth ends up enabled with a test that lets everything pass and with writes off, so drawing
    // neither depends on the depth buffer nor changes it.
    gl.glDepthMask(GL_FALSE);
    EnableCapability(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : { GL_FRONT, GL_BACK })
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(255);
    m_StencilValid = false;
    SetCullMode(2);
    gl.glFrontFace(GL_CW);
    // Where sampler objects exist, the units in use are set to 0 just below. Elsewhere the records
    // stay at GLuint(-1), which means unknown.
    for (GLuint& s : m_UnitSamplers)
        s = GLuint(-1);
    if (c.hasSamplerObjects)
        for (int u = 0; u < c.maxTextureImageUnits; ++u)
            BindSampler(u, 0);
    // Targets left at GLuint(-1) match no real buffer, so their next bind reaches GL. The two that
    // are unbound directly below are recorded as 0.
    for (GLuint& b : m_Buffers)
        b = GLuint(-1);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_Buffers[kGLBufferArray] = m_Buffers[kGLBufferElementArray] = 0;
    if (c.hasDrawIndirect)
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (c.hasCopyBuffer)
    {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    for (int i = 0; i < c.maxUniformBufferBindings; ++i)
    {
        m_UniformBuffers[i] = GLuint(-1);
        BindUniformBuffer(i, 0);
    }
    for (int i = 0; i < c.maxTransformFeedbackBuffers; ++i)
    {
        m_TransformFeedbackBuffers[i] = GLuint(-1);
        BindTransformFeedbackBuffer(i, 0);
    }
    if (c.hasComputeShaders)
    {
        for (int i = 0; i < c.maxStorageBufferBindings; ++i)
        {
            m_StorageBuffers[i] = GLuint(-1);
            BindShaderStorageBuffer(i, 0);
        }
        for (int i = 0; i < c.maxAtomicCounterBufferBindings; ++i)
        {
            m_AtomicCounterBuffers[i] = GLuint(-1);
            BindAtomicCounterBuffer(i, 0);
        }
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
    m_Program = 0;
    m_ProgramHasTessellation = false;
    gl.glUseProgram(0);
    m_ActiveUnit = -1;
    // Counting down leaves unit 0 active at the end, both in GL and in m_ActiveUnit.
    for (int u = c.maxTextureImageUnits - 1; u >= 0; --u)
    {
        m_UnitTextures[u] = 0;
        BindTextureOnUnit(u, 0, GL_TEXTURE_2D);
    }
    // ES 2.0 has no row length parameter.
    if (c.level != kGLLevelES20)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows are tightly packed. A row of five 3-byte pixels is 15 bytes, but GL's default alignment
    // of 4 would expect 16 and skew each following row.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Neither binding matches this value, so both calls below reach GL. Drawing goes to the
    // framebuffer the host names as its main display, reading to framebuffer 0.
    m_DrawFramebuffer = m_ReadFramebuffer = { GLuint(-1), kNoContextHandle };
    BindFramebuffer(0, { HostMainDisplayFramebuffer(), m_Context });
    BindFramebuffer(1, { 0, m_Context });
    if (c.hasVertexArrayObjects)
    {
        // Vertex arrays belong to one context, so a change of context needs a new one.
        // glIsVertexArray also catches a name that the context no longer knows.
        if (m_DefaultVertexArray.context != m_Context || !gl.glIsVertexArray(m_DefaultVertexArray.name))
            m_DefaultVertexArray = GenVertexArray();
        m_VertexArray = { GLuint(-1), kNoContextHandle };
        BindVertexArray(m_DefaultVertexArray);
    }
    // The enable flags are part of the bound vertex array, so this has to come after the default
    // one is bound.
    for (int i = 0; i < c.maxVertexAttributes && i < 15; ++i)
        gl.glDisableVertexAttribArray(GLuint(i));
    m_EnabledAttributes = 0;
    for (AttributeRecord& r : m_Attributes)
        r = {};
    m_CacheValid = 1;
}
