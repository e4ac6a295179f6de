// kavrim-server [--host ADDR] [--port N] [--period D] [--burst N]: our
// reference game server for the app's online play (see README.md).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/kavrim-server/GameServer.h"

namespace
{
KavrimServer::Server* g_Server = nullptr;

void OnSignal(int) { g_Server->Stop(); }

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "kavrim-server: %s\n"
                 "usage: kavrim-server [--host ADDR] [--port N] [--period D] [--burst N]\n"
                 "  --host ADDR   address to listen on (default 127.0.0.1)\n"
                 "  --port N      port (default 0: a free one, printed as \"listening on PORT\")\n"
                 "  --period D    frames per input step; the server steps at 60/D Hz (default 1)\n"
                 "  --burst N     for tests: hold N steps back, then send them together\n",
                 why);
    return 2;
}

bool ParseInt(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || !*text || *end || v < low || v > high) return false;
    out = int(v);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    KavrimServer::Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Usage("our reference game server"), 0;
        if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
        const char* value = argv[++i];
        if (arg == "--host") options.host = value;
        else if (arg == "--port")
        {
            if (!ParseInt(value, 0, 65535, options.port)) return Usage("--port takes 0 to 65535");
        }
        else if (arg == "--period")
        {
            if (!ParseInt(value, 1, 60, options.period)) return Usage("--period takes 1 to 60");
        }
        else if (arg == "--burst")
        {
            if (!ParseInt(value, 0, 600, options.burst)) return Usage("--burst takes 0 to 600");
        }
        else
            return Usage(("unknown option " + arg).c_str());
    }
    KavrimServer::Server server(options);
    std::string error;
    if (!server.Listen(error))
    {
        std::fprintf(stderr, "kavrim-server: cannot listen on %s port %d: %s\n", options.host.c_str(), options.port,
                     error.c_str());
        return 1;
    }
    g_Server = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening on %d\n", server.Port());
    std::fflush(stdout);
    server.Run();
    return 0;
}
