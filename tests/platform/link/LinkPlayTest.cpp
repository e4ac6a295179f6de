// Link play between two real player processes on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/platform/link/LinkProcessHelpers.h"
#include "utils/CartridgePacker.h"

namespace fs = std::filesystem;
using namespace linktest;

namespace
{

// Generous bounds for a loaded two-core machine; none is a timing target.
constexpr double kRunSeconds = 90;
constexpr double kStartSeconds = 30;

class LinkPlay : public testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("sarnix-link-test-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        port_ = FreeUdpPort();
        ASSERT_GT(port_, 0);
        write("server-pads.txt", "0 1 -\n100 1 START\n200 1 A+RIGHT\n500 1 -\n900 1 C\n");
        write("client-pads.txt", "0 1 B\n300 1 UP+C\n700 1 -\n1000 1 X+LEFT\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

    std::vector<std::string> server(std::vector<std::string> extra) const
    {
        extra.insert(extra.end(), {"--pads", path("server-pads.txt"), "--link-server", "127.0.0.1:" +
                                                                                          std::to_string(port_)});
        return extra;
    }
    std::vector<std::string> client(std::vector<std::string> extra) const
    {
        extra.insert(extra.end(), {"--pads", path("client-pads.txt"), "--link-client", "127.0.0.1:" +
                                                                                          std::to_string(port_)});
        return extra;
    }

    fs::path dir_;
    int port_ = 0;
};

struct LockstepCase
{
    const char* name;
    std::vector<std::string> common;
    std::vector<std::string> clientExtra;
    bool equal;
    const char* clientSays;
};

class LinkLockstep : public LinkPlay, public testing::WithParamInterface<LockstepCase>
{
};

TEST_P(LinkLockstep, ConsolesEndAsTheCaseSays)
{
    const LockstepCase& c = GetParam();
    Player s(server(c.common), path("server.log"));
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.WaitForText("link: listening", kStartSeconds)) << s.Output();
    std::vector<std::string> clientArgs = c.common;
    clientArgs.insert(clientArgs.end(), c.clientExtra.begin(), c.clientExtra.end());
    Player k(client(clientArgs), path("client.log"));
    ASSERT_EQ(k.Wait(kRunSeconds), 0) << k.Output();
    ASSERT_EQ(s.Wait(kRunSeconds), 0) << s.Output();

    const std::string serverHash = HashLine(s.Output()), clientHash = HashLine(k.Output());
    ASSERT_FALSE(serverHash.empty()) << s.Output();
    ASSERT_FALSE(clientHash.empty()) << k.Output();
    if (c.equal)
        EXPECT_EQ(serverHash, clientHash) << s.Output() << "\n---\n" << k.Output();
    else
        EXPECT_NE(serverHash, clientHash);
    EXPECT_NE(k.Output().find(c.clientSays), std::string::npos) << k.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLockstep,
    testing::Values(
        LockstepCase{"ScriptedPadsFor1200Frames",
                     {kDemo, "--frames", "1200", "--period", "0", "--hash"},
                     {},
                     true,
                     "hash: frame 1200"},
        // The client strays at 100; the checkpoint at 120 finds it and the
        // server's state brings it back.
        LockstepCase{"MismatchAtACheckpointIsRepairedByTheState",
                     {kDemo, "--frames", "400", "--period", "0", "--hash"},
                     {"--desync-at", "100"},
                     true,
                     "asking for the state"},
        // Control: straying after the last checkpoint leaves the consoles apart,
        // so the case above shows a real repair.
        LockstepCase{"MismatchAfterTheLastCheckpointStays",
                     {kDemo, "--frames", "200", "--period", "0", "--hash"},
                     {"--desync-at", "130"},
                     false,
                     "hash: frame 200"}),
    [](const testing::TestParamInfo<LockstepCase>& info) { return std::string(info.param.name); });

// The client's pads reach pad 2 of both consoles: another client script gives
// another (but again shared) result.
TEST_F(LinkPlay, ClientPadsDriveBothConsoles)
{
    auto runPair = [&](const std::string& clientScript)
    {
        write("client-pads.txt", clientScript);
        port_ = FreeUdpPort();
        const std::vector<std::string> common{kDemo, "--frames", "240", "--period", "0", "--hash"};
        Player s(server(common), path("server.log"));
        EXPECT_TRUE(s.WaitForText("link: listening", kStartSeconds)) << s.Output();
        Player k(client(common), path("client.log"));
        EXPECT_EQ(k.Wait(kRunSeconds), 0) << k.Output();
        EXPECT_EQ(s.Wait(kRunSeconds), 0) << s.Output();
        EXPECT_EQ(HashLine(s.Output()), HashLine(k.Output()));
        return HashLine(s.Output());
    };
    const std::string released = runPair("0 1 -\n");
    const std::string pressed = runPair("0 1 UP+A\n");
    EXPECT_FALSE(released.empty());
    EXPECT_NE(released, pressed);
}

// A client frozen by the test lets the server run at most 61 frames ahead of
// the client's last report; afterwards the client catches up at the fastest
// period and both end equal.
TEST_F(LinkPlay, HeldBackClientStallsTheServerAndCatchesUp)
{
    const std::vector<std::string> common{kDemo, "--frames", "300", "--hash"};
    Player s(server(common), path("server.log"));
    ASSERT_TRUE(s.WaitForText("link: listening", kStartSeconds)) << s.Output();
    Player k(client(common), path("client.log"));
    ASSERT_TRUE(k.WaitForText("link: running", kStartSeconds)) << k.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    k.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    k.Signal(SIGCONT);
    ASSERT_EQ(k.Wait(kRunSeconds), 0) << k.Output();
    ASSERT_EQ(s.Wait(kRunSeconds), 0) << s.Output();
    EXPECT_NE(s.Output().find("led the client by at most 61 frames"), std::string::npos) << s.Output();
    std::smatch m;
    const std::string out = k.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(link: (\d+) frames at the fastest period)"))) << out;
    EXPECT_GT(std::stoi(m[1].str()), 0) << out;
    EXPECT_EQ(HashLine(s.Output()), HashLine(k.Output()));
}

TEST_F(LinkPlay, DifferentGameIsRefusedOnBothSides)
{
    std::ifstream in(kDemo, std::ios::binary);
    const std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(rom.empty());
    CartridgePackOptions pack;
    pack.gameName = "ANOTHER GAME";
    std::vector<uint8_t> blob;
    std::string error;
    ASSERT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), pack, blob, error)) << error;
    std::ofstream(path("other.bin"), std::ios::binary).write(reinterpret_cast<const char*>(blob.data()),
                                                            static_cast<std::streamsize>(blob.size()));

    Player s(server({kDemo, "--frames", "600", "--period", "1000"}), path("server.log"));
    ASSERT_TRUE(s.WaitForText("link: listening", kStartSeconds)) << s.Output();
    Player k(client({path("other.bin"), "--frames", "600", "--period", "1000"}), path("client.log"));
    EXPECT_EQ(k.Wait(kRunSeconds), 3) << k.Output();
    EXPECT_EQ(s.Wait(kRunSeconds), 3) << s.Output();
    EXPECT_NE(k.Output().find("the server runs \"SARNIX-RUN\", this console runs \"ANOTHER GAME\""),
              std::string::npos)
        << k.Output();
    EXPECT_NE(s.Output().find("link: refused"), std::string::npos) << s.Output();
}

struct KillCase
{
    const char* name;
    bool killClient;
};

class LinkKill : public LinkPlay, public testing::WithParamInterface<KillCase>
{
};

// The survivor sees the disconnected event and stops its link within a second.
TEST_P(LinkKill, SurvivorReportsTheDisconnectAndStopsQuickly)
{
    const std::vector<std::string> common{kDemo, "--frames", "1000000", "--period", "2000"};
    Player s(server(common), path("server.log"));
    ASSERT_TRUE(s.WaitForText("link: listening", kStartSeconds)) << s.Output();
    Player k(client(common), path("client.log"));
    ASSERT_TRUE(k.WaitForText("link: running", kStartSeconds)) << k.Output();
    ASSERT_TRUE(s.WaitForText("link: running", kStartSeconds)) << s.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Player& victim = GetParam().killClient ? k : s;
    Player& survivor = GetParam().killClient ? s : k;
    victim.Signal(SIGKILL);
    EXPECT_EQ(victim.Wait(kStartSeconds), 128 + SIGKILL);
    ASSERT_EQ(survivor.Wait(kRunSeconds), 4) << survivor.Output();
    std::smatch m;
    const std::string out = survivor.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(the peer disconnected at frame \d+; link stopped in (\d+) ms)")))
        << out;
    EXPECT_LT(std::stoi(m[1].str()), 1000) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkKill, testing::Values(KillCase{"ClientKilled", true}, KillCase{"ServerKilled", false}),
                         [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

} // namespace
