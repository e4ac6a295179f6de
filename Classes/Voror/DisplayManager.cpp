/*
 * Builds, presents and releases the OpenGL ES surfaces of the connected screens. Each
 * DisplayConnection owns one surface and its context, and the DisplayManager singleton owns the
 * connections and names one of them main. A frame is drawn into the multisample, scaled or system
 * framebuffer, whichever comes first in that order, then resolved, stretched to the screen size
 * and swapped. Buffers are built in the order system, target, depth, because each step uses what
 * the one before it chose. InitRenderingGLES must run before the first surface is built, since its
 * capability flags steer that work.
 */
#include "Classes/Voror/DisplayManager.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Classes/Voror/EngineHost.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
// Written by InitRenderingGLES and read by the buffer functions below and through
// GetGLESRenderingCaps.
GLESRenderingCaps g_Caps;

bool HasGLExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        // Compares the whole name, so a longer extension name that merely contains this one does
        // not match.
        if (ext && std::string(ext) == name)
            return true;
    }
    return false;
}

// Tells the driver that the contents are no longer needed. It only saves memory traffic, so
// skipping it without the capability does not change the picture.
void InvalidateAttachments(GLenum target, std::initializer_list<GLenum> attachments)
{
    if (g_Caps.discard)
        glInvalidateFramebuffer(target, GLsizei(attachments.size()), attachments.begin());
}

// The framebuffer that shows the picture: the window's default framebuffer,
// or the headless colour buffer's.
GLuint DisplayedFramebuffer(const VororDisplaySurfaceGLES* s)
{
    // For a window this is 0, which GL takes as the default framebuffer of the current surface.
    return s->systemFramebuffer;
}

// Needs the surface's context current while GL names exist. Each handle is cleared after deletion,
// so a second call finds nothing to delete.
void ReleaseSystemBuffers(VororDisplaySurfaceGLES* s)
{
    if (s->systemFramebuffer)
        glDeleteFramebuffers(1, &s->systemFramebuffer);
    if (s->systemColorRenderbuffer)
        glDeleteRenderbuffers(1, &s->systemColorRenderbuffer);
    s->systemFramebuffer = 0;
    s->systemColorRenderbuffer = 0;
    if (s->eglSurface)
    {
        GfxHostDestroySurface(s->eglSurface);
        s->eglSurface = nullptr;
    }
    s->hasSystemBuffers = false;
}

void SetupSystemBuffers(VororDisplaySurfaceGLES* s)
{
    ReleaseSystemBuffers(s);
    // A project in linear colour space writes linear values that the surface
    // encodes as sRGB; the texture stages after it decode and encode again.
    s->colorFormat = s->srgbFormat ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    if (s->nativeWindow)
    {
        std::string error;
        s->eglSurface = GfxHostCreateWindowSurface(s->nativeWindow, s->srgbFormat != 0, &error);
        if (!s->eglSurface && s->srgbFormat)
        {
            // Shown unencoded, darker, rather than not at all.
            ConsolePrintf("Rendering surface: %s; a linear project's colours show darker\n", error.c_str());
            // The target and multisample buffers take this format too, so it must follow the
            // surface really obtained. srgbFormat keeps the requested value, so the next
            // RecreateSurfaceGLES sees no format change and does not rebuild for it.
            s->colorFormat = GL_RGBA8;
            s->eglSurface = GfxHostCreateWindowSurface(s->nativeWindow, false, &error);
        }
        if (!s->eglSurface)
        {
            ConsolePrintf("Rendering surface: %s\n", error.c_str());
            // hasSystemBuffers stays false, which makes the next RecreateSurfaceGLES try again
            // even if no size or setting changed.
            return;
        }
        // The caller's scope was opened with the previous surface, so the new one has to be made
        // current by hand before the GL work that follows.
        GfxHostMakeCurrent(s->context, s->eglSurface);
        GfxHostSetSwapInterval(0); // the display link paces the frames
    }
    else
    {
        // Without a window, a renderbuffer of the screen's size stands in for the window's back
        // buffer.
        glGenRenderbuffers(1, &s->systemColorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, s->systemColorRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, s->colorFormat, GLsizei(s->screenWidth), GLsizei(s->screenHeight));
        glGenFramebuffers(1, &s->systemFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, s->systemFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->systemColorRenderbuffer);
    }
    s->hasSystemBuffers = true;
    ++s->systemBuilds;
}

void ReleaseTargetBuffers(VororDisplaySurfaceGLES* s)
{
    // Unbinds first, so that none of the framebuffers deleted below is still in use.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (s->targetTexture)
        glDeleteTextures(1, &s->targetTexture);
    if (s->targetFramebuffer)
        glDeleteFramebuffers(1, &s->targetFramebuffer);
    if (s->msaaColorRenderbuffer)
        glDeleteRenderbuffers(1, &s->msaaColorRenderbuffer);
    if (s->msaaFramebuffer)
        glDeleteFramebuffers(1, &s->msaaFramebuffer);
    s->targetTexture = s->targetFramebuffer = s->msaaColorRenderbuffer = s->msaaFramebuffer = 0;
}

void SetupTargetBuffers(VororDisplaySurfaceGLES* s)
{
    ReleaseTargetBuffers(s);
    // An intermediate texture is needed only when the picture must be scaled, such as 960 by 540
    // shown on 1920 by 1080. With equal sizes targetFramebuffer stays 0 and the system framebuffer
    // takes its place.
    if (s->renderWidth != s->screenWidth || s->renderHeight != s->screenHeight)
    {
        GLint previous = 0;
        // Remembers the bound texture and restores it below, so a rebuild does not disturb the
        // texture state of other code using this context.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(1, &s->targetTexture);
        glBindTexture(GL_TEXTURE_2D, s->targetTexture);
        // The texture has one level only, and GL's default minifying filter expects mipmaps, which
        // would leave it incomplete for sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(s->colorFormat), GLsizei(s->renderWidth), GLsizei(s->renderHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &s->targetFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, s->targetFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->targetTexture, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    // A count of 0 or 1 means no multisampling; the engine then draws straight into the target or
    // system framebuffer.
    if (g_Caps.multisample && s->msaaSampleCount > 1)
    {
        glGenRenderbuffers(1, &s->msaaColorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, s->msaaColorRenderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s->msaaSampleCount, s->colorFormat, GLsizei(s->renderWidth), GLsizei(s->renderHeight));
        glGenFramebuffers(1, &s->msaaFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, s->msaaFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->msaaColorRenderbuffer);
    }
    ++s->targetBuilds;
}

void ReleaseDepthBuffer(VororDisplaySurfaceGLES* s)
{
    if (s->depthRenderbuffer)
        glDeleteRenderbuffers(1, &s->depthRenderbuffer);
    s->depthRenderbuffer = 0;
}

// Follows the drawing chain from its start: multisample, then scaled target, then system. A result
// of 0 is a window's default framebuffer.
GLuint FramebufferInUse(const VororDisplaySurfaceGLES* s)
{
    if (s->msaaFramebuffer)
        return s->msaaFramebuffer;
    if (s->targetFramebuffer)
        return s->targetFramebuffer;
    return s->systemFramebuffer;
}

// Must follow SetupTargetBuffers, because the buffer is attached to the framebuffer that step left
// in use. depthBuilds also counts calls that end without a buffer.
void SetupDepthBuffer(VororDisplaySurfaceGLES* s)
{
    ReleaseDepthBuffer(s);
    ++s->depthBuilds;
    if (s->noDepthAndStencil)
        return;
    GLuint framebuffer = FramebufferInUse(s);
    // A window's default framebuffer has the depth its config gave it.
    if (framebuffer == 0)
        return;
    bool packed = g_Caps.packedDepthStencil;
    // The packed format serves both attachments from one renderbuffer; without it there is depth
    // but no stencil.
    s->depthFormat = packed ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    glGenRenderbuffers(1, &s->depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->depthRenderbuffer);
    // Sample counts must agree across a framebuffer's attachments, or it is incomplete and cannot
    // be drawn to.
    if (s->msaaSampleCount > 1 && s->msaaFramebuffer)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s->msaaSampleCount, s->depthFormat, GLsizei(s->renderWidth), GLsizei(s->renderHeight));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, s->depthFormat, GLsizei(s->renderWidth), GLsizei(s->renderHeight));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->depthRenderbuffer);
    if (packed)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->depthRenderbuffer);
}

// Records the framebuffer the engine draws into; PreparePresentGLES binds it again after each
// frame. It must be refreshed after a rebuild, since the old name may have been deleted.
void WrapEngineSurfaces(VororDisplaySurfaceGLES* s)
{
    s->engineFramebuffer = FramebufferInUse(s);
    glBindFramebuffer(GL_FRAMEBUFFER, s->engineFramebuffer);
}
} // namespace

void InitRenderingGLES(int api)
{
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
    {
        ConsolePrintf("api == apiOpenGLES2 || api == apiOpenGLES3\n");
        std::abort();
    }
    // Every context this host makes offers the OpenGL ES 3 core.
    g_Caps.multisample = true;
    g_Caps.discard = true;
    g_Caps.packedDepthStencil = true;
    // Extensions can be queried only with a current context; without one the values set above
    // stand.
    if (api == apiOpenGLES2 && GfxHostGetCurrentContext())
    {
        g_Caps.discard = HasGLExtension("GL_EXT_discard_framebuffer");
        g_Caps.packedDepthStencil = HasGLExtension("GL_OES_packed_depth_stencil");
    }
}

const GLESRenderingCaps& GetGLESRenderingCaps()
{
    return g_Caps;
}

// Compares the wanted settings with the stored ones, stores the new ones, then rebuilds just the
// buffers that depend on a change. A new sample count alone rebuilds target and depth; a new depth
// setting alone rebuilds only depth.
void RecreateSurfaceGLES(VororDisplaySurfaceGLES* s, const RenderingSurfaceParams& p, int screenWidth, int screenHeight)
{
    GfxHostScopedContext scope(s->context, s->eglSurface);
    // A screen that reports no size is treated as 1 by 1, so buffers are never requested with a
    // zero side.
    uint32_t newScreenW = uint32_t(std::max(screenWidth, 1));
    uint32_t newScreenH = uint32_t(std::max(screenHeight, 1));
    // The change flags must all be computed before the stored values are overwritten below.
    bool screenChanged = newScreenW != s->screenWidth || newScreenH != s->screenHeight;
    bool renderChanged = (p.renderWidth > 0 ? uint32_t(p.renderWidth) != s->renderWidth : s->screenWidth != newScreenW) ||
                         (p.renderHeight > 0 ? uint32_t(p.renderHeight) != s->renderHeight : s->screenHeight != newScreenH);
    // Stored sizes before the first build are 0, so the first call builds everything.
    renderChanged = renderChanged || s->renderWidth == 0;
    bool msaaChanged = g_Caps.multisample && s->msaaSampleCount != p.msaaSampleCount;
    bool depthChanged = s->noDepthAndStencil != p.noDepthAndStencil;
    // The colour space is known once the player's settings are read, after the first surface.
    bool formatChanged = s->srgbFormat != p.srgbFormat;

    s->screenWidth = newScreenW;
    s->screenHeight = newScreenH;
    // A size of 0 or less asks for the screen's own: -1 on a 1920 wide screen stores 1920.
    s->renderWidth = p.renderWidth > 0 ? uint32_t(p.renderWidth) : newScreenW;
    s->renderHeight = p.renderHeight > 0 ? uint32_t(p.renderHeight) : newScreenH;
    // Stored as 0 without multisampling, so later stages that test the count take the
    // single-sample path.
    s->msaaSampleCount = g_Caps.multisample ? p.msaaSampleCount : 0;
    s->wantsCVTextureCache = 0;
    s->srgbFormat = p.srgbFormat;
    s->noDepthAndStencil = p.noDepthAndStencil;

    bool systemRebuilt = false, targetRebuilt = false, depthRebuilt = false;
    if (screenChanged || formatChanged || !s->hasSystemBuffers)
    {
        // Runs before the target step, which copies the colour format settled here, including the
        // fallback to an unencoded one.
        SetupSystemBuffers(s);
        systemRebuilt = true;
    }
    if (screenChanged || renderChanged || msaaChanged || formatChanged)
    {
        SetupTargetBuffers(s);
        targetRebuilt = true;
    }
    // Includes the conditions that rebuild the target: a new framebuffer starts without depth, and
    // its size or sample count may differ.
    if (screenChanged || renderChanged || msaaChanged || depthChanged || formatChanged)
    {
        SetupDepthBuffer(s);
        depthRebuilt = true;
    }
    if (systemRebuilt || targetRebuilt || depthRebuilt)
        WrapEngineSurfaces(s);
}

// Frees the buffers but not the context, which the owning DisplayConnection destroys afterwards.
void ReleaseSurfaceGLES(VororDisplaySurfaceGLES* s)
{
    if (!s->context)
        return;
    GfxHostScopedContext scope(s->context, s->eglSurface);
    ReleaseTargetBuffers(s);
    ReleaseDepthBuffer(s);
    ReleaseSystemBuffers(s);
}

// Moves the finished frame along the chain without swapping. With 4 samples at 960 by 540 on a
// 1920 by 1080 screen, the multisample buffer is resolved into the target texture, which is then
// stretched into the displayed framebuffer.
void PreparePresentGLES(VororDisplaySurfaceGLES* s, RenderPluginDelegate* renderDelegate)
{
    GfxHostScopedContext scope(s->context, s->eglSurface);
    GLint w = GLint(s->renderWidth), h = GLint(s->renderHeight);
    GLuint resolveInto = s->targetFramebuffer ? s->targetFramebuffer : DisplayedFramebuffer(s);
    if (s->msaaFramebuffer)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s->msaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveInto);
        // GL ES resolves samples only between equal rectangles, so resolving and scaling have to
        // be two separate blits.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        InvalidateAttachments(GL_READ_FRAMEBUFFER, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
    // Called with or without multisampling, at the point where the single-sample frame is complete
    // but not yet stretched.
    if (renderDelegate)
        renderDelegate->onFrameResolved();
    if (s->targetFramebuffer)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s->targetFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, DisplayedFramebuffer(s));
        glBlitFramebuffer(0, 0, w, h, 0, 0, GLint(s->screenWidth), GLint(s->screenHeight), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    // After the copies these contents are spent and can be dropped. When the engine draws directly
    // into the displayed framebuffer neither block runs, so the picture about to be shown is kept.
    if (s->msaaFramebuffer)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, s->msaaFramebuffer);
        InvalidateAttachments(GL_FRAMEBUFFER, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
    if (s->targetFramebuffer)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, s->targetFramebuffer);
        InvalidateAttachments(GL_FRAMEBUFFER, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
    glBindFramebuffer(GL_FRAMEBUFFER, DisplayedFramebuffer(s));
    // Keep the engine's render target bound for the next frame.
    glBindFramebuffer(GL_FRAMEBUFFER, s->engineFramebuffer);
}

// Reads the frame at render size, not screen size, with GL's bottom row first. It opens no context
// scope, so the surface's context must already be current. Without a target texture a window's
// pixels must be read before the swap, which leaves the back buffer undefined.
bool ReadResolvedFrameGLES(const VororDisplaySurfaceGLES* s, std::vector<uint8_t>& rgba, int& width, int& height)
{
    width = int(s->renderWidth);
    height = int(s->renderHeight);
    if (width <= 0 || height <= 0)
        return false;
    // The caller's read framebuffer is put back at the end, so this can run in the middle of a
    // frame.
    GLint readBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->targetFramebuffer ? s->targetFramebuffer : DisplayedFramebuffer(s));
    rgba.resize(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
    return true;
}

void PresentSurfaceGLES(VororDisplaySurfaceGLES* s)
{
    // A headless surface has no eglSurface and nothing to swap; its picture stays in the
    // renderbuffer.
    if (s->context && s->eglSurface)
    {
        GfxHostScopedContext scope(s->context, s->eglSurface);
        GfxHostSwapBuffers(s->eglSurface);
    }
}

DisplayConnection::DisplayConnection(HostScreen* screen)
    : m_Screen(screen)
{
}

DisplayConnection::~DisplayConnection()
{
    if (m_Surface)
    {
        // The buffers live in the context, so they are released before it is destroyed. The screen
        // is not owned and is left alone.
        ReleaseSurfaceGLES(m_Surface.get());
        if (m_Surface->context)
            GfxHostDestroyContext(m_Surface->context);
    }
}

void DisplayConnection::screenSize(int* width, int* height) const
{
    *width = *height = 0;
    if (m_Screen && m_Screen->pixelSize)
        m_Screen->pixelSize(width, height);
}

// Prefers the size really built, then a requested size not yet applied, then the screen's own.
void DisplayConnection::renderingSize(int* width, int* height) const
{
    if (m_Surface && m_Surface->renderWidth > 0 && m_Surface->renderHeight > 0)
    {
        *width = int(m_Surface->renderWidth);
        *height = int(m_Surface->renderHeight);
    }
    else if (m_RequestedWidth > 0 && m_RequestedHeight > 0)
    {
        *width = m_RequestedWidth;
        *height = m_RequestedHeight;
    }
    else
        screenSize(width, height);
}

void DisplayConnection::initRendering()
{
    // Creation is attempted once. After a failure m_Surface still exists with a null context, so
    // users of the surface must test the context as well as the pointer.
    if (m_Surface)
        return;
    m_Surface = std::make_unique<VororDisplaySurfaceGLES>();
    m_Surface->api = HostGetRenderingAPI();
    m_Surface->nativeWindow = m_Screen ? m_Screen->nativeWindow : 0;
    std::string error;
    const int major = m_Surface->api == apiOpenGLES2 ? 2 : 3;
    m_Surface->context = GfxHostCreateContext(major, GfxHostGetMasterContext(), &error);
    // A driver without OpenGL ES 3 gave its ES 2 context as the master (selectRenderingAPI).
    if (!m_Surface->context && major == 3)
        m_Surface->context = GfxHostCreateContext(apiOpenGLES2, GfxHostGetMasterContext(), &error);
    if (!m_Surface->context)
        ConsolePrintf("Rendering surface: %s\n", error.c_str());
}

void DisplayConnection::recreateSurface(const RenderingSurfaceParams& params)
{
    // Creates the context on first use, so callers need not call initRendering themselves.
    initRendering();
    if (!m_Surface->context)
        return;
    int w = 0, h = 0;
    screenSize(&w, &h);
    RecreateSurfaceGLES(m_Surface.get(), params, w, h);
}

// Only records the wish. present applies it after the swap, so buffers are not replaced while a
// frame is being drawn into them.
void DisplayConnection::requestRenderingResolution(int width, int height)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::present(RenderPluginDelegate* renderDelegate)
{
    if (!m_Surface || !m_Surface->context)
        return;
    PreparePresentGLES(m_Surface.get(), renderDelegate);
    PresentSurfaceGLES(m_Surface.get());
    if (m_NeedRecreateSurface)
    {
        // Copies the surface's current settings so that the resolution is the only thing this
        // rebuild changes.
        RenderingSurfaceParams p;
        p.msaaSampleCount = m_Surface->msaaSampleCount;
        p.renderWidth = m_RequestedWidth;
        p.renderHeight = m_RequestedHeight;
        p.srgbFormat = m_Surface->srgbFormat;
        p.noDepthAndStencil = m_Surface->noDepthAndStencil;
        recreateSurface(p);
        m_NeedRecreateSurface = false;
        // Stores the size really used, which replaces a request of 0 or less with the screen's
        // size.
        m_RequestedWidth = int(m_Surface->renderWidth);
        m_RequestedHeight = int(m_Surface->renderHeight);
    }
}

namespace
{
std::unique_ptr<DisplayManager>& Singleton()
{
    static std::unique_ptr<DisplayManager> manager;
    return manager;
}
} // namespace

void DisplayManager::Initialize()
{
    // An earlier Instance call has already created the manager, so this also reports when
    // Initialize comes after it. The existing manager and its connections are kept.
    if (Singleton())
    {
        ConsolePrintf("[DisplayManager Initialize] called after creating handler\n");
        return;
    }
    Singleton() = std::make_unique<DisplayManager>();
}

DisplayManager& DisplayManager::Instance()
{
    if (!Singleton())
        Singleton() = std::make_unique<DisplayManager>();
    return *Singleton();
}

void DisplayManager::Destroy()
{
    // Destroys the connections with their surfaces, so references from Instance end here; a later
    // Instance call starts with an empty manager.
    Singleton().reset();
}

void DisplayManager::registerScreen(HostScreen* screen)
{
    for (auto& c : m_Connections)
        if (c->screen() == screen)
        {
            // Must be read before the connection is replaced. The replacement destroys the old
            // surface and context, and m_Main would otherwise point at the freed connection.
            bool wasMain = m_Main == c.get();
            c = std::make_unique<DisplayConnection>(screen);
            if (wasMain)
                m_Main = c.get();
            return;
        }
    m_Connections.push_back(std::make_unique<DisplayConnection>(screen));
    // The first screen registered becomes the main one.
    if (!m_Main)
        m_Main = m_Connections.back().get();
}

void DisplayManager::screenDidConnect(HostScreen* screen)
{
    registerScreen(screen);
    updateDisplayListInVoror();
}

void DisplayManager::screenDidDisconnect(HostScreen* screen)
{
    auto it = std::find_if(m_Connections.begin(), m_Connections.end(), [screen](const auto& c) { return c->screen() == screen; });
    if (it == m_Connections.end())
        return;
    // Cleared before the erase frees the connection. No other connection is promoted, so
    // mainDisplay gives null until a screen not yet known is registered.
    if (m_Main == it->get())
        m_Main = nullptr;
    m_Connections.erase(it);
    updateDisplayListInVoror();
}

DisplayConnection* DisplayManager::display(HostScreen* screen) const
{
    for (const auto& c : m_Connections)
        if (c->screen() == screen)
            return c.get();
    return nullptr;
}

// The main screen goes first and the rest follow in registration order, up to kEngineMaxDisplays
// in total. Without a main screen the list starts with the first connection.
void DisplayManager::updateDisplayListInVoror()
{
    std::vector<void*> screens;
    if (m_Main)
        screens.push_back(m_Main->screen());
    for (const auto& c : m_Connections)
        if (c.get() != m_Main && screens.size() < size_t(kEngineMaxDisplays))
            screens.push_back(c->screen());
    EngineUpdateDisplayList(screens.data(), int(screens.size()));
}

// Skips connections without a surface. The block must not register or disconnect screens, because
// that changes the vector being walked.
void DisplayManager::enumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block)
{
    for (auto& c : m_Connections)
        if (c->surface())
            block(*c);
}

void DisplayManager::present(RenderPluginDelegate* renderDelegate)
{
    enumerateDisplaysWithBlock([renderDelegate](DisplayConnection& c) { c.present(renderDelegate); });
}

// Draws one picture through the master context and a temporary window surface, apart from any
// DisplayConnection. Missing handles, missing pixels or empty sizes give false before any GL call.
bool ShowPictureOnWindow(unsigned long nativeWindow, int windowWidth, int windowHeight, const unsigned char* rgba, int width, int height)
{
    void* context = GfxHostGetMasterContext();
    if (!context || !nativeWindow || !rgba || width <= 0 || height <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return false;
    std::string error;
    void* surface = GfxHostCreateWindowSurface(nativeWindow, false, &error);
    if (!surface)
        return false;
    {
        GfxHostScopedContext scope(context, surface);
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Black fills the bars left where the picture's shape differs from the window's.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The smaller ratio fits the whole picture in. A 640 by 640 picture in a 1280 by 720
        // window gets scale 1.125, so it is drawn 720 by 720 at x 280, y 0.
        double scale = std::min(double(windowWidth) / width, double(windowHeight) / height);
        GLint w = GLint(width * scale), h = GLint(height * scale);
        GLint x = (windowWidth - w) / 2, y = (windowHeight - h) / 2;
        // The picture's first row is its top: drawn upside down into GL's bottom-up rows.
        glBlitFramebuffer(0, 0, width, height, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        GfxHostSwapBuffers(surface);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    // Done after the block above, so that the scope has ended before its surface goes away. The
    // window is then free for the surface SetupSystemBuffers creates on it.
    GfxHostDestroySurface(surface);
    return true;
}

int HostDisplayCount()
{
    return DisplayManager::Instance().displayCount();
}

namespace
{
// Builds the surface on demand at the screen's size, so the size queries below may create a
// context and buffers. The result is null for an unknown screen.
VororDisplaySurfaceGLES* EnsureDisplayReady(HostScreen* screen)
{
    DisplayConnection* c = DisplayManager::Instance().display(screen);
    if (!c)
        return nullptr;
    VororDisplaySurfaceGLES* s = c->surface();
    if (!s || !s->hasSystemBuffers)
    {
        RenderingSurfaceParams p;
        p.renderWidth = p.renderHeight = -1;
        p.noDepthAndStencil = PlayerSettingNoDepthAndStencil();
        c->recreateSurface(p);
    }
    return c->surface();
}
} // namespace

void HostDisplayRenderingSize(HostScreen* screen, int* width, int* height)
{
    // An unknown screen gives 0 by 0, and so does a surface that was never built because its
    // context failed.
    VororDisplaySurfaceGLES* s = EnsureDisplayReady(screen);
    *width = s ? int(s->renderWidth) : 0;
    *height = s ? int(s->renderHeight) : 0;
}

void HostDisplaySystemSize(HostScreen* screen, int* width, int* height)
{
    VororDisplaySurfaceGLES* s = EnsureDisplayReady(screen);
    *width = s ? int(s->screenWidth) : 0;
    *height = s ? int(s->screenHeight) : 0;
}

void* HostMainDisplayGLESContext()
{
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    // Does not build anything: null until the main display's surface has been set up.
    return main && main->surface() ? main->surface()->context : nullptr;
}
