// The test network: its hosts reach each other over their own addresses, a
// partition cuts one host off both ways and heals, loss of everything acts
// like a cut, and the hosts' programs and namespaces go with the network
// while the machine's own network never sees any of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Eventually.h"
#include "tests/support/net/TestNetwork.h"

using testsupport::LinkFaults;
using testsupport::TestNetwork;

namespace
{

// A datagram that has not come within this has been dropped: a real drop
// shows in a millisecond, this only guards a loaded machine's odd slow one.
constexpr double kDroppedSeconds = 1.0;
constexpr double kArrivesSeconds = 20;

std::string ownAddresses()
{
    std::ifstream routes("/proc/net/fib_trie");
    std::stringstream text;
    text << routes.rdbuf();
    return text.str();
}

TEST(TestNetwork, HostsReachEachOtherAndFaultsCutAndHeal)
{
    VR_REQUIRE_TEST_NETWORK();
    TestNetwork net({{}, {20, 5, 0}, {}});
    ASSERT_TRUE(net.ready()) << net.error();
    EXPECT_EQ(net.address(1), "10.77.0.2");

    struct Case
    {
        const char* what;
        bool (TestNetwork::*fault)(int, bool);
        int lossPercent; // with no fault function
    };
    const Case cases[] = {
        {"partition", &TestNetwork::partition, 0},
        {"loss of every packet", nullptr, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.fault ? (net.*c.fault)(1, true) : net.setLoss(1, c.lossPercent)) << net.error();
        EXPECT_FALSE(net.reaches(0, 1, kDroppedSeconds));
        EXPECT_FALSE(net.reaches(1, 2, kDroppedSeconds));
        EXPECT_TRUE(net.reaches(0, 2, kArrivesSeconds)) << "a fault of host 1 cuts only host 1";
        ASSERT_TRUE(c.fault ? (net.*c.fault)(1, false) : net.setLoss(1, 0)) << net.error();
        EXPECT_TRUE(net.reaches(0, 1, kArrivesSeconds));
        EXPECT_TRUE(net.reaches(1, 2, kArrivesSeconds));
    }
    EXPECT_EQ(ownAddresses().find("10.77.0."), std::string::npos) << "the machine's own network has a host's address";
}

// The programs that name the network's folder: its switches, wire filters
// and hosts.
int programsOf(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        std::ifstream file(entry.path() / "cmdline");
        std::stringstream words;
        words << file.rdbuf();
        if (words.str().find(folder) != std::string::npos) ++count;
    }
    return count;
}

TEST(TestNetwork, EndsItsHostsAndSwitches)
{
    VR_REQUIRE_TEST_NETWORK();
    std::string folder;
    {
        TestNetwork net({{}, {}});
        ASSERT_TRUE(net.ready()) << net.error();
        folder = net.path("");
        EXPECT_GE(programsOf(folder), 5) << "the switch, two hosts and their switches and filters";
    }
    EXPECT_TRUE(testsupport::Eventually([&] { return programsOf(folder) == 0; }, 30));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
