/*
 * Builds small networks out of Linux network namespaces, using processes for the switch and each
 * host, and nftables rules for loss and cuts. The constructor starts the switch, then the hosts,
 * then loads the fault rules and probes each pair; the first step that fails leaves its reason in
 * error_ and ends the construction. After that, a host is reached through the namespace of its
 * process, entered by nsenter for programs and by short-lived or relay threads for sockets. Fault
 * changes are written to links_ or cut_ first, and applyFaults() then rebuilds the rules of all
 * hosts from both.
 */
#include "tests/support/net/TestNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/Eventually.h"

namespace testsupport
{
namespace
{

constexpr int kUpSeconds = 30; // a guard for a loaded machine, not a target
constexpr int kProbePort = 9;  // the discard port: nothing of a test listens there


// Every program started by name here belongs in this list, so that checkTestNetwork() can name a
// missing one before a network is tried.
const std::vector<std::string> kPrograms = {"bash", "ip", "unshare", "nsenter", "nft", "vde_switch", "wirefilter", "tail", "true", "env"};

// A UDP socket made in the network namespace at `netPath`: the socket stays
// there whichever thread uses it. -1 when it cannot be made.
int socketIn(const std::string& netPath)
{
    int fd = -1;
    // setns moves only the calling thread, so a thread made for this call enters the namespace and
    // ends, and the caller stays in its own. The join comes before fd is read.
    std::thread([&] {
        const int ns = ::open(netPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        if (::setns(ns, CLONE_NEWNET) == 0) fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ::close(ns);
    }).join();
    return fd;
}

sockaddr_in socketAddress(const std::string& address, int port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &result.sin_addr);
    return result;
}

// "h0", "h1", …: the host's files in the network's folder.
std::string hostName(int host)
{
    std::string name = "h";
    name += std::to_string(host);
    return name;
}

} // namespace

std::string findProgram(const std::string& name)
{
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The system folders come after PATH, so a program found on PATH wins. Empty entries, which a
    // shell would take as the current folder, are passed over below.
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream list(folders);
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
    return std::string();
}

// Missing items are gathered into one message rather than stopping at the first. The unshare trial
// comes last and runs only when nothing else is missing; being static, its answer is kept for the
// rest of the test program.
TestdataCheck checkTestNetwork()
{
    TestdataCheck check;
    std::string missing;
    if (::geteuid() != 0) missing = "root (network namespaces, taps and nftables need it)";
    for (const std::string& program : kPrograms)
        if (findProgram(program).empty()) missing += (missing.empty() ? "" : ", ") + program;
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) missing += (missing.empty() ? "" : ", ") + std::string("/dev/net/tun");
    // Root in a container may still be refused namespaces of its own.
    static const bool namespaces =
        missing.empty() && runProgram(findProgram("unshare"), {"-n", findProgram("true")}, 30).exitCode == 0;
    if (missing.empty() && !namespaces) missing = "network namespaces of their own (unshare -n was refused)";
    if (missing.empty()) return check;
    const char* ci = std::getenv("CI");
    check.state = ci != nullptr && std::string(ci) == "true" ? TestdataCheck::Fail : TestdataCheck::Skip;
    check.message = "test networks need " + missing +
                    " (scripts/setup installs the packages: iproute2, nftables, vde2)";
    return check;
}

TestNetwork::TestNetwork(const std::vector<LinkFaults>& links) : links_(links), cut_(links.size(), false)
{
    const std::string unshare = findProgram("unshare"), hub = folder_.path("hub");
    // The network's switch needs no network at all: an empty namespace of its own.
    hub_ = std::make_unique<Process>(
        unshare,
        std::vector<std::string>{"-n", findProgram("bash"), "-c",
                                 "tail -f /dev/null | exec vde_switch -s '" + hub + "'"},
        folder_.path("hub.log"));
    // The wait also ends when the switch's process exits, so a failed start is reported at once
    // and not after 30 seconds. The control socket is then looked for again to tell the two
    // endings apart.
    if (!Eventually([&] { return std::filesystem::exists(hub + "/ctl") || hub_->wait(0) != -1; }, kUpSeconds) ||
        !std::filesystem::exists(hub + "/ctl"))
    {
        error_ = "the network's switch did not start: " + hub_->output();
        return;
    }
    // All hosts are started before any is waited for, so they come up side by side.
    for (int host = 0; host < hosts(); ++host)
    {
        const LinkFaults& link = links_[host];
        // The delay word for the host's script: 20 ms with 5 ms of jitter gives "20+5", 20 ms
        // alone gives "20", jitter alone gives "0+5", and neither gives "0".
        std::string delay = "0";
        if (link.delayMs > 0 || link.jitterMs > 0)
            delay = std::to_string(link.delayMs) + (link.jitterMs > 0 ? "+" + std::to_string(link.jitterMs) : "");
        hosts_.push_back(std::make_unique<Process>(
            unshare,
            std::vector<std::string>{"-n", findProgram("bash"), sourcePath("tests/support/net/host.sh"),
                                     folder_.root().string(), hostName(host), address(host), delay},
            folder_.path(hostName(host) + ".log")));
    }
    for (int host = 0; host < hosts(); ++host)
    {
        Process& process = *hosts_[host];
        const std::string ready = "host " + hostName(host) + " ready";
        if (!Eventually([&] { return process.output().find(ready) != std::string::npos || process.wait(0) != -1; },
                        kUpSeconds) ||
            process.output().find(ready) == std::string::npos)
        {
            error_ = "host " + std::to_string(host) + " did not come up: " + process.output();
            return;
        }
    }
    // The loss given to the constructor is already in force for the probes below. They are resent
    // until they arrive, so partial loss only slows them, but a link that starts at 100 percent
    // never becomes ready.
    if (!applyFaults()) return;
    // The wire filters join the switches a moment after the hosts are up.
    for (int from = 0; from < hosts(); ++from)
        for (int to = 0; to < hosts(); ++to)
            if (from != to && !reaches(from, to, kUpSeconds))
            {
                error_ = "host " + std::to_string(from) + " does not reach host " + std::to_string(to);
                return;
            }
}

// One thread in the host's namespace: every socket it makes is the host's.
// Each connection's bytes go across as they come; a connection whose far
// side has not answered yet is only waited on.
struct TestNetwork::Relay
{
    // One relayed connection: near is the client's accepted on the host's loopback, far the one
    // made to the target. A near of -1 marks a closed pair for removal.
    struct Pair
    {
        int near = -1, far = -1;
        bool connected = false;
    };

    std::atomic<bool> stop{false};
    std::thread thread;

    ~Relay()
    {
        // The flag must be set before the join. Run looks at it again after each poll, which waits
        // 100 ms at most, so an idle relay ends soon too.
        stop = true;
        if (thread.joinable()) thread.join();
    }

    static void Close(Pair& p)
    {
        ::close(p.near);
        ::close(p.far);
        p.near = p.far = -1;
    }

    // Moves what `from` has to `to`; false once either side has ended.
    static bool Pass(int from, int to)
    {
        char buffer[16384];
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        // send may take fewer bytes than it was given, so the rest is sent until all have gone.
        // MSG_NOSIGNAL turns a closed far side into an error here instead of a SIGPIPE that would
        // end the whole test program.
        for (ssize_t sent = 0; sent < got;)
        {
            const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }

    void Run(int listener, sockaddr_in target)
    {
        std::vector<Pair> pairs;
        while (!stop)
        {
            // Rebuilt each turn: the listener is entry 0 and pair i has its far socket at 1 + 2i
            // and its near one at 2 + 2i, so pair 1 is at 3 and 4. Pairs must not be added or
            // erased until the loop below has read the results.
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            for (const Pair& p : pairs)
            {
                // A connect still under way shows its end as writability. Until then the near side
                // is not asked for input, and the client's bytes wait in its socket.
                fds.push_back({p.far, short(p.connected ? POLLIN : POLLOUT), 0});
                fds.push_back({p.near, short(p.connected ? POLLIN : 0), 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0) continue;
            for (size_t i = 0; i < pairs.size(); ++i)
            {
                Pair& p = pairs[i];
                const short far = fds[1 + 2 * i].revents, near = fds[2 + 2 * i].revents;
                if (!p.connected && far)
                {
                    // SO_ERROR tells whether the connect succeeded. Clearing the flags makes the
                    // socket blocking again, so a full send buffer makes Pass wait rather than
                    // take EAGAIN for the end of the connection.
                    int error = 0;
                    socklen_t size = sizeof error;
                    ::getsockopt(p.far, SOL_SOCKET, SO_ERROR, &error, &size);
                    if (error != 0) Close(p);
                    else p.connected = ::fcntl(p.far, F_SETFL, 0) == 0;
                    continue;
                }
                // Hang-ups and errors are reported by poll unasked; Pass finds them as a recv of 0
                // or less. The end of either side closes both.
                if ((far && !Pass(p.far, p.near)) || (near && !Pass(p.near, p.far))) Close(p);
            }
            std::erase_if(pairs, [](const Pair& p) { return p.near < 0; });
            if (fds[0].revents & POLLIN)
            {
                Pair p;
                p.near = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                // Non-blocking, so that a slow target does not hold up the other pairs;
                // EINPROGRESS is then the usual answer. The socket belongs to the host because
                // this thread has already entered its namespace.
                p.far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (p.near >= 0 && p.far >= 0 &&
                    (::connect(p.far, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 || errno == EINPROGRESS))
                    pairs.push_back(p);
                else
                    Close(p);
            }
        }
        for (Pair& p : pairs) Close(p);
        ::close(listener);
    }
};

// Defined here because destroying relays_ needs the complete Relay type, which the header only
// declares. Members go in reverse order of declaration: relays, hosts, switch, and the folder with
// their logs last.
TestNetwork::~TestNetwork() = default;

bool TestNetwork::relay(int host, int port, int toHost, int toPort)
{
    auto relay = std::make_unique<Relay>();
    // The listening socket has to be made on the relay's thread, inside the namespace. The promise
    // carries it back, or -1, so a true result means the port is already listening. On failure the
    // thread has nothing left to run, and the Relay's destructor joins it.
    std::promise<int> listening;
    std::future<int> listener = listening.get_future();
    const sockaddr_in target = socketAddress(address(toHost), toPort);
    relay->thread = std::thread([r = relay.get(), listening = std::move(listening), target, port, netPath = netPath(host)]() mutable {
        const int ns = ::open(netPath.c_str(), O_RDONLY | O_CLOEXEC);
        int fd = -1;
        if (ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (ns >= 0) ::close(ns);
        const sockaddr_in own = socketAddress("127.0.0.1", port);
        const int one = 1;
        if (fd >= 0 && (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
                        ::bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 || ::listen(fd, 16) != 0))
        {
            ::close(fd);
            fd = -1;
        }
        listening.set_value(fd);
        if (fd >= 0) r->Run(fd, target);
    });
    if (listener.get() < 0)
    {
        error_ = "no relay on port " + std::to_string(port) + " of host " + std::to_string(host);
        return false;
    }
    relays_.push_back(std::move(relay));
    return true;
}

std::string TestNetwork::address(int host) const
{
    return "10.77.0." + std::to_string(host + 1);
}

// Names the host's namespace only while its process lives and once unshare has made it. The
// constructor therefore waits for each host's ready line before anything uses this path.
std::string TestNetwork::netPath(int host) const
{
    return "/proc/" + std::to_string(hosts_[host]->pid()) + "/ns/net";
}

bool TestNetwork::setLoss(int host, int percent)
{
    if (percent < 0 || percent > 100)
    {
        error_ = "a loss of " + std::to_string(percent) + " %";
        return false;
    }
    links_[host].lossPercent = percent;
    return applyFaults();
}

bool TestNetwork::partition(int host, bool cut)
{
    // Kept apart from lossPercent, so joining the link back restores whatever loss it had before
    // the cut.
    cut_[host] = cut;
    return applyFaults();
}

// Each host drops, as packets arrive, its own link's share of everything
// coming in and each other host's link's share of what that host sent; one
// nft transaction per host replaces its rules whole.
bool TestNetwork::applyFaults()
{
    // Adds nothing for a link without faults. At 25 percent the random number from 0 to 99 is
    // below 25 in 25 cases of 100; a cut link drops everything whatever its loss.
    auto addRule = [&](std::string& rules, int host, const std::string& match) {
        if (!cut_[host] && links_[host].lossPercent == 0) return;
        rules += "    ";
        rules += match;
        // nft's "< 100" is out of range: all of it is a plain drop.
        if (!cut_[host] && links_[host].lossPercent < 100)
            rules += " numgen random mod 100 < " + std::to_string(links_[host].lossPercent);
        rules += " drop\n";
    };
    for (int host = 0; host < hosts(); ++host)
    {
        // Declaring the table first lets the delete succeed on the first load too, when there is
        // none yet.
        std::string rules = "table inet faults\ndelete table inet faults\ntable inet faults {\n"
                            "  chain in {\n    type filter hook input priority 0;\n";
        // Both links count for a packet: with 10 percent loss at the sender and 20 at the
        // receiver, 0.9 × 0.8 = 72 percent get through. Loopback traffic inside the host matches
        // neither kind of rule.
        addRule(rules, host, "iifname \"wire0\"");
        for (int other = 0; other < hosts(); ++other)
            if (other != host) addRule(rules, other, "ip saddr " + address(other));
        rules += "  }\n}\n";
        const std::string file = folder_.path(hostName(host) + ".nft");
        writeText(file, rules);
        const RunResult run = runProgram(findProgram("nsenter"), {"--net=" + netPath(host), findProgram("nft"), "-f", file}, 30);
        // Stops at the first refusal: hosts before this one have the new rules, this one and those
        // after it keep their old ones.
        if (run.exitCode != 0)
        {
            error_ = "nft refused the rules of host " + std::to_string(host) + ": " + run.describe();
            return false;
        }
    }
    return true;
}

std::unique_ptr<Process> TestNetwork::start(int host, const std::string& program, const std::vector<std::string>& args,
                                            const std::string& logName, const std::vector<std::string>& environment) const
{
    // VR_TEST_NETWORK_HOST tells a probe that it may use the host's address.
    std::vector<std::string> words{"--net=" + netPath(host), "--", findProgram("env"), "VR_TEST_NETWORK_HOST=" + hostName(host)};
    // env reads NAME=value words up to the program, so these must come before it. They follow
    // VR_TEST_NETWORK_HOST, so an entry of that name would override it.
    words.insert(words.end(), environment.begin(), environment.end());
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return std::make_unique<Process>(findProgram("nsenter"), words, folder_.path(logName));
}

bool TestNetwork::reaches(int from, int to, double seconds) const
{
    const int sender = socketIn(netPath(from)), receiver = socketIn(netPath(to));
    bool arrived = false;
    const sockaddr_in target = socketAddress(address(to), kProbePort);
    if (sender >= 0 && receiver >= 0 &&
        ::bind(receiver, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
    {
        // The 50 ms receive timeout is also the pause between probes. The receiver holds the probe
        // port while this runs, so a second check towards the same host at that moment cannot bind
        // and answers false at once.
        const timeval wait{0, 50000};
        ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!arrived && std::chrono::steady_clock::now() < deadline)
        {
            const char probe = 'p';
            ::sendto(sender, &probe, 1, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
            char got = 0;
            arrived = ::recv(receiver, &got, 1, 0) == 1;
        }
    }
    if (sender >= 0) ::close(sender);
    if (receiver >= 0) ::close(receiver);
    return arrived;
}

// The network must outlive this object. The thread changes its fault state without a lock, so the
// test should not call setLoss() or partition() until finish() has returned.
LatePartition::LatePartition(TestNetwork& net, int host, int seconds, std::function<bool()> when)
    : thread_([this, &net, host, seconds, when = std::move(when)] {
          if (!when()) return;
          cut_ = net.partition(host, true);
          // The fault's own length, not a wait for something.
          std::this_thread::sleep_for(std::chrono::seconds(seconds));
          healed_ = net.partition(host, false);
      })
{
}

bool LatePartition::finish()
{
    // The join makes both flags final before they are read. A later call, such as the
    // destructor's, finds nothing to join and gives the same answer; it is false too when the
    // condition was never met.
    if (thread_.joinable()) thread_.join();
    return cut_ && healed_;
}

} // namespace testsupport
