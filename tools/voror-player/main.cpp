// voror-player [options]: starts the engine on the player data in a window
// (surfaceless with --headless), runs the player loop and shuts down; the
// usage below says what each option does. Headless, a first scene that cannot
// be loaded ends the run with status 1.
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include "Classes/HostMain.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/GameServices.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Export/InputServices.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Color.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Scripting/Player/ScriptingPlayerBinding.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Libraries/Plugins/KavrimAppController.h"
#include "tools/voror-player/FrameCapture.h"
#include "tools/voror-player/PlayerServices.h"

namespace
{
    constexpr const char* kUsage =
        "usage: voror-player [options]\n"
        "Runs the engine on player data: in a window until it is closed, or headless for a number of frames.\n"
        "\n"
        "  --data DIR               the player data (default: Data beside this program)\n"
        "  --headless               no window: the frames are drawn surfaceless (give --frames, else none run)\n"
        "  --frames N               run N frames of the player loop, then quit\n"
        "  --no-pace                run the frames back to back, not at the display's rate\n"
        "  --size WxH               the window's size in pixels, 1 to 16384 a side (default 640x480)\n"
        "  --frame-time SECONDS     move the engine's clock by this step each frame (above 0, at most 10),\n"
        "                           not by the real time: each run shows the same pictures\n"
        "  --png FILE               write the last frame shown to FILE\n"
        "  --open-url URL           hand the app this link once it is active, as the desktop does when it opens\n"
        "                           the app by its scheme\n"
        "  --input FILE             play a person's keys, mouse, controller and touch from FILE\n"
        "                           (docs/input-script.md)\n"
        "  --service-base URL       the app's web services (sets KAVRIM_SERVICE_BASE)\n"
        "  --game-server HOST:PORT  the app's game server for online play (sets KAVRIM_GAME_SERVER)\n"
        "  --identity-key FILE      the game services' identity key (sets KAVRIM_IDENTITY_KEY)\n"
        "  --verbose                print the engine's detail too: its steps, and each log entry's script stack,\n"
        "                           source file and line (a debug build always does)\n"
        "  --help                   this text\n"
        "A headless run whose first scene cannot be loaded ends with status 1; a bad option with status 2.\n";

    // One line for a mistake in the command: the option, and what its value must be.
    int CommandError(const char* arg)
    {
        static const char* const kValues[][2] = { { "--data", "a folder" }, { "--png", "a file" }, { "--input", "a file" },
            { "--frames", "a count of frames" }, { "--size", "WxH, 1 to 16384 pixels a side" },
            { "--frame-time", "seconds, above 0 and at most 10" }, { "--open-url", "a link" }, { "--service-base", "an address" },
            { "--game-server", "HOST:PORT" }, { "--identity-key", "a file" } };
        for (const auto& value : kValues)
            if (std::strcmp(arg, value[0]) == 0)
            {
                std::fprintf(stderr, "voror-player: %s takes %s (voror-player --help lists the options)\n", arg, value[1]);
                return 2;
            }
        std::fprintf(stderr, "voror-player: unknown option %s (voror-player --help lists the options)\n", arg);
        return 2;
    }

    // The data the build made next to the program.
    std::string DefaultDataFolder()
    {
        char path[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n <= 0)
            return "Data";
        path[n] = '\0';
        std::string exe(path);
        size_t slash = exe.rfind('/');
        return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/Data";
    }

    bool ParseFrames(const char* text, long& out)
    {
        char* end = nullptr;
        out = std::strtol(text, &end, 10);
        return end != text && *end == '\0' && out >= 0 && out <= INT_MAX;
    }

    // "WxH", each side 1 to 16384 pixels.
    bool ParseSize(const char* text, int& width, int& height)
    {
        char* end = nullptr;
        const long w = std::strtol(text, &end, 10);
        if (end == text || *end != 'x')
            return false;
        const char* second = end + 1;
        const long h = std::strtol(second, &end, 10);
        if (end == second || *end != '\0' || w < 1 || h < 1 || w > 16384 || h > 16384)
            return false;
        width = int(w);
        height = int(h);
        return true;
    }

    // Seconds, above 0 and at most 10.
    bool ParseFrameTime(const char* text, double& out)
    {
        char* end = nullptr;
        out = std::strtod(text, &end);
        return end != text && *end == '\0' && std::isfinite(out) && out > 0.0 && out <= 10.0;
    }

    // A path the caller gave, made absolute against the caller's folder: the
    // engine works inside the data folder.
    std::string CallersPath(const std::string& path)
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        return error ? path : absolute.lexically_normal().string();
    }

    // The app's online settings: each option sets the environment variable the
    // app reads (its web services' base address, the game server, the
    // game-services identity key); null for any other argument.
    const char* OnlineSettingOption(const char* arg)
    {
        static const char* const kOptions[][2] = {
            {"--service-base", "KAVRIM_SERVICE_BASE"}, {"--game-server", "KAVRIM_GAME_SERVER"}, {"--identity-key", "KAVRIM_IDENTITY_KEY"}};
        for (const auto& option : kOptions)
            if (std::strcmp(arg, option[0]) == 0)
                return option[1];
        return nullptr;
    }

    std::string s_DataFolder;

    // No graphics device could be made on this machine's OpenGL ES.
    bool s_NoGraphicsDevice = false;

    // Ends a run whose player never started, saying so and why.
    [[noreturn]] void EndUnstarted(int status, const std::string& why)
    {
        PlayerCleanup(true);
        DestroyGfxDevice();
        PlayerCleanupRuntime();
        if (s_NoGraphicsDevice)
            std::fprintf(stderr, "voror-player: the player could not start: this machine's graphics driver gives no OpenGL ES context "
                                 "(OpenGL ES 3 is needed)\n");
        else
            std::fprintf(stderr, "voror-player: the player could not start on the data in %s%s\n", s_DataFolder.c_str(), why.c_str());
        std::exit(status);
    }

    // Ends a run whose player never started and has said why in its own line.
    [[noreturn]] void EndUnstartedTold(int status)
    {
        PlayerCleanup(true);
        DestroyGfxDevice();
        PlayerCleanupRuntime();
        std::exit(status);
    }

    // With --frame-time the engine's clock is the frame count times the step.
    std::atomic<long long> s_SteppedFrames{ 0 };
    double s_FrameTime = 0.0;
    double SteppedClock() { return double(s_SteppedFrames.load()) * s_FrameTime; }
}

int main(int argc, char** argv)
{
    std::string data;
    bool headless = false;
    bool paced = true;
    long frames = -1;
    int width = 640, height = 480;
    static std::string png;
    std::string openURL;
    std::shared_ptr<InputScript> input;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            data = CallersPath(argv[++i]);
        else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc)
            png = CallersPath(argv[++i]);
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc && ParseSize(argv[i + 1], width, height))
            ++i;
        else if (std::strcmp(argv[i], "--frame-time") == 0 && i + 1 < argc && ParseFrameTime(argv[i + 1], s_FrameTime))
            ++i;
        else if (std::strcmp(argv[i], "--open-url") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
            openURL = argv[++i];
        else if (const char* setting = OnlineSettingOption(argv[i]); setting && i + 1 < argc && argv[i + 1][0] != '\0')
        {
            // A key file is named against the caller's folder, like the other paths.
            const bool isPath = std::strcmp(setting, "KAVRIM_IDENTITY_KEY") == 0;
            setenv(setting, isPath ? CallersPath(argv[i + 1]).c_str() : argv[i + 1], 1);
            ++i;
        }
        else if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc)
        {
            input = std::make_shared<InputScript>();
            std::string error;
            if (!input->Load(CallersPath(argv[++i]), error))
            {
                std::fprintf(stderr, "voror-player: %s\n", error.c_str());
                return 2;
            }
        }
        else if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
        else if (std::strcmp(argv[i], "--no-pace") == 0)
            paced = false;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc && ParseFrames(argv[i + 1], frames))
            ++i;
        else if (std::strcmp(argv[i], "--verbose") == 0)
            SetConsoleDetailShown(true);
        else if (std::strcmp(argv[i], "--help") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        else
            return CommandError(argv[i]);
    }
    if (data.empty())
        data = DefaultDataFolder();
    // The host layer owns the window, the life cycle and the frames; the
    // player's entry points stand behind it.
    static std::string& dataFolder = s_DataFolder;
    dataFolder = data;
    // The player's own folder is its bundle: the built-in resources (the
    // error shader and the other built-in shaders) come from its Data/, also
    // when --data names other player data.
    static std::string bundleFolder;
    bundleFolder = DefaultDataFolder();
    const size_t slash = bundleFolder.rfind('/');
    bundleFolder = slash == std::string::npos ? std::string(".") : bundleFolder.substr(0, slash);
    if (s_FrameTime > 0.0)
        TimeManager::SetClockFunction(&SteppedClock);
    static FrameCapture capture;
    static bool pngWritten = true;
    static bool firstSceneFailed = false;
    // A later scene's level file that does not load (damaged or removed on
    // the disk while the player ran; all were whole at the start) ends the
    // run: no frame runs on an empty scene in its place. The first scene
    // (level0) keeps the start's own refusal.
    static std::string laterSceneError;
    SetSceneLoadFailureHandler([](const core::string& levelFile, const core::string& error) {
        if (levelFile == "level0")
            return false;
        const std::string file = levelFile.c_str();
        if (!IsFileCreated(levelFile))
            laterSceneError = file + " is missing";
        else if (std::strstr(error.c_str(), "version is higher") != nullptr)
            laterSceneError = file + " has a format version newer than this player reads";
        else
            laterSceneError = file + " is damaged";
        return true;
    });
    EngineServices services;
    services.runtimeInitialize = [] { PlayerInitRuntime(); };
    // The built-in shaders are GLSL ES 3.00 programs: an OpenGL ES 3 device.
    services.settings.graphicsAPIs = { 11 };
    // The main surface encodes as sRGB for a project in linear colour space.
    services.isLinearColorSpace = [] { return GetActiveColorSpace() == 1; };
    PlayerScriptingRuntime scripting;
    scripting.start = &StartScriptingForPlayer;
    scripting.cleanup = &StopScriptingForPlayer;
    SetPlayerScriptingRuntime(scripting);
    services.initNoGraphics = [](const std::string&, const std::string&) {
        if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), bundleFolder.c_str()))
        {
            // Data that cannot load is told in one line, before any window.
            if (!PlayerStoredDataError().empty())
                EndUnstarted(1, std::string(": ") + PlayerStoredDataError().c_str());
            // The player printed its refusal (no settings file, settings it
            // cannot read, an older build's): that one line is the run's.
            EndUnstartedTold(1);
        }
        return true;
    };
    // The device renders on the host's EGL context (surfaceless when headless).
    RegisterGfxDeviceGLES();
    services.createGfxDevice = [] {
        s_NoGraphicsDevice = InitializeGfxDevice(0) == nullptr;
        return !s_NoGraphicsDevice;
    };
    services.destroyGfxDevice = [] { DestroyGfxDevice(); };
    services.initGraphics = [] {
        if (PlayerInitEngineGraphics())
            return true;
        // A GPU the player refused is told in the player's own line, which
        // names what is missing; the data is not at fault.
        if (!PlayerGraphicsRefusal().empty())
            EndUnstartedTold(1);
        return false;
    };
    InstallPlayerSplashServices(services);
    services.cleanup = [](bool force) {
        firstSceneFailed = firstSceneFailed || PlayerFirstSceneLoadFailed();
        if (!png.empty())
        {
            // The frames still queued for the device are shown (and read back) first.
            if (GfxDevice* device = GetGfxDevice())
                device->FinishCommands();
            std::string error;
            pngWritten = capture.WritePng(png, error);
            if (!pngWritten)
                std::fprintf(stderr, "voror-player: %s\n", error.c_str());
        }
        // The game services' last answers and writes end before the scripts do.
        GameCenterResetServices(nullptr);
        return PlayerCleanup(force);
    };
    // After the host destroyed the device: the static clean-ups come last.
    services.runtimeShutdown = [] { PlayerCleanupRuntime(); };
    // The host's start-up shows frames of its own before the display link's;
    // --frames counts every frame the player loop runs.
    static long framesLeft;
    framesLeft = frames;
    // Headless runs render too (on the surfaceless path): the loop is never in batch mode.
    services.playerLoop = [headless] {
        // Headless, nobody sees an empty first scene: the run ends there.
        if (headless && (firstSceneFailed || PlayerFirstSceneLoadFailed()))
        {
            firstSceneFailed = true;
            return;
        }
        if (!laterSceneError.empty())
            return;
        if (framesLeft == 0)
            return;
        if (framesLeft > 0)
            --framesLeft;
        ++s_SteppedFrames;
        EnginePlayerLoopImpl(false, false);
    };
    services.setPauseState = [](int state) { SetPlayerPause(state, true); };
    services.setFocus = [](bool focus) { SetApplicationFocus(focus); };
    services.sendMessageToAll = [](const char* message, bool argument) {
        if (std::strcmp(message, "OnApplicationPause") != 0)
            return;
        MessageData value;
        value.type = TypeOf<bool>();
        value.value.boolValue = argument;
        SendMessageToAllGameObjects(kOnApplicationPause, value);
    };
    services.lowMemory = [] { PlayerLowMemory(); };
    services.syncPlayerPrefs = [] { PlayerPrefs::Sync(); };
    SetQualityPreferenceReader([](const char* key, int fallback) { return int(PlayerPrefs::GetInt(key, fallback)); });
    InstallInputServices(services);
    // A first scene that failed quits too, besides the scripts' quit requests.
    services.quitRequested = [scriptsQuit = services.quitRequested](int which) {
        return (which == 0 && (firstSceneFailed || !laterSceneError.empty())) || (scriptsQuit && scriptsQuit(which));
    };
    services.targetFrameRate = [] { return int(GetTargetFrameRate()); };
    services.exitProcess = [](int status) { EndUnstarted(status, ""); };
    EngineInstallServices(services);

    HostOptions options;
    options.headless = headless;
    options.paced = paced;
    options.width = width;
    options.height = height;
    options.openURL = openURL;
    RegisterKavrimAppController();
    if (input)
    {
        options.input = input;
        options.inputHooks.activeScene = [] {
            const VororScene* scene = GetSceneManager().GetActiveScene();
            if (scene == nullptr || !scene->IsLoaded())
                return std::string();
            // Scenes are named by their file's stem, as scripts know them.
            const std::string path = scene->GetPath().c_str();
            const size_t slash = path.rfind('/');
            std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            if (const size_t dot = name.rfind('.'); dot != std::string::npos)
                name.erase(dot);
            return name;
        };
        options.inputHooks.objectShown = [](const std::string& name) {
            const Transform* found = GameObject::Find(name.c_str());
            return found != nullptr && found->GetGameObjectPtr() != nullptr && found->GetGameObjectPtr()->IsActive();
        };
        options.inputHooks.writePicture = [](const std::string& path, std::string& error) {
            if (GfxDevice* device = GetGfxDevice())
                device->FinishCommands();
            return capture.WritePng(CallersPath(path), error);
        };
    }
    if (!png.empty() || input)
    {
        RegisterFrameCaptureController(capture);
        options.controllerClass = kFrameCaptureControllerClass;
    }
    // Without --frames a headless run has nothing to stop it: it runs none.
    options.frames = frames >= 0 ? frames : (headless ? 0 : -1);
    int status = VororMain(argc, argv, options);
    if (!laterSceneError.empty())
    {
        std::fprintf(stderr, "voror-player: the player cannot go on with the data in %s: %s\n", dataFolder.c_str(), laterSceneError.c_str());
        status = 1;
    }
    else if (headless && firstSceneFailed)
    {
        std::fprintf(stderr, "voror-player: the player could not start on the data in %s\n", dataFolder.c_str());
        status = 1;
    }
    if (!pngWritten)
        status = 1;
    return status;
}
