/*
 * Carries the application through launch, activation, frames, pausing and quitting, and joins the
 * platform's events to the engine. Launch picks a rendering API and makes the window, view and
 * main display; the first activation queues startVoror, which loads the first scene and starts the
 * display link. From then on each tick of that link goes through repaint to an engine frame, and
 * the engine comes back through the graphics hooks to present it. The chosen API, the paused scene
 * and the current controller are globals here, while the flags from GetHostFlags decide whether a
 * frame may run or be shown. Life cycle events are also posted to the notification center.
 */
#include "Classes/VororAppController.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "Classes/HostFlags.h"
#include "Classes/MainThreadQueue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/Notifications.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
// Not owned. The first controller constructed takes this place, and didFinishLaunching takes it
// over for the controller being launched.
VororAppController* g_Controller = nullptr;
// 0 means that no API has been chosen. The value outlives the controller, so a second launch in
// the same process needs HostResetRenderingState first.
int g_RenderingAPI = 0;
HostPausedScene g_PausedScene;

// The life cycle's steps are detail; a memory warning is printed always.
void LifeCycleLine(const char* line)
{
    ConsolePrintfDetail("%s\n", line);
}

// Only prints: execution goes on, so each caller has to return or cope with the bad state itself.
void AssertionFailure(const char* message)
{
    ConsolePrintf("%s\n", message);
}

// A local static is built on first use, so classes can be registered from static initializers
// elsewhere, whatever order those run in.
std::map<std::string, AppControllerFactory>& Factories()
{
    static std::map<std::string, AppControllerFactory> factories;
    return factories;
}

// The hooks capture nothing and look up g_Controller at each call, so they stay valid when the
// controller is replaced or destroyed; without a controller they do nothing or return null or 0.
void InstallGfxHooks()
{
    GfxHostHooks hooks;
    hooks.renderingAPI = [] { return g_RenderingAPI; };
    hooks.notifyGfxInited = [] {
        if (g_Controller)
            g_Controller->callbackGfxInited();
    };
    hooks.initRendering = [] {
        if (g_Controller && g_Controller->mainDisplay())
            g_Controller->mainDisplay()->initRendering();
    };
    hooks.mainContext = []() -> void* { return HostMainDisplayGLESContext(); };
    hooks.mainSurface = []() -> void* {
        DisplayConnection* main = g_Controller ? g_Controller->mainDisplay() : nullptr;
        return main && main->surface() ? main->surface()->eglSurface : nullptr;
    };
    hooks.presentFrame = [] { HostPresentFrame(); };
    hooks.mainFramebuffer = []() -> unsigned {
        DisplayConnection* main = g_Controller ? g_Controller->mainDisplay() : nullptr;
        return main && main->surface() ? main->surface()->engineFramebuffer : 0u;
    };
    GfxHostInstallHooks(hooks);
}
} // namespace

VororAppController* GetAppController()
{
    return g_Controller;
}

void SetAppController(VororAppController* controller)
{
    g_Controller = controller;
}

VororAppController::VororAppController()
{
    if (!g_Controller)
        g_Controller = this;
}

VororAppController::~VororAppController()
{
    // The link goes first, since its callback captures this and draws into the view.
    m_DisplayLink.reset();
    m_VororView.reset();
    // Another controller may have become the current one meanwhile, and its pointer must survive
    // this destruction.
    if (g_Controller == this)
        g_Controller = nullptr;
}

// Without a platform the view is 0 by 0 at scale 1.
std::unique_ptr<VororView> VororAppController::createVororView()
{
    double w = 0, h = 0;
    if (m_Platform)
        m_Platform->windowSize(&w, &h);
    return std::make_unique<VororView>(w, h, m_Platform ? m_Platform->windowScale() : 1.0);
}

// The order matters: the hooks are in place before the engine initializes, and the display is
// looked up only after its screen is registered. selectRenderingAPI can create a context only if
// the graphics display is already open at this point. Returns false without a main window, and
// then no view, splash screen or launch notification follows.
bool VororAppController::didFinishLaunching(const std::string& bundlePath)
{
    LifeCycleLine("-> applicationDidFinishLaunching()");
    g_Controller = this;
    m_BundlePath = bundlePath;
    InstallGfxHooks();
    EngineInitApplicationNoGraphics(bundlePath.c_str());
    selectRenderingAPI();
    std::string error;
    m_MainScreen = m_Platform ? m_Platform->createMainWindow(&error) : nullptr;
    if (!m_MainScreen)
    {
        ConsolePrintf("   %s\n", error.empty() ? "no main window" : error.c_str());
        return false;
    }
    m_VororView = createVororView();
    DisplayManager::Initialize();
    DisplayManager& displays = DisplayManager::Instance();
    displays.registerScreen(m_MainScreen);
    m_MainDisplay = displays.display(m_MainScreen);
    createUI();
    preStartVoror();
    KeyboardDelegate::Initialize();
    // What fell due while the player was not running shows now, late; the
    // last of them comes in as the notification the application was opened
    // with (not posted to the listeners), as a tapped banner's would.
    const std::vector<notifications::PlatformLocalNotification> missed = HostTakeMissedNotifications();
    for (const notifications::PlatformLocalNotification& n : missed)
        HostShowLocalNotification(n);
    if (!missed.empty())
        EngineReceiveLocalNotification(missed.back());
    HostNotificationCenter::Default().Post(kHostApplicationDidFinishLaunching, this);
    return true;
}

void VororAppController::didBecomeActive()
{
    LifeCycleLine("-> applicationDidBecomeActive()");
    HostFlags& flags = GetHostFlags();
    if (flags.engineStarted)
    {
        // Resumes only a pause that willResignActive made. If the game had paused itself before
        // losing focus, pausedBeforeResign is true and it stays paused.
        if (EngineIsPaused() && !flags.pausedBeforeResign)
        {
            VororWillResume();
            VororPause(0);
        }
        SetPlayerFocus(true);
    }
    else if (!m_StartScheduled)
    {
        // Set before queueing, so that a second activation arriving before startVoror has run
        // doesn't queue another start.
        m_StartScheduled = true;
        HostPerformOnMainThread([this] { startVoror(); });
    }
    flags.inactive = false;
    HostNotificationCenter::Default().Post(kHostApplicationDidBecomeActive, this);
}

// showGameUI sets engineStarted, which makes the guard below reject a second call. The display
// link is created after it, so the first frames are drawn directly and no tick can come before the
// scene is loaded.
void VororAppController::startVoror()
{
    HostFlags& flags = GetHostFlags();
    if (flags.engineStarted)
    {
        AssertionFailure("[VororAppController startVoror:] called after Voror has been initialized");
        return;
    }
    EngineInitApplicationGraphics(false);
    DisplayManager::Instance().updateDisplayListInVoror();
    EngineLoadFirstScene();
    showGameUI();
    createDisplayLink();
    SetPlayerFocus(true);
}

void VororAppController::willResignActive()
{
    LifeCycleLine("-> applicationWillResignActive()");
    HostFlags& flags = GetHostFlags();
    if (flags.engineStarted)
    {
        SetPlayerFocus(false);
        // Read before the pause below, as afterwards it would be true in either case and
        // didBecomeActive could no longer tell whose pause it was.
        flags.pausedBeforeResign = EngineIsPaused();
        // As unsigned, a negative behaviour becomes a huge number (-1 gives 4294967295), so only 0
        // and 1 pass the test and pause the player.
        unsigned behaviour = unsigned(EngineBackgroundBehavior());
        if (!flags.pausedBeforeResign && behaviour <= 1)
        {
            VororWillPause();
            // One more frame runs between the warning and the pause, so the game can draw its
            // paused look. It still reaches the screen because inactive is set only further down;
            // callbackPresent drops frames once it is.
            repaint();
            VororPause(1);
        }
    }
    flags.inactive = true;
    HostNotificationCenter::Default().Post(kHostApplicationWillResignActive, this);
}

void VororAppController::didEnterBackground()
{
    LifeCycleLine("-> applicationDidEnterBackground()");
    HostNotificationCenter::Default().Post(kHostApplicationDidEnterBackground, this);
}

void VororAppController::willEnterForeground()
{
    LifeCycleLine("-> applicationWillEnterForeground()");
    if (GetHostFlags().engineStarted && m_VororView)
        m_VororView->recreateGLESSurfaceIfNeeded();
    HostNotificationCenter::Default().Post(kHostApplicationWillEnterForeground, this);
}

void VororAppController::didReceiveMemoryWarning()
{
    ConsolePrintf("WARNING -> applicationDidReceiveMemoryWarning()\n");
    EngineLowMemory();
    HostNotificationCenter::Default().Post(kHostApplicationDidReceiveMemoryWarning, this);
}

void VororAppController::willTerminate()
{
    LifeCycleLine("-> applicationWillTerminate()");
    // The paused scene hears of the closing while the engine is still up, before the cleanup.
    if (g_PausedScene.windowClosing)
        g_PausedScene.windowClosing();
    EngineCleanupOnTerminate();
    HostNotificationCenter::Default().Post(kHostApplicationWillTerminate, this);
}

void VororAppController::didReceiveLocalNotification(const notifications::PlatformLocalNotification& notification)
{
    std::vector<std::pair<std::string, std::string>> info;
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"alertBody", &notification.alertBody}, {"alertAction", &notification.alertAction}, {"soundName", &notification.soundName}};
    // An absent text gets no entry, rather than an empty one: with only alertBody set, the
    // listeners receive a single pair. The first star follows the pointer, the second opens the
    // optional.
    for (const auto& [key, text] : texts)
        if (*text)
            info.emplace_back(key, **text);
    HostNotificationCenter::Default().Post(kVororDidReceiveLocalNotification, this, std::move(info));
    EngineReceiveLocalNotification(notification);
}

void VororAppController::didReceiveRemoteNotification(const notifications::PlatformValue& payload)
{
    // The listeners get the payload's texts: the alert body and every top-level text entry.
    std::vector<std::pair<std::string, std::string>> info;
    const RemoteNotificationRecord record = RemoteNotificationRecordFromPayload(payload);
    // This entry comes first and is present even when the body is empty. Entries are appended
    // without a check for duplicates, so a top-level "alertBody" text in the payload adds a second
    // pair with that key.
    info.emplace_back("alertBody", record.alertBody);
    for (const auto& [key, value] : payload.entries)
        if (key.IsString() && value.IsString())
            info.emplace_back(key.text, value.text);
    HostNotificationCenter::Default().Post(kVororDidReceiveRemoteNotification, this, std::move(info));
    EngineReceiveRemoteNotification(payload);
}

void VororAppController::didRegisterForRemoteNotifications(const std::string& deviceToken)
{
    HostNotificationCenter::Default().Post(kVororDidRegisterForRemoteNotificationsWithDeviceToken, this, {{"deviceToken", deviceToken}});
    EngineRegisteredForRemoteNotifications(deviceToken);
}

void VororAppController::didFailToRegisterForRemoteNotifications(const char* localizedDescription)
{
    // Listeners get an empty text for a null description, while the engine is passed the pointer
    // unchanged.
    HostNotificationCenter::Default().Post(kVororDidFailToRegisterForRemoteNotificationsWithError, this,
                                           {{"error", localizedDescription ? localizedDescription : ""}});
    EngineFailedToRegisterForRemoteNotifications(localizedDescription);
}

void VororAppController::deliverDueLocalNotifications(double now)
{
    // Called from repaint, so due notifications appear with the frames, also while the engine is
    // paused, but not from display link ticks while the application is inactive.
    for (const notifications::PlatformLocalNotification& n : HostTakeDueNotifications(now))
    {
        HostShowLocalNotification(n);
        didReceiveLocalNotification(n);
    }
}

void VororAppController::openURL(const std::string& url, const std::string* sourceApplication, const std::string* annotation)
{
    std::vector<std::pair<std::string, std::string>> info;
    info.emplace_back("url", url);
    // Null means the value was not given, and its key is then left out.
    if (sourceApplication)
        info.emplace_back("sourceApplication", *sourceApplication);
    if (annotation)
        info.emplace_back("annotation", *annotation);
    HostNotificationCenter::Default().Post(kVororOnOpenURL, this, info);
}

void VororAppController::createUI()
{
    // A missing view is only reported; the splash screen is then shown with size 0 by 0.
    if (!m_VororView)
        AssertionFailure("_vororView should be inited at this point");
    if (m_Platform)
        m_Platform->showMainWindow();
    SplashScreen::Show(m_BundlePath, m_VororView ? m_VororView->width() : 0, m_VororView ? m_VororView->height() : 0, m_Platform);
}

// Draws twice on purpose. The first engine frame runs with suppressPresent set, so callbackPresent
// notes it but shows nothing; the repaint after it gives the first frame that can be seen. The
// surface is recreated before either of them.
void VororAppController::showGameUI()
{
    SplashScreen::Hide(m_Platform);
    checkOrientationRequest();
    if (m_VororView)
        m_VororView->recreateGLESSurface();
    HostFlags& flags = GetHostFlags();
    flags.engineStarted = true;
    flags.suppressPresent = true;
    if (!EngineIsPaused())
        renderEngineFrame();
    flags.suppressPresent = false;
    repaint();
}

// Tries the engine's APIs in its order of preference and keeps the first whose context can be
// created as the master context. If none works, g_RenderingAPI stays 0 and the master context is
// not set to a usable one.
void VororAppController::selectRenderingAPI()
{
    if (g_RenderingAPI != 0)
    {
        AssertionFailure("[VororAppController selectRenderingApi] called twice");
        return;
    }
    int list[3] = {};
    int count = EngineSelectRenderingAPI(3, list);
    for (int i = 0; i < count; ++i)
    {
        if (list[i] != apiOpenGLES2 && list[i] != apiOpenGLES3)
            continue;
        std::string error;
        void* context = GfxHostDisplayIsOpen() ? GfxHostCreateContext(list[i], nullptr, &error) : nullptr;
        // The previous master context is destroyed whether or not the new one was created, so a
        // failed attempt leaves null as the master.
        if (GfxHostGetMasterContext())
            GfxHostDestroyContext(GfxHostGetMasterContext());
        GfxHostSetMasterContext(context);
        if (context)
        {
            g_RenderingAPI = list[i];
            return;
        }
    }
    // A driver without OpenGL ES 3 still gives its ES 2 context to the first
    // API asked for: the device's start-up check then says what is missing,
    // where no device at all could only say that it failed.
    for (int i = 0; i < count; ++i)
    {
        if (list[i] != apiOpenGLES3 || !GfxHostDisplayIsOpen())
            continue;
        std::string error;
        if (void* context = GfxHostCreateContext(apiOpenGLES2, nullptr, &error))
        {
            GfxHostSetMasterContext(context);
            // The API recorded is the one asked for, not the one obtained. With a list of only
            // apiOpenGLES3 and a driver limited to ES 2, the loop above fails, an ES 2 context
            // becomes the master and apiOpenGLES3 is stored. If the list also holds apiOpenGLES2,
            // the first loop normally succeeds with that and this point isn't reached.
            g_RenderingAPI = list[i];
            return;
        }
        break;
    }
    g_RenderingAPI = 0;
}

int VororAppController::renderingAPI() const
{
    if (g_RenderingAPI == 0)
        AssertionFailure("[VororAppController renderingAPI] called before [VororAppController selectRenderingApi]");
    return g_RenderingAPI;
}

void VororAppController::createDisplayLink()
{
    m_DisplayLink = std::make_unique<DisplayLink>([this] { repaintDisplayLink(); });
    // The rate may have been set before the link existed, when callbackFramerateChange had no link
    // to pass it to, so it is applied again here.
    callbackFramerateChange(EngineGetTargetFrameRate());
}

// Invalidates the link but keeps the object: the engine can ask for this in the middle of a frame,
// and repaintDisplayLink still uses the pointer after that frame.
void VororAppController::destroyDisplayLink()
{
    if (m_DisplayLink)
        m_DisplayLink->Invalidate();
}

void VororAppController::repaintDisplayLink()
{
    // Paused for the length of the frame, so that a slow one doesn't have further ticks falling
    // due while it runs.
    m_DisplayLink->SetPaused(true);
    if (!GetHostFlags().inactive)
    {
        repaint();
        processTouchEvents();
    }
    m_DisplayLink->SetPaused(false);
}

// Notifications, orientation requests, the surface check and the pending keyboard are handled even
// while the engine is paused. Only the last step differs: an engine frame when running, the paused
// scene if one with a draw function is set, otherwise nothing.
void VororAppController::repaint()
{
    deliverDueLocalNotifications(notifications::SecondsSinceReferenceDate());
    checkOrientationRequest();
    if (m_VororView)
        m_VororView->recreateGLESSurfaceIfNeeded();
    EngineShowPendingKeyboard();
    if (!EngineIsPaused())
        renderEngineFrame();
    else if (g_PausedScene.draw)
        renderPausedScene();
}

void VororAppController::renderPausedScene()
{
    VororDisplaySurfaceGLES* s = m_MainDisplay ? m_MainDisplay->surface() : nullptr;
    // Makes the main display's context and surface current for the drawing; both are null when
    // there is no surface.
    GfxHostScopedContext scope(s ? s->context : nullptr, s ? s->eglSurface : nullptr);
    // A copy: drawing may end the scene.
    const std::function<void()> draw = g_PausedScene.draw;
    draw();
}

void HostSetPausedScene(const HostPausedScene& scene)
{
    g_PausedScene = scene;
}

void VororAppController::renderEngineFrame()
{
    VororDisplaySurfaceGLES* s = m_MainDisplay ? m_MainDisplay->surface() : nullptr;
    GfxHostScopedContext scope(s ? s->context : nullptr, s ? s->eglSurface : nullptr);
    // Cleared before the loop and set by callbackPresent, which the engine reaches through the
    // presentFrame hook. If it is still false afterwards and there is no createGfxDevice service,
    // the frame is presented by hand, so it isn't presented twice.
    m_PresentedThisFrame = false;
    ++m_EngineFrames;
    EngineProcessInput();
    EnginePlayerLoop();
    // Without a graphics device nothing else shows the frame.
    if (!m_PresentedThisFrame && !EngineGetServices().createGfxDevice)
        callbackPresent();
}

void VororAppController::callbackGfxInited()
{
    // Falls back to ES 3 when no API was selected.
    InitRenderingGLES(g_RenderingAPI == 0 ? apiOpenGLES3 : g_RenderingAPI);
    GetHostFlags().renderingReady = true;
    // Comes before the delegate is used below, to give a subclass the chance to attach one.
    shouldAttachRenderDelegate();
    if (m_MainDisplay)
        m_MainDisplay->initRendering();
    if (m_RenderDelegate && m_MainDisplay)
        m_RenderDelegate->mainDisplayInited(m_MainDisplay->surface());
    if (m_VororView)
        m_VororView->recreateGLESSurface();
    // The surface is fetched anew, not kept from above, because the view has just recreated it.
    if (m_MainDisplay && m_MainDisplay->surface())
        m_MainDisplay->surface()->screenCaptureAllowed = 1;
}

void VororAppController::callbackPresent()
{
    // Set even when the frame is then dropped: it records that a present was asked for, whereas
    // m_Presented counts only the frames passed on to the displays.
    m_PresentedThisFrame = true;
    HostFlags& flags = GetHostFlags();
    if (flags.suppressPresent || flags.inactive)
        return;
    DisplayManager::Instance().present(m_RenderDelegate);
    ++m_Presented;
}

void VororAppController::callbackFramerateChange(int targetFrameRate)
{
    int interval = FrameIntervalForRate(targetFrameRate);
    // Touches are pumped separately only when every refresh draws a frame (an interval of 1 or
    // less) and there is more than one processor; at an interval of 2, for example, the pump is
    // off.
    m_TouchPumpEnabled = interval <= 1 && HostGetProcessorCount() > 1;
    if (m_DisplayLink)
        m_DisplayLink->SetFrameInterval(interval);
}

void VororAppController::checkOrientationRequest()
{
    // One window serves every orientation: a request only turns the content.
    if (!EngineHasOrientationRequest())
        return;
    // 0 stands for autorotation and leaves the content as it is. Values above 4 are turned into 1,
    // so a 5 rotates the view to orientation 1.
    int o = EngineShouldAutorotate() ? 0 : EngineScreenOrientation();
    if (o > 4)
        o = 1;
    if (o != 0 && m_VororView)
        m_VororView->willRotateToOrientation(o, 0);
    // Cleared even if nothing was turned; otherwise the same request would be handled again at
    // each repaint.
    EngineClearOrientationRequest();
}

bool VororAppController::paused() const
{
    return EngineIsPaused();
}

void VororAppController::setPaused(bool paused)
{
    VororPause(paused ? 1 : 0);
}

VororView* HostGetVororView()
{
    return g_Controller ? g_Controller->vororView() : nullptr;
}

int HostGetContentOrientation()
{
    VororView* view = HostGetVororView();
    return view ? view->contentOrientation() : 0;
}

void HostDestroyDisplayLink()
{
    if (g_Controller)
        g_Controller->destroyDisplayLink();
}

void HostQuit()
{
    // Set first, so that no further frame is presented while the quit is under way. With a
    // quitHandler this function returns to its caller; without one the process ends here.
    GetHostFlags().inactive = true;
    if (g_Controller && g_Controller->quitHandler)
        g_Controller->quitHandler();
    else
        std::exit(0);
}

void HostFramerateChanged(int frameRate)
{
    if (g_Controller)
        g_Controller->callbackFramerateChange(frameRate);
}

void HostPresentFrame()
{
    if (g_Controller)
        g_Controller->callbackPresent();
}

int VororSelectedRenderingAPI()
{
    return g_RenderingAPI;
}

// Puts the API back to 0, which lets selectRenderingAPI run again, and all flags back to their
// defaults, so the next activation takes the start path again for a new controller. Contexts are
// not destroyed here.
void HostResetRenderingState()
{
    g_RenderingAPI = 0;
    GetHostFlags() = HostFlags();
}

void HostRegisterAppControllerClass(const std::string& name, AppControllerFactory factory)
{
    // Registering a name again replaces its earlier factory.
    Factories()[name] = std::move(factory);
}

bool HostHasAppControllerClass(const std::string& name)
{
    return Factories().count(name) != 0;
}

std::unique_ptr<VororAppController> HostCreateAppController(const std::string& name)
{
    auto it = Factories().find(name);
    // An unknown name or an empty factory gives the plain controller, so the result is not null
    // for those. HostHasAppControllerClass tells whether a name is registered.
    if (it != Factories().end() && it->second)
        return it->second();
    return std::make_unique<VororAppController>();
}
