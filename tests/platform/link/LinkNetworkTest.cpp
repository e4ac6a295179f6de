// Link play between two hosts of a test network (LinkNetworkPair.h) under
// each profile of the client's link: both consoles run the same frames (the
// same hashes at every 300th frame). A short partition heals by itself; a
// long one loses the peer on both sides once the link's time-outs expire, and
// the client's retry (the one a person presses) brings the two back in step
// through the server's state, as the state checks' transfer brings back a
// console sent astray. Nothing hangs. The profiles run side by side, each on
// a network of its own.
#include <gtest/gtest.h>

#include "tests/platform/link/LinkNetworkPair.h"
#include "tests/platform/link/LinkProcessHelpers.h"

using namespace linktest;

namespace
{

// The partitions start after the first checkpoint, in the middle.
constexpr int kFrames = 600;

TEST(LinkNetwork, BothConsolesRunTheSameFramesOnEveryProfile)
{
    VR_REQUIRE_TEST_NETWORK();
    std::vector<std::unique_ptr<NetworkPair>> pairs;
    for (const NetworkProfile& profile : kNetworkProfiles)
    {
        pairs.push_back(std::make_unique<NetworkPair>(profile, kFrames));
        ASSERT_TRUE(pairs.back()->net().ready()) << profile.name << ": " << pairs.back()->net().error();
    }
    for (auto& pair : pairs)
        ASSERT_TRUE(pair->start(kDemo, testsupport::playerPath())) << pair->logs();
    for (auto& pair : pairs)
    {
        SCOPED_TRACE(pair->profile().name);
        const auto [serverCode, clientCode] = pair->wait();
        EXPECT_TRUE(pair->faultsApplied()) << pair->logs();
        EXPECT_EQ(serverCode, 0) << pair->logs();
        EXPECT_EQ(clientCode, 0) << pair->logs();
        const std::map<long, std::string> a = FrameHashes(pair->server()->output()),
                                          b = FrameHashes(pair->client()->output());
        for (long frame = kHashEvery; frame <= kFrames; frame += kHashEvery)
        {
            ASSERT_TRUE(a.count(frame) && b.count(frame)) << "no hash at frame " << frame << "\n" << pair->logs();
            EXPECT_EQ(a.at(frame), b.at(frame)) << "frame " << frame << "\n" << pair->logs();
        }
        // The host's own presses apply at its next frame, however long it
        // waited for the client before (its records once piled up meanwhile).
        EXPECT_LE(NumberAfter(pair->server()->output(), "frames, at most "), 1) << pair->logs();
        EXPECT_GE(NumberAfter(pair->server()->output(), "frames, at most "), 0) << pair->logs();
        const std::string lost = "link: the peer disconnected at frame ";
        for (const testsupport::Process* player : {pair->server(), pair->client()})
            EXPECT_EQ(player->output().find(lost) != std::string::npos, pair->profile().peerLost) << pair->logs();
        if (pair->profile().desyncAt >= 0)
        {
            const std::string out = pair->client()->output();
            const size_t found = out.find("link: out of step at frame ");
            ASSERT_NE(found, std::string::npos) << pair->logs();
            EXPECT_NE(out.find("link: loaded the server's state at frame ", found), std::string::npos) << pair->logs();
        }
        if (pair->profile().peerLost)
        {
            // Back in step through the server's state, past the lost frame.
            const std::string out = pair->client()->output();
            const std::string loaded = "link: loaded the server's state at frame ";
            const size_t back = out.find(loaded, out.find(lost));
            ASSERT_NE(back, std::string::npos) << pair->logs();
            EXPECT_GE(NumberAfter(out.substr(back), loaded), kHashEvery) << pair->logs();
        }
    }
}

} // namespace
