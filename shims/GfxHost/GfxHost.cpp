/*
 * Owns the process's single EGL display and the contexts and surfaces made on it, and passes the
 * renderer's calls on to hooks the host installs. The display has to be opened before contexts or
 * surfaces can be made, and closing it destroys those still registered. Everything shares one
 * state object; a lock covers opening, closing, creating, destroying and the context-reset flag.
 * When the renderer asks for its context, the hooks choose it first and the registered master
 * context is the fallback.
 */
#include "shims/GfxHost/GfxHost.h"

#include <EGL/egl.h>
#include <time.h>
#include <EGL/eglext.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// All that is known about the open display. The two vectors list what was created here and not yet
// destroyed: the destroy functions ignore handles that are not in them, and closing walks them to
// clean up. The master context is a borrowed handle, cleared when that context is destroyed.
struct DisplayState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    GfxHostPlatform platform = GfxHostPlatform::Surfaceless;
    bool noConfigContext = false;
    bool surfacelessContext = false;
    bool colorspace = false; // window surfaces may encode their writes as sRGB
    EGLConfig windowConfig = nullptr; // config of every context when no-config contexts are missing
    std::vector<EGLContext> contexts;
    std::vector<EGLSurface> surfaces;
    void* master = nullptr;
    GfxHostHooks hooks;
    // A reset of the context not yet told to the device.
    bool contextReset = false;
    VororFrameStats presentedStats{};
};

DisplayState& State()
{
    static DisplayState state;
    return state;
}

// Recursive, so a thread that already holds it can enter another locking function without blocking
// itself.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

// eglGetError returns the calling thread's last error and resets it, so this has to run before any
// further EGL call. With a null `error` the EGL error is left unread.
void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text + " (" + GfxHostErrorName(eglGetError()) + ")";
}

bool HasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name))
    {
        // Only whole names count, because extension names can be prefixes of others. A search for
        // "EGL_KHR_image" that lands on "EGL_KHR_image_base" finds '_' after the match and goes
        // on. At the start of the list the first test succeeds, so the byte before it is not read.
        bool startOk = at == list || at[-1] == ' ';
        bool endOk = at[length] == '\0' || at[length] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Configs that render OpenGL ES 3 with 8-bit colour: those with a depth and
// stencil buffer first (a window draws its cameras straight into its own
// surface, which has no other), then those without alpha: a window's default
// visual usually has none, and a config whose visual differs from the
// window's cannot make its surface.
std::vector<EGLConfig> CandidateConfigs(EGLDisplay display, bool window)
{
    // The colour sizes are minimums to EGL, so configs with deeper colour can also be returned.
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, window ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_NONE};
    EGLint count = 0;
    // The first call, with no array, only asks how many configs match; the second fills the array,
    // which is then cut to the number really written.
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0)
        return {};
    std::vector<EGLConfig> configs(count);
    eglChooseConfig(display, attributes, configs.data(), count, &count);
    configs.resize(count);
    auto depthAndStencil = [display](EGLConfig c) {
        EGLint depth = 0, stencil = 0;
        eglGetConfigAttrib(display, c, EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(display, c, EGL_STENCIL_SIZE, &stencil);
        return depth >= 24 && stencil >= 8;
    };
    // Depth and stencil weigh more than alpha, and the stable sort keeps EGL's own order among
    // equals. Of A (24/8, alpha 8), B (no depth, alpha 0) and C (24/8, alpha 0) the result is C,
    // A, B.
    std::stable_sort(configs.begin(), configs.end(), [display, depthAndStencil](EGLConfig a, EGLConfig b) {
        const bool fullA = depthAndStencil(a), fullB = depthAndStencil(b);
        if (fullA != fullB)
            return fullA;
        EGLint alphaA = 0, alphaB = 0;
        eglGetConfigAttrib(display, a, EGL_ALPHA_SIZE, &alphaA);
        eglGetConfigAttrib(display, b, EGL_ALPHA_SIZE, &alphaB);
        return alphaA < alphaB;
    });
    return configs;
}
} // namespace

// Returns string literals, so the pointer stays valid for the whole process and must not be freed.
const char* GfxHostErrorName(int eglError)
{
    switch (eglError)
    {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "unknown EGL error";
    }
}

namespace
{
// True when a small file can be written and kept in the folder, or in the
// nearest folder above it that exists (where the folder would be made).
bool CanKeepFilesIn(std::string folder)
{
    struct stat st;
    // Drops one path component per round until something exists: with ~/.cache present but no
    // mesa_shader_cache in it, the second round tests ~/.cache. A relative name with no slash left
    // becomes empty, which ends the loop and counts as not writable.
    while (!folder.empty() && stat(folder.c_str(), &st) != 0)
        folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    if (folder.empty() || !S_ISDIR(st.st_mode))
        return false;
    std::string probe = folder + "/.shader-cache-probe-XXXXXX";
    // mkstemp replaces the X's in place and creates the file exclusively, so processes starting
    // together probe with different files. `probe` then holds the real name for the unlink.
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return false;
    // A full disk takes a name but not the blocks behind it.
    static const char kBlock[65536] = {};
    // A short write counts as failure. The fsync matters because a file system may allocate blocks
    // late and report the lack of room only when the data is flushed.
    const bool kept = write(fd, kBlock, sizeof kBlock) == ssize_t(sizeof kBlock) && fsync(fd) == 0;
    close(fd);
    unlink(probe.c_str());
    return kept;
}

// The driver keeps compiled shaders in a disk cache it maps into memory; on
// a full or read-only disk a store into that map ends the process with
// SIGBUS. When its folder cannot keep a file, the driver starts without the
// cache (a choice the person made in the environment stands).
void StartWithoutAnUnwritableShaderCache()
{
    // Any value counts as the person's choice, even an empty one, since only the variable's
    // presence is tested.
    if (std::getenv("MESA_SHADER_CACHE_DISABLE") != nullptr)
        return;
    std::string folder;
    // The first usable setting wins: the driver's own folder, then the XDG cache folder, then the
    // home folder. The last two must be absolute paths. With none of them there is no folder to
    // test and the environment stays as it is.
    if (const char* dir = std::getenv("MESA_SHADER_CACHE_DIR"); dir != nullptr && *dir != '\0')
        folder = dir;
    else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/')
        folder = std::string(cache) + "/mesa_shader_cache";
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        folder = std::string(home) + "/.cache/mesa_shader_cache";
    else
        return;
    if (!CanKeepFilesIn(folder))
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

// The software rasteriser's worker threads signal a fence under its lock
// while the thread that drew may see it signalled without that lock and free
// it: now and then the worker then writes into freed memory and the process
// dies later of a damaged heap (seen once in a few thousand headless runs).
// Rasterising on the drawing thread itself has no such workers; it costs the
// headless app about a tenth of its frame rate. Drivers of real graphics
// hardware do not read the setting, and one the person made stands.
void RasteriseInSoftwareOnTheDrawingThread()
{
    // The final 0 tells setenv to keep a value that is already there.
    setenv("LP_NUM_THREADS", "0", 0);
}
} // namespace

// Opening the same platform again succeeds and keeps the existing display; the native display
// passed then is not looked at. To change platform, the display has to be closed first.
bool GfxHostOpenDisplay(GfxHostPlatform platform, void* nativeDisplay, std::string* error)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DisplayState& s = State();
    if (s.display != EGL_NO_DISPLAY)
    {
        if (s.platform == platform)
            return true;
        if (error)
            *error = "an EGL display of another platform is already open";
        return false;
    }
    // Both settings are environment variables the driver reads for itself, so they have to be in
    // place before EGL loads and initialises it below.
    StartWithoutAnUnwritableShaderCache();
    RasteriseInSoftwareOnTheDrawingThread();
    // With no display given, this asks for the extensions of EGL itself. An EGL that cannot answer
    // returns null, which HasExtension treats as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
    {
        SetError(error, "EGL cannot open displays by platform");
        return false;
    }
    EGLenum eglPlatform = 0;
    if (platform == GfxHostPlatform::Surfaceless)
    {
        // A non-null function pointer does not prove that a platform is supported, so the
        // extension list is asked as well.
        if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        {
            if (error)
                *error = "EGL has no surfaceless platform";
            return false;
        }
        // This platform has no native display, so whatever the caller passed is replaced by the
        // default one.
        eglPlatform = EGL_PLATFORM_SURFACELESS_MESA;
        nativeDisplay = EGL_DEFAULT_DISPLAY;
    }
    else
    {
        // The EXT and KHR extensions use the same number for the X11 platform, so either one is
        // enough for the constant below.
        if (!HasExtension(clientExtensions, "EGL_EXT_platform_x11") && !HasExtension(clientExtensions, "EGL_KHR_platform_x11"))
        {
            if (error)
                *error = "EGL has no X11 platform";
            return false;
        }
        eglPlatform = EGL_PLATFORM_X11_KHR;
    }
    EGLDisplay display = getPlatformDisplay(eglPlatform, nativeDisplay, nullptr);
    if (display == EGL_NO_DISPLAY)
    {
        SetError(error, "no EGL display");
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
    {
        SetError(error, "EGL display does not initialise");
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        SetError(error, "EGL does not offer OpenGL ES");
        // The state does not hold the display yet, so GfxHostCloseDisplay could not end it later;
        // it has to be terminated here.
        eglTerminate(display);
        return false;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // The state is filled only after every step has succeeded. A failed opening therefore leaves
    // the display marked closed, and it can be tried again.
    s.display = display;
    s.platform = platform;
    s.noConfigContext = HasExtension(extensions, "EGL_KHR_no_config_context") || HasExtension(extensions, "EGL_MESA_configless_context");
    s.surfacelessContext = HasExtension(extensions, "EGL_KHR_surfaceless_context");
    s.colorspace = HasExtension(extensions, "EGL_KHR_gl_colorspace");
    s.windowConfig = nullptr;
    return true;
}

// Does nothing when no display is open. Hooks and a pending reset report survive closing, while
// every context and surface handle given out before becomes invalid.
void GfxHostCloseDisplay()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DisplayState& s = State();
    if (s.display == EGL_NO_DISPLAY)
        return;
    // This releases what is current on the calling thread only. EGL puts off destroying an object
    // that is still current, so the release comes before the loops.
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (EGLSurface surface : s.surfaces)
        eglDestroySurface(s.display, surface);
    for (EGLContext context : s.contexts)
        eglDestroyContext(s.display, context);
    s.surfaces.clear();
    s.contexts.clear();
    s.master = nullptr;
    eglTerminate(s.display);
    eglReleaseThread();
    s.display = EGL_NO_DISPLAY;
    s.windowConfig = nullptr;
}

bool GfxHostDisplayIsOpen()
{
    return State().display != EGL_NO_DISPLAY;
}

// Before the first opening this reads Surfaceless, and after closing it still gives the last
// platform, so it means something only while GfxHostDisplayIsOpen is true.
GfxHostPlatform GfxHostGetPlatform()
{
    return State().platform;
}

// The context is returned without being made current. A non-null `share` is a context whose
// textures, buffers and other shareable objects the new one will see.
void* GfxHostCreateContext(int esMajorVersion, void* share, std::string* error)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DisplayState& s = State();
    if (s.display == EGL_NO_DISPLAY)
    {
        if (error)
            *error = "no EGL display is open";
        return nullptr;
    }
    if (esMajorVersion != 2 && esMajorVersion != 3)
    {
        if (error)
            *error = "unsupported OpenGL ES version " + std::to_string(esMajorVersion);
        return nullptr;
    }
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!s.noConfigContext)
    {
        // Without configless contexts every context and surface shares one
        // config, so that any context can draw to any surface.
        if (!s.windowConfig)
        {
            std::vector<EGLConfig> configs = CandidateConfigs(s.display, s.platform == GfxHostPlatform::X11);
            if (configs.empty())
            {
                SetError(error, "no EGL config renders OpenGL ES 3");
                return nullptr;
            }
            // The choice then holds until the display is closed, and GfxHostCreateWindowSurface
            // uses it too. Choosing again for a later context could give one that does not match
            // the existing surfaces.
            s.windowConfig = configs.front();
        }
        config = s.windowConfig;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, esMajorVersion, EGL_NONE};
    EGLContext context = eglCreateContext(s.display, config, share ? static_cast<EGLContext>(share) : EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        SetError(error, "cannot create an OpenGL ES " + std::to_string(esMajorVersion) + " context");
        return nullptr;
    }
    s.contexts.push_back(context);
    return context;
}

void GfxHostDestroyContext(void* context)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DisplayState& s = State();
    // A null, unknown or already destroyed handle is not in the list and is ignored, so EGL is not
    // given a stale handle.
    auto it = std::find(s.contexts.begin(), s.contexts.end(), static_cast<EGLContext>(context));
    if (it == s.contexts.end())
        return;
    // Destroying a current context would only mark it for later deletion, so it is released from
    // this thread first.
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.display, context);
    s.contexts.erase(it);
    if (s.master == context)
        s.master = nullptr;
}

void* GfxHostCreateWindowSurface(unsigned long nativeWindow, bool srgb, std::string* error)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DisplayState& s = State();
    if (s.display == EGL_NO_DISPLAY || s.platform != GfxHostPlatform::X11)
    {
        if (error)
            *error = "window surfaces need an open X11 display";
        return nullptr;
    }
    auto createPlatformWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    if (!createPlatformWindowSurface)
    {
        SetError(error, "EGL cannot create platform window surfaces");
        return nullptr;
    }
    std::vector<EGLConfig> configs;
    // Once contexts are tied to a config, a surface with another one could not be used with them,
    // so only that config is tried. Otherwise the candidates are tried in their sorted order until
    // one fits the window's visual.
    if (s.windowConfig)
        configs.push_back(s.windowConfig);
    else
        configs = CandidateConfigs(s.display, true);
    const EGLint srgbAttributes[] = { EGL_GL_COLORSPACE_KHR, EGL_GL_COLORSPACE_SRGB_KHR, EGL_NONE };
    const EGLint* attributes = srgb ? srgbAttributes : nullptr;
    if (srgb && !s.colorspace)
    {
        SetError(error, "EGL cannot make sRGB window surfaces");
        return nullptr;
    }
    for (EGLConfig config : configs)
    {
        // The platform call takes the address of the X11 window id, not the id itself as
        // eglCreateWindowSurface does.
        EGLSurface surface = createPlatformWindowSurface(s.display, config, &nativeWindow, attributes);
        if (surface != EGL_NO_SURFACE)
        {
            s.surfaces.push_back(surface);
            return surface;
        }
    }
    SetError(error, srgb ? "cannot create an sRGB window surface" : "cannot create a window surface");
    return nullptr;
}

void GfxHostDestroySurface(void* surface)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DisplayState& s = State();
    auto it = std::find(s.surfaces.begin(), s.surfaces.end(), static_cast<EGLSurface>(surface));
    if (it == s.surfaces.end())
        return;
    // GfxHostMakeCurrent binds one surface for both drawing and reading, so checking the draw
    // surface covers both.
    if (eglGetCurrentSurface(EGL_DRAW) == surface)
    {
        // Keep the context current without the surface going away under it.
        EGLContext current = eglGetCurrentContext();
        // Without the surfaceless extension EGL refuses a context that has no surface, so the
        // context is released as well and must be made current again before more drawing.
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.surfacelessContext ? current : EGL_NO_CONTEXT);
    }
    eglDestroySurface(s.display, surface);
    s.surfaces.erase(it);
}

// The outputs are written only when both queries succeed; on false they keep their old values.
bool GfxHostQuerySurfaceSize(void* surface, int* width, int* height)
{
    DisplayState& s = State();
    EGLint w = 0, h = 0;
    if (!surface || !eglQuerySurface(s.display, surface, EGL_WIDTH, &w) || !eglQuerySurface(s.display, surface, EGL_HEIGHT, &h))
        return false;
    *width = w;
    *height = h;
    return true;
}

// Null for both arguments releases the thread's context. A context with a null surface needs the
// surfaceless extension. The binding belongs to the calling thread alone.
bool GfxHostMakeCurrent(void* context, void* surface)
{
    DisplayState& s = State();
    if (s.display == EGL_NO_DISPLAY)
        return false;
    EGLSurface drawable = surface ? static_cast<EGLSurface>(surface) : EGL_NO_SURFACE;
    return eglMakeCurrent(s.display, drawable, drawable, context ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT) == EGL_TRUE;
}

void* GfxHostGetCurrentContext()
{
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

void* GfxHostGetCurrentSurface()
{
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    return surface == EGL_NO_SURFACE ? nullptr : surface;
}

bool GfxHostSwapBuffers(void* surface)
{
    DisplayState& s = State();
    if (s.display == EGL_NO_DISPLAY || !surface)
        return false;
    // EGL requires the surface to be bound to the calling thread's current context when it is
    // swapped.
    return eglSwapBuffers(s.display, static_cast<EGLSurface>(surface)) == EGL_TRUE;
}

// EGL applies the interval to the surface current on the calling thread, so make the window's
// surface current first. 0 swaps without waiting for the display's refresh.
void GfxHostSetSwapInterval(int interval)
{
    DisplayState& s = State();
    if (s.display != EGL_NO_DISPLAY)
        eglSwapInterval(s.display, interval);
}

GfxHostScopedContext::GfxHostScopedContext(void* context, void* surface)
    : m_PreviousContext(GfxHostGetCurrentContext())
    , m_PreviousSurface(GfxHostGetCurrentSurface())
    , m_Switched(false)
{
    // A null context means no switch, and asking for the pair already current skips a needless
    // rebind. If the switch fails, m_Switched stays false and the destructor leaves the binding
    // alone.
    if (context && (context != m_PreviousContext || surface != m_PreviousSurface))
        m_Switched = GfxHostMakeCurrent(context, surface);
}

// Restores the pair seen at construction, which may be no context at all. It has to run on the
// same thread, and nested scopes must end in reverse order, as they do for locals.
GfxHostScopedContext::~GfxHostScopedContext()
{
    if (m_Switched)
        GfxHostMakeCurrent(m_PreviousContext, m_PreviousSurface);
}

// Replaces the whole set with a copy; a hook left unset in the new set is gone, not inherited from
// the old one. GfxHostGetHooks returns a reference to this stored set, so a later install shows
// through it.
void GfxHostInstallHooks(const GfxHostHooks& hooks)
{
    State().hooks = hooks;
}

const GfxHostHooks& GfxHostGetHooks()
{
    return State().hooks;
}

// Only the handle is noted: the context is neither made current nor owned through this call.
// CreateHostGLContext refuses to work until one is set.
void GfxHostSetMasterContext(void* context)
{
    State().master = context;
}

void* GfxHostGetMasterContext()
{
    return State().master;
}

// Hooks are optional throughout: a missing one means a default result here, or no call at all in
// the functions that return nothing.
int HostGetRenderingAPI()
{
    const GfxHostHooks& h = State().hooks;
    return h.renderingAPI ? h.renderingAPI() : 0;
}

void HostNotifyGfxInited()
{
    const GfxHostHooks& h = State().hooks;
    if (h.notifyGfxInited)
        h.notifyGfxInited();
}

void* HostGetCurrentGLContext()
{
    return GfxHostGetCurrentContext();
}

void HostInitRendering()
{
    const GfxHostHooks& h = State().hooks;
    if (h.initRendering)
        h.initRendering();
}

int MakeHostGLContextCurrent()
{
    const GfxHostHooks& h = State().hooks;
    // The host's hook is asked on each call, so the main context can change between calls; the
    // master context steps in when the hook is unset or returns null.
    void* context = h.mainContext ? h.mainContext() : nullptr;
    if (!context)
        context = State().master;
    GfxHostMakeCurrent(context, h.mainSurface ? h.mainSurface() : nullptr);
    return 1;
}

bool CreateHostGLContext(int /*api*/)
{
    if (!State().master)
        return false;
    // The host's rendering set-up runs before the context is made current here, so the binding
    // made last is the main one, whatever the hook left current.
    HostInitRendering();
    MakeHostGLContextCurrent();
    return true;
}

void ClearHostGLContext()
{
    GfxHostMakeCurrent(nullptr, nullptr);
}

// Reading and clearing happen under one hold of the lock, so a report from another thread is
// either seen now or kept for the next call. Each report is handed over once.
bool QueryHostGLContextLost(bool* wasReset)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (wasReset)
        *wasReset = State().contextReset;
    State().contextReset = false;
    return true;
}

// Only sets a flag, so several reports before the next query count as one reset.
void GfxHostReportContextReset()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    State().contextReset = true;
}

void PresentHostFrame(const VororFrameStats& stats)
{
    State().presentedStats = stats;
    const GfxHostHooks& h = State().hooks;
    if (h.presentFrame)
        h.presentFrame();
}

void HostStartFrameRendering()
{
    const GfxHostHooks& h = State().hooks;
    if (h.startFrameRendering)
        h.startFrameRendering();
}

void HostEndFrameRendering()
{
    const GfxHostHooks& h = State().hooks;
    if (h.endFrameRendering)
        h.endFrameRendering();
}

// Without the hook the answer is 0, OpenGL's name for the default framebuffer, that of the current
// surface.
unsigned HostMainDisplayFramebuffer()
{
    const GfxHostHooks& h = State().hooks;
    return h.mainFramebuffer ? h.mainFramebuffer() : 0;
}

// Seconds since the first call of this function, not since the process began. The boot-time clock
// also counts time the machine spent suspended.
double GetTimeSinceStartup()
{
    static std::atomic<double> base{-1.0};
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double seconds = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    double expected = -1.0;
    // -1 marks a base not yet set, which the clock itself cannot produce. The first caller stores
    // its reading and gets 0; if threads race, one wins and the others measure from its base. A
    // first call at 5000.25 returns 0, and one at 5003.75 returns 3.5.
    if (base.compare_exchange_strong(expected, seconds))
        return 0.0;
    return seconds - base.load();
}
