#pragma once
// Hosts of a test's own: each a network namespace with one address (not
// loopback) on a virtual switch, all joined by the network's switch, with a
// one-way delay and jitter per host's link (vde_switch and wirefilter, as the
// kernel may lack netem) and loss and partitions per host's link (nftables).
// The machine's own network is never touched. Each host and the network's
// switch lead a process group of their own (tests/support/ProcessGroups.h),
// so every namespace goes when the network does, or when the test program
// ends in any way.
//
// Loss and partitions drop what arrives at a host, never what it sends: a
// dropped packet on a real network gives its sender no error either.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/Testdata.h"

namespace testsupport
{

// One host's link to the network, the same both ways.
struct LinkFaults
{
    int delayMs = 0;
    int jitterMs = 0; // the delay varies evenly by up to this either side
    int lossPercent = 0;
};

// Whether this machine can make test networks: root and the programs
// (ip, unshare, nsenter, nft, vde_switch, wirefilter); without them tests
// skip outside CI and fail under it (CI=true), naming what is missing.
TestdataCheck checkTestNetwork();

// The program on PATH or in the system folders root's PATH may lack; "" when
// none.
std::string findProgram(const std::string& name);

class TestNetwork
{
public:
    // One host per entry, host i at 10.77.0.(i + 1); ready() says whether
    // every host came up and reaches every other.
    explicit TestNetwork(const std::vector<LinkFaults>& links);
    ~TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    bool ready() const { return error_.empty(); }
    // Why the network is not ready, with the hosts' logs.
    const std::string& error() const { return error_; }

    int hosts() const { return static_cast<int>(links_.size()); }
    std::string address(int host) const;
    // "<the network's folder>/<name>", for the logs and files of its programs.
    std::string path(const std::string& name) const { return folder_.path(name); }

    // The host's loss from now on, or its link cut (both ways) and joined
    // back; false with error() set when nft refused the rules.
    bool setLoss(int host, int percent);
    bool partition(int host, bool cut);

    // `program` (a path) run on the host, its output in path(logName), with
    // VR_TEST_NETWORK_HOST naming the host and the `environment`'s
    // "NAME=value" words set (a home of its own: HOME is the process's, and
    // the hosts' programs start side by side).
    std::unique_ptr<Process> start(int host, const std::string& program, const std::vector<std::string>& args,
                                   const std::string& logName, const std::vector<std::string>& environment = {}) const;

    // A TCP relay from the host's own 127.0.0.1:port to another host's
    // address and port, its packets on the host's link: a program that
    // speaks plain http to its own machine only reaches a service on
    // another host. Ends with the network; false with error() set when its
    // port cannot be had.
    bool relay(int host, int port, int toHost, int toPort);

    // Whether a datagram from one host to another arrives within `seconds`,
    // sent again every 50 ms: a reachability check, not a measurement.
    bool reaches(int from, int to, double seconds) const;

private:
    bool applyFaults();
    std::string netPath(int host) const;

    TempFolder folder_{"net"};
    std::vector<LinkFaults> links_;
    std::vector<bool> cut_;
    std::unique_ptr<Process> hub_;
    std::vector<std::unique_ptr<Process>> hosts_;
    std::string error_;
    // After the hosts: they end before the namespaces they work in.
    struct Relay;
    std::vector<std::unique_ptr<Relay>> relays_;
};

// A partition in the middle of a run: on a thread of its own, once `when`
// answers true (it may wait for a line a program prints; false: no partition),
// the host is cut off for `seconds` and then joined back.
class LatePartition
{
public:
    LatePartition(TestNetwork& net, int host, int seconds, std::function<bool()> when);
    ~LatePartition() { finish(); }
    LatePartition(const LatePartition&) = delete;
    LatePartition& operator=(const LatePartition&) = delete;
    // Waits for the partition to end: whether it was made and healed.
    bool finish();

private:
    // Before the thread, which sets them.
    bool cut_ = false, healed_ = false;
    std::thread thread_;
};

} // namespace testsupport

// In a test body: skips or fails the test unless test networks can be made.
#define VR_REQUIRE_TEST_NETWORK()                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        const ::testsupport::TestdataCheck vrNetwork = ::testsupport::checkTestNetwork();                    \
        if (vrNetwork.state == ::testsupport::TestdataCheck::Skip) GTEST_SKIP() << vrNetwork.message;        \
        if (vrNetwork.state == ::testsupport::TestdataCheck::Fail) FAIL() << vrNetwork.message;              \
    } while (false)
