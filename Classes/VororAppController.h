#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/DisplayLink.h"
#include "Classes/NotificationCenter.h"
#include "Classes/UI/VororView.h"
#include "Classes/Voror/DisplayManager.h"

namespace notifications
{
struct PlatformLocalNotification;
struct PlatformValue;
} // namespace notifications

// What the controller needs of the window system: the SDL window host for
// interactive runs, a fixed-size screen for headless ones.
class HostPlatform
{
public:
    virtual ~HostPlatform() = default;
    // Makes the main window (hidden until shown) and its screen; null on failure.
    virtual HostScreen* createMainWindow(std::string* error) = 0;
    virtual void showMainWindow() {}
    // Size of the main window in points.
    virtual void windowSize(double* width, double* height) = 0;
    virtual double windowScale() { return 1.0; }
    // Text entry for the on-screen keyboard.
    virtual void setTextInput(bool) {}
    // The launch image over the window until the game shows (RGBA rows).
    virtual void showSplash(const unsigned char*, int, int) {}
    virtual void hideSplash() {}
};

// The application controller: brings the engine up in three phases tied to
// the life cycle, answers every later life-cycle event and drives the frames.
// Everything runs on the main thread.
class VororAppController
{
public:
    VororAppController();
    virtual ~VororAppController();
    VororAppController(const VororAppController&) = delete;
    VororAppController& operator=(const VororAppController&) = delete;

    void setPlatform(HostPlatform* platform) { m_Platform = platform; }
    // Paces the display link on the monotonic clock; off for tests and CI.
    void setPaced(bool paced) { m_Paced = paced; }
    bool paced() const { return m_Paced; }

    // Life cycle.
    // The life-cycle and notification calls a derived controller extends.
    virtual bool didFinishLaunching(const std::string& bundlePath);
    virtual void didBecomeActive();
    void startVoror();
    void willResignActive();
    virtual void didEnterBackground();
    void willEnterForeground();
    void didReceiveMemoryWarning();
    void willTerminate();
    // Notifications: each posts its kVoror… name to the listeners, then feeds the engine.
    void didReceiveLocalNotification(const notifications::PlatformLocalNotification& notification);
    virtual void didReceiveRemoteNotification(const notifications::PlatformValue& payload);
    virtual void didRegisterForRemoteNotifications(const std::string& deviceToken);
    virtual void didFailToRegisterForRemoteNotifications(const char* localizedDescription);
    // Hands every local notification due at `now` (seconds since 2001-01-01
    // UTC) to didReceiveLocalNotification; each frame does this with the clock.
    void deliverDueLocalNotifications(double now);
    virtual void openURL(const std::string& url, const std::string* sourceApplication, const std::string* annotation);

    // Hooks for derived controllers.
    virtual void shouldAttachRenderDelegate() {}
    virtual void preStartVoror() {}
    virtual std::unique_ptr<VororView> createVororView();
    virtual void createUI();
    virtual void showGameUI();

    // Rendering.
    void selectRenderingAPI();
    int renderingAPI() const;
    void createDisplayLink();
    void destroyDisplayLink();
    DisplayLink* displayLink() const { return m_DisplayLink.get(); }
    void repaintDisplayLink();
    void repaint();
    void processTouchEvents() {}
    bool touchPumpEnabled() const { return m_TouchPumpEnabled; }
    // One engine frame without the orientation, surface and keyboard steps.
    void renderEngineFrame();
    // The paused scene's frame (HostSetPausedScene) in place of the engine's.
    void renderPausedScene();
    void callbackGfxInited();
    void callbackPresent();
    void callbackFramerateChange(int targetFrameRate);
    void checkOrientationRequest();

    bool paused() const;
    void setPaused(bool paused);
    VororView* vororView() const { return m_VororView.get(); }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    RenderPluginDelegate* renderDelegate() const { return m_RenderDelegate; }
    void setRenderDelegate(RenderPluginDelegate* d) { m_RenderDelegate = d; }
    std::function<void()> quitHandler;
    // How many frames were shown, and how many engine frames ran.
    unsigned long long presentedFrames() const { return m_Presented; }
    unsigned long long engineFrames() const { return m_EngineFrames; }

private:
    HostPlatform* m_Platform = nullptr;
    HostScreen* m_MainScreen = nullptr;
    std::unique_ptr<VororView> m_VororView;
    DisplayConnection* m_MainDisplay = nullptr;
    std::unique_ptr<DisplayLink> m_DisplayLink;
    RenderPluginDelegate* m_RenderDelegate = nullptr;
    std::string m_BundlePath;
    bool m_Paced = true;
    bool m_TouchPumpEnabled = false;
    bool m_PresentedThisFrame = false;
    bool m_StartScheduled = false;
    unsigned long long m_Presented = 0, m_EngineFrames = 0;
};

// The running controller (the application's delegate), or null.
VororAppController* GetAppController();
void SetAppController(VororAppController* controller);

// Host functions for the engine and plug-ins.
VororView* HostGetVororView();
int HostGetContentOrientation();
void HostDestroyDisplayLink();
void HostQuit();
void HostFramerateChanged(int frameRate);
void HostPresentFrame();
int VororSelectedRenderingAPI();
// Forget the chosen rendering API and the flags (tests, a new launch).
void HostResetRenderingState();

// What shows over the window while the engine is paused (the full-screen
// movie): `draw` runs on each tick in place of the engine's frame, its
// context current, and presents through callbackPresent; `windowClosing`
// runs when the application is about to end, before the engine cleans up.
// Empty functions: nothing shows.
struct HostPausedScene
{
    std::function<void()> draw;
    std::function<void()> windowClosing;
};
void HostSetPausedScene(const HostPausedScene& scene);

// Factories of application-controller classes by name.
using AppControllerFactory = std::function<std::unique_ptr<VororAppController>()>;
void HostRegisterAppControllerClass(const std::string& name, AppControllerFactory factory);
// The registered class, else the base controller.
std::unique_ptr<VororAppController> HostCreateAppController(const std::string& name);
bool HostHasAppControllerClass(const std::string& name);
