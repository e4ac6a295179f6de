// The test network: its hosts reach each other over their own addresses, a
// partition cuts one host off both ways and heals, loss of everything acts
// like a cut, a host's loopback relays to another host, and the hosts'
// programs and namespaces go with the network while the machine's own
// network never sees any of it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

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

// A TCP socket made in the network namespace of the program's host, bound
// to the address, listening when asked; -1 when it cannot be.
int socketBeside(const testsupport::Process& program, const std::string& address, int port, bool listening)
{
    int fd = -1;
    std::thread([&] {
        const int ns = ::open(("/proc/" + std::to_string(program.pid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (::setns(ns, CLONE_NEWNET) == 0) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::close(ns);
        const timeval wait{20, 0};
        if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const bool ok = fd >= 0 && (listening ? ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd, 1) == 0
                                              : ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0);
        if (!ok && fd >= 0) ::close(fd), fd = -1;
    }).join();
    return fd;
}

std::string received(int fd)
{
    char buffer[64] = {};
    const ssize_t n = fd >= 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

TEST(TestNetwork, RelaysAHostsLoopbackToAnotherHost)
{
    VR_REQUIRE_TEST_NETWORK();
    TestNetwork net({{}, {}});
    ASSERT_TRUE(net.ready()) << net.error();
    // Programs that only hold their hosts' namespaces for the sockets, once they are in them.
    const auto near = net.start(0, "/bin/sleep", {"600"}, "near.txt"), far = net.start(1, "/bin/sleep", {"600"}, "far.txt");
    auto space = [](const std::string& pid) { return std::filesystem::read_symlink("/proc/" + pid + "/ns/net").string(); };
    for (const auto* program : {near.get(), far.get()})
        ASSERT_TRUE(testsupport::Eventually([&] { return space(std::to_string(program->pid())) != space("self"); }, 30));
    const int listener = socketBeside(*far, net.address(1), 7100, true);
    ASSERT_GE(listener, 0);
    ASSERT_TRUE(net.relay(0, 7100, 1, 7100)) << net.error();
    const int client = socketBeside(*near, "127.0.0.1", 7100, false);
    ASSERT_GE(client, 0);
    const int served = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(served, 0);
    ASSERT_EQ(::send(client, "ask", 3, 0), 3);
    EXPECT_EQ(received(served), "ask");
    ASSERT_EQ(::send(served, "answer", 6, 0), 6);
    EXPECT_EQ(received(client), "answer");
    ::close(client);
    EXPECT_EQ(received(served), "") << "the relay passes the end on";
    for (int fd : {served, listener}) ::close(fd);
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
