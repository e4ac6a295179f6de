// voror-player [--data DIR] [--headless] [--frames N]: starts the engine on the
// player data, runs N frames of the player loop unpaced and shuts down.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "Runtime/GameCode/Player.h"
#include "Runtime/GameCode/PlayerLoop.h"

namespace
{
    void Usage()
    {
        std::fprintf(stderr, "usage: voror-player [--data DIR] [--headless] [--frames N]\n");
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
    long frames = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            data = argv[++i];
        else if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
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
    // The window comes with the host layer; until then every run is headless.
    (void)headless;

    PlayerInitRuntime();
    bool started = PlayerInitEngineNoGraphics(data.c_str(), data.c_str()) && PlayerInitEngineGraphics();
    if (started)
    {
        PlayerLoadFirstScene(false);
        for (long frame = 0; frame < frames; ++frame)
            EnginePlayerLoopImpl(true, false);
    }
    PlayerCleanup(true);
    PlayerCleanupRuntime();
    if (!started)
    {
        std::fprintf(stderr, "voror-player: the player could not start on the data in %s\n", data.c_str());
        return 1;
    }
    return 0;
}
