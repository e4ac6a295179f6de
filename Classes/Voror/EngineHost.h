#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The engine side of the boundary with the host layer: the flat functions
// that the host's classes call to start the engine in phases, run a frame,
// pause and resume it, report screens and read a few settings. The engine's
// own services stand behind `EngineServices`, filled in by the program that
// embeds the host (the player) before start-up; a service left empty does
// nothing and reports success, so the host also runs without an engine.

struct EnginePlayerSettings
{
    bool useAnimatedAutorotation = true;
    int accelerometerFrequency = 60;
    int backgroundBehavior = 0;                        // 0 and 1 pause on resign
    bool splashScreenEnabled = false;
    bool noDepthAndStencil = false;
    bool linearColorSpace = false;
    std::vector<int> graphicsAPIs;                     // renderer codes: 8 ES 2, 11 ES 3, 16 other
};

// The first scene's load started while the splash shows, held from
// activation until the host lets it in.
struct EngineSceneLoad
{
    virtual ~EngineSceneLoad() = default;
    virtual bool IsDone() const = 0;
    virtual bool GetAllowSceneActivation() const = 0;
    virtual void SetAllowSceneActivation(bool allow) = 0;
};

struct EngineServices
{
    // Start-up and shutdown.
    std::function<void()> runtimeInitialize;
    std::string scriptRuntimeName = "script runtime";
    std::function<bool(const std::string& assembliesFolder)> initScriptRuntime;
    std::function<bool(const std::string& dataFolder, const std::string& bundlePath)> initNoGraphics;
    std::function<bool()> createGfxDevice; // calls HostNotifyGfxInited once the device is up
    std::function<bool()> initGraphics;
    // Asynchronous while the splash shows: the answer is the held load (null: none).
    std::function<std::shared_ptr<EngineSceneLoad>(bool asynchronous)> loadFirstScene;
    std::function<bool(bool force)> cleanup; // sends "OnApplicationQuit" to the scripts
    std::function<void()> destroyGfxDevice;
    std::function<void()> runtimeShutdown;
    // One frame.
    std::function<void()> playerLoop;
    // Whether the project draws in linear colour space (unset: the settings' flag).
    std::function<bool()> isLinearColorSpace;
    // The engine's splash screen (none while unset): begun after the graphics
    // start when enabled, holding input back until it has finished, its clock
    // stopped while the application is paused.
    std::function<bool()> splashScreenIsEnabled;
    std::function<void()> beginSplashScreen;
    std::function<bool()> splashScreenAllowsInput;
    std::function<void(bool freeze)> splashScreenFreezeClock;
    // The logos are over (fading out or finished), and the early fade-out the
    // host starts once the first scene may come in.
    std::function<bool()> splashScreenPastFirstPhase;
    std::function<void()> splashScreenStartFadeOut;
    // Pause, focus, messages.
    std::function<void(int state)> setPauseState;
    std::function<void(bool focus)> setFocus; // sends "OnApplicationFocus"
    std::function<void(const char* message, bool argument)> sendMessageToAll;
    std::function<void()> lowMemory;
    std::function<void()> syncPlayerPrefs;
    // Input: the simulated mouse from the published touches, and the
    // joystick axes and buttons of the game controllers.
    std::function<void()> touchesPublished;
    std::function<void(int joystick, int axis, float value)> setJoystickAxis;
    std::function<void(int keyCode, bool pressed)> setJoystickButton;
    std::function<int(const char* keyName)> keyCodeForName; // 0 for unknown names
    // The real mouse between presses (a pressed button is a touch): where it
    // points in screen pixels, and wheel steps added to the frame's scroll.
    std::function<void(float x, float y)> setMousePosition;
    std::function<void(float dx, float dy)> addMouseScroll;
    // Settings.
    std::function<int()> targetFrameRate;
    std::function<bool(int which)> quitRequested; // which 0: quit, 1: stop frames
    std::function<void()> clearQuitRequests;
    EnginePlayerSettings settings;
    // Process end for the start-up failures; std::exit when empty.
    std::function<void(int status)> exitProcess;
};

void EngineInstallServices(const EngineServices& services);
EngineServices& EngineGetServices();
// Back to load state: services, pause state, flags, display table.
void EngineResetHostInterface();

// Start-up and shutdown, in this order. The first sets the base of
// GetTimeSinceStartup (shims/GfxHost).
void EngineRecordStartupTime();
bool EngineInitRuntime(int argc, const char* const* argv);
void EngineInitApplicationNoGraphics(const char* bundlePath);
void EngineInitApplicationGraphics(bool forceDirect);
void EngineLoadFirstScene();
void EngineCleanupOnTerminate();

// Graphics threading mode read from the command line: 0 direct,
// 1 multi-threaded, 2 single-threaded client, 3 automatic.
int EngineGraphicsThreadingMode();

// One frame.
void EnginePlayerLoop();
void EnginePlayerLoopImpl(bool batch);
void EngineProcessInput();
void EngineShowPendingKeyboard();

// Pause, focus, memory.
enum EnginePauseState
{
    kEngineRunning = 0,
    kEnginePausing = 1,
    kEnginePaused = 2,
};
void CheckVororPauseOnMainThread();
void VororPause(int pause);
void VororWillPause();
void VororWillResume();
bool EngineIsPaused();
int EnginePauseStateValue();
void SetPlayerFocus(bool focus);
bool EngineHasFocus();
void EngineLowMemory();
// "OnApplicationPause" messages queued for the next frame.
bool IsPauseEventPending();
bool IsResumeEventPending();
// The player-loop step of the host's one-shot notifications: the scripts'
// displays-updated event after a display-list change, then a queued pause and
// resume message to every game object.
void HostProcessNotifications();

// Rendering.
int EngineSelectRenderingAPI(int capacity, int* list);
int EngineGetTargetFrameRate();
void EngineGetRenderingResolution(int* width, int* height);
int EngineReportScreenSize(unsigned width, unsigned height, int orientation);
// Waits until the current context finished all submitted work.
void EngineFinishRendering();
// Whether the current context offers the extension; false with "-no-extensions".
bool EngineGLESHasExtension(const char* name);
void EngineMainSurfaceRecreated(unsigned renderWidth, unsigned renderHeight);

// Orientation.
bool EngineIsOrientationEnabled(int orientation);
bool EngineHasOrientationRequest();
int EngineScreenOrientation();
bool EngineShouldAutorotate();
void EngineClearOrientationRequest();

// Displays.
constexpr int kEngineMaxDisplays = 8;
struct EngineDisplay
{
    void* screen = nullptr; // null: free entry
    int renderingWidth = 0;
    int renderingHeight = 0;
};
void EngineUpdateDisplayList(void* const* screens, int count);
EngineDisplay* EngineGetDisplay(int index);
void EngineResetDisplayRendering(void* screen);
int EngineDisplayCount();
bool EngineDisplayIsMain(int index);
// Asks the host to set up a screen's rendering; answers its rendering size.
void EngineSetDisplaySetupHook(std::function<void(void* screen, int* width, int* height)> hook);
// Hands the display list to the scripts (entries up to the count, free ones null).
void EngineSetDisplayListHook(std::function<void(const std::vector<void*>& displays)> hook);

// Settings read by the host.
bool EngineUseAnimatedAutorotation();
int EngineAccelerometerFrequency();
int EngineBackgroundBehavior();
bool PlayerSettingNoDepthAndStencil();
bool IsLinearColorSpace();
int QualityMSAASampleCount();

// Reachability of the network: 0 none, 2 through a local network (this host
// has no carrier network).
int ApplicationGetInternetReachability();
// Replaces the interfaces' answer with the source's (tests); null restores it.
void ApplicationSetInternetReachabilitySource(int (*source)());
void EngineSetQualityMSAASampleCount(int samples);
