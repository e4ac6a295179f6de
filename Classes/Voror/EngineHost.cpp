/*
 * Connects the host application's startup, frame, pause, display and settings calls to an engine
 * reached through a table of optional callbacks. A callback that is not set is skipped or replaced
 * by a default, so the services have to be installed before the startup calls or those calls do
 * little. Startup leaves a pending first scene in the shared state, and the player loop later lets
 * it in behind the splash. Pause and display changes are recorded as flags first, and
 * HostProcessNotifications turns them into script messages when the host calls it.
 */
#include "Classes/Voror/EngineHost.h"

#include <GLES3/gl3.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <thread>

#include "Classes/UI/Keyboard.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Location.h"
#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"
#include "shims/GfxHost/GfxHost.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
// One instance holds the state shared by the functions below. Assigning a fresh value resets it
// all at once, hooks and the pending scene load included.
struct HostInterfaceState
{
    EngineServices services;
    int pauseState = kEngineRunning;
    bool focus = false;
    // Set when a pause or resume message is already on its way through the pending flags, so that
    // VororPause does not send it a second time.
    bool pauseMessageQueued = false;
    bool pauseEventPending = false;
    bool resumeEventPending = false;
    bool displayListChanged = false;
    bool inputStarted = false;
    int msaaSamples = 0;
    std::thread::id mainThread;
    // Slots used so far, counting those emptied by a disconnect; it does not shrink when a screen
    // goes.
    int displayCount = 0;
    EngineDisplay displays[kEngineMaxDisplays];
    // Parallel to displays: whether the setup hook has run for that slot since the last list
    // change or reset.
    bool displayStarted[kEngineMaxDisplays] = {};
    std::function<void(void*, int*, int*)> displaySetup;
    std::function<void(const std::vector<void*>&)> displayListHook;
    std::shared_ptr<EngineSceneLoad> firstSceneLoad;
};

HostInterfaceState& State()
{
    // Built on first use, so callers do not depend on the order in which globals are initialised.
    static HostInterfaceState state;
    return state;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    // Joins with a single slash whatever the two sides bring: "/App/" and "/Data" give
    // "/App/Data". An empty first part returns the second unchanged, which keeps it relative.
    if (a.empty())
        return b;
    std::string left = a;
    while (left.size() > 1 && left.back() == '/')
        left.pop_back();
    size_t start = 0;
    while (start < b.size() && b[start] == '/')
        ++start;
    return left + "/" + b.substr(start);
}

[[noreturn]] void FailStartup(const std::string& message)
{
    ConsolePrintf("   %s\n", message.c_str());
    EngineServices& s = State().services;
    if (s.exitProcess)
        s.exitProcess(1);
    // Reached when no exit callback is set or when it returns; callers rely on control not coming
    // back.
    std::exit(1);
}

// The player settings' answer once the engine is up; the host's own copy before.
bool SplashScreenEnabled()
{
    const EngineServices& s = State().services;
    return s.splashScreenIsEnabled ? s.splashScreenIsEnabled() : s.settings.splashScreenEnabled;
}

void FreezeSplashClock(bool freeze)
{
    EngineServices& s = State().services;
    if (s.splashScreenFreezeClock)
        s.splashScreenFreezeClock(freeze);
}

// The first scene waits behind the splash: once the logos are over it may
// come in, the splash holding its fade (clock stopped) until the scene is
// in; then the fade runs over the scene's first frames.
void HandOverFirstScene()
{
    HostInterfaceState& st = State();
    EngineServices& s = st.services;
    // Nothing to hand over without a pending load, and with the splash off or its first phase
    // still running the load is left as it is.
    if (!st.firstSceneLoad || !SplashScreenEnabled() || !s.splashScreenPastFirstPhase || !s.splashScreenPastFirstPhase())
        return;
    EngineSceneLoad& load = *st.firstSceneLoad;
    // Runs once per frame and moves in steps. The first pass allows activation, starts the fade
    // and then stops the clock. Passes after that match neither branch while the scene is still
    // loading. Once it is done, the load is released and the clock runs again, and the released
    // load makes later calls return early.
    if (!load.IsDone() && !load.GetAllowSceneActivation())
    {
        load.SetAllowSceneActivation(true);
        if (s.splashScreenStartFadeOut)
            s.splashScreenStartFadeOut();
        FreezeSplashClock(true);
    }
    else if (load.IsDone())
    {
        st.firstSceneLoad.reset();
        FreezeSplashClock(false);
    }
}

void SendToAll(const char* message, bool argument)
{
    EngineServices& s = State().services;
    if (s.sendMessageToAll)
        s.sendMessageToAll(message, argument);
}

// Also stops the splash clock in any state but running, so the splash does not advance while the
// player is paused.
void SetPauseState(int state)
{
    HostInterfaceState& st = State();
    st.pauseState = state;
    FreezeSplashClock(state != kEngineRunning);
    if (st.services.setPauseState)
        st.services.setPauseState(state);
}

} // namespace

// Replaces only the services; pause state, displays and hooks stay as they were.
void EngineInstallServices(const EngineServices& services)
{
    HostJoysticksReset();
    State().services = services;
}

EngineServices& EngineGetServices()
{
    return State().services;
}

void EngineResetHostInterface()
{
    State() = HostInterfaceState();
    ResetScreenManager();
    HostJoysticksReset();
}

void EngineRecordStartupTime()
{
    GetTimeSinceStartup();
}

bool EngineInitRuntime(int argc, const char* const* argv)
{
    HostInterfaceState& st = State();
    InitializeCommandLineOptions(argc, argv);
    ParseGfxThreadingOptions();
    // Remembers the calling thread as the main one, which the pause functions later compare
    // against.
    st.mainThread = std::this_thread::get_id();
    if (st.services.runtimeInitialize)
        st.services.runtimeInitialize();
    return true;
}

int EngineGraphicsThreadingMode()
{
    return GetForcedGfxThreading();
}

void EngineInitApplicationNoGraphics(const char* bundlePath)
{
    HostInterfaceState& st = State();
    EngineServices& s = st.services;
    // A null path counts as empty, giving "Data" and "Data/Managed"; a bundle "/App" gives
    // "/App/Data" and "/App/Data/Managed".
    std::string bundle = bundlePath ? bundlePath : "";
    std::string dataFolder = JoinPath(bundle, "Data");
    std::string assemblies = JoinPath(dataFolder, "Managed");
    // A missing callback counts as success. Only one that returns false ends the process.
    if (s.initScriptRuntime && !s.initScriptRuntime(assemblies))
        FailStartup(s.scriptRuntimeName + " intialization failed");
    if (s.initNoGraphics && !s.initNoGraphics(dataFolder, bundle))
        FailStartup("engine intialization failed");

    // The engine's player settings say which orientations the screen may take
    // and which it starts in; without an engine nothing is asked for.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    ScreenManagerHost& screen = GetScreenManager();
    screen.ApplyAutorotationSettings(*settings);
    if (settings->defaultScreenOrientation == 4)
        screen.SetRequestedOrientation(5);
    else
        screen.RequestDefaultOrientation(settings->defaultScreenOrientation);
    // Made before the graphics start, so that it is there when they are.
    screen.GetLowerResBlitTexture();
}

void EngineInitApplicationGraphics(bool forceDirect)
{
    HostInterfaceState& st = State();
    // Has to come before the device is created, as the threading mode is chosen for that device.
    if (forceDirect)
        SetForcedGfxThreading(kGfxForceDirect);
    if (st.services.createGfxDevice)
    {
        if (!st.services.createGfxDevice())
            FailStartup("gfx device intialization failed");
    }
    else
    {
        // Without a graphics device the host's own surfaces are ready at once.
        HostNotifyGfxInited();
    }
    if (st.services.initGraphics && !st.services.initGraphics())
        FailStartup("gfx intialization failed");
    ResetInputState();
    if (SplashScreenEnabled() && st.services.beginSplashScreen)
        st.services.beginSplashScreen();
}

void EngineLoadFirstScene()
{
    HostInterfaceState& st = State();
    // The callback is told whether a splash will show. The load it returns is kept for
    // HandOverFirstScene; a null one means there is nothing to wait for.
    if (st.services.loadFirstScene)
        st.firstSceneLoad = st.services.loadFirstScene(SplashScreenEnabled());
}

void EngineCleanupOnTerminate()
{
    // Released first, while the engine that supplied the load is still up; the graphics device and
    // then the runtime go last.
    State().firstSceneLoad.reset();
    EngineServices& s = State().services;
    if (s.cleanup)
        s.cleanup(true);
    ShutdownInput();
    if (s.destroyGfxDevice)
        s.destroyGfxDevice();
    if (s.runtimeShutdown)
        s.runtimeShutdown();
}

void EnginePlayerLoop()
{
    EnginePlayerLoopImpl(false);
}

// The argument is ignored. The engine's frame runs first, so the splash and quit state examined
// below are those this frame left behind.
void EnginePlayerLoopImpl(bool)
{
    EngineServices& s = State().services;
    if (s.playerLoop)
        s.playerLoop();
    HandOverFirstScene();
    // Request 0 wins when both are set: it ends in HostQuit, while request 1 cleans up the same
    // way but only destroys the display link. Requests are cleared before the cleanup so that they
    // are not acted on again.
    if (s.quitRequested && s.quitRequested(0))
    {
        if (s.clearQuitRequests)
            s.clearQuitRequests();
        EngineCleanupOnTerminate();
        HostQuit();
    }
    else if (s.quitRequested && s.quitRequested(1))
    {
        if (s.clearQuitRequests)
            s.clearQuitRequests();
        EngineCleanupOnTerminate();
        HostDestroyDisplayLink();
    }
}

void EngineProcessInput()
{
    HostInterfaceState& st = State();
    if (st.pauseState != kEngineRunning)
        return;
    if (st.services.splashScreenAllowsInput && !st.services.splashScreenAllowsInput())
        return;
    // The first call to get past the pause and splash checks drops whatever input gathered before
    // it. Later calls keep the state, until EngineResetHostInterface starts over.
    if (!st.inputStarted)
        ResetInputState();
    st.inputStarted = true;
    HostSensorsUpdate();
    HostLocationPoll();
    PublishTouches();
}

void EngineShowPendingKeyboard()
{
    ShowPendingKeyboard();
}

void CheckVororPauseOnMainThread()
{
    HostInterfaceState& st = State();
    // A default id means EngineInitRuntime has not run, so there is nothing to compare with. A
    // wrong thread is only reported; the call still goes ahead.
    if (st.mainThread != std::thread::id() && std::this_thread::get_id() != st.mainThread)
        ConsolePrintf("Warning: Calling VororPause functions should be done on the main thread!\n");
}

void VororPause(int pause)
{
    HostInterfaceState& st = State();
    CheckVororPauseOnMainThread();
    // After VororWillPause or VororWillResume the message belongs to HostProcessNotifications.
    // Without such a call it is sent here at once, before the state changes.
    if (!st.pauseMessageQueued)
        SendToAll("OnApplicationPause", pause == 1);
    st.pauseMessageQueued = false;
    SetPauseState(pause != 0 ? kEnginePaused : kEngineRunning);
    if (st.services.syncPlayerPrefs)
        st.services.syncPlayerPrefs();
}

// Only queues the message; the state itself changes in VororPause. Ignored when already paused or
// while a resume message waits, so the two events are never pending together.
void VororWillPause()
{
    HostInterfaceState& st = State();
    CheckVororPauseOnMainThread();
    if (st.pauseState == kEnginePaused || st.resumeEventPending)
        return;
    st.pauseMessageQueued = true;
    st.pauseEventPending = true;
}

// The mirror of VororWillPause: it needs a paused player and no pause message still waiting.
void VororWillResume()
{
    HostInterfaceState& st = State();
    CheckVororPauseOnMainThread();
    if (st.pauseState != kEnginePaused || st.pauseEventPending)
        return;
    st.pauseMessageQueued = true;
    st.resumeEventPending = true;
}

bool EngineIsPaused()
{
    return State().pauseState == kEnginePaused;
}

int EnginePauseStateValue()
{
    return State().pauseState;
}

bool IsPauseEventPending()
{
    return State().pauseEventPending;
}

bool IsResumeEventPending()
{
    return State().resumeEventPending;
}

namespace
{
// The scripts' displays-updated event; an exception of a handler is printed.
void FireDisplaysUpdated()
{
    if (!ScriptRuntime::IsRunning() || ScriptRuntime::GetDomain() == nullptr)
        return;
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.dll");
    ScriptRuntime::Class* display = image ? ScriptRuntime::FindClass(image, "VororEngine", "Display") : nullptr;
    // A missing image, class or method ends the chain in null, and the event is quietly skipped.
    if (const ScriptRuntime::Method* fire = display ? ScriptRuntime::FindMethod(display, "FireDisplaysUpdated", 0) : nullptr)
    {
        ScriptRuntime::ManagedScope scope;
        ScriptRuntime::Invoke(fire, nullptr, nullptr, nullptr);
    }
}
} // namespace

void HostProcessNotifications()
{
    HostInterfaceState& st = State();
    if (st.displayListChanged)
    {
        // Each flag is cleared before its handlers run, so a change they cause is kept for the
        // next call instead of being lost.
        st.displayListChanged = false;
        FireDisplaysUpdated();
    }
    if (st.pauseEventPending)
    {
        st.pauseEventPending = false;
        SendToAll("OnApplicationPause", true);
    }
    if (st.resumeEventPending)
    {
        st.resumeEventPending = false;
        SendToAll("OnApplicationPause", false);
    }
}

void SetPlayerFocus(bool focus)
{
    HostInterfaceState& st = State();
    st.focus = focus;
    // With a focus callback the message is not sent from here; the callback takes its place.
    if (st.services.setFocus)
        st.services.setFocus(focus);
    else
        SendToAll("OnApplicationFocus", focus);
}

bool EngineHasFocus()
{
    return State().focus;
}

void EngineLowMemory()
{
    EngineServices& s = State().services;
    if (s.lowMemory)
        s.lowMemory();
}

// Translates the preferred API codes in order and returns how many were written. Only the first
// capacity settings are examined, and unknown codes use up a place: settings {16, 11, 8} with
// capacity 2 give {4, 3}.
int EngineSelectRenderingAPI(int capacity, int* list)
{
    const std::vector<int>& apis = State().services.settings.graphicsAPIs;
    int examined = std::min<int>(std::max(capacity, 0), int(apis.size()));
    int written = 0;
    for (int i = 0; i < examined; ++i)
    {
        int code = apis[i] == 16 ? 4 : apis[i] == 11 ? 3 : apis[i] == 8 ? 2 : 0;
        if (code != 0)
            list[written++] = code;
    }
    // The list is never left empty when there is room for an entry; 2 is the fallback.
    if (written == 0 && capacity > 0)
        list[written++] = 2;
    return written;
}

int EngineGetTargetFrameRate()
{
    EngineServices& s = State().services;
    int rate = s.targetFrameRate ? s.targetFrameRate() : -1;
    // Rates below 1, or no callback, mean the default of 30. Others are capped: 45 stays 45 and
    // 120 becomes 60.
    if (rate < 1)
        return 30;
    return std::min(rate, 60);
}

// Width and height fall back separately, each to the screen's own value when nothing positive was
// requested. Both pointers must be valid.
void EngineGetRenderingResolution(int* width, int* height)
{
    ScreenManagerHost& screen = GetScreenManager();
    *width = screen.GetRequestedWidth() > 0 ? screen.GetRequestedWidth() : screen.GetWidth();
    *height = screen.GetRequestedHeight() > 0 ? screen.GetRequestedHeight() : screen.GetHeight();
}

int EngineReportScreenSize(unsigned width, unsigned height, int orientation)
{
    return GetScreenManager().SetScreenSizeAndOrientation(int(width), int(height), orientation);
}

void EngineMainSurfaceRecreated(unsigned renderWidth, unsigned renderHeight)
{
    GetScreenManager().SetRenderingSize(int(renderWidth), int(renderHeight));
    // Cameras without a target texture fill the surface the host renders to.
    SetCameraScreenSize(int(renderWidth), int(renderHeight));
    // So does everything else drawn to the screen (a blit, the GUI, a read-back):
    // the device's back buffer is that surface.
    GfxDevice* device = GetGfxDevice();
    GfxDevice* real = GetRealGfxDevice();
    // Without a device the screen manager and the cameras have still been given the new size.
    if (!device || !real)
        return;
    // Made by the device that copies it, so the record is of its size.
    RenderSurfaceBase* color = real->AllocRenderSurface(true);
    color->width = int(renderWidth);
    color->height = int(renderHeight);
    color->depth = 1;
    color->dimension = 2;
    device->SetBackBufferColorDepthSurface(color, nullptr);
    real->DeallocRenderSurface(color);
}

void EngineFinishRendering()
{
    if (GfxDevice* device = GetGfxDevice())
        device->FinishCommands();
}

bool EngineGLESHasExtension(const char* name)
{
    // OpenGL can only be queried with a current context. The no-extensions option makes every name
    // count as absent.
    if (!name || HasCommandLineOption("no-extensions") || !GfxHostGetCurrentContext())
        return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        // Compares whole names, so a name that is merely the start of a longer one does not match.
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

namespace
{
std::atomic<int (*)()> g_ReachabilitySource{nullptr};
}

void ApplicationSetInternetReachabilitySource(int (*source)())
{
    g_ReachabilitySource = source;
}

int ApplicationGetInternetReachability()
{
    // Loaded once into a local, so a source cleared by another thread between the test and the
    // call cannot leave a null to call.
    if (int (*source)() = g_ReachabilitySource.load())
        return source();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int reachability = 0;
    for (ifaddrs* a = list; a && reachability == 0; a = a->ifa_next)
    {
        // Without a source the answer is 2 as soon as one running, non-loopback interface has an
        // IPv4 or IPv6 address, and 0 otherwise.
        bool up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
        if (up && a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            reachability = 2;
    }
    freeifaddrs(list);
    return reachability;
}

bool EngineIsOrientationEnabled(int orientation)
{
    return GetScreenManager().IsOrientationEnabled(orientation);
}

bool EngineHasOrientationRequest()
{
    return GetScreenManager().HasOrientationRequest();
}

int EngineScreenOrientation()
{
    return GetScreenManager().GetEffectiveOrientation();
}

bool EngineShouldAutorotate()
{
    return GetScreenManager().AutorotationRequested();
}

void EngineClearOrientationRequest()
{
    GetScreenManager().ClearOrientationRequest();
}

// Keeps each surviving screen at its index. With slots A, B, C and a new list A, C, D, the slot of
// B is emptied and D takes it, giving A, D, C.
void EngineUpdateDisplayList(void* const* screens, int count)
{
    HostInterfaceState& st = State();
    st.displayListChanged = true;
    for (int i = 0; i < st.displayCount; ++i)
    {
        void* held = st.displays[i].screen;
        if (held && std::find(screens, screens + count, held) == screens + count)
            st.displays[i] = EngineDisplay();
    }
    for (int n = 0; n < count; ++n)
    {
        void* screen = screens[n];
        bool known = false;
        for (int i = 0; i < st.displayCount && !known; ++i)
            known = st.displays[i].screen == screen;
        // Null entries and repeats of a screen already held are passed over.
        if (known || !screen)
            continue;
        int slot = -1;
        for (int i = 0; i < st.displayCount && slot < 0; ++i)
            if (!st.displays[i].screen)
                slot = i;
        // A new slot is opened only when no emptied one can be reused; with all kEngineMaxDisplays
        // slots taken the screen is left out.
        if (slot < 0 && st.displayCount < kEngineMaxDisplays)
            slot = st.displayCount++;
        if (slot >= 0)
            st.displays[slot] = EngineDisplay{screen, 0, 0};
    }
    // Every display is set up again on its next EngineGetDisplay, the surviving ones too.
    std::fill(std::begin(st.displayStarted), std::end(st.displayStarted), false);
    if (st.displayListHook)
    {
        // The list follows the slots, so it holds null where a screen has gone.
        std::vector<void*> list(st.displayCount);
        for (int i = 0; i < st.displayCount; ++i)
            list[i] = st.displays[i].screen;
        st.displayListHook(list);
    }
}

// Returns null for an index out of range or an emptied slot. The pointer leads into the shared
// slots, so a later list update can change what it shows.
EngineDisplay* EngineGetDisplay(int index)
{
    HostInterfaceState& st = State();
    if (index < 0 || index >= st.displayCount || !st.displays[index].screen)
        return nullptr;
    EngineDisplay& display = st.displays[index];
    if (!st.displayStarted[index])
    {
        // Marked before the hook runs, so a hook that asks for the same display gets it back
        // without being called again.
        st.displayStarted[index] = true;
        if (st.displaySetup)
            st.displaySetup(display.screen, &display.renderingWidth, &display.renderingHeight);
    }
    return &display;
}

// The old sizes stay in place until the next EngineGetDisplay runs the setup hook again.
void EngineResetDisplayRendering(void* screen)
{
    HostInterfaceState& st = State();
    for (int i = 0; i < st.displayCount; ++i)
        if (st.displays[i].screen == screen)
            st.displayStarted[i] = false;
}

// Counts emptied slots too, so EngineGetDisplay can return null for an index below this.
int EngineDisplayCount()
{
    return State().displayCount;
}

bool EngineDisplayIsMain(int index)
{
    return index == 0;
}

void EngineSetDisplaySetupHook(std::function<void(void*, int*, int*)> hook)
{
    State().displaySetup = std::move(hook);
}

void EngineSetDisplayListHook(std::function<void(const std::vector<void*>&)> hook)
{
    State().displayListHook = std::move(hook);
}

bool EngineUseAnimatedAutorotation()
{
    return State().services.settings.useAnimatedAutorotation;
}

int EngineAccelerometerFrequency()
{
    return State().services.settings.accelerometerFrequency;
}

int EngineBackgroundBehavior()
{
    return State().services.settings.backgroundBehavior;
}

bool PlayerSettingNoDepthAndStencil()
{
    return State().services.settings.noDepthAndStencil;
}

bool IsLinearColorSpace()
{
    const EngineServices& s = State().services;
    // The engine's answer comes first; the installed settings serve when it offers none.
    return s.isLinearColorSpace ? s.isLinearColorSpace() : s.settings.linearColorSpace;
}

int QualityMSAASampleCount()
{
    // The requested value is stored as given and limited on reading: 8 gives 4, and -1 gives 0.
    return std::clamp(State().msaaSamples, 0, 4);
}

void EngineSetQualityMSAASampleCount(int samples)
{
    State().msaaSamples = samples;
}
