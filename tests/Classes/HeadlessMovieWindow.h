/*
 * Builds a player without a window whose frames a test can count and whose pixels it can read.
 * Start sets up the services, the platform, the controller and the device in that order; Tick then
 * fires the display link once, and ShownPixel reads the picture back. Controller and device are
 * also published process-wide, so only one such object may be live at a time, and both Start and
 * the destructor clear the shared host state. Start must have returned true before the other
 * calls, which use the controller without a null check.
 */
#pragma once

// A headless controller over the software rasteriser with the engine's
// device on the main display's context, as the player makes them, and an
// engine that only counts its frames: where full-screen movies are shown in
// the tests and the benchmarks.

#include <GLES3/gl3.h>

#include <array>
#include <memory>
#include <string>

#include "Classes/HostMain.h"
#include "Classes/MainThreadQueue.h"
#include "Classes/UI/FullScreenMovie.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "shims/GfxHost/GfxHost.h"

class HeadlessMovieWindow
{
public:
    // Counts runs of the player loop, not ticks: a tick while a movie has the engine paused leaves
    // it unchanged.
    int frames = 0;

    // False with the reason in `error`; the device is the caller's (null: a plain one).
    bool Start(int width, int height, std::unique_ptr<GfxDeviceGLES> withDevice, std::string& error)
    {
        Reset();
        EngineServices services;
        // The lambda captures this, so it must not be called once the object is gone.
        services.playerLoop = [this] { ++frames; };
        services.settings.graphicsAPIs = {11};
        EngineInstallServices(services);
        m_Platform = std::make_unique<HeadlessPlatform>(width, height);
        if (!m_Platform->initialize(&error)) return false;
        m_App = std::make_unique<VororAppController>();
        SetAppController(m_App.get());
        m_App->setPlatform(m_Platform.get());
        m_App->setPaced(false);
        if (!m_App->didFinishLaunching("/nowhere")) return (error = "no launch", false);
        m_App->didBecomeActive();
        HostRunMainThreadCalls();
        VororDisplaySurfaceGLES* s = surface();
        if (s == nullptr) return (error = "no main display surface", false);
        // The device needs a current context to initialise, and what it creates belongs to that
        // context, which is why the destructor makes the same one current again.
        GfxHostScopedContext scope(s->context, s->eglSurface);
        m_Device = withDevice ? std::move(withDevice) : std::make_unique<GfxDeviceGLES>();
        if (!m_Device->Init(kGLLevelES30)) return (error = "no device", false);
        SetGfxDevice(m_Device.get());
        return true;
    }

    ~HeadlessMovieWindow()
    {
        // The movie ends and its queued calls run while the controller and the device still exist.
        // After a Start that failed before it had a surface, the block below is skipped, and there
        // is no device to release.
        FinishCurrentFullScreenMovie();
        HostRunMainThreadCalls();
        if (VororDisplaySurfaceGLES* s = m_App ? surface() : nullptr)
        {
            GfxHostScopedContext scope(s->context, nullptr);
            // Unpublished before it is destroyed, so the global pointer never refers to a dead
            // device.
            SetGfxDevice(nullptr);
            m_Device.reset();
        }
        m_App.reset();
        Reset();
    }

    VororAppController& app() { return *m_App; }
    void Tick() { m_App->displayLink()->WaitAndFire(false); }
    // The shown buffer's pixel, origin bottom left.
    std::array<int, 3> ShownPixel(int x, int y)
    {
        VororDisplaySurfaceGLES* s = surface();
        GfxHostScopedContext scope(s->context, nullptr);
        GLint previous = 0;
        // The read binding is saved and put back, because this call goes past the device and must
        // not change the state the next frame starts from.
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s->systemFramebuffer);
        unsigned char pixel[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        return {pixel[0], pixel[1], pixel[2]};
    }

private:
    // Null while there is no main display; the controller itself must exist.
    VororDisplaySurfaceGLES* surface() const { return m_App->mainDisplay() ? m_App->mainDisplay()->surface() : nullptr; }
    static void Reset()
    {
        SetAppController(nullptr);
        DisplayManager::Destroy();
        KeyboardDelegate::Destroy();
        HostDiscardMainThreadCalls();
        GfxHostCloseDisplay();
        HostResetRenderingState();
        EngineResetHostInterface();
        HostNotificationCenter::Default().RemoveAll();
    }

    std::unique_ptr<HeadlessPlatform> m_Platform;
    std::unique_ptr<VororAppController> m_App;
    std::unique_ptr<GfxDeviceGLES> m_Device;
};
