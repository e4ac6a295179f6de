// host-window-probe [--headless] [--frames N] [--no-pace] [--no-data] [--bundle DIR]:
// the host layer over a stand-in engine that clears every frame and prints
// the messages the scripts would receive, for the window tests.
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/HostMain.h"
#include "Classes/Voror/EngineHost.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The tests read the life cycle's steps, which are the console's detail.
    SetConsoleDetailShown(true);
    HostOptions options;
    bool noData = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--headless") == 0)
            options.headless = true;
        else if (std::strcmp(argv[i], "--no-pace") == 0)
            options.paced = false;
        else if (std::strcmp(argv[i], "--no-data") == 0)
            noData = true;
        else if (std::strcmp(argv[i], "--bundle") == 0 && i + 1 < argc)
            options.bundlePath = argv[++i];
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            options.frames = std::atoll(argv[++i]);
    }
    static long frames = 0;
    EngineServices services;
    services.initNoGraphics = [noData](const std::string&, const std::string&) { return !noData; };
    services.playerLoop = [] {
        ++frames;
        glBindFramebuffer(GL_FRAMEBUFFER, HostMainDisplayFramebuffer());
        glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (frames == 5)
        {
            unsigned char pixel[4] = {};
            glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            std::printf("pixel: %d %d %d\n", pixel[0], pixel[1], pixel[2]);
        }
    };
    services.sendMessageToAll = [](const char* message, bool argument) {
        std::printf("script: %s(%s)\n", message, argument ? "true" : "false");
    };
    services.cleanup = [](bool) {
        std::printf("script: OnApplicationQuit after %ld frames\n", frames);
        return true;
    };
    EngineInstallServices(services);
    return VororMain(argc, argv, options);
}
