// kavrim-play GAME [--app DIR] [--games DIR] [--prepare] [voror-player options]:
// opens the app with a person's own cartridge (a raw ROM image or a packed
// cartridge blob). The game is checked first: a file the app cannot run is
// refused with one line and status 1 before any window opens. Its player data
// (the app's data with the game as its cartridge, its own identity and its
// name on the title) is made in a folder of its own, again only when the game
// or the app changed; then voror-player runs it with the remaining options.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/kavrim-play/GameData.h"

namespace
{
constexpr const char* kUsage =
    "usage: kavrim-play GAME [--app DIR] [--games DIR] [--prepare] [voror-player options...]\n"
    "Opens the app with GAME, a raw ROM image or a cartridge blob.\n"
    "\n"
    "  --app DIR     the app's player data (default: AppData beside this program, else the build's)\n"
    "  --games DIR   where each game's data is kept (default: $XDG_CACHE_HOME/kavrim/games)\n"
    "  --prepare     make the game's data, print its folder and stop\n"
    "  --help        this text\n"
    "Other options go to voror-player (--headless, --frames N, --png FILE, ...).\n";

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return ".";
    const std::string exe(path, size_t(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

std::string DefaultGamesFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/kavrim/games";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/kavrim/games";
    return {};
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "kavrim-play: %s (kavrim-play --help says how to use it)\n", message.c_str());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string here = ProgramFolder();
    GameDataOptions options;
    options.app = std::filesystem::exists(here + "/AppData") ? here + "/AppData" : std::string(VR_APP_DATA_DEFAULT);
    options.games = DefaultGamesFolder();
    options.builtinResources = here + "/Data/voror default resources";
    bool prepare = false;
    std::vector<std::string> playerOptions;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == "--app" || a == "--games") && i + 1 < argc)
            (a == "--app" ? options.app : options.games) = argv[++i];
        else if (a == "--prepare")
            prepare = true;
        else if (a == "--data")
            return UsageError("--data is the game's own: give the app's data with --app");
        else if (options.game.empty() && !a.empty() && a[0] != '-')
            options.game = a;
        else if (options.game.empty())
            return UsageError("the game comes before the player's options");
        else
            playerOptions.push_back(a);
    }
    if (options.game.empty()) return UsageError("no game given");
    if (options.games.empty()) return UsageError("no folder for the games' data: give --games (neither XDG_CACHE_HOME nor HOME is set)");

    GameData game;
    std::string error;
    if (!MakeGameData(options, game, error))
    {
        std::fprintf(stderr, "kavrim-play: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& note : game.setAside) std::printf("kavrim-play: %s\n", note.c_str());
    if (game.repaired)
        std::printf("kavrim-play: the data made for \"%s\" in %s was damaged; made it again\n", game.name.c_str(), game.folder.c_str());
    else if (game.made)
        std::printf("kavrim-play: made the data for \"%s\" in %s\n", game.name.c_str(), game.folder.c_str());
    if (prepare)
    {
        std::printf("%s\n", game.data.c_str());
        return 0;
    }
    std::fflush(stdout);
    const std::string player = here + "/voror-player";
    std::vector<char*> args;
    args.push_back(const_cast<char*>(player.c_str()));
    const char* data = "--data";
    args.push_back(const_cast<char*>(data));
    args.push_back(const_cast<char*>(game.data.c_str()));
    for (std::string& option : playerOptions) args.push_back(option.data());
    args.push_back(nullptr);
    execv(player.c_str(), args.data());
    std::fprintf(stderr, "kavrim-play: cannot run %s: %s\n", player.c_str(), std::strerror(errno));
    return 1;
}
