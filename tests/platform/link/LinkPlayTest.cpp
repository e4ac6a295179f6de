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

INSTANTIATE_TEST_SUITE_P(Cases, LinkLockstep,
                         testing::Values(LockstepCase{"ScriptedPadsFor1200Frames",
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
                                         // Control: straying after the last checkpoint leaves the consoles
                                         // apart, so the case above shows a real repair.
                                         LockstepCase{"MismatchAfterTheLastCheckpointStays",
                                                      {kDemo, "--frames", "200", "--period", "0", "--hash"},
                                                      {"--desync-at", "130"},
                                                      false,
                                                      "hash: frame 200"}),
                         [](const testing::TestParamInfo<LockstepCase>& info)
                         { return std::string(info.param.name); });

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
    std::ofstream(path("other.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));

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

} // namespace
