#pragma once

#include <cstdint>
#include <string>

// The one interface through which the graphics device reaches the host's
// rendering: an EGL display, OpenGL ES contexts that share one master
// context, window surfaces and present. Headless runs use EGL's surfaceless
// platform; the host then renders into framebuffer objects of its own.
// Every function runs on the thread that drives rendering.

enum class GfxHostPlatform
{
    Surfaceless, // no window system: render to framebuffer objects only
    X11,         // window surfaces on an X display
};

// Opens the process's EGL display. `nativeDisplay` is the X display for X11
// and ignored for surfaceless. Opening twice keeps the first display and
// fails when the platforms differ.
bool GfxHostOpenDisplay(GfxHostPlatform platform, void* nativeDisplay, std::string* error);
// Destroys every context and surface still alive and terminates the display.
void GfxHostCloseDisplay();
bool GfxHostDisplayIsOpen();
GfxHostPlatform GfxHostGetPlatform();

// A new OpenGL ES context of the given major version (2 or 3) sharing objects
// with `share` (null: none). Null on failure, with the EGL error in `error`.
void* GfxHostCreateContext(int esMajorVersion, void* share, std::string* error);
void GfxHostDestroyContext(void* context);

// A window surface on a native X window, whose writes are encoded as sRGB
// when `srgb` is set (a project in linear colour space). Null on failure.
void* GfxHostCreateWindowSurface(unsigned long nativeWindow, bool srgb, std::string* error);
void GfxHostDestroySurface(void* surface);
// The surface's size in pixels as the window system reports it.
bool GfxHostQuerySurfaceSize(void* surface, int* width, int* height);

// Makes the context current on the calling thread with the surface for
// drawing and reading (null surface: surfaceless). A null context releases
// the current one.
bool GfxHostMakeCurrent(void* context, void* surface);
void* GfxHostGetCurrentContext();
void* GfxHostGetCurrentSurface();
// Shows the surface's back buffer.
bool GfxHostSwapBuffers(void* surface);
// Swap interval of the current surface (0: do not wait for the display).
void GfxHostSetSwapInterval(int interval);

// The name of the EGL error last raised on this thread, e.g. "EGL_BAD_MATCH".
const char* GfxHostErrorName(int eglError);

// Makes a context current for a scope and restores the previous context and
// surface at its end.
class GfxHostScopedContext
{
public:
    GfxHostScopedContext(void* context, void* surface);
    ~GfxHostScopedContext();
    GfxHostScopedContext(const GfxHostScopedContext&) = delete;
    GfxHostScopedContext& operator=(const GfxHostScopedContext&) = delete;

private:
    void* m_PreviousContext;
    void* m_PreviousSurface;
    bool m_Switched;
};

// What the graphics device asks of the host, answered by the host layer that
// installs these hooks (the application controller). Any hook may be null.
struct GfxHostHooks
{
    int (*renderingAPI)() = nullptr;          // 0 none, 2 ES 2, 3 ES 3
    void (*notifyGfxInited)() = nullptr;      // the device is up
    void (*initRendering)() = nullptr;        // the main display sets up its surface
    void* (*mainContext)() = nullptr;         // the main display's context
    void* (*mainSurface)() = nullptr;         // its window surface or null
    void (*presentFrame)() = nullptr;         // show the finished frame
    void (*startFrameRendering)() = nullptr;
    void (*endFrameRendering)() = nullptr;
    unsigned (*mainFramebuffer)() = nullptr;  // GL name the engine renders the main display into
};
void GfxHostInstallHooks(const GfxHostHooks& hooks);
const GfxHostHooks& GfxHostGetHooks();

// The master context made when the rendering API was chosen; every display's
// context shares with it.
void GfxHostSetMasterContext(void* context);
void* GfxHostGetMasterContext();

// Graphics-device side of the host, in the graphics device's own terms.
int HostGetRenderingAPI();
void HostNotifyGfxInited();
void* HostGetCurrentGLContext();
// Takes the master context, has the main display set up its rendering and
// makes the main display's context current; true when a master context exists.
bool CreateHostGLContext(int api);
// Makes the main display's context current; always 1.
int MakeHostGLContextCurrent();
void ClearHostGLContext();
// The context is always usable here; `wasReset` tells (once) of a reset
// since the last question, after which everything on the context is made again.
bool QueryHostGLContextLost(bool* wasReset);
// The window system reset the context (the input script's `context-lost`
// stands for it): the device hears of it at its next question.
void GfxHostReportContextReset();
// What a presented frame hands the host: the engine's shared frame figures
// in the first seven fields and the tenth, the device's own in the others.
struct VororFrameStats
{
    uint64_t values[9];
    uint32_t count;
};
void PresentHostFrame(const VororFrameStats& stats);
void HostInitRendering();
void HostStartFrameRendering();
void HostEndFrameRendering();
// The framebuffer that stands for the main display's back buffer.
unsigned HostMainDisplayFramebuffer();

// Seconds on the boot-relative clock since the first call, which returns 0:
// the engine's common time base. Safe from any thread once the first call
// (made at process start) has returned.
double GetTimeSinceStartup();
