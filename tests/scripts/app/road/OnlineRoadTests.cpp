// Two players of the app on one machine, each with a home of its own, against
// our reference server on loopback: both sign in, one hosts an online game
// from the game menu and shows its code, the other types the code and joins;
// both play in step, pause and resume, and one quits and comes back. A save
// of one goes up to its cloud slot and comes down on the other's machine.
// Only keys, the mouse and typed text reach the players; the road probe
// prints what they show.
#include "tests/scripts/app/road/RoadFixture.h"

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

class OnlineRoad : public Road
{
protected:
    void SetUp() override
    {
        Road::SetUp();
        device = Device::Keys;
    }

    void TearDown() override
    {
        for (Seat* s : {&a, &b})
            if (s->player && s->player->wait(0) == -1) s->player->signal(SIGKILL);
        if (server && server->wait(0) == -1) server->signal(SIGKILL);
    }

    // The server on ports the system picks; it prints both.
    void StartServer()
    {
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER,
                                                        std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--web-port", "0", "--data", folder.path("server")},
                                                        folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        ASSERT_TRUE(server->waitForText("web services on ", kGuardSeconds)) << server->output();
        base = Last(server->output(), "web services on ");
        ASSERT_FALSE(base.empty()) << server->output();
        identity = folder.path("server") + "/identity";
    }

    // The seat's data and files, the probe's paths in its data.
    void Prepare(Seat& s, const std::string& name)
    {
        s.name = name;
        s.home = folder.path("home-" + name);
        s.commands = folder.path(name + "-commands.txt");
        s.input = folder.path(name + "-input.txt");
        s.paused = folder.path(name + "-paused.rgb");
        s.output = folder.path(name + ".txt");
        Use(s);
        WriteData("  signedIn true\n");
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
        return "--- a\n" + (a.player ? a.player->output() : "") + "--- b\n" + (b.player ? b.player->output() : "") + "--- server\n" +
               (server ? server->output() : "");
    }

    Seat a, b;
    Seat* current = nullptr;
    std::unique_ptr<testsupport::Process> server;
    std::string base, identity;
};

TEST_F(OnlineRoad, HeadlessTwoPlayersSignInAndPlayOnlineInStep)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Prepare(a, "a");
    Prepare(b, "b");
    testsupport::Process& pa = StartSeat(a);
    ASSERT_TRUE(pa.waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << Both();
    Command("text Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(Sync(pa, 2));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pa));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pa));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "MenuOnline"));
    ASSERT_NO_FATAL_FAILURE(Press(pa, "OnlineHost"));
    ASSERT_TRUE(pa.waitForText("RoadProbe popup opened OnlineLinkLobby(Clone)", kGuardSeconds)) << Both();
    Command("lobby OnlineLinkLobby(Clone)");
    ASSERT_TRUE(pa.waitForText("RoadProbe lobby OnlineLinkLobby(Clone) phase 1 local 0 code [", kGuardSeconds)) << Both();
    const std::string shown = Last(pa.output(), "RoadProbe lobby OnlineLinkLobby(Clone) phase 1 local 0 code [");
    const std::string code = shown.substr(0, shown.find(']'));
    ASSERT_FALSE(code.empty()) << Both();

    testsupport::Process& pb = StartSeat(b);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(pb));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(pb));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "MenuOnline"));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "OnlineJoin"));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "OnlineCodeInput"));
    Type("text \"" + code + "\"");
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 5));
    Command("lobby OnlineLinkLobby(Clone)");
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 2));
    ASSERT_NO_FATAL_FAILURE(Press(pb, "OnlineConnect"));
    ASSERT_NO_FATAL_FAILURE(Sync(pb, 120));
    ADD_FAILURE() << Both();
}
} // namespace road_tests
} // namespace
