// Online play end to end on loopback: our game server and two players, each
// with the online probe handing its lobby the server record the web API would
// give. Both run the game scene in play mode 3 and their consoles agree; a
// pause on one opens its pause menu and the notice on the other; a player
// killed shows the other the peer-lost popup, and a restarted one resumes
// from the uploaded state in step with it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "tests/scripts/app/frontend/OnlinePlayers.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
namespace online_player_tests
{
// Failure guards only: a busy machine may be slow, none is a timing target.
constexpr double kStartSeconds = 60;
constexpr double kPlaySeconds = 240;
constexpr int kLastFrame = 600;
constexpr int kResumeCheckFrames = 60;

using onlineplayers::Hashes;

class OnlinePlayers : public testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite() { onlineplayers::RegisterModules(); }
    void TearDown() override
    {
        for (auto* p : {first.get(), second.get(), server.get()})
            if (p && p->wait(0) == -1) p->signal(SIGKILL);
    }

    // The server on a port the system picks; it prints the port.
    void StartServer()
    {
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER, std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--game-only"},
                                                        folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        ASSERT_TRUE(server->waitForText("listening on ", kStartSeconds)) << server->output();
        const std::string out = server->output();
        const size_t at = out.find("listening on ") + std::string("listening on ").size();
        port = std::atoi(out.c_str() + at);
        ASSERT_GT(port, 0) << out;
    }

    std::unique_ptr<testsupport::Process> Start(const std::string& name, int hashFrom, int hashTo)
    {
        std::string error;
        EXPECT_TRUE(onlineplayers::WritePlayer(folder.path(name), "127.0.0.1", port, Commands(name), hashFrom, hashTo, error)) << error;
        auto player = std::make_unique<testsupport::Process>(VR_ONLINE_PROBE_PLAYER, probescene::ProbePlayerArguments(folder.path(name)),
                                                             folder.path(name + ".txt"));
        EXPECT_TRUE(player->started()) << player->startError();
        return player;
    }

    // Both players join the server's pair and start play in mode 3.
    void Play(int hashFrom, int hashTo)
    {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        first = Start("first", hashFrom, hashTo);
        second = Start("second", hashFrom, hashTo);
        ASSERT_FALSE(HasFailure());
        for (auto* p : {first.get(), second.get()})
            ASSERT_TRUE(p->waitForText("OnlineProbe play starts in mode 3", kPlaySeconds)) << p->output() << server->output();
    }

    std::string Commands(const std::string& name) { return folder.path(name + ".commands"); }
    void Command(const std::string& name, const std::string& line)
    {
        std::ofstream out(Commands(name), std::ios::app);
        out << line << "\n";
    }

    testsupport::TempFolder folder{"online-players"};
    int port = 0;
    std::unique_ptr<testsupport::Process> server, first, second;
};

TEST_F(OnlinePlayers, BothPlayersRunSixHundredFramesAndTheirConsolesAgree)
{
    ASSERT_NO_FATAL_FAILURE(Play(kLastFrame, kLastFrame));
    for (auto* p : {first.get(), second.get()}) ASSERT_TRUE(p->waitForText("OnlineProbe done", kPlaySeconds)) << p->output();
    const std::map<long, std::string> a = Hashes(first->output()), b = Hashes(second->output());
    ASSERT_EQ(a.count(kLastFrame), 1u) << first->output();
    ASSERT_EQ(b.count(kLastFrame), 1u) << second->output();
    EXPECT_EQ(a.at(kLastFrame), b.at(kLastFrame));
}

// The first pauses: its pause menu opens, the second shows the notice; the
// first resumes: the notice closes.
TEST_F(OnlinePlayers, APauseOpensThePauseMenuHereAndTheNoticeThere)
{
    ASSERT_NO_FATAL_FAILURE(Play(0, 0));
    Command("first", "pause");
    ASSERT_TRUE(first->waitForText("OnlineProbe pause menu open", kPlaySeconds)) << first->output();
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 open state 3", kPlaySeconds)) << second->output() << server->output();
    Command("first", "resume");
    ASSERT_TRUE(first->waitForText("OnlineProbe resumed", kPlaySeconds)) << first->output();
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 closed", kPlaySeconds)) << second->output();
    EXPECT_EQ(first->output().find("OnlineProbe status 1"), std::string::npos) << "the pausing side shows no status popup\n" << first->output();
}

// The first is killed: the second shows the peer-lost popup and uploads its
// state; a restarted first comes back with the same token, both resume from
// that state and agree 60 frames later.
TEST_F(OnlinePlayers, AKilledPlayerIsLostAndARestartedOneResumesInStep)
{
    ASSERT_NO_FATAL_FAILURE(Play(1, 1000000));
    ASSERT_TRUE(second->waitForText("OnlineProbe hash frame 120 ", kPlaySeconds)) << second->output();
    first->signal(SIGKILL);
    EXPECT_NE(first->wait(kStartSeconds), -1);
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 open state", kPlaySeconds)) << second->output() << server->output();

    // Frames past the last one the second ran before the loss are run only
    // after the resume, by both.
    const std::map<long, std::string> before = Hashes(second->output());
    ASSERT_FALSE(before.empty());
    const long check = before.rbegin()->first + kResumeCheckFrames;
    first = Start("first-again", 1, 1000000);
    ASSERT_TRUE(first->waitForText("OnlineProbe play starts in mode 3", kPlaySeconds)) << first->output() << server->output();
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 closed", kPlaySeconds)) << second->output() << server->output();
    const std::string line = "OnlineProbe hash frame " + std::to_string(check) + " ";
    ASSERT_TRUE(first->waitForText(line, kPlaySeconds)) << first->output();
    ASSERT_TRUE(second->waitForText(line, kPlaySeconds)) << second->output();
    EXPECT_EQ(Hashes(first->output()).at(check), Hashes(second->output()).at(check)) << "frame " << check;
}
} // namespace online_player_tests
} // namespace
