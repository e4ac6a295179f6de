#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/NotificationCenter.h"

// A screen the host can show pictures on: a window, or for headless runs a
// size without one.
struct HostScreen
{
    unsigned long nativeWindow = 0; // X11 window, 0 for headless
    float scale = 1.0f;             // pixels per point
    // The screen's drawable size in pixels.
    std::function<void(int* width, int* height)> pixelSize;
};

enum
{
    apiNone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
};

// The rendering surface of one display: what shows pictures on the screen and
// what the engine renders into. The engine renders into `engineFramebuffer`;
// present resolves and copies it into the displayed buffer.
struct VororDisplaySurfaceGLES
{
    uint32_t renderWidth = 0, renderHeight = 0;
    uint32_t screenWidth = 0, screenHeight = 0;
    int32_t msaaSampleCount = 0;
    int32_t wantsCVTextureCache = 0;
    int32_t srgbFormat = 0;
    int32_t noDepthAndStencil = 0;
    int32_t screenCaptureAllowed = 0;
    int32_t api = apiNone;

    void* context = nullptr;     // shares the master context
    void* eglSurface = nullptr;  // window surface, null when headless
    unsigned long nativeWindow = 0;

    uint32_t systemFramebuffer = 0;       // 0 with a window: its default framebuffer
    uint32_t systemColorRenderbuffer = 0; // headless: the displayed buffer
    bool hasSystemBuffers = false;
    uint32_t targetFramebuffer = 0, targetTexture = 0;
    uint32_t msaaFramebuffer = 0, msaaColorRenderbuffer = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t colorFormat = 0, depthFormat = 0;
    uint32_t engineFramebuffer = 0;

    // How often each kind of buffer was built, for the host's own checks.
    uint32_t systemBuilds = 0, targetBuilds = 0, depthBuilds = 0;
};

// Capability flags read once the device is up.
struct GLESRenderingCaps
{
    bool multisample = false;
    bool discard = false;
    bool packedDepthStencil = false;
};
void InitRenderingGLES(int api);
const GLESRenderingCaps& GetGLESRenderingCaps();

// Rebuilds what the new parameters and the screen's size require.
void RecreateSurfaceGLES(VororDisplaySurfaceGLES* surface, const RenderingSurfaceParams& params, int screenWidth, int screenHeight);
void ReleaseSurfaceGLES(VororDisplaySurfaceGLES* surface);
// Resolve, copy into the displayed buffer, discard; then show it.
void PreparePresentGLES(VororDisplaySurfaceGLES* surface, RenderPluginDelegate* renderDelegate);
// The frame present has just resolved (from a delegate's onFrameResolved, its
// context current): the render size's RGBA rows, bottom row first. False when
// the surface has no size yet.
bool ReadResolvedFrameGLES(const VororDisplaySurfaceGLES* surface, std::vector<uint8_t>& rgba, int& width, int& height);
void PresentSurfaceGLES(VororDisplaySurfaceGLES* surface);

class DisplayConnection
{
public:
    explicit DisplayConnection(HostScreen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    HostScreen* screen() const { return m_Screen; }
    VororDisplaySurfaceGLES* surface() const { return m_Surface.get(); }
    void screenSize(int* width, int* height) const;
    // The size the engine renders at: the surface's once it is built, else
    // the requested resolution, else the screen's size.
    void renderingSize(int* width, int* height) const;

    void initRendering();
    void recreateSurface(const RenderingSurfaceParams& params);
    // Applied at the next present; 0 x 0 renders at the screen size again.
    void requestRenderingResolution(int width, int height);
    void present(RenderPluginDelegate* renderDelegate);

private:
    HostScreen* m_Screen;
    std::unique_ptr<VororDisplaySurfaceGLES> m_Surface;
    bool m_NeedRecreateSurface = false;
    int m_RequestedWidth = -1, m_RequestedHeight = -1;
};

class DisplayManager
{
public:
    // Creates the one manager; a second call keeps the existing one.
    static void Initialize();
    static DisplayManager& Instance();
    static void Destroy();

    void registerScreen(HostScreen* screen);
    void screenDidConnect(HostScreen* screen);
    void screenDidDisconnect(HostScreen* screen);
    DisplayConnection* display(HostScreen* screen) const;
    DisplayConnection* mainDisplay() const { return m_Main; }
    int displayCount() const { return int(m_Connections.size()); }
    // The main screen first, then the others, at most 8.
    void updateDisplayListInVoror();
    void enumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block);
    void present(RenderPluginDelegate* renderDelegate);

private:
    std::vector<std::unique_ptr<DisplayConnection>> m_Connections;
    DisplayConnection* m_Main = nullptr;
};

// Shows an RGBA picture (rows from the top), fitted and centred on black, on a
// window through a surface of its own; for the splash before the display's
// surfaces exist. False when the window cannot take a surface.
bool ShowPictureOnWindow(unsigned long nativeWindow, int windowWidth, int windowHeight, const unsigned char* rgba, int width, int height);

int HostDisplayCount();
void HostDisplayRenderingSize(HostScreen* screen, int* width, int* height);
void HostDisplaySystemSize(HostScreen* screen, int* width, int* height);
void* HostMainDisplayGLESContext();
