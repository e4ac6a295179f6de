// voror-player [--data DIR] [--headless] [--frames N] [--no-pace]: starts the
// engine on the player data in a window (surfaceless with --headless), runs N
// frames of the player loop (a window without --frames runs until closed) and
// shuts down. --no-pace runs the frames back to back.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "Classes/HostMain.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Export/InputServices.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Scripting/Player/ScriptingPlayerBinding.h"
#include "tools/voror-player/PlayerServices.h"

namespace
{
    void Usage()
    {
        std::fprintf(stderr, "usage: voror-player [--data DIR] [--headless] [--frames N] [--no-pace]\n");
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
}

int main(int argc, char** argv)
{
    std::string data;
    bool headless = false;
    bool paced = true;
    long frames = -1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            data = argv[++i];
        else if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
        else if (std::strcmp(argv[i], "--no-pace") == 0)
            paced = false;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc && ParseFrames(argv[i + 1], frames))
            ++i;
        else if (std::strcmp(argv[i], "--help") == 0)
        {
            Usage();
            return 0;
        }
        else
        {
            Usage();
            return 2;
        }
    }
    if (data.empty())
        data = DefaultDataFolder();
    // The host layer owns the window, the life cycle and the frames; the
    // player's entry points stand behind it.
    static std::string dataFolder;
    dataFolder = data;
    // The player's own folder is its bundle: the built-in resources (the
    // error shader and the other built-in shaders) come from its Data/, also
    // when --data names other player data.
    static std::string bundleFolder;
    bundleFolder = DefaultDataFolder();
    const size_t slash = bundleFolder.rfind('/');
    bundleFolder = slash == std::string::npos ? std::string(".") : bundleFolder.substr(0, slash);
    EngineServices services;
    services.runtimeInitialize = [] { PlayerInitRuntime(); };
    // The built-in shaders are GLSL ES 3.00 programs: an OpenGL ES 3 device.
    services.settings.graphicsAPIs = { 11 };
    PlayerScriptingRuntime scripting;
    scripting.start = &StartScriptingForPlayer;
    scripting.cleanup = &StopScriptingForPlayer;
    SetPlayerScriptingRuntime(scripting);
    services.initNoGraphics = [](const std::string&, const std::string&) {
        return PlayerInitEngineNoGraphics(dataFolder.c_str(), bundleFolder.c_str());
    };
    // The device renders on the host's EGL context (surfaceless when headless).
    RegisterGfxDeviceGLES();
    services.createGfxDevice = [] { return InitializeGfxDevice(0) != nullptr; };
    services.destroyGfxDevice = [] { DestroyGfxDevice(); };
    services.initGraphics = [] { return PlayerInitEngineGraphics(); };
    InstallPlayerSplashServices(services);
    services.cleanup = [](bool force) {
        PlayerPrefs::Sync();
        bool done = PlayerCleanup(force);
        PlayerCleanupRuntime();
        return done;
    };
    // The host's start-up shows frames of its own before the display link's;
    // --frames counts every frame the player loop runs.
    static long framesLeft;
    framesLeft = frames;
    services.playerLoop = [headless] {
        if (framesLeft == 0)
            return;
        if (framesLeft > 0)
            --framesLeft;
        EnginePlayerLoopImpl(headless, false);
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
    services.targetFrameRate = [] { return int(GetTargetFrameRate()); };
    services.exitProcess = [](int status) {
        PlayerCleanup(true);
        PlayerCleanupRuntime();
        std::fprintf(stderr, "voror-player: the player could not start on the data in %s\n", dataFolder.c_str());
        std::exit(status);
    };
    EngineInstallServices(services);

    HostOptions options;
    options.headless = headless;
    options.paced = paced;
    // Without --frames a headless run has nothing to stop it: it runs none.
    options.frames = frames >= 0 ? frames : (headless ? 0 : -1);
    return VororMain(argc, argv, options);
}
