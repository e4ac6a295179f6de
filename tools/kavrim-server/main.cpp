// kavrim-server: our reference back end for the app's online play, sign-in
// and cloud saves: the game wire and the web services, one port each (see
// README.md for the options).
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "shims/GameServices/IdentityProof.h"
#include "tools/kavrim-server/GameServer.h"
#include "tools/kavrim-server/ServiceData.h"
#include "tools/kavrim-server/Store.h"
#include "tools/kavrim-server/WebService.h"

// Checked at compile time because the store and the wire each keep their own figure: a partner
// wait of 2 minutes, say, needs 120000 here. If only one changed, a room could still be open in
// the store after its pair had gone from the wire, or the other way round.
static_assert(KavrimServer::kWaitingRoomMs == std::chrono::milliseconds(KavrimServer::kPartnerWait).count(),
              "a room nobody joined ends at the store when its pair ends on the wire");

namespace
{
// Null until main has a listening server to stop. A signal that comes earlier leaves only
// g_Stopping behind, which main and WaitForStore look at themselves.
KavrimServer::Server* g_Server = nullptr;
// The type a signal handler may portably write; volatile makes the loops and checks outside the
// handler read it afresh.
volatile std::sig_atomic_t g_Stopping = 0;

void OnSignal(int)
{
    // Set before the pointer is looked at, so that a signal arriving while g_Server is still null
    // is not lost: main tests this flag right after it sets the pointer.
    g_Stopping = 1;
    if (g_Server) g_Server->Stop();
}

// A wait for the store before starting, in slices so that SIGINT and SIGTERM end it soon; false once they came.
bool WaitForStore(std::chrono::milliseconds wait)
{
    // The longest a stop goes unnoticed here. The sleep takes up its remaining time again after a
    // signal, so the flag is seen between slices, not during one.
    constexpr std::chrono::milliseconds kSlice{100};
    // A wait of 250 ms sleeps 100, 100 and 50 ms; `left` then stands at -50, which ends the loop
    // just as zero would. A wait of zero or less does not sleep at all.
    for (auto left = wait; left.count() > 0 && !g_Stopping; left -= kSlice) std::this_thread::sleep_for(std::min(left, kSlice));
    return !g_Stopping;
}

// Everything for the operator goes to stderr. Stdout carries only what a caller may want to read:
// the ports, the base, the new key's name and the help.
void Log(const std::string& line)
{
    std::fprintf(stderr, "kavrim-server: %s\n", KavrimServer::LogSafe(line).c_str());
    std::fflush(stderr);
}

// The defaults quoted here are plain text. They are really set in the option structs and in main
// (the rate of 50 and its burst of 4 N, for instance), so a changed default or range has to be
// changed here too.
constexpr const char* kUsage =
    "usage: kavrim-server [options]          the game wire and the web services\n"
    "       kavrim-server --new-identity-key FILE [--data DIR]\n"
    "                                        a new identity key for the players, which the server of\n"
    "                                        that data folder trusts\n"
    "game wire:\n"
    "  --host ADDR          address to listen on (default 127.0.0.1)\n"
    "  --port N             port (default 0: a free one, printed as \"listening on PORT\")\n"
    "  --period D           frames per input step; the server steps at 60/D Hz (default 1)\n"
    "  --return-seconds S   seconds a player lost from a game has to come back, told to the\n"
    "                       players (default: the app's own 60)\n"
    "  --burst N            for tests: hold N steps back, then send them together\n"
    "  --game-only          the game wire alone: no web services, any token pairs\n"
    "web services:\n"
    "  --web-host ADDR      address to listen on (default: the game wire's)\n"
    "  --web-port N         port (default 0: a free one, printed as \"web services on BASE\")\n"
    "  --certificate FILE --certificate-key FILE   serve https\n"
    "  --public-base URL    the base the answers' addresses start with (default: the listening one)\n"
    "  --game-host NAME     the game server's host the lobby names (default: the game wire's address)\n"
    "  --data DIR           the server's data folder (default $XDG_DATA_HOME/kavrim-server)\n"
    "  --database FILE      the SQLite database (default DIR/kavrim.db)\n"
    "  --postgres TEXT      a PostgreSQL connection text instead of SQLite\n"
    "  --identity-keys FILE  the trusted identity keys (default DIR/identity-keys; made with a new key when\n"
    "                       missing)\n"
    "  --token-lifetime S   seconds an access token lives (default 86400)\n"
    "  --rate N             requests per second per client address (default 50, bursts of 4 N)\n"
    "  --max-body BYTES     the largest request body (default 4194304)\n"
    "  --request-time S     seconds a request has to come in whole (one more for each 32 KiB\n"
    "                       that came), and an answer's peer may take nothing of it (default 5)\n"
    "  --connections-per-address N   open connections per client address (default 8)\n"
    "  --accounts-per-hour N   new accounts the sign-ins of one client address may make in an\n"
    "                       hour (default 20)\n"
    "  --threads N          requests answered at once (default 8)\n"
    "  --latest-version N --update-link URL   builds below N are told to update\n"
    "  --promo DIR          serve the promotions: DIR's manifest.json (\"{base}\" in it reads as the base)\n"
    "                       and its pictures, under /promo/\n"
    "  --notice TEXT        the start-up notice the app fetches (/pages/notice.txt; up to 4096 bytes)\n"
    "  --help               this text\n";

// A mistake in the command is told in one line.
int CommandError(const std::string& why)
{
    // The reason can hold words from the command line, so it passes through LogSafe like every
    // logged line. Exit status 2 marks a mistake in the command; failures while starting return 1.
    std::fprintf(stderr, "kavrim-server: %s (kavrim-server --help lists the options)\n", KavrimServer::LogSafe(why).c_str());
    return 2;
}

// The options that take a value.
bool TakesValue(const std::string& arg)
{
    // Kept in step with the chain of comparisons in main: a name missing here is refused as an
    // unknown option before the chain is reached, and a name that is only here ends as a bad
    // value.
    static const char* const kNames[] = {"--host", "--port", "--period", "--return-seconds", "--burst", "--web-host", "--web-port", "--certificate",
        "--certificate-key", "--public-base", "--game-host", "--data", "--database", "--postgres", "--identity-keys",
        "--new-identity-key", "--token-lifetime", "--rate", "--max-body", "--request-time", "--connections-per-address", "--accounts-per-hour", "--threads",
        "--latest-version", "--update-link", "--promo", "--notice"};
    // Whole names only, so "--port=80" is an unknown option; the value has to be the next
    // argument.
    for (const char* name : kNames)
        if (arg == name) return true;
    return false;
}

// Takes a whole decimal number within low..high, both ends included, and leaves `out` untouched on
// failure.
bool ParseLong(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    // strtoll reports overflow only through errno and never clears it, so a leftover error would
    // otherwise refuse a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // An empty text parses as 0 with nothing left over, hence the test of its first character;
    // "12x" stops at the x and fails on *end.
    if (errno || !*text || *end || v < low || v > high) return false;
    out = v;
    return true;
}

// A variable that is set but empty counts as unset. With neither one usable the folder is
// relative, so it depends on where the server is started.
std::string DefaultDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/kavrim-server";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/kavrim-server";
    return "kavrim-server-data";
}

// Makes missing parents too, and a folder that already exists is no error.
bool MakeFolder(const std::string& path, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
    {
        error = "cannot make " + path + ": " + ec.message();
        return false;
    }
    // Owner only, since the folder holds the private identity key and the database by default.
    // This also narrows a folder that existed before; parents made on the way keep their usual
    // mode.
    chmod(path.c_str(), 0700);
    return true;
}

// The trusted keys; with none named and none kept yet, a new key of the
// data folder, which the players on this machine name with --identity-key.
bool TrustedKeys(const std::string& named, const std::string& folder, std::vector<gameservices::IdentityPublicKey>& keys, std::string& error)
{
    // The same default path that --new-identity-key appends to in main, so a key made that way is
    // found here and no second one is made.
    const std::string list = named.empty() ? folder + "/identity-keys" : named;
    if (named.empty() && !std::filesystem::exists(list))
    {
        gameservices::IdentityKey key;
        const std::string keyFile = folder + "/identity";
        // The key file is written first, and its public half is listed only if that worked, so the
        // list never trusts a key that was not saved.
        if (!gameservices::WriteNewIdentityKey(keyFile, key, error) || !gameservices::AppendTrustedIdentityKey(list, key.publicKey, error)) return false;
        Log("made the identity key " + keyFile + " for the players of this machine (--identity-key)");
    }
    // A list made just now is read back in the same way as one that was there before.
    return gameservices::ReadTrustedIdentityKeys(list, keys, error);
}
} // namespace

// Reads all options first, then starts in an order where each step needs the one before: store,
// service data, game wire, web services. The game wire runs on this thread until it is stopped,
// while the web services use threads of their own.
int main(int argc, char** argv)
{
    KavrimServer::Options game;
    KavrimServer::WebOptions web;
    KavrimServer::ServiceSettings settings;
    std::string dataFolder = DefaultDataFolder(), database, postgres, identityKeys, newIdentityKey;
    bool gameOnly = false, webHostGiven = false, gameHostGiven = false;
    long long rate = 50;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return std::fputs(kUsage, stdout), 0;
        if (arg == "--game-only")
        {
            gameOnly = true;
            continue;
        }
        if (!TakesValue(arg)) return CommandError("unknown option " + arg);
        if (i + 1 >= argc) return CommandError(arg + " needs a value");
        const char* value = argv[++i];
        long long n = 0;
        // A number out of range makes its branch's condition false, and as no other branch has
        // that name, the chain falls through to its last else: "--port 70000" ends as "bad value
        // for --port: 70000".
        auto number = [&](long long low, long long high) {
            if (!ParseLong(value, low, high, n)) return false;
            return true;
        };
        if (arg == "--host") game.host = value;
        else if (arg == "--port" && number(0, 65535)) game.port = int(n);
        else if (arg == "--period" && number(1, 60)) game.period = int(n);
        else if (arg == "--return-seconds" && number(1, 3600)) game.returnSeconds = int(n);
        else if (arg == "--burst" && number(0, 600)) game.burst = int(n);
        else if (arg == "--web-host") web.host = value, webHostGiven = true;
        else if (arg == "--web-port" && number(0, 65535)) web.port = int(n);
        else if (arg == "--certificate") web.certificateFile = value;
        else if (arg == "--certificate-key") web.keyFile = value;
        else if (arg == "--public-base") web.publicBase = value;
        else if (arg == "--game-host") web.gameHost = value, gameHostGiven = true;
        else if (arg == "--data") dataFolder = value;
        else if (arg == "--database") database = value;
        else if (arg == "--postgres") postgres = value;
        else if (arg == "--identity-keys") identityKeys = value;
        else if (arg == "--new-identity-key") newIdentityKey = value;
        else if (arg == "--token-lifetime" && number(1, 365LL * 86400)) settings.tokenLifetimeMs = n * 1000;
        else if (arg == "--rate" && number(1, 1000000)) rate = n;
        else if (arg == "--max-body" && number(1024, 1LL << 30)) web.maxBodyBytes = size_t(n);
        else if (arg == "--request-time" && number(1, 3600)) web.requestSeconds = double(n);
        else if (arg == "--connections-per-address" && number(1, 100000)) web.connectionsPerAddress = int(n);
        else if (arg == "--accounts-per-hour" && number(0, 1000000)) web.accountsPerAddressPerHour = int(n);
        else if (arg == "--threads" && number(1, 4096)) web.threads = int(n);
        else if (arg == "--latest-version" && number(0, 2147483647)) web.latestVersion = n;
        else if (arg == "--update-link") web.updateLink = value;
        else if (arg == "--promo") web.promoFolder = value;
        else if (arg == "--notice" && std::strlen(value) <= 4096) web.notice = value;
        else return CommandError("bad value for " + arg + ": " + value);
    }
    // Large requests and answers (files of megabytes) get memory of their
    // own that goes back to the system when they are done, whatever came
    // before: a fixed threshold, not one that grows with every large free.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Its bounds of connections (1024 web, 200 game wire) need more descriptors than a shell's usual soft limit.
    rlimit descriptors{};
    // Raises the soft limit to the hard one, which needs no privilege. If it fails, the server
    // goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max)
    {
        descriptors.rlim_cur = descriptors.rlim_max;
        setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    std::string error;
    if (!gameOnly && !KavrimServer::CheckCertificatePair(web.certificateFile, web.keyFile, error)) return CommandError(error);
    if (!newIdentityKey.empty())
    {
        // A key for the players; the server of this data folder trusts it.
        gameservices::IdentityKey key;
        if (!MakeFolder(dataFolder, error) || !gameservices::WriteNewIdentityKey(newIdentityKey, key, error) ||
            !gameservices::AppendTrustedIdentityKey(identityKeys.empty() ? dataFolder + "/identity-keys" : identityKeys, key.publicKey, error))
            return Log(error), 1;
        std::printf("%s\n", gameservices::IdentityKeyName(key.publicKey).c_str());
        return 0;
    }
    // The default of 50 gives a burst of 200. Both follow from --rate, so they are set once the
    // options are all read.
    web.ratePerSecond = double(rate);
    web.rateBurst = double(rate) * 4;
    web.log = [](const std::string& line) { Log("web: " + line); };
    // One share of the log per client address, whichever port it talks to.
    game.log = web.peerLog = std::make_shared<KavrimServer::AddressLog>(Log);
    // Done after the loop, so that --host counts wherever it stands among the options.
    if (!webHostGiven) web.host = game.host;
    if (!gameHostGiven) web.gameHost = game.host;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Writing to a connection its peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<KavrimServer::Store> store;
    std::unique_ptr<KavrimServer::ServiceData> data;
    std::unique_ptr<KavrimServer::WebService> service;
    if (!gameOnly)
    {
        if (!MakeFolder(dataFolder, error) || !TrustedKeys(identityKeys, dataFolder, settings.trustedKeys, error)) return Log(error), 1;
        // A database that is not up yet is waited for, as a running server waits for one that restarts.
        store = postgres.empty() ? KavrimServer::OpenSqliteStore(database.empty() ? dataFolder + "/kavrim.db" : database, error)
                                 : KavrimServer::OpenPostgresStore(postgres, error, WaitForStore, Log);
        // A stop asked for while waiting for the database is a normal end, not a failure.
        if (!store && g_Stopping) return 0;
        if (!store) return Log(error), 1;
        store->SetLog([](const std::string& line) { Log(line); });
        data = std::make_unique<KavrimServer::ServiceData>(*store, settings);
        if (!data->Migrate(error)) return Log("the database cannot be brought up to date: " + error), 1;
        // These hold a bare pointer to the service data. It stays valid because `server` is
        // declared after `data` and so is destroyed before it. With --game-only they stay unset.
        game.admit = [d = data.get()](const std::string& token, KavrimServer::SessionTicket& t) { return d->AdmitSession(token, t); };
        game.keep = [d = data.get()](const std::string& room) { return d->KeepRoom(room); };
        game.end = [d = data.get()](const std::string& room) { d->EndRoom(room); };
    }
    KavrimServer::Server server(game);
    if (!server.Listen(error))
        return Log("cannot listen on " + game.host + " port " + std::to_string(game.port) + ": " + error), 1;
    if (data)
    {
        // Known only after Listen: with port 0 the system has just picked it, and the lobby has to
        // hand out the real one.
        web.gamePort = server.Port();
        web.roomEnded = [&server](const std::string& room) { server.EndRoom(room, KavrimServer::kAnotherGameReason); };
        web.playerToken = [&server](const std::string& token) { server.ExpectPlayer(token); };
        service = std::make_unique<KavrimServer::WebService>(*data, web);
        if (!service->Start(error)) return Log(error), 1;
    }
    g_Server = &server;
    // Catches a signal that came before g_Server was set. One that comes later calls Stop from the
    // handler, and one right between the two lines may cause both calls.
    if (g_Stopping) server.Stop();
    std::printf("listening on %d\n", server.Port());
    if (service) std::printf("web services on %s\n", service->Base().c_str());
    // Stdout is buffered when it goes to a pipe, and Run does not return for a long time; without
    // this a script waiting for the port would not see it.
    std::fflush(stdout);
    server.Run();
    // Before main returns, since `server` is destroyed first and the web services' callbacks still
    // refer to it.
    if (service) service->Stop();
    return 0;
}
