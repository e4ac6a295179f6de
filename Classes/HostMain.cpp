#include "Classes/HostMain.h"

#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <climits>

#include "Classes/HostFlags.h"
#include "Classes/LinkHandOver.h"
#include "Classes/MainThreadQueue.h"
#include "Classes/SdlHost.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Voror/EngineHost.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"

HeadlessPlatform::HeadlessPlatform(int width, int height)
    : m_Width(width)
    , m_Height(height)
{
    m_Screen.pixelSize = [this](int* w, int* h) {
        *w = m_Width;
        *h = m_Height;
    };
}

bool HeadlessPlatform::initialize(std::string* error)
{
    return GfxHostOpenDisplay(GfxHostPlatform::Surfaceless, nullptr, error);
}

HostScreen* HeadlessPlatform::createMainWindow(std::string*)
{
    return &m_Screen;
}

void HeadlessPlatform::windowSize(double* width, double* height)
{
    *width = m_Width;
    *height = m_Height;
}

void HeadlessPlatform::resize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    if (VororView* view = HostGetVororView())
        view->layoutSubviews(width, height);
}

void RegisterFeatures()
{
    // No stylus on this host; the input layer reports a gyroscope when a
    // device has one.
    GetHostFlags().gyroFeature = false;
    GetHostFlags().stylusFeature = false;
}

int VororMain(int argc, char** argv, const HostOptions& options)
{
    EngineRecordStartupTime();
    EngineInitRuntime(argc, argv);
    RegisterFeatures();
    signal(SIGPIPE, SIG_IGN);
    return HostApplicationMain(options);
}

namespace
{
volatile sig_atomic_t g_TerminateSignal = 0;

void OnTerminateSignal(int)
{
    g_TerminateSignal = 1;
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}
} // namespace

int HostApplicationMain(const HostOptions& options)
{
    const std::string bundle = options.bundlePath.empty() ? ExecutableFolder() : options.bundlePath;
    // A link for a player of this home that runs already goes to it, and
    // this start ends; otherwise this player takes the later starts' links.
    std::string openURL = options.openURL;
    if (!openURL.empty() && !IsHandableLink(openURL))
    {
        ConsolePrintf("   the link to open is not a link; it is ignored\n");
        openURL.clear();
    }
    const std::string linksName = LinkHandOverName();
    LinkHandOver links;
    std::string linkError, handError;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        bool listening = false;
        if (!openURL.empty() && LinkHandOver::HandOver(linksName, openURL, &handError, &listening))
        {
            ConsolePrintf("   the link went to the player that runs already\n");
            return 0;
        }
        if (links.Listen(linksName, &linkError))
            break;
        // One player per home: a start without a link (or with a text that is
        // no link) while one runs would play on the same preferences and saves.
        if (openURL.empty())
        {
            if (linkError != kAnotherPlayerRuns || !LinkHandOver::Listens(linksName))
                break;
            ConsolePrintf("   a player of this home runs already; this start ends\n");
            return 1;
        }
        // A player that started meanwhile holds the name: hand the link to it instead (the next attempt).
        // One player per home: a link the running one did not take ends this start all the same.
        if (listening)
        {
            ConsolePrintf("   the link could not go to the player that runs already (%s); this start ends\n", handError.c_str());
            return 1;
        }
        // Nothing listens under the name, yet something holds it: this start cannot take links either.
        if (attempt == 1 && linkError == kAnotherPlayerRuns)
        {
            ConsolePrintf("   the link could not be opened: no player of this home listens for links, but another program holds the name a "
                          "player listens under; this start ends\n");
            return 1;
        }
    }
    std::unique_ptr<HeadlessPlatform> headless;
    std::unique_ptr<SdlPlatform> sdl;
    // Headless, a script's events take the window's path through an event
    // queue and input devices of their own.
    std::unique_ptr<SdlInput> headlessInput;
    HostPlatform* platform = nullptr;
    std::string error;
    if (options.headless)
    {
        headless = std::make_unique<HeadlessPlatform>(options.width, options.height);
        if (!headless->initialize(&error))
        {
            ConsolePrintf("   %s\n", error.c_str());
            return 1;
        }
        platform = headless.get();
        // Interrupted headless runs end like a closed window (the window
        // system's event queue does this for windowed runs).
        g_TerminateSignal = 0;
        signal(SIGINT, OnTerminateSignal);
        signal(SIGTERM, OnTerminateSignal);
        if (options.input)
        {
            if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
            {
                ConsolePrintf("   no event queue for the input script: %s\n", SDL_GetError());
                return 1;
            }
            headlessInput = std::make_unique<SdlInput>();
            headlessInput->setViewSize(float(options.width), float(options.height));
            options.input->SetViewSize(float(options.width), float(options.height));
            headlessInput->openDevices();
        }
    }
    else
    {
        sdl = std::make_unique<SdlPlatform>(options.width, options.height, options.title);
        if (!sdl->initialize(&error))
        {
            ConsolePrintf("   %s\n", error.c_str());
            return 1;
        }
        platform = sdl.get();
    }

    std::unique_ptr<VororAppController> app = HostCreateAppController(options.controllerClass);
    SetAppController(app.get());
    app->setPlatform(platform);
    app->setPaced(options.paced);
    bool running = true;
    app->quitHandler = [&running] { running = false; };

    int status = 0;
    if (!app->didFinishLaunching(bundle))
    {
        status = 1;
        running = false;
    }
    else
    {
        app->didBecomeActive();
        if (!openURL.empty())
            app->openURL(openURL, nullptr, nullptr);
    }
    bool quitAsked = false;
    bool scriptQuit = false;
    while (running)
    {
        HostRunMainThreadCalls();
        for (const std::string& link : links.Take())
            app->openURL(link, nullptr, nullptr);
        if (options.input)
        {
            const DisplayLink* link = app->displayLink();
            options.input->Step(link ? (long long)link->TickCount() + 1 : 1, options.inputHooks, scriptQuit);
        }
        if (headlessInput)
        {
            SDL_Event event;
            while (SDL_PollEvent(&event))
            {
                if (event.type == SDL_QUIT)
                    quitAsked = true;
                else
                    HostHandleInputEvent(*headlessInput, event);
            }
        }
        if (sdl)
        {
            if (!sdl->pumpEvents(*app))
                break;
        }
        else if (quitAsked || g_TerminateSignal)
        {
            app->willTerminate();
            break;
        }
        if (!running)
            break;
        DisplayLink* link = app->displayLink();
        if (!link || !link->IsValid())
        {
            // Nothing drives frames: wait for events without spinning.
            if (sdl)
                sdl->waitEvents(16);
            else if (link)
                quitAsked = true;
            continue;
        }
        if (options.frames >= 0 && (long long)link->TickCount() >= options.frames)
        {
            if (!quitAsked && sdl)
                sdl->requestClose();
            quitAsked = true;
            if (sdl)
                sdl->waitEvents(16);
            continue;
        }
        link->WaitAndFire(app->paced());
    }
    if (headless)
    {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
    }
    app.reset();
    SetAppController(nullptr);
    // The virtual controller goes before the subsystem that holds it.
    if (options.input)
        options.input->Release();
    if (headlessInput)
    {
        headlessInput->closeDevices();
        headlessInput.reset();
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }
    DisplayManager::Destroy();
    KeyboardDelegate::Destroy();
    HostDiscardMainThreadCalls();
    GfxHostCloseDisplay();
    sdl.reset();
    return status;
}
