// The online roads' fixture: two (or three) players of the app on one machine,
// each with a home of its own, against our reference server on loopback.
// Only keys, the mouse and typed text reach the players; the road probe
// prints what they show.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "online.pb.h"
#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackPort.h"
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
    std::unique_ptr<testsupport::Process> player;
};

// The access and refresh tokens a home keeps: every 64-digit hex run in its
// files that the service takes as a token now.
inline std::set<std::string> TokensIn(const std::string& home)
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

// The save road's helpers, for two players.
class OnlineRoad : public SaveRoad
{
protected:
    // Its players meet a server and each other: at the display's pace.
    OnlineRoad() { backToBack = false; }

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
        base = WaitForLine(*server, "web services on ");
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
        std::string body;
        SyncUntil(player, [&] {
            for (const std::string& token : TokensIn(home))
                if (httplib::Result r = request(httplib::Headers{{"Authorization", "Bearer " + token}}); r && r->status == 200) return body = r->body, true;
            return false;
        });
        return body;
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
        s.commands = probeFiles.path(name + "-commands.txt");
        s.input = folder.path(name + "-input.txt");
        s.paused = probeFiles.path(name + "-paused.rgb");
        s.output = folder.path(name + ".txt");
        Use(s);
        s.data = WriteData("  networkUp true\n" + extra, edit);
        std::ofstream(s.input) << "# typed as the test runs\n";
    }

    // The fixture's helpers work on this seat from now on.
    void Use(Seat& s)
    {
        current = &s;
        commands = s.commands;
        input = s.input;
        paused = s.paused;
    }

    // `more`: further options of the start (a link it opens).
    testsupport::Process& StartSeat(Seat& s, const std::vector<std::string>& more = {})
    {
        Use(s);
        environment.SetHome(s.home);
        std::vector<std::string> args = {"--data", s.data,   "--size", WindowSize(), "--frames", "1000000", "--input", s.input, "--headless", "--frame-time",
                                         "0.0166666", "--service-base", base, "--identity-key", identity};
        args.insert(args.end(), more.begin(), more.end());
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
        int cx = 0, cy = 0;
        Where(player, "SignInPicture", cx, cy);
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(player, name), shown, error)) << error;
        int green = 0, grey = 0;
        for (int y = std::max(0, cy - Px(10)); y < std::min(int(shown.height), cy + Px(10)); ++y)
            for (int x = std::max(0, cx - Px(10)); x < std::min(int(shown.width), cx + Px(10)); ++x)
            {
                const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
                green += p[1] > p[0] + 40 && p[1] > p[2] + 20;
                grey += p[0] < 140 && p[2] > p[0] && p[2] < p[0] + 40 && p[1] < p[0] + 20;
            }
        return {green, grey};
    }

    // The picture once the window draws it in that state (the label may come
    // a frame or more before the picture, and a closing popup may still dim
    // it): pictures until it does, bounded by the guard's time; the last one's counts.
    std::pair<int, int> SignInPictureOnceDrawn(testsupport::Process& player, const std::string& name, bool signedIn)
    {
        std::pair<int, int> counts;
        int shots = 0;
        SyncUntil(player, [&] {
            counts = SignInPicture(player, std::to_string(++shots) + "-" + name);
            return signedIn ? counts.first > Pixels(100) && counts.second == 0 : counts.first == 0 && counts.second > Pixels(100);
        });
        return counts;
    }

    // The title's sign-in button, and the message that says so; its picture
    // turns from the grey figure to the green one. A home with no player
    // asks on the sign-in sheet who signs in: the seat's own player, unless named.
    void SignIn(testsupport::Process& player, std::string name = "", std::string phrase = "")
    {
        if (name.empty() && current) name = "Player " + current->name, phrase = "the passphrase of " + current->name;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
        const auto [greenBefore, greyBefore] = SignInPictureOnceDrawn(player, "signed-out.png", false);
        EXPECT_EQ(greenBefore, 0) << Both();
        EXPECT_GT(greyBefore, Pixels(100)) << Both();
        const int sheets = Count(player.output(), kSheetOpened), messages = Count(player.output(), "RoadProbe popup opened Message(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(player, "SignInButton"));
        const std::string chosen = playerName, chosenPhrase = passphrase;
        playerName = name, passphrase = phrase;
        FillTheSheetIfAsked(player, sheets, "RoadProbe popup opened Message(Clone)", messages);
        playerName = chosen, passphrase = chosenPhrase;
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
        ASSERT_EQ(ShownText(player, "Message(Clone)").rfind("[Signed in ", 0), 0u) << Both();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForResults(player, "Message(Clone)", 1)) << Both();
        ASSERT_EQ(ShownText(player, "SignInLabel"), "[Sign out]") << Both();
        const auto [greenAfter, greyAfter] = SignInPictureOnceDrawn(player, "signed-in.png", true);
        EXPECT_GT(greenAfter, Pixels(100)) << Both();
        EXPECT_EQ(greyAfter, 0) << Both();
    }

    // A player whose sign-in is stored is signed in again as the app starts:
    // the title's button comes to say so without a press.
    void SignedInFromTheStart(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(player, "[Sign out]"));
        // The sign-in's toast may still be up, dimming the button: its picture once it has gone.
        SyncUntil(player, [&] { return ToastsUp(player.output()) == 0; });
        ASSERT_FALSE(HasFatalFailure());
        const auto [green, grey] = SignInPictureOnceDrawn(player, "signed-in-again.png", true);
        EXPECT_GT(green, Pixels(100)) << Both();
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
    void QuitBoth() { QuitEach({&a, &b}); }
    void QuitEach(std::initializer_list<Seat*> seats)
    {
        for (Seat* s : seats)
        {
            Use(*s);
            Quit(*s->player);
            ExpectNoFault(s->player->output());
        }
    }

    // A clicked link handed to the seat's running app as the desktop hands
    // it: a second start on the seat's home and data gives it over and ends.
    void HandOverLink(Seat& s, const std::string& link)
    {
        environment.SetHome(s.home);
        testsupport::Process second(VR_ROAD_PROBE_PLAYER, {"--data", s.data, "--headless", "--frames", "100000", "--open-url", link},
                                    folder.path(s.name + "-link-" + std::to_string(++handOvers) + ".txt"));
        ASSERT_TRUE(second.started()) << second.startError();
        EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
        EXPECT_NE(second.output().find("the link went to the player that runs already"), std::string::npos) << second.output();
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
        ASSERT_TRUE(WaitForTheCode(player, lobby, local, code)) << Both();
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
        ASSERT_NO_FATAL_FAILURE(EditField(player, "OnlineCodeInput"));
        Type("text \"" + code + "\"");
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineConnect"));
    }

    // From the title's Play, Link play: hosts, and reads the room code the
    // lobby shows; none when the link could not listen (`listening` false).
    void HostLink(testsupport::Process& player, std::string& code, bool& listening)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheLinkModes(player));
        listening = HostsALink(player);
        ASSERT_FALSE(HasFailure()) << Both();
        if (!listening) return;
        ASSERT_NO_FATAL_FAILURE(ShownCode(player, "ModesLinkLobby(Clone)", 1, code));
    }

    void ToTheLinkModes(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << Both();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "LinkButton"));
    }

    // From the title's Play, Link play: types the room code and connects.
    void JoinLink(testsupport::Process& player, const std::string& code)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheLinkModes(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ModesJoin"));
        ASSERT_NO_FATAL_FAILURE(EditField(player, "ModesCodeInput"));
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
        ForEachWholeLine(output, [&](const std::string& line) {
            long frame = 0;
            char hash[32] = {};
            if (std::sscanf(line.c_str(), format.c_str(), &frame, hash) == 2) hashes[frame] = hash;
        });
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
        const std::string shown = Ask(*s.player, "text " + name);
        return shown.size() < 2 ? "" : shown.substr(1, shown.size() - 2);
    }

    // Until the named object's texts hold `wanted`: a few frames between reads.
    bool WaitForTextOf(Seat& s, const std::string& name, const std::string& wanted)
    {
        return SyncUntil(*s.player, [&] { return TextOf(s, name).find(wanted) != std::string::npos; });
    }

    // The last frame of the online game this seat's console ran.
    long LastFrame(const Seat& s) const
    {
        const auto hashes = OnlineHashes(s.player->output());
        return hashes.empty() ? 0 : hashes.rbegin()->first;
    }
    static std::string FrameLine(long frame) { return "RoadProbe state game 2 frame " + std::to_string(frame) + " "; }

    // The rows of the pads' words in the seat's picture now.
    using PadRows = std::pair<std::string, std::string>;
    PadRows PadRowsOf(Seat& s, const std::string& name)
    {
        Use(s);
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(*s.player, name), shown, error)) << error;
        return PadRowsIn(shown);
    }

    // The words (white) about the named control in the seat's picture now, in
    // white pixels' worth: a pixel lighter than the popup's ground counts by how
    // much, so that a stroke drawn anti-aliased, thinner than a pixel, weighs
    // what it covers, in a small window as in a large one. The ground is the
    // box's commonest shade (of each pixel's darkest channel: white is light in all three).
    int InkAround(Seat& s, const std::string& control, const std::string& name)
    {
        Use(s);
        int cx = 0, cy = 0;
        Where(*s.player, control, cx, cy);
        testsupport::Picture shown;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(Picture(*s.player, name), shown, error)) << error;
        std::vector<uint8_t> shades;
        for (int y = std::max(0, cy - Px(40)); y < std::min(int(shown.height), cy + Px(40)); ++y)
            for (int x = std::max(0, cx - Px(160)); x < std::min(int(shown.width), cx + Px(160)); ++x)
            {
                const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
                shades.push_back(std::min({p[0], p[1], p[2]}));
            }
        int counts[256] = {};
        for (uint8_t shade : shades) ++counts[shade];
        const int ground = int(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
        if (ground == 255) return 0;
        double ink = 0;
        for (uint8_t shade : shades) ink += std::max(0, shade - ground) / double(255 - ground);
        return int(ink + 0.5);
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

    // The play menu of a home signed in as a player with a save in the
    // account offers Continue, whose slot screen brings the save into `slot`.
    void ContinueBringsTheCloudSlot(Seat& s, const std::string& slot)
    {
        testsupport::Process& p = *s.player;
        ASSERT_NO_FATAL_FAILURE(Press(p, "PlayButton"));
        // Offered once the account's slots have been read, which may come after the menu.
        ASSERT_TRUE(SyncUntil(p, [&] { return Ask(p, "find Continue") == "shown"; })) << Both();
        ASSERT_NO_FATAL_FAILURE(Press(p, "Continue"));
        SyncUntil(p, [&] { return TextOf(s, slot).find("Empty") == std::string::npos; });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(TextOf(s, slot).find("Empty"), std::string::npos) << Both();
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
        ASSERT_NO_FATAL_FAILURE(EditField(player, "OnlineCodeInput"));
        Type("text \"" + typed + "\"");
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineConnect"));
    }

    // A hosts a local link on a free loopback port and reads its room code;
    // `linkPort` is the data's line for that port, for the one who joins.
    // The port was free a moment before A binds it: another program may take
    // it meanwhile (the link says it cannot listen), and A starts again, with
    // files and a home of its own, on a port free then.
    void HostLinkOnAFreePort(std::string& linkPort, std::string& code)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (a.player)
            {
                a.player->signal(SIGKILL);
                a.player->wait(kGuardSeconds);
                // Its counts of the probe's answers go with it.
                current = nullptr;
            }
            // A free port on the loopback for the link (its datagrams).
            const int port = testsupport::BoundLoopbackPort(SOCK_DGRAM).Port();
            ASSERT_GT(port, 0);
            linkPort = "  linkPort " + std::to_string(port) + "\n";
            Prepare(a, attempt == 0 ? "a" : "a" + std::to_string(attempt + 1), linkPort);
            bool listening = false;
            ASSERT_NO_FATAL_FAILURE(HostLink(StartSeat(a), code, listening));
            if (listening) return;
        }
        FAIL() << "no free port for the link\n" << Both();
    }

    // A hosts a local link (on a free loopback port) and B joins it: both play.
    void LinkedTogether()
    {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        std::string linkPort, code;
        ASSERT_NO_FATAL_FAILURE(HostLinkOnAFreePort(linkPort, code));
        Prepare(b, "b", linkPort);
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
        EXPECT_GT(InkAround(s, "DialogMessage", s.name + "-leave-asked.png"), Pixels(200)) << "the question shows in the picture";
    }

    // The partner gone: the seat is told over its paused game, still in it, that the game ended.
    void ToldTheGameEnded(Seat& s, int messages, const std::string& words)
    {
        ASSERT_TRUE(s.player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << Both();
        ASSERT_TRUE(WaitForCount(*s.player, "RoadProbe popup opened Message(Clone)", messages + 1)) << Both();
        EXPECT_NE(TextOf(s, "Message(Clone)").find(words), std::string::npos) << Both();
        EXPECT_EQ(Count(s.player->output(), "RoadProbe scene Title"), 1) << s.name << " is still in the game\n" << Both();
        EXPECT_TRUE(WaitForLatest(*s.player, "RoadProbe driver state ", "3 ")) << "paused under the message\n" << Both();
        EXPECT_GT(InkAround(s, "MessageText", s.name + "-gone.png"), Pixels(200)) << Both();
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
        // Up to the frame both have shown: either may already be further on.
        ExpectInStep(OnlineHashes(s.player->output()), OnlineHashes(other.player->output()), later - 60, later);
    }

    Seat a, b, again, third;
    std::string gameCode;
    int handOvers = 0;
    Seat* current = nullptr;
    std::unique_ptr<testsupport::Process> server;
    std::string base, identity;
};

} // namespace road_tests
} // namespace
