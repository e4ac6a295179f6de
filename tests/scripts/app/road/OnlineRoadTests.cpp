// Two players of the app on one machine, each with a home of its own, against
// our reference server on loopback: both sign in, one hosts an online game
// from the game menu and shows its code, the other types the code and joins;
// both play in step, pause and resume (the other told so meanwhile), one's
// app dies and it comes back (the other told both), and the server goes and
// comes back (a retry of each brings them together again). A save of one goes up to its cloud slot and comes
// down on the other's machine. The game menu's leaderboards are the service's.
// Leaving from the pause menu ends an online game and a local link (two
// players linked on the loopback) for both.
// Only keys, the mouse and typed text reach the players; the road probe
// prints what they show.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "online.pb.h"
#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tools/kavrim-server/Store.h"

namespace
{
namespace road_tests
{
// A player's own files: its home, its data (the probe's command file is in
// it), its input script and its output.
struct Seat
{
    std::string name, home, data, commands, input, paused, output;
    std::map<std::string, int> wheres;
    int syncs = 0;
    std::unique_ptr<testsupport::Process> player;
};

// The access and refresh tokens a home keeps: every 64-digit hex run in its
// files that the service takes as a token now.
std::set<std::string> TokensIn(const std::string& home)
{
    std::set<std::string> runs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t run = 0;
        for (size_t i = 0; i <= bytes.size(); ++i)
        {
            if (i < bytes.size() && std::isxdigit(uint8_t(bytes[i]))) continue;
            if (i - run == 64) runs.insert(bytes.substr(run, 64));
            run = i + 1;
        }
    }
    return runs;
}

int FreeLoopbackPort();

// The save road's helpers, for two players.
class OnlineRoad : public SaveRoad
{
protected:

    void TearDown() override
    {
        for (Seat* s : {&a, &b, &again, &third})
            if (s->player && s->player->wait(0) == -1) s->player->signal(SIGKILL);
        if (server && server->wait(0) == -1) server->signal(SIGKILL);
    }

    // The server on ports the system picks; it prints both.
    // Again on the same ports (and data) after it went: `gamePort`, and the web port of `base`.
    void StartServer(int gamePort = 0, const std::vector<std::string>& more = {})
    {
        const std::string webPort = gamePort ? base.substr(base.rfind(':') + 1) : "0";
        std::vector<std::string> args{"--host", "127.0.0.1", "--port", std::to_string(gamePort), "--web-port", webPort, "--data", folder.path("server")};
        args.insert(args.end(), more.begin(), more.end());
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER, args, folder.path(gamePort ? "server-again.txt" : "server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        ASSERT_TRUE(server->waitForText("web services on ", kGuardSeconds)) << server->output();
        base = Last(server->output(), "web services on ");
        ASSERT_FALSE(base.empty()) << server->output();
        identity = folder.path("server") + "/identity";
    }

    // A player signed in on another machine (by name and password) posts a score to the service.
    void PostElsewhere(const std::string& user, const std::string& name, int score)
    {
        const size_t colon = base.rfind(':');
        ASSERT_NE(colon, std::string::npos) << base;
        httplib::Client client("127.0.0.1", std::atoi(base.c_str() + colon + 1));
        httplib::Result in = client.Post("/account/signin", httplib::Params{{"first", user}, {"second", "pw-" + user + "-road"}, {"third", name}});
        ASSERT_TRUE(in && in->status == 200) << (in ? in->body : httplib::to_string(in.error()));
        const std::string key = "\"token\":\"";
        const size_t at = in->body.find(key);
        ASSERT_NE(at, std::string::npos) << in->body;
        const std::string token = in->body.substr(at + key.size(), in->body.find('"', at + key.size()) - at - key.size());
        httplib::Result posted = client.Post("/data/scores", httplib::Headers{{"Authorization", "Bearer " + token}},
                                             httplib::Params{{"leaderboard", "kavrim.best"}, {"score", std::to_string(score)}});
        ASSERT_TRUE(posted && posted->status == 200) << (posted ? posted->body : httplib::to_string(posted.error()));
    }

    // The service's answer to a request with the home's token, once the home
    // keeps one the service takes (its preferences are written as the sign-in ends).
    std::string SignedInRequest(const std::string& home, testsupport::Process& player, const std::function<httplib::Result(const httplib::Headers&)>& request)
    {
        for (int i = 0; i < 400; ++i)
        {
            for (const std::string& token : TokensIn(home))
                if (httplib::Result r = request(httplib::Headers{{"Authorization", "Bearer " + token}}); r && r->status == 200) return r->body;
            Sync(player, 5);
        }
        return "";
    }

    // The account the home is signed in to, as the service tells it: its id and name.
    std::string AccountSignedIn(const std::string& home, testsupport::Process& player)
    {
        httplib::Client client("127.0.0.1", std::atoi(base.c_str() + base.rfind(':') + 1));
        return SignedInRequest(home, player, [&](const httplib::Headers& h) { return client.Get("/account/me", h); });
    }

    // A best score of the home's player posted to the service, as the game menu reports one.
    void PostAs(const std::string& home, testsupport::Process& player, int score)
    {
        httplib::Client client("127.0.0.1", std::atoi(base.c_str() + base.rfind(':') + 1));
        const std::string answer = SignedInRequest(home, player, [&](const httplib::Headers& h) {
            return client.Post("/data/scores", h, httplib::Params{{"leaderboard", "kavrim.best"}, {"score", std::to_string(score)}});
        });
        ASSERT_FALSE(answer.empty()) << "the score was not posted";
    }

    // The seat's data and files, the probe's paths in its data.
    void Prepare(Seat& s, const std::string& name, const std::string& extra = "", const std::function<void(std::string&)>& edit = {})
    {
        s.name = name;
        s.home = folder.path("home-" + name);
        s.wheres.clear();
        s.syncs = 0;
        s.commands = folder.path(name + "-commands.txt");
        s.input = folder.path(name + "-input.txt");
        s.paused = folder.path(name + "-paused.rgb");
        s.output = folder.path(name + ".txt");
        Use(s);
        WriteData("  networkUp true\n" + extra, edit);
        s.data = folder.path("Data-" + name);
        std::filesystem::remove_all(s.data);
        std::filesystem::rename(folder.path("Data"), s.data);
        std::ofstream(s.input) << "# typed as the test runs\n";
    }

    // The fixture's helpers work on this seat from now on.
    void Use(Seat& s)
    {
        if (current) current->wheres = wheres, current->syncs = syncs;
        current = &s;
        commands = s.commands;
        input = s.input;
        paused = s.paused;
        wheres = s.wheres;
        syncs = s.syncs;
    }

    testsupport::Process& StartSeat(Seat& s)
    {
        Use(s);
        environment.SetHome(s.home);
        std::vector<std::string> args = {"--data", s.data,   "--size", "640x480", "--frames", "1000000", "--input", s.input, "--headless", "--frame-time",
                                         "0.0166666", "--service-base", base, "--identity-key", identity};
        s.player = std::make_unique<testsupport::Process>(VR_ROAD_PROBE_PLAYER, args, s.output);
        EXPECT_TRUE(s.player->started()) << s.player->startError();
        return *s.player;
    }

    std::string Both() const
    {
        std::string all;
        for (const Seat* s : {&a, &b, &again, &third})
            if (s->player) all += "--- " + s->name + "\n" + s->player->output();
        return all + "--- server\n" + (server ? server->output() : "");
    }

    // The sign-in button's state picture as the window shows it: how many of
    // its pixels are the signed-in green and how many the signed-out grey.
    std::pair<int, int> SignInPicture(testsupport::Process& player, const std::string& name)
    {
        Command("where SignInPicture");
        EXPECT_TRUE(WaitForCount(player, "RoadProbe at SignInPicture ", ++wheres["SignInPicture"])) << Both();
        int cx = 0, cy = 0;
        EXPECT_EQ(std::sscanf(Last(player.output(), "RoadProbe at SignInPicture ").c_str(), "%d %d", &cx, &cy), 2);
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(player, name), shown, error)) << error;
        int green = 0, grey = 0;
        for (int y = std::max(0, cy - 10); y < std::min(int(shown.height), cy + 10); ++y)
            for (int x = std::max(0, cx - 10); x < std::min(int(shown.width), cx + 10); ++x)
            {
                const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
                green += p[1] > p[0] + 40 && p[1] > p[2] + 20;
                grey += p[0] < 140 && p[2] > p[0] && p[2] < p[0] + 40 && p[1] < p[0] + 20;
            }
        return {green, grey};
    }

    // The title's sign-in button, and the message that says so; its picture
    // turns from the grey figure to the green one. A home with no player
    // asks on the sign-in sheet who signs in: the seat's own player, unless named.
    void SignIn(testsupport::Process& player, std::string name = "", std::string phrase = "")
    {
        if (name.empty() && current) name = "Player " + current->name, phrase = "the passphrase of " + current->name;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
        const auto [greenBefore, greyBefore] = SignInPicture(player, "signed-out.png");
        EXPECT_EQ(greenBefore, 0) << Both();
        EXPECT_GT(greyBefore, 100) << Both();
        const int sheets = Count(player.output(), kSheetOpened), messages = Count(player.output(), "RoadProbe popup opened Message(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(player, "SignInButton"));
        const std::string chosen = playerName, chosenPhrase = passphrase;
        playerName = name, passphrase = phrase;
        FillTheSheetIfAsked(player, sheets, "RoadProbe popup opened Message(Clone)", messages);
        playerName = chosen, passphrase = chosenPhrase;
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
        Command("text Message(Clone)");
        ASSERT_TRUE(player.waitForText("RoadProbe text Message(Clone) [Signed in ", kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForResults(player, "Message(Clone)", 1)) << Both();
        Command("text SignInLabel");
        ASSERT_TRUE(player.waitForText("RoadProbe text SignInLabel [Sign out]", kGuardSeconds)) << Both();
        const auto [greenAfter, greyAfter] = SignInPicture(player, "signed-in.png");
        EXPECT_GT(greenAfter, 100) << Both();
        EXPECT_EQ(greyAfter, 0) << Both();
    }

    // A player whose sign-in is stored is signed in again as the app starts:
    // the title's button comes to say so without a press.
    void SignedInFromTheStart(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
        const std::string reads = "RoadProbe text SignInLabel [";
        for (int asked = 1; asked <= int(kGuardSeconds) * 10 && Last(player.output(), reads) != "Sign out]"; ++asked)
        {
            Command("text SignInLabel");
            ASSERT_TRUE(WaitForCount(player, reads, asked)) << Both();
        }
        ASSERT_EQ(Last(player.output(), reads), "Sign out]") << Both();
        // The sign-in's toast may still be up, dimming the button: its picture once it has gone.
        for (int i = 0; i < 400 && Count(player.output(), "RoadProbe popup opened Toast(Clone)") > Count(player.output(), "RoadProbe popup closed Toast(Clone)"); ++i)
            ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
        ASSERT_NO_FATAL_FAILURE(Sync(player, 30));
        const auto [green, grey] = SignInPicture(player, "signed-in-again.png");
        EXPECT_GT(green, 100) << Both();
        EXPECT_EQ(grey, 0) << Both();
    }

    // A number the server's store holds now: the first column of the statement's first row (-1 when none).
    int64_t FromTheStore(const std::string& sql, const std::vector<KavrimServer::Value>& parameters = {})
    {
        std::string error;
        int64_t found = -1;
        std::unique_ptr<KavrimServer::Store> store = KavrimServer::OpenSqliteStore(folder.path("server") + "/kavrim.db", error);
        EXPECT_TRUE(store) << error;
        if (!store) return found;
        EXPECT_TRUE(store->Transaction([&] {
            const KavrimServer::Rows rows = store->Run(sql, parameters);
            if (!rows.empty()) found = rows[0].at(0).number;
            return true;
        }, error)) << error;
        return found;
    }

    // The code of the game PlayingTogether started.
    void ShownCodeOfTheGame(std::string& code)
    {
        code = gameCode;
        ASSERT_EQ(code.size(), 6u) << Both();
    }

    // A hosts an online game and B joins it: both play.
    void PlayingTogether(const std::vector<std::string>& serverOptions = {})
    {
        ASSERT_NO_FATAL_FAILURE(StartServer(0, serverOptions));
        Prepare(a, "a");
        Prepare(b, "b");
        std::string& code = gameCode;
        ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
        ASSERT_NO_FATAL_FAILURE(Join(StartSeat(b), code));
        for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    }

    // Both players quit, neither with a fault.
    void QuitBoth()
    {
        for (Seat* s : {&a, &b})
        {
            Use(*s);
            Quit(*s->player);
            ExpectNoFault(s->player->output());
        }
    }

    // From the game menu's Online entry: hosts, and reads the code the lobby shows.
    void Host(testsupport::Process& player, std::string& code)
    {
        ASSERT_NO_FATAL_FAILURE(ToOnline(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineHost"));
        ASSERT_NO_FATAL_FAILURE(ShownCode(player, "OnlineLinkLobby(Clone)", 0, code));
    }

    // The code the named lobby shows once it has opened (local 1: a link's room, 0: an online one).
    void ShownCode(testsupport::Process& player, const std::string& lobby, int local, std::string& code)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened " + lobby, kGuardSeconds)) << Both();
        Command("lobby " + lobby);
        const std::string prefix = "RoadProbe lobby " + lobby + " phase 1 local " + std::to_string(local) + " code [";
        ASSERT_TRUE(player.waitForText(prefix, kGuardSeconds)) << Both();
        const std::string shown = Last(player.output(), prefix);
        code = shown.substr(0, shown.find(']'));
        ASSERT_FALSE(code.empty()) << Both();
    }

    // From the game menu's Online entry: types the code and connects.
    void Join(testsupport::Process& player, const std::string& code, bool signInStored = false)
    {
        ASSERT_NO_FATAL_FAILURE(ToOnline(player, signInStored));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineJoin"));
        // The joining player's lobby says what it is and names the field for the code.
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened OnlineLinkLobby(Clone)", kGuardSeconds)) << Both();
        if (current && current->player.get() == &player)
        {
            Seat& s = *current;
            EXPECT_EQ(TextOf(s, "OnlineLobbyTitle"), "Join") << Both();
            EXPECT_EQ(TextOf(s, "OnlineLobbyPrompt"), "Type the code your friend gives you:") << Both();
            EXPECT_EQ(TextOf(s, "OnlineCodeInputPlaceholder"), "Code") << Both();
        }
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineCodeInput"));
        Type("text \"" + code + "\"");
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineConnect"));
    }

    // From the title's Play, Link play: hosts, and reads the room code the lobby shows.
    void HostLink(testsupport::Process& player, std::string& code)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "LinkButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ModesHost"));
        ASSERT_NO_FATAL_FAILURE(ShownCode(player, "ModesLinkLobby(Clone)", 1, code));
    }

    // From the title's Play, Link play: types the room code and connects.
    void JoinLink(testsupport::Process& player, const std::string& code)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "LinkButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ModesJoin"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ModesCodeInput"));
        Type("text \"" + code + "\"");
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ModesConnect"));
    }

    // The title's continue, from the first slot.
    void Continue(testsupport::Process& player)
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Continue"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
    }

    void ToOnline(testsupport::Process& player, bool signInStored = false)
    {
        if (signInStored)
            ASSERT_NO_FATAL_FAILURE(SignedInFromTheStart(player));
        else
            ASSERT_NO_FATAL_FAILURE(SignIn(player));
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuOnline"));
    }

    // The console's hash at each frame of the online game (the second game
    // of the run: the first is the one-device game the menu was opened from).
    static std::map<long, std::string> OnlineHashes(const std::string& output) { return FrameHashes(output, 2); }

    static std::map<long, std::string> FrameHashes(const std::string& output, int game)
    {
        const std::string format = "RoadProbe state game " + std::to_string(game) + " frame %ld hash %31s";
        std::map<long, std::string> hashes;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
        {
            long frame = 0;
            char hash[32] = {};
            if (std::sscanf(line.c_str(), format.c_str(), &frame, hash) == 2) hashes[frame] = hash;
        }
        return hashes;
    }

    // Both consoles ran every frame from `from` to `to` alike.
    void ExpectInStep(const std::map<long, std::string>& x, const std::map<long, std::string>& y, long from, long to)
    {
        int unlike = 0, missing = 0;
        for (long f = from; f <= to; ++f)
        {
            if (!x.count(f) || !y.count(f)) ++missing;
            else unlike += x.at(f) != y.at(f);
        }
        EXPECT_EQ(unlike, 0) << "frames from " << from << " to " << to << " whose states differ\n" << Both();
        EXPECT_EQ(missing, 0) << "frames from " << from << " to " << to << " one of the two never showed\n" << Both();
    }

    // The texts the named object shows now ("absent" when it does not), as
    // the probe reads them for this seat; they may run over several lines.
    std::string TextOf(Seat& s, const std::string& name)
    {
        Use(s);
        const std::string prefix = "RoadProbe text " + name + " [";
        const int before = Count(s.player->output(), prefix);
        Command("text " + name);
        EXPECT_TRUE(WaitForCount(*s.player, prefix, before + 1)) << Both();
        const std::string out = s.player->output();
        const size_t at = out.rfind(prefix);
        if (at == std::string::npos) return "";
        const size_t from = at + prefix.size(), to = out.find("]\n", from);
        return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }

    // Until the named object's texts hold `wanted`: a few frames between reads.
    bool WaitForTextOf(Seat& s, const std::string& name, const std::string& wanted)
    {
        for (int i = 0; i < 400; ++i)
        {
            if (TextOf(s, name).find(wanted) != std::string::npos) return true;
            Sync(*s.player, 5);
        }
        return false;
    }

    // The last frame of the online game this seat's console ran.
    long LastFrame(const Seat& s) const
    {
        const auto hashes = OnlineHashes(s.player->output());
        return hashes.empty() ? 0 : hashes.rbegin()->first;
    }
    static std::string FrameLine(long frame) { return "RoadProbe state game 2 frame " + std::to_string(frame) + " "; }

    // The demo cartridge writes each pad's word in hex on a row of its own
    // (cells 18 to 21 of rows 14 and 16): those rows of the window's picture.
    using PadRows = std::pair<std::string, std::string>;
    PadRows PadRowsOf(Seat& s, const std::string& name)
    {
        Use(s);
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(*s.player, name), shown, error)) << error;
        const auto cells = [&](int row) {
            std::string bytes;
            for (int y = kPictureTop + row * 16; y < kPictureTop + row * 16 + 16 && y < int(shown.height); ++y)
                for (int x = 18 * 16; x < 22 * 16 && x < int(shown.width); ++x)
                    bytes.append(reinterpret_cast<const char*>(&shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3]), 3);
            return bytes;
        };
        return {cells(14), cells(16)};
    }

    // Light pixels (words in white) about the named control in the seat's picture now.
    int InkAround(Seat& s, const std::string& control, const std::string& name)
    {
        Use(s);
        Command("where " + control);
        EXPECT_TRUE(WaitForCount(*s.player, "RoadProbe at " + control + " ", ++s.wheres[control])) << Both();
        int cx = 0, cy = 0;
        EXPECT_EQ(std::sscanf(Last(s.player->output(), "RoadProbe at " + control + " ").c_str(), "%d %d", &cx, &cy), 2);
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(*s.player, name), shown, error)) << error;
        int ink = 0;
        for (int y = std::max(0, cy - 40); y < std::min(int(shown.height), cy + 40); ++y)
            for (int x = std::max(0, cx - 160); x < std::min(int(shown.width), cx + 160); ++x)
            {
                const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
                ink += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return ink;
    }

    // B's app died mid-game: it starts again on B's home (its sign-in and
    // its last room stored), and the title's Play shows the last room's Join.
    void BackAtThePlayMenu()
    {
        Prepare(again, "again");
        again.home = b.home;
        testsupport::Process& p = StartSeat(again);
        ASSERT_NO_FATAL_FAILURE(SignedInFromTheStart(p));
        ASSERT_NO_FATAL_FAILURE(Press(p, "PlayButton"));
        ASSERT_TRUE(WaitForTextOf(again, "PlayMenuRejoin", "Back to the online game")) << Both();
    }

    // The way back counts the seconds the other player still waits (60 by default, from B's last presence).
    void TheWayBackCountsDown(Seat& s)
    {
        const std::string shown = TextOf(s, "PlayMenuRejoin");
        int left = 0;
        ASSERT_EQ(std::sscanf(shown.c_str(), "Back to the online game (%d s)", &left), 1) << shown << "\n" << Both();
        EXPECT_GT(left, 0) << shown;
        EXPECT_LE(left, 60) << shown;
    }

    // B's app dies mid-game; A is told B dropped out.
    void JoinerKilled()
    {
        b.player->signal(SIGKILL);
        b.player->wait(kGuardSeconds);
        ASSERT_TRUE(server->waitForText("player 2 lost", kGuardSeconds)) << Both();
        EXPECT_TRUE(WaitForTextOf(a, "StatusPopup(Clone)", "Your friend dropped out.")) << Both();
    }

    // A, signed in as the named player, saves its game in slot 1: it goes up to the cloud's slot 0.
    void SavedInTheCloudOnMachineA(const std::string& name, const std::string& phrase)
    {
        Prepare(a, "a");
        testsupport::Process& pa = StartSeat(a);
        ASSERT_NO_FATAL_FAILURE(SignIn(pa, name, phrase));
        ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
        ASSERT_TRUE(pa.waitForText("RoadProbe state game 1 frame 120 ", kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
        ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(pa, "Slot1"));
        ASSERT_TRUE(server->waitForText(": cloud slot 0 stored", kGuardSeconds)) << Both();
    }

    // A player signed in on a machine of its own (a new home) at the game menu's Online.
    void ToOnlineOnAnotherMachine(Seat& s, const std::string& seat, const std::string& name, const std::string& phrase)
    {
        Prepare(s, seat);
        testsupport::Process& p = StartSeat(s);
        ASSERT_NO_FATAL_FAILURE(SignIn(p, name, phrase));
        ASSERT_NO_FATAL_FAILURE(ToTheGame(p));
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(p));
        ASSERT_NO_FATAL_FAILURE(Press(p, "MenuOnline"));
    }

    // The online menu's Join: the code typed, and Connect.
    void JoinByCode(testsupport::Process& player, const std::string& typed)
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineJoin"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineCodeInput"));
        Type("text \"" + typed + "\"");
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineConnect"));
    }

    // A hosts a local link (on a free loopback port) and B joins it: both play.
    void LinkedTogether()
    {
        const int port = FreeLoopbackPort();
        ASSERT_GT(port, 0);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        Prepare(a, "a", "  linkPort " + std::to_string(port) + "\n");
        Prepare(b, "b", "  linkPort " + std::to_string(port) + "\n");
        std::string code;
        ASSERT_NO_FATAL_FAILURE(HostLink(StartSeat(a), code));
        ASSERT_NO_FATAL_FAILURE(JoinLink(StartSeat(b), code));
        for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe driver state 2", kGuardSeconds)) << Both();
    }

    // Pause, More, Leave on the seat's game: the question for a game of two
    // consoles, its two answers Stay and Leave.
    void AskToLeaveFromTheActionMenu(Seat& s, int asked)
    {
        Use(s);
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*s.player));
        ASSERT_NO_FATAL_FAILURE(Press(*s.player, "MenuMore"));
        ASSERT_TRUE(WaitForCount(*s.player, "RoadProbe popup opened ActionMenu", asked)) << Both();
        ASSERT_NO_FATAL_FAILURE(Press(*s.player, "ActionLeave"));
        ASSERT_TRUE(WaitForCount(*s.player, "RoadProbe popup opened Dialog(Clone)", asked)) << Both();
        const std::string shown = TextOf(s, "Dialog(Clone)");
        EXPECT_NE(shown.find("Leaving ends the game for both players."), std::string::npos) << shown;
        EXPECT_EQ(TextOf(s, "DialogFirst"), "Stay") << Both();
        EXPECT_EQ(TextOf(s, "DialogSecond"), "Leave") << Both();
        EXPECT_GT(InkAround(s, "DialogMessage", s.name + "-leave-asked.png"), 200) << "the question shows in the picture";
    }

    // The partner gone: the seat is told over its paused game, still in it, that the game ended.
    void ToldTheGameEnded(Seat& s, int messages, const std::string& words)
    {
        ASSERT_TRUE(s.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
        ASSERT_TRUE(WaitForCount(*s.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
        EXPECT_NE(TextOf(s, "Message(Clone)").find(words), std::string::npos) << Both();
        EXPECT_EQ(Count(s.player->output(), "RoadProbe scene Title"), 1) << s.name << " is still in the game\n" << Both();
        EXPECT_EQ(Last(s.player->output(), "RoadProbe driver state ").rfind("3 ", 0), 0u) << "paused under the message\n" << Both();
        EXPECT_GT(InkAround(s, "MessageText", s.name + "-gone.png"), 200) << Both();
    }

    // The message's OK goes to the title.
    void AtTheTitleOnceRead(Seat& s)
    {
        Use(s);
        ASSERT_NO_FATAL_FAILURE(Press(*s.player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(*s.player, "RoadProbe scene Title", 2)) << Both();
        Quit(*s.player);
        ExpectNoFault(s.player->output());
    }

    static constexpr const char* kMenuClosed = "RoadProbe popup closed GameMenu(Clone)";
    // Stay: the menus go and both play on together, in step.
    void StayedAndPlayOnTogether(Seat& s, Seat& other)
    {
        Use(s);
        const int running = Count(s.player->output(), "RoadProbe driver state 2"), menus = Count(s.player->output(), kMenuClosed);
        ASSERT_NO_FATAL_FAILURE(Press(*s.player, "DialogFirst"));
        ASSERT_TRUE(WaitForCount(*s.player, "RoadProbe driver state 2", running + 1)) << "Stay: play goes on\n" << Both();
        EXPECT_TRUE(WaitForCount(*s.player, kMenuClosed, menus + 1)) << "Stay: the pause menu went\n" << Both();
        EXPECT_EQ(Count(s.player->output(), "RoadProbe scene Title"), 1) << Both();
        const long later = std::max(LastFrame(s), LastFrame(other)) + 120;
        for (Seat* p : {&s, &other}) ASSERT_TRUE(p->player->waitForText(FrameLine(later), kGuardSeconds)) << Both();
    }

    Seat a, b, again, third;
    std::string gameCode;
    Seat* current = nullptr;
    std::unique_ptr<testsupport::Process> server;
    std::string base, identity;
};

TEST_F(OnlineRoad, HeadlessTwoPlayersFindLoseAndFindEachOtherAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    // The host's lobby says what it is and gives the code; it has no field to type in.
    EXPECT_EQ(TextOf(a, "OnlineLobbyTitle"), "Host") << Both();
    EXPECT_EQ(TextOf(a, "OnlineLobbyPrompt"), "Give your friend this code: ") << Both();
    EXPECT_EQ(TextOf(a, "OnlineCodeInput"), "absent") << Both();
    ASSERT_NO_FATAL_FAILURE(Join(StartSeat(b), code));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    const PadRows still[] = {PadRowsOf(a, "a-still.png"), PadRowsOf(b, "b-still.png")};

    // A holds Right and B holds Left: both pads show in both pictures, and
    // both consoles run alike.
    Use(a);
    Type("keydown Right");
    Use(b);
    Type("keydown Left");
    const long held = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(held), kGuardSeconds)) << Both();
    const PadRows moved[] = {PadRowsOf(a, "a-held.png"), PadRowsOf(b, "b-held.png")};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(moved[i].first, still[i].first) << "pad 1 held, as " << (i ? "B" : "A") << "'s picture shows";
        EXPECT_NE(moved[i].second, still[i].second) << "pad 2 held, as " << (i ? "B" : "A") << "'s picture shows";
    }
    EXPECT_EQ(moved[0], moved[1]) << "the two pictures show the pads alike";
    Use(a);
    Type("keyup Right");
    Use(b);
    Type("keyup Left");
    const long released = held + 60;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(released), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), 1, released);

    // A pauses and resumes: B is told in words while A has paused, and plays on with A.
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe driver state 3", 2)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "\nYour friend has paused the game. Play goes on when they come back.\n Leave")) << Both();
    EXPECT_GT(InkAround(b, "StatusMessage", "b-notice.png"), 200) << "the notice's words show in B's picture";
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 30));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe driver state 2", 3)) << Both();
    ASSERT_TRUE(WaitForResults(*b.player, "StatusPopup(Clone)", 1)) << Both();
    const long resumedPlay = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(resumedPlay), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), 1, resumedPlay);
    EXPECT_NE(server->output().find(": pause\n"), std::string::npos) << Both();
    EXPECT_NE(server->output().find(": continue\n"), std::string::npos) << Both();

    // A's app dies: B is told that A is gone and how A comes back. A starts
    // again on the same home, joins the same game by its code, B is told
    // that A is back, and both go on from the state B kept.
    a.player->signal(SIGKILL);
    a.player->wait(kGuardSeconds);
    ASSERT_TRUE(server->waitForText(" in\n", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "Your friend dropped out.\nThey can come back within\n")) << Both();
    const std::string invitation = TextOf(b, "StatusPopup(Clone)");
    EXPECT_NE(invitation.find("Give your friend this code: "), std::string::npos) << Both();
    EXPECT_NE(invitation.find(code), std::string::npos) << Both();
    const int messages = Count(b.player->output(), "RoadProbe popup opened Message(Clone)");
    Prepare(again, "again");
    again.home = a.home;
    // Its sign-in is stored: it is signed in from the start, no press asked.
    ASSERT_NO_FATAL_FAILURE(Join(StartSeat(again), code, true));
    ASSERT_TRUE(server->waitForText(" resume at frame ", kGuardSeconds)) << Both();
    const long resumed = std::atol(Last(server->output(), "kavrim-server: players 1 and 2 resume at frame ").c_str());
    ASSERT_GT(resumed, resumedPlay) << Both();
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_NE(TextOf(b, "Message(Clone)").find("Your friend is back. Play goes on."), std::string::npos) << Both();
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "MessageOk"));
    const std::string later = FrameLine(resumed + 120);
    for (Seat* s : {&again, &b}) ASSERT_TRUE(s->player->waitForText(later, kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(again.player->output()), OnlineHashes(b.player->output()), resumed + 1, resumed + 120);

    // The server goes: both are told. A retry while it is away says so;
    // started again on its ports, a retry of each brings both back, in step
    // from where one of them was.
    const int gamePort = std::atoi(Last(server->output(), "listening on ").c_str());
    server->signal(SIGKILL);
    server->wait(kGuardSeconds);
    const std::string lost = "\nThe online connection was lost.\n Leave Retry";
    for (Seat* s : {&again, &b}) EXPECT_TRUE(WaitForTextOf(*s, "StatusPopup(Clone)", lost)) << Both();
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "StatusRetry"));
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "The game server does not answer yet. Try again in a moment.")) << Both();
    ASSERT_NO_FATAL_FAILURE(StartServer(gamePort));
    for (Seat* s : {&again, &b})
    {
        Use(*s);
        // The retry is offered again 2 s after the last one.
        ASSERT_NO_FATAL_FAILURE(Sync(*s->player, 150));
        ASSERT_NO_FATAL_FAILURE(Press(*s->player, "StatusRetry"));
    }
    ASSERT_TRUE(server->waitForText(" start at frame ", kGuardSeconds)) << Both();
    const long restarted = std::atol(Last(server->output(), "kavrim-server: players 1 and 2 start at frame ").c_str());
    ASSERT_GT(restarted, resumed) << Both();
    const std::string afterRestart = FrameLine(restarted + 120);
    for (Seat* s : {&again, &b}) ASSERT_TRUE(s->player->waitForText(afterRestart, kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(again.player->output()), OnlineHashes(b.player->output()), restarted + 1, restarted + 120);
    // Each keeps its pad: the pictures show the two held as before the restart.
    Use(again);
    Type("keydown Right");
    Use(b);
    Type("keydown Left");
    const long heldAgain = std::max(LastFrame(again), LastFrame(b)) + 60;
    for (Seat* s : {&again, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(heldAgain), kGuardSeconds)) << Both();
    EXPECT_EQ(PadRowsOf(again, "again-held.png"), moved[0]) << "A's pad and B's as they were";
    EXPECT_EQ(PadRowsOf(b, "b-held-again.png"), moved[1]) << "A's pad and B's as they were";
    Use(again);
    Type("keyup Right");
    Use(b);
    Type("keyup Left");

    // A pauses once more and B leaves from the notice, which asks first: B is back at the title.
    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)";
    const int notices = Count(b.player->output(), notice);
    Use(again);
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*b.player, notice, notices + 1)) << Both();
    Use(b);
    const int dialogs = Count(b.player->output(), "RoadProbe popup opened Dialog(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "StatusLeave"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Dialog(Clone)", dialogs + 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe scene Title", 2)) << Both();
    for (Seat* s : {&again, &b})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// A leaves an online game from its pause menu's Title: after the question
// A is at the title with its connection to the game server closed, and B is
// told that A left (not that A dropped out and may come back) and goes to
// the title by closing the message.
TEST_F(OnlineRoad, HeadlessThePauseMenusTitleEndsTheOnlineGameForBoth)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());

    Use(a);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*a.player));
    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)";
    ASSERT_TRUE(b.player->waitForText(notice, kGuardSeconds)) << Both();
    const int notices = Count(b.player->output(), notice);
    // Its Title says what it does in an online game, and so does its
    // question, whose first choice (Return) is Stay.
    EXPECT_EQ(TextOf(a, "MenuTitle"), "End game") << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "MenuTitle"));
    ASSERT_TRUE(a.player->waitForText("RoadProbe popup opened ConfirmPopup(Clone)", kGuardSeconds)) << Both();
    EXPECT_NE(TextOf(a, "ConfirmPopup(Clone)").find("Leaving ends the game for both players."), std::string::npos) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 10));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(WaitForResults(*a.player, "ConfirmPopup(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 30));
    EXPECT_EQ(Count(a.player->output(), "RoadProbe scene Title"), 1) << "Stay: still in the game\n" << Both();
    EXPECT_EQ(server->output().find(" lost: left"), std::string::npos) << Both();
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(*a.player));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    EXPECT_EQ(Count(b.player->output(), notice), notices) << "no notice that A may come back\n" << Both();
    EXPECT_EQ(b.player->output().find("They can come back within"), std::string::npos) << Both();

    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "MessageOk"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe scene Title", 2)) << Both();
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 30));
    QuitBoth();
}

// B pauses; on A's notice of it the one button (which Start presses) asks
// first: Stay keeps A in the paused game with the notice back, Leave takes A
// to the title, and B is told that A left.
TEST_F(OnlineRoad, HeadlessLeavingWhileTheFriendHasPausedAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());

    Use(b);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*b.player));
    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)", dialog = "RoadProbe popup opened Dialog(Clone)";
    ASSERT_TRUE(a.player->waitForText(notice, kGuardSeconds)) << Both();
    Use(a);
    const int notices = Count(a.player->output(), notice);
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "StatusLeave"));
    ASSERT_TRUE(WaitForCount(*a.player, dialog, 1)) << Both();
    EXPECT_NE(ShownText(*a.player, "Dialog(Clone)").find("Leaving ends the game for both players."), std::string::npos) << Both();
    EXPECT_GT(InkAround(a, "DialogMessage", "a-ask.png"), 200) << "the question shows in A's picture";
    EXPECT_EQ(Count(a.player->output(), "RoadProbe scene Title"), 1) << "still in the game\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogFirst"));
    ASSERT_TRUE(WaitForCount(*a.player, notice, notices + 1)) << "Stay: the notice again\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "StatusLeave"));
    ASSERT_TRUE(WaitForCount(*a.player, dialog, 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    EXPECT_GT(InkAround(b, "MessageText", "b-left.png"), 200) << "the words show in B's picture";
    QuitBoth();
}

// B asks about leaving while A has paused (Start on the notice), and A goes
// on before B answers: Start again is Stay, the question's first choice, and
// takes B back into play, in step with A.
TEST_F(OnlineRoad, HeadlessStayingAfterTheFriendWentOnPlaysOn)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());

    Use(a);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*a.player));
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    Use(b);
    // Start (Return on the keyboard) presses the notice's button.
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 10));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Dialog(Clone)", 1)) << Both();
    // A second to read the question: the notice it replaced is gone by then.
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 60));
    Use(a);
    const int running = Count(a.player->output(), "RoadProbe driver state 2");
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "MenuResume"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe driver state 2", running + 1)) << Both();
    ASSERT_TRUE(server->waitForText(": continue\n", kGuardSeconds)) << Both();
    // Start again answers the question with its first choice: Stay.
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 30));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    const long later = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(later), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), later - 60, later);
    QuitBoth();
}

// A's Pause, More, Leave in an online game asks; Stay takes A back into
// play with B, in step; asked again, Leave takes A to the title at once (no
// rating question keeps B waiting) and B is told that A left.
TEST_F(OnlineRoad, HeadlessTheActionMenusLeaveAsksAndEachAnswerDoesWhatItSays)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 1));
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(StayedAndPlayOnTogether(a, b));
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), LastFrame(a) - 60, LastFrame(a));
    EXPECT_EQ(server->output().find(" lost: left"), std::string::npos) << Both();

    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 2));
    const int ratings = Count(a.player->output(), "RoadProbe popup opened RatePrompt");
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    EXPECT_EQ(Count(a.player->output(), "RoadProbe popup opened RatePrompt"), ratings) << Both();
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    QuitBoth();
}

// The same in a local link: Stay plays on with the partner, Leave ends the link for both.
TEST_F(OnlineRoad, HeadlessTheActionMenusLeaveInALinkAsksAndEachAnswerDoesWhatItSays)
{
    ASSERT_NO_FATAL_FAILURE(LinkedTogether());

    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 1));
    ASSERT_TRUE(b.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
    const int closed = Count(b.player->output(), "RoadProbe popup closed StatusPopup(Clone)"), menus = Count(a.player->output(), kMenuClosed);
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogFirst"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup closed StatusPopup(Clone)", closed + 1)) << "B plays on\n" << Both();
    EXPECT_TRUE(WaitForCount(*a.player, kMenuClosed, menus + 1)) << "Stay: the pause menu went\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*a.player, 20));
    EXPECT_EQ(Last(a.player->output(), "RoadProbe driver state ").rfind("2 ", 0), 0u) << Both();

    ASSERT_NO_FATAL_FAILURE(AskToLeaveFromTheActionMenu(a, 2));
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();
    Use(b);
    EXPECT_TRUE(WaitForTextOf(b, "StatusPopup(Clone)", "The link to the other device was lost.")) << Both();
    QuitBoth();
}

// B's app dies in a local link and does not come back: once the link's
// time to come back runs out A is told over its paused game that the game
// has ended, as online play tells it, and is at the title once it closes the message.
TEST_F(OnlineRoad, HeadlessALinkedPartnerWhoDoesNotComeBackEndsTheGameWithAWord)
{
    ASSERT_NO_FATAL_FAILURE(LinkedTogether());
    const int messages = Count(a.player->output(), "RoadProbe popup opened Message(Clone)");
    b.player->signal(SIGKILL);
    b.player->wait(kGuardSeconds);
    ASSERT_NO_FATAL_FAILURE(ToldTheGameEnded(a, messages, "Your friend did not come back in time. The game has ended."));
    EXPECT_EQ(Count(a.player->output(), "RoadProbe driver state 2"), 1) << "play never went on without the partner\n" << Both();
    ASSERT_NO_FATAL_FAILURE(AtTheTitleOnceRead(a));
}

// A's app dies and A does not come back: B's countdown (5 s, as this server
// tells its players) runs out, and B is told over its paused game that the
// game has ended; B is at the title once it closes the message.
TEST_F(OnlineRoad, HeadlessAPartnerWhoDoesNotComeBackInTimeEndsTheGameWithAWord)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether({"--return-seconds", "5"}));
    const int messages = Count(b.player->output(), "RoadProbe popup opened Message(Clone)");
    a.player->signal(SIGKILL);
    a.player->wait(kGuardSeconds);
    ASSERT_NO_FATAL_FAILURE(ToldTheGameEnded(b, messages, "Your friend did not come back in time. The online game has ended."));
    ASSERT_NO_FATAL_FAILURE(AtTheTitleOnceRead(b));
}

// A's player signs in on a third machine (a home of its own, the same name
// and passphrase) and types the game's code there: a code no game has is
// told as such; the code in lower case, its 5 typed as S, finds the game but
// the game server says A is in it on another machine and asks, Cancel
// first: Cancel changes nothing (A and B play on in step); Play here takes
// the place over, A's first machine is told the game went on elsewhere, and
// the third plays on with B.
TEST_F(OnlineRoad, HeadlessTheSamePlayerOnAnotherMachineIsToldSoAndTakesThePlaceOnlyWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCodeOfTheGame(code));
    ASSERT_NO_FATAL_FAILURE(ToOnlineOnAnotherMachine(again, "again", "Player a", "the passphrase of a"));
    testsupport::Process& third = *again.player;
    const auto typeTheCode = [&](const std::string& typed) { ASSERT_NO_FATAL_FAILURE(JoinByCode(third, typed)); };
    // A code no game has: said so, in its own words.
    const std::string wrong = code.substr(0, 5) + (code[5] == 'A' ? "C" : "A");
    const int messages = Count(third.output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(typeTheCode(wrong));
    ASSERT_TRUE(WaitForCount(third, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Message(Clone)", "No game has that code. Check the code with your friend.")) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(third, "MessageOk"));

    // The code as a person may type it: lower case, look-alikes for its signs.
    std::string typed = code;
    for (char& c : typed) c = c == '5' ? 'S' : c == '2' ? 'Z' : c == '8' ? 'B' : char(std::tolower(uint8_t(c)));
    const std::string question = "RoadProbe popup opened Dialog(Clone)";
    ASSERT_NO_FATAL_FAILURE(typeTheCode(typed));
    ASSERT_TRUE(WaitForCount(third, question, 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Dialog(Clone)", "You are in this game on another machine.")) << Both();
    EXPECT_NE(server->output().find("session refused: You are in this game on another machine."), std::string::npos) << Both();
    // Cancel, the first choice: nothing of the game changed.
    ASSERT_NO_FATAL_FAILURE(Press(third, "DialogFirst"));
    const long after = std::max(LastFrame(a), LastFrame(b)) + 120;
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText(FrameLine(after), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), after - 60, after);
    EXPECT_EQ(server->output().find("taken over"), std::string::npos) << Both();

    // Asked: Play here. A's first machine is let go, the third plays on with B.
    Use(again);
    ASSERT_NO_FATAL_FAILURE(Press(third, "OnlineConnect"));
    ASSERT_TRUE(WaitForCount(third, question, 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(third, "DialogSecond"));
    ASSERT_TRUE(server->waitForText("lost: its place was taken over on another machine", kGuardSeconds)) << Both();
    ASSERT_TRUE(server->waitForText(" resume at frame ", kGuardSeconds)) << Both();
    const long resumed = std::atol(Last(server->output(), "kavrim-server: players 1 and 2 resume at frame ").c_str());
    // The first machine is told where the game went, and offers no way back into it.
    EXPECT_TRUE(WaitForTextOf(a, "Message(Clone)", "You went on with this game on another machine. It goes on there.")) << Both();
    // The third console runs its second game of this start: the online one.
    ASSERT_TRUE(third.waitForText(FrameLine(resumed + 120), kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText(FrameLine(resumed + 120), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(third.output()), OnlineHashes(b.player->output()), resumed + 1, resumed + 120);
    for (Seat* s : {&again, &b})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// B's app dies and B comes back through the play menu's way back; then B's
// player signs in on a third machine and types the code: it is asked, as
// before B came back, and Cancel leaves A and B playing in step (the place
// changes machine only by Play here, however often its player came back).
TEST_F(OnlineRoad, HeadlessAfterAPlayerCameBackAnotherMachineIsStillAskedFirst)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCodeOfTheGame(code));
    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    ASSERT_NO_FATAL_FAILURE(BackAtThePlayMenu());
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "PlayMenuRejoin"));
    const auto line = [](int game, long frame) { return "RoadProbe state game " + std::to_string(game) + " frame " + std::to_string(frame) + " "; };
    ASSERT_TRUE(server->waitForText(" resume at frame ", kGuardSeconds)) << Both();
    const long resumed = std::atol(Last(server->output(), "kavrim-server: players 1 and 2 resume at frame ").c_str());
    ASSERT_TRUE(again.player->waitForText(line(1, resumed + 60), kGuardSeconds)) << "B is back\n" << Both();

    ASSERT_NO_FATAL_FAILURE(ToOnlineOnAnotherMachine(third, "third", "Player b", "the passphrase of b"));
    testsupport::Process& p = *third.player;
    ASSERT_NO_FATAL_FAILURE(JoinByCode(p, code));
    ASSERT_TRUE(WaitForCount(p, "RoadProbe popup opened Dialog(Clone)", 1)) << "the third machine is asked\n" << Both();
    EXPECT_TRUE(WaitForTextOf(third, "Dialog(Clone)", "You are in this game on another machine.")) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(p, "DialogFirst"));
    const long later = std::max(LastFrame(a), FrameHashes(again.player->output(), 1).rbegin()->first) + 120;
    ASSERT_TRUE(a.player->waitForText(line(2, later), kGuardSeconds)) << Both();
    ASSERT_TRUE(again.player->waitForText(line(1, later), kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), FrameHashes(again.player->output(), 1), later - 60, later);
    EXPECT_EQ(server->output().find("taken over"), std::string::npos) << Both();
    EXPECT_EQ(again.player->output().find("You went on with this game on another machine."), std::string::npos) << Both();
    for (Seat* s : {&a, &again, &third})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// A backs out of Quick match while it waits, with the back key: its session
// leaves and the match's room ends (the store holds it ended, so no
// stranger is paired into it). The wait's bar says what it is, and a press
// on it backs out too.
TEST_F(OnlineRoad, HeadlessBackingOutOfQuickMatchEndsItsSessionAndItsRoom)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(ToOnline(pa));
    const auto quickMatch = [&](int round, std::string& code) {
        ASSERT_NO_FATAL_FAILURE(Press(pa, "OnlineQuickMatch"));
        ASSERT_TRUE(WaitForCount(pa, "RoadProbe popup opened OnlineMatchCode(Clone)", round)) << Both();
        ASSERT_TRUE(WaitForCount(*server, " session accepted", round)) << Both();
        EXPECT_EQ(TextOf(a, "OnlineMatchWaiting"), "Looking for a player… (Cancel)") << Both();
        const std::string message = TextOf(a, "OnlineMatchMessage");
        const size_t at = message.find(">", message.find("<size="));
        code = at == std::string::npos ? std::string() : message.substr(at + 1, 6);
        ASSERT_EQ(code.size(), 6u) << message;
    };
    // Whether the server's store holds the room of that code as ended (a player left it on purpose).
    const auto ended = [&](const std::string& code) { return FromTheStore("SELECT ended FROM rooms WHERE code = $1", {KavrimServer::Value::Text(code)}) == 1; };
    std::string first, second;
    ASSERT_NO_FATAL_FAILURE(quickMatch(1, first));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForCount(*server, " lost: left", 1)) << Both();
    EXPECT_TRUE(ended(first)) << Both();
    ASSERT_NO_FATAL_FAILURE(quickMatch(2, second));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "OnlineMatchWaiting"));
    ASSERT_TRUE(WaitForCount(*server, " lost: left", 2)) << Both();
    EXPECT_TRUE(ended(second)) << Both();
    Quit(pa);
    ExpectNoFault(pa.output());
}

// A free port on the loopback, for the link between two players (its datagrams).
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// Two players linked on this machine (the local link's own connection on the
// loopback): A hosts from the play menu's Link, B types A's room code and
// connects, and both play. A pauses, B is told (the two are linked); A
// leaves from its pause menu's Title: after the question A is at the title,
// and B's notice turns to the lost link.
TEST_F(OnlineRoad, HeadlessTwoLinkedPlayersAndThePauseMenusTitleEndsTheLinkForBoth)
{
    ASSERT_NO_FATAL_FAILURE(LinkedTogether());
    testsupport::Process &pa = *a.player, &pb = *b.player;

    const std::string notice = "RoadProbe popup opened StatusPopup(Clone)";
    Use(a);
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(pa));
    ASSERT_TRUE(pb.waitForText(notice, kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(pa));
    ASSERT_TRUE(WaitForCount(pa, "RoadProbe scene Title", 2)) << Both();
    Use(b);
    const std::string lost = "RoadProbe text StatusPopup(Clone) [\nThe link to the other device was lost.\n Leave Retry]";
    for (int i = 0; i < 200 && pb.output().find(lost) == std::string::npos; ++i)
    {
        Command("text StatusPopup(Clone)");
        ASSERT_NO_FATAL_FAILURE(Sync(pb, 10));
    }
    EXPECT_NE(pb.output().find(lost), std::string::npos) << Both();
    QuitBoth();
}

// B runs another game than A (a person's own cartridge, as kavrim-play packs
// it into the app's data) and joins A's link: both are told in words under
// the notice's heading that the link was refused and why, and each one's
// Leave takes it to the title.
TEST_F(OnlineRoad, HeadlessALinkToAnotherGameIsRefusedInWordsOnBoth)
{
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string linkPort = "  linkPort " + std::to_string(port) + "\n";
    Prepare(a, "a", linkPort);
    Prepare(b, "b", linkPort, [](std::string& text) {
        const std::string demo = "cartridges/demo/demo.blob";
        const size_t at = text.find(demo);
        ASSERT_NE(at, std::string::npos) << "the roads' player data changed";
        text.replace(at, demo.size(), "cartridges/video/video_lines224.blob");
    });
    testsupport::Process& pa = StartSeat(a);
    std::string code;
    ASSERT_NO_FATAL_FAILURE(HostLink(pa, code));

    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(JoinLink(pb, code));
    const std::string refused = "\nThe other device refused the link. Both devices must run the same game.\n";
    for (Seat* s : {&a, &b})
    {
        ASSERT_TRUE(s->player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
        EXPECT_TRUE(WaitForTextOf(*s, "StatusPopup(Clone)", refused)) << Both();
        EXPECT_GT(InkAround(*s, "StatusMessage", s->name + "-refused.png"), 200) << "the words show in " << s->name << "'s picture";
        // Above them the notice's heading, in a line of its own.
        EXPECT_TRUE(WaitForTextOf(*s, "StatusTitle", "Notice")) << Both();
        EXPECT_GT(InkAround(*s, "StatusTitle", s->name + "-refused-heading.png"), 100) << "the heading shows in " << s->name << "'s picture";
    }
    // Its Leave leaves for the title: the refused link has no game to go back to.
    for (Seat* s : {&a, &b})
    {
        Use(*s);
        ASSERT_NO_FATAL_FAILURE(Press(*s->player, "StatusLeave"));
        ASSERT_TRUE(WaitForCount(*s->player, "RoadProbe scene Title", 2)) << Both();
    }
    for (Seat* s : {&a, &b})
    {
        Use(*s);
        Quit(*s->player);
        // The link's own log and the notice say what was refused; the rest is the app's.
        std::istringstream lines(s->player->output());
        std::string app;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("link: ", 0) != 0 && line != refused.substr(1, refused.size() - 2)) app += line + "\n";
        ExpectNoFault(app);
    }
}

// A signs in on the sheet as a name and passphrase of their own, saves into
// the first slot and the save goes up to its cloud slot; on another machine
// (a fresh home of its own) the same person signs in on the sheet with the
// same two and is the same player: the same account under the chosen name,
// the score A made on the leaderboard under that name, and the save in the
// slots, continued from the saved state. Nothing of the passphrase is kept
// in either home.
TEST_F(OnlineRoad, HeadlessASaveGoesUpAndContinuesOnAnotherMachine)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    const std::string name = "Ana Lys", phrase = "one player on two machines";
    ASSERT_NO_FATAL_FAILURE(SignIn(pa, name, phrase));
    const std::string account = AccountSignedIn(a.home, pa);
    ASSERT_FALSE(account.empty()) << Both();
    EXPECT_NE(account.find("\"value\":\"" + name + "\""), std::string::npos) << account;
    // A's best so far, as the game's own report would post it.
    ASSERT_NO_FATAL_FAILURE(PostAs(a.home, pa, 4321));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
    ASSERT_TRUE(pa.waitForText("RoadProbe state game 1 frame 120 ", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(pa.waitForText("RoadProbe paused buffer written", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "Slot1"));
    ASSERT_TRUE(server->waitForText(": cloud slot 0 stored", kGuardSeconds)) << Both();
    // A continues the save here too: the frames any game continued from it runs.
    const long savedFrame = FrameHashes(pa.output(), 1).rbegin()->first, checked = savedFrame + 60;
    ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(pa));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(pa));
    ASSERT_TRUE(WaitForCount(pa, "RoadProbe scene Title", 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Continue(pa));
    const std::string checkedLine = " frame " + std::to_string(checked) + " ";
    ASSERT_TRUE(pa.waitForText("RoadProbe state game 2" + checkedLine, kGuardSeconds)) << Both();
    Quit(pa);

    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
    EXPECT_EQ(AccountSignedIn(b.home, pb), account) << "B signed in to another account\n" << Both();
    ASSERT_TRUE(pb.waitForText("RoadProbe data ", kGuardSeconds)) << Both();
    const std::string downloaded = DataFolder(pb.output()) + "/Saves/0.sav";
    ASSERT_TRUE(WaitForFile(downloaded)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 10)); // written whole
    EXPECT_TRUE(ReadText(DataFolder(pa.output()) + "/Saves/0.sav") == ReadText(downloaded)) << "the downloaded save differs from the one made";
    ASSERT_NO_FATAL_FAILURE(Continue(pb));
    ASSERT_TRUE(pb.waitForText("RoadProbe state game 1" + checkedLine, kGuardSeconds)) << Both();
    ExpectInStep(FrameHashes(pa.output(), 2), FrameHashes(pb.output(), 1), savedFrame + 1, checked);
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MenuLeaderboards"));
    ASSERT_TRUE(pb.waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pb, "EveryoneTab"));
    Command("rows BoardRows 1");
    ASSERT_TRUE(pb.waitForText("RoadProbe rows BoardRows ", kGuardSeconds)) << Both();
    EXPECT_NE(pb.output().find("RoadProbe rows BoardRows 1 " + name + " 4321\n"), std::string::npos) << Both();
    Quit(pb);
    for (const std::string& home : {a.home, b.home})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        {
            if (!entry.is_regular_file()) continue;
            EXPECT_EQ(ReadText(entry.path().string()).find(phrase), std::string::npos) << entry.path();
        }
    ExpectNoFault(pa.output());
    ExpectNoFault(pb.output());
}
// A saves in its slot 1 (it goes up to the cloud) and quits; B, a new home,
// signs in as A's player: the play menu offers Continue, whose slot screen
// brings the save down and continues it.
TEST_F(OnlineRoad, HeadlessASaveOnlyInTheCloudContinuesOnAnotherMachine)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string name = "Ana Lys", phrase = "one player on two machines";
    ASSERT_NO_FATAL_FAILURE(SavedInTheCloudOnMachineA(name, phrase));
    testsupport::Process& pa = *a.player;
    Quit(pa);

    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "PlayButton"));
    Command("find Continue");
    ASSERT_TRUE(WaitForCount(pb, "RoadProbe find Continue ", 1)) << Both();
    EXPECT_EQ(Last(pb.output(), "RoadProbe find Continue "), "shown") << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pb, "Continue"));
    for (int i = 0; i < 400 && TextOf(b, "Slot1").find("Empty") != std::string::npos; ++i) ASSERT_NO_FATAL_FAILURE(Sync(pb, 5));
    EXPECT_EQ(TextOf(b, "Slot1").find("Empty"), std::string::npos) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pb, "Slot1"));
    ASSERT_TRUE(pb.waitForText("RoadProbe scene Game", kGuardSeconds)) << Both();
    ASSERT_TRUE(pb.waitForText("RoadProbe driver state 2", kGuardSeconds)) << Both();
    Quit(pb);
    ExpectNoFault(pb.output());
}

// B is signed in as A's player while A saves on its own machine: B's save
// screen, opened afterwards, asks for the cloud's slots and shows A's save
// (its file and its picture come down, the same bytes) instead of an empty slot.
TEST_F(OnlineRoad, HeadlessASaveOnTheOtherMachineShowsWhenASlotScreenOpens)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string name = "Ana Lys", phrase = "one player on two machines";
    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb, name, phrase));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pb));
    ASSERT_TRUE(pb.waitForText("RoadProbe data ", kGuardSeconds)) << Both();

    ASSERT_NO_FATAL_FAILURE(SavedInTheCloudOnMachineA(name, phrase));
    testsupport::Process& pa = *a.player;

    Use(b);
    const std::string downloaded = DataFolder(pb.output()) + "/Saves/0.sav";
    EXPECT_FALSE(std::filesystem::exists(downloaded)) << "nothing came down before a slot screen asked";
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MenuSave"));
    ASSERT_TRUE(WaitForFile(downloaded)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 10)); // written whole
    EXPECT_TRUE(ReadText(DataFolder(pa.output()) + "/Saves/0.sav") == ReadText(downloaded)) << "the downloaded save differs from the one made";
    // The screen shows the slot once it came down (it waited for it).
    for (int i = 0; i < 400 && TextOf(b, "Slot1").find("Empty") != std::string::npos; ++i) ASSERT_NO_FATAL_FAILURE(Sync(pb, 5));
    const std::string shown = TextOf(b, "Slot1");
    EXPECT_EQ(shown.find("Empty"), std::string::npos) << shown << "\n" << Both();
    EXPECT_NE(shown, "absent") << Both();
    // The screen waited for the picture too: it is beside the state, and shows.
    const std::string picture = DataFolder(pb.output()) + "/Saves/0.png";
    ASSERT_TRUE(WaitForFile(picture)) << Both();
    EXPECT_TRUE(ReadText(DataFolder(pa.output()) + "/Saves/0.png") == ReadText(picture)) << "the downloaded picture differs from the one saved";
    Command("find SlotPicture");
    ASSERT_TRUE(WaitForCount(pb, "RoadProbe find SlotPicture ", 1)) << Both();
    EXPECT_EQ(Last(pb.output(), "RoadProbe find SlotPicture "), "shown") << Both();
    for (Seat* s : {&a, &b})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// A fresh home's Sign in asks who signs in. Cancel there leaves the player
// signed out and writes no game-services state; the next Sign in asks again,
// and the back key closes the sheet as Cancel does.
TEST_F(OnlineRoad, HeadlessCancelOnTheSignInSheetSignsNobodyInAndWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_TRUE(pa.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pa, kSheetOpened, 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 10));
    ASSERT_NO_FATAL_FAILURE(TypeText("Nobody Yet"));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "SheetCancel"));
    ASSERT_TRUE(WaitForResults(pa, "PlayerSignInSheet(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 30));
    EXPECT_EQ(ShownText(pa, "SignInLabel"), "[Sign in]") << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pa, kSheetOpened, 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 10));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(pa, "PlayerSignInSheet(Clone)", 2)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 30));
    EXPECT_EQ(ShownText(pa, "SignInLabel"), "[Sign in]") << Both();
    Quit(pa);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(a.home))
    {
        EXPECT_NE(entry.path().filename(), "game-services") << "a sign-in nobody made wrote " << entry.path();
    }
    EXPECT_TRUE(TokensIn(a.home).empty()) << "a cancelled sign-in keeps a token";
    ExpectNoFault(pa.output());
}

// A name is one player of the server: B's home signs in with A's name and
// a mistyped passphrase, is told so and is not signed in, and the server
// holds one account of the name; the next Sign in asks again, and the right
// passphrase signs in to A's account.
TEST_F(OnlineRoad, HeadlessAWrongPassphraseForANameSaysSoAndMakesNoSecondAccount)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    const std::string accountOfA = AccountSignedIn(a.home, pa);
    ASSERT_FALSE(accountOfA.empty()) << Both();
    Quit(pa);

    Prepare(b, "b");
    testsupport::Process& pb = StartSeat(b);
    ASSERT_TRUE(pb.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    const std::string message = "RoadProbe popup opened Message(Clone)";
    ASSERT_NO_FATAL_FAILURE(Press(pb, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pb, kSheetOpened, 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(pb, "Player a", "the passphrase of A"));
    ASSERT_TRUE(WaitForCount(pb, message, 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "That name signs in with another passphrase on this server.")) << Both();
    EXPECT_GT(InkAround(b, "MessageText", "b-wrong-passphrase.png"), 200) << "the words show in B's picture";
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MessageOk"));
    ASSERT_TRUE(WaitForResults(pb, "Message(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 30));
    EXPECT_EQ(ShownText(pb, "SignInLabel"), "[Sign in]") << Both();
    EXPECT_TRUE(TokensIn(b.home).empty()) << "a refused sign-in keeps a token";
    EXPECT_EQ(FromTheStore("SELECT COUNT(*) FROM accounts WHERE name = 'Player a'"), 1) << Both();

    ASSERT_NO_FATAL_FAILURE(Press(pb, "SignInButton"));
    ASSERT_TRUE(WaitForCount(pb, kSheetOpened, 2)) << "the sign-in asks who signs in again\n" << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(pb, "Player a", "the passphrase of a"));
    ASSERT_TRUE(WaitForCount(pb, message, 2)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "You are signed in.")) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MessageOk"));
    ASSERT_TRUE(WaitForResults(pb, "Message(Clone)", 2)) << Both();
    EXPECT_EQ(AccountSignedIn(b.home, pb), accountOfA) << Both();
    EXPECT_EQ(FromTheStore("SELECT COUNT(*) FROM accounts"), 1) << Both();
    Quit(pb);
    ExpectNoFault(pb.output());
}

// A signs in through the title's button and out again through it: the
// service refuses the token it had from then on, A's home keeps none, and
// the next Sign in asks for the player again.
TEST_F(OnlineRoad, HeadlessSigningOutEndsTheSessionOnTheServerAndForgetsItHere)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    httplib::Client client("127.0.0.1", std::atoi(base.c_str() + base.rfind(':') + 1));
    auto accepted = [&](const std::string& token) {
        httplib::Result me = client.Get("/account/me", httplib::Headers{{"Authorization", "Bearer " + token}});
        return me && me->status == 200;
    };
    // Kept once the sign-in is done (its preferences written meanwhile).
    std::string token;
    for (int i = 0; i < 400 && token.empty(); ++i)
    {
        for (const std::string& run : TokensIn(a.home))
            if (accepted(run)) token = run;
        if (token.empty())
        {
            ASSERT_NO_FATAL_FAILURE(Sync(pa, 5));
        }
    }
    ASSERT_FALSE(token.empty()) << "A's home keeps the token the service gave\n" << Both();
    // What the home kept of this run's session (its token and refresh token).
    const std::set<std::string> firstRun = TokensIn(a.home);

    // A's app starts again, signed in from the start: a session of this run.
    Quit(pa);
    ExpectNoFault(pa.output());
    Prepare(again, "again");
    again.home = a.home;
    testsupport::Process& p = StartSeat(again);
    ASSERT_NO_FATAL_FAILURE(SignedInFromTheStart(p));
    ASSERT_NO_FATAL_FAILURE(Press(p, "SignInButton"));
    const std::string reads = "RoadProbe text SignInLabel [";
    const int before = Count(p.output(), reads);
    for (int asked = 1; asked <= int(kGuardSeconds) * 10 && Last(p.output(), reads) != "Sign in]"; ++asked)
    {
        Command("text SignInLabel");
        ASSERT_TRUE(WaitForCount(p, reads, before + asked)) << Both();
    }
    ASSERT_EQ(Last(p.output(), reads), "Sign in]") << Both();
    // The service holds no session of the player any more (the guard only
    // bounds the wait for the sign-out's answer): neither this run's nor the
    // one before's.
    const auto sessionsKept = [&] { return FromTheStore("SELECT (SELECT COUNT(*) FROM tokens) + (SELECT COUNT(*) FROM refresh_tokens)"); };
    for (int i = 0; i < 400 && sessionsKept() != 0; ++i)
    {
        ASSERT_NO_FATAL_FAILURE(Sync(p, 5));
    }
    EXPECT_EQ(sessionsKept(), 0) << "tokens of the player left good\n" << Both();
    for (const std::string& run : TokensIn(a.home)) EXPECT_FALSE(accepted(run)) << "A's home still keeps a token";
    // Nothing the home held in the run before signs anything in either: its
    // token is refused and its refresh token mints none.
    for (const std::string& run : firstRun)
    {
        EXPECT_FALSE(accepted(run)) << "a token of the run before\n" << Both();
        httplib::Result refreshed = client.Post("/account/signin/refresh", httplib::Params{{"refresh", run}});
        ASSERT_TRUE(refreshed);
        EXPECT_EQ(refreshed->status, 401) << "a refresh token of the run before: " << refreshed->body;
    }
    // The player is signed out too: the next Sign in asks who signs in.
    ASSERT_NO_FATAL_FAILURE(Press(p, "SignInButton"));
    ASSERT_TRUE(WaitForCount(p, kSheetOpened, 1)) << Both();
    Quit(p);
    ExpectNoFault(p.output());
}

// Another player of the app, elsewhere, has a best score on the service; A,
// signed in, opens the game menu's leaderboards: the first tab lists the
// service's rows, not the host's game services (which know no other player).
TEST_F(OnlineRoad, HeadlessTheGameMenusLeaderboardsListTheServicesScores)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(PostElsewhere("zed", "Zed", 777));
    Prepare(a, "a");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(SignIn(pa));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuLeaderboards"));
    ASSERT_TRUE(pa.waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "EveryoneTab"));
    Command("rows BoardRows 1");
    ASSERT_TRUE(pa.waitForText("RoadProbe rows BoardRows ", kGuardSeconds)) << Both();
    EXPECT_NE(pa.output().find("RoadProbe rows BoardRows 1 Zed 777\n"), std::string::npos) << Both();
    ASSERT_NO_FATAL_FAILURE(Press(pa, "BoardClose"));
    ASSERT_TRUE(WaitForResults(pa, "Leaderboards", 1)) << Both();
    Quit(pa);
    ExpectNoFault(pa.output());
}

// B's app dies mid-game and B starts it again: the title's play menu offers
// the last room's Join (it is not there for a new player), found by the
// keys as the menu's other buttons, and its one press brings B back in step
// with A, both pads in both pictures.
TEST_F(OnlineRoad, HeadlessAJoinerBackAfterAQuitRejoinsFromThePlayMenuInOnePress)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 30));
    EXPECT_EQ(TextOf(b, "PlayMenuRejoin"), "absent") << "no online room yet\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(pb, "PlayMenu(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Join(pb, code, true));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    const PadRows still = PadRowsOf(a, "a-still.png");

    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    const int messages = Count(a.player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(BackAtThePlayMenu());
    ASSERT_NO_FATAL_FAILURE(TheWayBackCountsDown(again));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*again.player, "PlayMenuRejoin"));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(server->waitForText(" resume at frame ", kGuardSeconds)) << Both();
    const long resumed = std::atol(Last(server->output(), "kavrim-server: players 1 and 2 resume at frame ").c_str());
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_NE(TextOf(a, "Message(Clone)").find("Your friend is back. Play goes on."), std::string::npos) << Both();
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "MessageOk"));
    // B's console runs its first game of this start: the online one.
    const auto line = [](int game, long frame) { return "RoadProbe state game " + std::to_string(game) + " frame " + std::to_string(frame) + " "; };
    ASSERT_TRUE(a.player->waitForText(line(2, resumed + 120), kGuardSeconds)) << Both();
    ASSERT_TRUE(again.player->waitForText(line(1, resumed + 120), kGuardSeconds)) << Both();
    ExpectInStep(FrameHashes(a.player->output(), 2), FrameHashes(again.player->output(), 1), resumed + 1, resumed + 120);

    Use(a);
    Type("keydown Right");
    Use(again);
    Type("keydown Left");
    const long held = std::max(LastFrame(a), resumed + 120) + 120;
    ASSERT_TRUE(a.player->waitForText(line(2, held), kGuardSeconds)) << Both();
    ASSERT_TRUE(again.player->waitForText(line(1, held), kGuardSeconds)) << Both();
    const PadRows moved[] = {PadRowsOf(a, "a-held.png"), PadRowsOf(again, "again-held.png")};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(moved[i].first, still.first) << "pad 1 held, as " << (i ? "B" : "A") << "'s picture shows";
        EXPECT_NE(moved[i].second, still.second) << "pad 2 held, as " << (i ? "B" : "A") << "'s picture shows";
    }
    EXPECT_EQ(moved[0], moved[1]) << "the two pictures show the pads alike";
    for (Seat* s : {&a, &again})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// B's app dies mid-game; it starts again and its play menu offers the room's
// Join, but meanwhile A leaves on purpose: B's press says the game has ended
// (in its picture, and in the app's and the server's logs), and the play
// menu offers the room no more.
TEST_F(OnlineRoad, HeadlessAfterTheHostLeftOnPurposeTheLateJoinersJoinSaysTheGameEnded)
{
    ASSERT_NO_FATAL_FAILURE(PlayingTogether());
    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    ASSERT_NO_FATAL_FAILURE(BackAtThePlayMenu());

    // The lost friend's notice: its Leave.
    Use(a);
    ASSERT_NO_FATAL_FAILURE(Press(*a.player, "StatusLeave"));
    ASSERT_TRUE(server->waitForText("player 1 lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(WaitForCount(*a.player, "RoadProbe scene Title", 2)) << Both();

    Use(again);
    const int messages = Count(again.player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "PlayMenuRejoin"));
    ASSERT_TRUE(WaitForCount(*again.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(again, "Message(Clone)", "That online game has ended. Host a new one or ask your friend for a new code.")) << Both();
    EXPECT_GT(InkAround(again, "MessageText", "again-gone.png"), 200) << "the words show in B's picture";
    EXPECT_NE(again.player->output().find("Online: that game has ended; its room is gone"), std::string::npos) << Both();
    EXPECT_NE(server->output().find("refused 410 POST /lobby/join: That game has ended."), std::string::npos) << Both();
    EXPECT_EQ(Count(again.player->output(), "RoadProbe scene Game"), 0) << "no game started\n" << Both();
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "MessageOk"));
    ASSERT_TRUE(WaitForResults(*again.player, "Message(Clone)", 1)) << Both();

    // The play menu again: the room is forgotten, no Join.
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(*again.player, "PlayMenu(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*again.player, 30));
    ASSERT_NO_FATAL_FAILURE(Press(*again.player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Sync(*again.player, 60));
    EXPECT_EQ(TextOf(again, "PlayMenuRejoin"), "absent") << Both();
    for (Seat* s : {&a, &again})
    {
        Use(*s);
        Quit(*s->player);
        ExpectNoFault(s->player->output());
    }
}

// B hosts and a friend joins, but leaves on purpose while B's game waits
// for its start: B is told that the friend left and the game has ended, and
// closing the message goes back to the title. The friend is the test, on
// the wire with a token of the lobby as an app of before would be.
TEST_F(OnlineRoad, HeadlessAPlayerWaitingForTheStartIsToldTheFriendLeft)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(b), code));
    EXPECT_EQ(TextOf(b, "OnlineConnectLabel"), "Waiting for a player…") << Both();

    // The friend's ticket, for the app and version of B's room (as the store holds it).
    std::string app, error;
    std::unique_ptr<KavrimServer::Store> store = KavrimServer::OpenSqliteStore(folder.path("server") + "/kavrim.db", error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Transaction([&] {
        const KavrimServer::Rows rows = store->Run("SELECT app FROM rooms WHERE code = $1", {KavrimServer::Value::Text(code)});
        if (!rows.empty()) app = rows[0].at(0).text;
        return true;
    }, error)) << error;
    const size_t colon = app.rfind(':');
    ASSERT_NE(colon, std::string::npos) << app;
    httplib::Client web("127.0.0.1", std::atoi(base.c_str() + base.rfind(':') + 1));
    httplib::Result in = web.Post("/account/signin", httplib::Params{{"first", "friend"}, {"second", "pw-friend-road"}, {"third", "Friend"}});
    ASSERT_TRUE(in && in->status == 200) << (in ? in->body : httplib::to_string(in.error()));
    const httplib::Headers bearer{{"Authorization", "Bearer " + servertest::DataMember(in->body, "token")}};
    httplib::Result joined = web.Post("/lobby/join", bearer, httplib::Params{{"first", app.substr(0, colon)}, {"second", app.substr(colon + 1)}, {"third", code}});
    ASSERT_TRUE(joined && joined->status == 200) << (joined ? joined->body : httplib::to_string(joined.error()));
    servertest::RawWireClient friendWire;
    const kavrim::online::NetReply0 session =
        servertest::OpenSession(friendWire, std::atoi(Last(server->output(), "listening on ").c_str()), servertest::DataMember(joined->body, "room"));
    ASSERT_TRUE(session.field1()) << session.field2();

    // Both in: B's game scene comes and waits for the friend's ready, which never comes.
    const int scenes = Count(b.player->output(), "RoadProbe scene Game");
    for (int i = 0; i < int(kGuardSeconds) * 10 && Count(b.player->output(), "RoadProbe scene Game") == scenes; ++i)
    {
        friendWire.Pump();
        usleep(100000);
    }
    ASSERT_GT(Count(b.player->output(), "RoadProbe scene Game"), scenes) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(*b.player, 30));
    friendWire.Pump();
    const int messages = Count(b.player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_TRUE(friendWire.Send(1, 9));
    ASSERT_TRUE(server->waitForText(" lost: left", kGuardSeconds)) << Both();
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
    EXPECT_TRUE(WaitForTextOf(b, "Message(Clone)", "Your friend left the game. The online game has ended.")) << Both();
    EXPECT_GT(InkAround(b, "MessageText", "b-left-before-start.png"), 200) << "the words show in B's picture";
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(*b.player, "MessageOk"));
    ASSERT_TRUE(WaitForCount(*b.player, "RoadProbe scene Title", 2)) << Both();
    Quit(*b.player);
    ExpectNoFault(b.player->output());
}
// A join link: A hosts from the game menu; B plays a game of its own when a
// second start of B's app hands it the link (as the desktop does for a
// clicked link) and ends. B is asked first: Stay plays on; to a second
// link, Join leaves the game for the title, joins with the link's code and
// both play online.
TEST_F(OnlineRoad, HeadlessAJoinLinkHandedToTheRunningAppDuringAGameAsksFirstThenJoins)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));
    testsupport::Process& player = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(SignIn(player));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    const int titles = Count(player.output(), "RoadProbe scene Title");

    // A second start, on B's home and data: it hands the link over and ends;
    // B is asked whether to leave the game for it.
    const auto handedOver = [&](int asked) {
        environment.SetHome(b.home);
        testsupport::Process second(VR_ROAD_PROBE_PLAYER,
                                    {"--data", b.data, "--headless", "--frames", "100000", "--open-url", "kavrim://join?code=" + code + "&from=road"},
                                    folder.path("b-second-" + std::to_string(asked) + ".txt"));
        ASSERT_TRUE(second.started()) << second.startError();
        EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
        EXPECT_NE(second.output().find("the link went to the player that runs already"), std::string::npos) << second.output();
        EXPECT_EQ(second.output().find("RoadProbe scene"), std::string::npos) << "the second start shows nothing\n" << second.output();
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog(Clone)", asked)) << Both();
        EXPECT_NE(TextOf(b, "Dialog(Clone)").find("A friend's join link came in. Leave this game and join theirs?"), std::string::npos) << Both();
        EXPECT_EQ(TextOf(b, "DialogFirst"), "Stay") << Both();
        EXPECT_EQ(TextOf(b, "DialogSecond"), "Join") << Both();
    };
    // Stay: the game goes on, and nothing is joined.
    ASSERT_NO_FATAL_FAILURE(handedOver(1));
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
    ASSERT_TRUE(WaitForResults(player, "Dialog(Clone)", 1)) << Both();
    ASSERT_NO_FATAL_FAILURE(Sync(player, 60));
    EXPECT_EQ(Count(player.output(), "RoadProbe scene Title"), titles) << "Stay: still in the game\n" << Both();
    // Asked again, Join: to the title, and into A's game.
    ASSERT_NO_FATAL_FAILURE(handedOver(2));
    Use(b);
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", titles + 1)) << Both();
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ExpectInStep(OnlineHashes(a.player->output()), OnlineHashes(b.player->output()), 1, 60);
    QuitBoth();
}
// A join link the app is started with: B signed in on an earlier run; its
// app starts with A's link, goes from the boot scene to the title, joins and
// both play online.
TEST_F(OnlineRoad, HeadlessAStartWithAJoinLinkJoins)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    ASSERT_NO_FATAL_FAILURE(SignIn(StartSeat(b)));
    Quit(*b.player);
    std::string code;
    ASSERT_NO_FATAL_FAILURE(Host(StartSeat(a), code));

    // B's next run: its input and commands start over.
    Use(b);
    std::ofstream(b.input) << "# typed as the test runs\n";
    std::remove(b.commands.c_str());
    wheres.clear(), syncs = 0;
    environment.SetHome(b.home);
    std::vector<std::string> args = {"--data", b.data, "--size", "640x480", "--frames", "1000000", "--input", b.input, "--headless", "--frame-time",
                                     "0.0166666", "--service-base", base, "--identity-key", identity, "--open-url", "kavrim://join?code=" + code};
    b.player = std::make_unique<testsupport::Process>(VR_ROAD_PROBE_PLAYER, args, folder.path("b-linked.txt"));
    ASSERT_TRUE(b.player->started()) << b.player->startError();
    // A's online game is its second of the run (the menu's was the first); B's is its first.
    ASSERT_TRUE(a.player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe state game 1 frame 60 ", kGuardSeconds)) << Both();
    EXPECT_EQ(Count(b.player->output(), "RoadProbe scene Game"), 1) << Both();
    QuitBoth();
}
// Sharing the game's code: the host lobby's Share code, and the Share of
// the notice that the friend dropped out, each give the invitation with the
// app's join link (the clipboard where there is one) and say so.
TEST_F(OnlineRoad, HeadlessShareGivesTheInvitationWithTheJoinLinkAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    std::string code;
    testsupport::Process& pa = StartSeat(a);
    ASSERT_NO_FATAL_FAILURE(Host(pa, code));
    const std::string message = "RoadProbe popup opened Message(Clone)";
    const std::string link = "kavrim://join?code=" + code;
    const auto sharedSays = [&](const char* control, int shares) {
        Use(a);
        const int before = Count(pa.output(), message);
        ASSERT_NO_FATAL_FAILURE(Press(pa, control));
        ASSERT_TRUE(WaitForCount(pa, message, before + 1)) << control << "\n" << Both();
        const std::string shown = TextOf(a, "Message(Clone)");
        EXPECT_NE(shown.find("Join me in "), std::string::npos) << shown;
        EXPECT_NE(shown.find(link), std::string::npos) << shown;
        EXPECT_NE(shown.find("No clipboard here (no window), so nothing was copied."), std::string::npos) << "headless: " << shown;
        EXPECT_GT(InkAround(a, "MessageText", "a-shared-" + std::to_string(shares) + ".png"), 200) << "the words show in A's picture";
        ASSERT_NO_FATAL_FAILURE(Press(pa, "MessageOk"));
        ASSERT_TRUE(WaitForResults(pa, "Message(Clone)", shares)) << Both();
    };
    ASSERT_NO_FATAL_FAILURE(sharedSays("OnlineShare", 1));
    ASSERT_NO_FATAL_FAILURE(Join(StartSeat(b), code));
    for (Seat* s : {&a, &b}) ASSERT_TRUE(s->player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(JoinerKilled());
    ASSERT_NO_FATAL_FAILURE(sharedSays("StatusShare", 2));
    Use(a);
    Quit(pa);
    ExpectNoFault(pa.output());
}

// Homes that never signed in: A's Online, Host asks A to sign in (who, on
// the sheet) and then hosts; B's start with A's join link asks the same and
// then joins. Neither is told that it is signed in no more.
TEST_F(OnlineRoad, HeadlessHomesThatNeverSignedInAreAskedToSignInAndThenHostAndJoin)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_TRUE(pa.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuOnline"));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "OnlineHost"));
    ASSERT_TRUE(WaitForCount(pa, kSheetOpened, 1)) << "Host asks who signs in\n" << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(pa, "Player a", "the passphrase of a"));
    // Said in passing, the lobby next: no message stands before the code.
    std::string code;
    ASSERT_NO_FATAL_FAILURE(ShownCode(pa, "OnlineLinkLobby(Clone)", 0, code));
    EXPECT_EQ(Count(pa.output(), "RoadProbe popup opened Message(Clone)"), 0) << Both();

    Use(b);
    environment.SetHome(b.home);
    std::vector<std::string> args = {"--data", b.data, "--size", "640x480", "--frames", "1000000", "--input", b.input, "--headless", "--frame-time",
                                     "0.0166666", "--service-base", base, "--identity-key", identity, "--open-url", "kavrim://join?code=" + code};
    b.player = std::make_unique<testsupport::Process>(VR_ROAD_PROBE_PLAYER, args, b.output);
    ASSERT_TRUE(b.player->started()) << b.player->startError();
    ASSERT_TRUE(WaitForCount(*b.player, kSheetOpened, 1)) << "the link asks who signs in\n" << Both();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(*b.player, "Player b", "the passphrase of b"));
    ASSERT_TRUE(a.player->waitForText("RoadProbe state game 2 frame 60 ", kGuardSeconds)) << Both();
    ASSERT_TRUE(b.player->waitForText("RoadProbe state game 1 frame 60 ", kGuardSeconds)) << Both();
    for (Seat* s : {&a, &b})
        EXPECT_EQ(s->player->output().find("You are not signed in any more."), std::string::npos) << Both();
    QuitBoth();
}
} // namespace road_tests
} // namespace
