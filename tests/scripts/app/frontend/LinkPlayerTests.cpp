// Local link play between two players on loopback: one hosts through the
// lobby and prints its room code, the other types that code and joins; both
// then run the game scene linked, and the consoles agree frame by frame.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "scripts/app/frontend/RoomCode.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/scripts/app/frontend/LinkPlayers.h"
#include "tests/support/Files.h"

namespace
{
namespace link_player_tests
{
// Failure guards only: a busy machine may be slow, none is a timing target.
constexpr double kStartSeconds = 60;
constexpr double kPlaySeconds = 240;
// Hashed frames: from after the first checkpoint (the joiner's counter jumps
// to the host's when it loads the host's state) to the end of the run.
constexpr int kHashFrom = 120;
constexpr int kHashTo = 600;

using linkplayers::Hashes;
using linkplayers::PrintedCode;

class LinkPlayers : public testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite() { linkplayers::RegisterModules(); }

    std::unique_ptr<testsupport::Process> Start(const std::string& name, int role, int port, const std::string& code)
    {
        std::string error;
        EXPECT_TRUE(linkplayers::WritePlayer(folder.path(name), role, port, code, Commands(name), kHashFrom, kHashTo, error)) << error;
        auto player = std::make_unique<testsupport::Process>(VR_LINK_PROBE_PLAYER, probescene::ProbePlayerArguments(folder.path(name)),
                                                             folder.path(name + ".txt"));
        EXPECT_TRUE(player->started()) << player->startError();
        return player;
    }

    void Link();

    // The file a player's probe reads its commands from, a line each.
    std::string Commands(const std::string& name) { return folder.path(name + ".commands"); }
    void Command(const std::string& name, const std::string& line)
    {
        std::ofstream out(Commands(name), std::ios::app);
        out << line << "\n";
    }

    testsupport::TempFolder folder{"link-players"};
    std::string hostName;
    std::unique_ptr<testsupport::Process> host, joiner;
};

// One player hosts through the lobby and prints its room code; the other types
// that code and joins; both then start play linked.
void LinkPlayers::Link()
{
    // A port another program takes between the choice and the bind makes the
    // host's code the "reaches no host" 0: then another port.
    std::string code;
    int port = 0;
    for (int attempt = 0; attempt < linktest::kPortAttempts && (code.empty() || code == "0"); ++attempt)
    {
        port = linktest::FreeUdpPort();
        hostName = "host" + std::to_string(attempt);
        host = Start(hostName, 1, port, "");
        ASSERT_FALSE(HasFailure());
        // Polls the output until the whole code line is there; the deadline only guards a hang.
        const auto deadline = linktest::Clock::now() + std::chrono::duration<double>(kStartSeconds);
        while (PrintedCode(host->output()).empty() && host->output().find("LinkProbe opened no lobby") == std::string::npos &&
               host->wait(0) == -1 && linktest::Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        code = PrintedCode(host->output());
        ASSERT_FALSE(code.empty()) << host->output();
    }
    ASSERT_FALSE(code.empty());
    ASSERT_NE(code, "0") << host->output();
    // The code names the loopback host.
    in_addr loopback{};
    ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &loopback), 1);
    EXPECT_EQ(Kavrim::DecodeRoomCode(std::u16string(code.begin(), code.end())), uint32_t(loopback.s_addr)) << code;

    joiner = Start("joiner", 2, port, code);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(joiner->waitForText("LinkProbe play starts in mode 2", kPlaySeconds)) << joiner->output() << host->output();
    ASSERT_TRUE(host->waitForText("LinkProbe play starts in mode 2", kPlaySeconds)) << host->output();
}

TEST_F(LinkPlayers, AJoinerTypingTheHostsCodeLinksAndBothPlayLinked)
{
    Link();
}

// Each console hashes its work RAM after every frame it reaches: the two
// agree at every frame of the range.
TEST_F(LinkPlayers, BothConsolesAgreeFrameByFrame)
{
    ASSERT_NO_FATAL_FAILURE(Link());
    ASSERT_TRUE(host->waitForText("LinkProbe done", kPlaySeconds)) << host->output();
    ASSERT_TRUE(joiner->waitForText("LinkProbe done", kPlaySeconds)) << joiner->output();

    const std::map<long, std::string> hosts = Hashes(host->output()), joiners = Hashes(joiner->output());
    for (long frame = kHashFrom; frame <= kHashTo; ++frame)
    {
        const auto a = hosts.find(frame), b = joiners.find(frame);
        ASSERT_TRUE(a != hosts.end() && b != joiners.end()) << "frame " << frame << " not hashed by both\n" << host->output() << joiner->output();
        EXPECT_EQ(a->second, b->second) << "frame " << frame;
    }
}
// One player pauses: the other shows the notice and stays paused; the first
// resumes: the notice closes. The host first, then the joiner.
TEST_F(LinkPlayers, PausingOnePlayerShowsTheNoticeOnTheOtherAndResumingClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(Link());
    struct Case
    {
        const char* pauser;
        testsupport::Process* pausing;
        testsupport::Process* other;
    };
    const std::string joinerName = "joiner";
    const Case cases[] = {{"host", host.get(), joiner.get()}, {"joiner", joiner.get(), host.get()}};
    for (const Case& c : cases)
    {
        // Each probe numbers the status popups it sees: each side's first.
        Command(c.pausing == host.get() ? hostName : joinerName, "pause");
        ASSERT_TRUE(c.pausing->waitForText("LinkProbe paused", kPlaySeconds)) << c.pauser << c.pausing->output();
        ASSERT_TRUE(c.other->waitForText("LinkProbe status 1 open state 3", kPlaySeconds)) << c.pauser << c.other->output();
        Command(c.pausing == host.get() ? hostName : joinerName, "resume");
        ASSERT_TRUE(c.other->waitForText("LinkProbe status 1 closed", kPlaySeconds)) << c.pauser << c.other->output();
        ASSERT_TRUE(c.pausing->waitForText("LinkProbe resumed", kPlaySeconds)) << c.pauser << c.pausing->output();
    }
    // The pausing side itself shows nothing.
    EXPECT_EQ(host->output().find("LinkProbe status 2"), std::string::npos) << host->output();
    EXPECT_EQ(joiner->output().find("LinkProbe status 2"), std::string::npos) << joiner->output();
}

// The host goes away without a word: the joiner loses its server and shows
// the connection-lost popup.
TEST_F(LinkPlayers, KillingTheHostShowsTheJoinerTheLostPopup)
{
    ASSERT_NO_FATAL_FAILURE(Link());
    host->signal(SIGKILL);
    EXPECT_NE(host->wait(kStartSeconds), -1);
    ASSERT_TRUE(joiner->waitForText("LinkProbe status 1 open state 2", kPlaySeconds)) << joiner->output();
}
} // namespace link_player_tests
} // namespace
