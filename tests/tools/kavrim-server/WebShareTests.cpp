// The web services' shares of what strangers cost: the lines one address can
// write to the log (its refusals past the rate among them) with a summary of
// those held back, the workers' jobs served first to the address that had
// least of their time (a sign-in waits for no stranger's), and the accounts
// one address's sign-ins may make in an hour. Beside each, a normal player or
// pair, counted.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/LocalServices.h"
#include "tests/tools/kavrim-server/ServerProgram.h"
#include "tests/tools/kavrim-server/WireStrangers.h"
#include "tools/kavrim-server/AddressLog.h"
#include "tools/kavrim-server/HttpFront.h"
#include "tools/kavrim-server/Sockets.h"
#include "tools/kavrim-server/WebService.h"

namespace
{
namespace web_share_tests
{
using servertest::Address;
using servertest::RunningServer;
constexpr double kGuardSeconds = servertest::kStrangerGuardSeconds;
const std::string kForm = "application/x-www-form-urlencoded";

// One request on a connection of its own from `from`; the whole answer.
std::string Exchange(int port, const std::string& from, const std::string& request)
{
    const int fd = servertest::ConnectFrom(port, from, 0, kGuardSeconds);
    if (fd < 0) return {};
    servertest::SendText(fd, request);
    const std::string answer = servertest::ReadToEnd(fd);
    close(fd);
    return answer;
}

std::string PostRequest(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

int StatusOf(const std::string& answer) { return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0; }

size_t Occurrences(const std::string& text, const std::string& of)
{
    size_t n = 0;
    for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
    return n;
}

// The address every per-address bound counts by: a host that picks a new
// IPv6 address of its /64 for each connection is one client all the same.
TEST(ClientAddresses, AnIPv6HostIsItsNetworkAndAnIPv4OneItsAddress)
{
    auto of = [](const std::string& text) {
        sockaddr_storage a{};
        socklen_t length = 0;
        if (text.find(':') == std::string::npos)
        {
            auto& v4 = reinterpret_cast<sockaddr_in&>(a);
            v4.sin_family = AF_INET;
            EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &v4.sin_addr), 1) << text;
            length = sizeof v4;
        }
        else
        {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(a);
            v6.sin6_family = AF_INET6;
            EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
            length = sizeof v6;
        }
        return KavrimServer::ClientAddress(reinterpret_cast<const sockaddr*>(&a), length);
    };
    const struct
    {
        const char* peer;
        const char* client;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"127.0.0.9", "127.0.0.9"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2::5", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:a:b:c:d", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::5", "2001:db8:1:3::/64"},
        {"fe80::1", "fe80::/64"},
        {"::1", "::/64"},
    };
    for (const auto& c : cases) EXPECT_EQ(of(c.peer), c.client) << c.peer;
}

TEST(WebShares, EachAddressWritesItsLinesPerWindowAndOneSummaryOfTheRest)
{
    using Clock = KavrimServer::AddressLog::Clock;
    Clock::time_point now{};
    std::vector<std::string> lines;
    KavrimServer::AddressLog log([&](const std::string& line) { lines.push_back(line); }, KavrimServer::kLogLinesPerWindow, [&] { return now; });
    const int share = KavrimServer::kLogLinesPerWindow;
    // A stranger's 1,000 lines in one window, beside a player's three.
    for (int i = 0; i < 1000; ++i)
    {
        log.Line("stranger", "refused 429 GET /x: over the rate " + std::to_string(i));
        if (i % 300 == 0) log.Line("player", "player 1: session accepted");
    }
    EXPECT_EQ(lines.size(), size_t(share + 4));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "player 1: session accepted"), 4);
    // The window ends: one line tells of the rest, naming the first held back.
    now += KavrimServer::kLogWindow;
    log.Sweep();
    ASSERT_EQ(lines.size(), size_t(share + 5));
    EXPECT_EQ(lines.back(), "refused 429 GET /x: over the rate " + std::to_string(share) + " … " + std::to_string(1000 - share) + " more like this");
    // A new window has its share again; one with nothing held back says nothing more.
    log.Line("stranger", "again");
    now += KavrimServer::kLogWindow;
    log.Sweep();
    EXPECT_EQ(lines.size(), size_t(share + 6));
    EXPECT_EQ(lines.back(), "again");
    // Very many addresses at once: a second's lines of all of them, then one line of how many more.
    lines.clear();
    for (int i = 0; i < 1000; ++i) log.Line("many-" + std::to_string(i), "line");
    EXPECT_EQ(lines.size(), size_t(KavrimServer::kLogLinesPerSecond));
    now += std::chrono::seconds(1);
    log.Sweep();
    EXPECT_EQ(lines.back(), "… " + std::to_string(1000 - KavrimServer::kLogLinesPerSecond) + " more lines of many addresses held back");
}

// Every line out, summaries among them, is within the second's cap, and
// every line given is told: out itself or counted in a summary.
TEST(WebShares, SummariesAreLinesOfTheSecondAndEveryHeldLineIsCounted)
{
    using Clock = KavrimServer::AddressLog::Clock;
    // The lines one line out tells of.
    const auto linesTold = [](const std::string& line) -> size_t {
        for (const char* tail : {" more like this", " more lines of many addresses held back"})
        {
            const size_t end = line.rfind(tail);
            if (end == std::string::npos || end + std::strlen(tail) != line.size()) continue;
            const size_t begin = line.rfind("… ", end) + std::strlen("… ");
            return std::stoul(line.substr(begin, end - begin));
        }
        return 1;
    };
    const struct Case
    {
        int addresses, linesEach;
    } cases[] = {{3, 40}, {70, 16}, {100, 17}, {1000, 20}};
    for (const Case& c : cases)
    {
        Clock::time_point now{};
        std::map<long long, size_t> perSecond;
        size_t told = 0;
        KavrimServer::AddressLog log(
            [&](const std::string& line) {
                ++perSecond[std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()];
                told += linesTold(line);
            },
            KavrimServer::kLogLinesPerWindow, [&] { return now; });
        const auto round = [&] {
            for (int a = 0; a < c.addresses; ++a)
                for (int i = 0; i < c.linesEach; ++i) log.Line("a-" + std::to_string(a), "line " + std::to_string(i) + " of " + std::to_string(a));
        };
        // Two rounds, the second in the windows that follow, between sweeps
        // once a second until everything held back is told.
        round();
        for (int second = 1; second <= 30; ++second)
        {
            now = Clock::time_point{} + std::chrono::seconds(second);
            log.Sweep();
            if (second == 10)
            {
                now += std::chrono::milliseconds(500);
                round();
            }
        }
        const std::string what = std::to_string(c.addresses) + " addresses x " + std::to_string(c.linesEach);
        EXPECT_EQ(told, size_t(2 * c.addresses * c.linesEach)) << what;
        for (const auto& [second, lines] : perSecond) EXPECT_LE(lines, size_t(KavrimServer::kLogLinesPerSecond)) << what << ", second " << second;
    }
}

TEST(WebShares, RefusalsPastTheRateWriteTheirAddressShareOfTheLogBesideAPair)
{
    testsupport::TempFolder folder("web-refusals");
    RunningServer server(folder, {"--rate", "5"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    const auto [hostToken, guestToken] = servertest::LobbyPair(server.webPort, "steady");
    servertest::RawWireClient a, b;
    ASSERT_NO_FATAL_FAILURE(servertest::StartPair(server, a, b, hostToken, guestToken));
    const size_t bytesBefore = server.process.Output().size();

    // One address's connections, each with 100 requests at once, again and again.
    std::string requests;
    for (int i = 0; i < 100; ++i) requests += "GET /content/list HTTP/1.1\r\nHost: x\r\n\r\n";
    std::atomic<size_t> refused{0};
    servertest::Strangers strangers;
    for (int s = 0; s < 4; ++s)
        strangers.threads.emplace_back([&] {
            while (!strangers.stop) refused += Occurrences(Exchange(server.webPort, Address(83, 1), requests), "HTTP/1.1 429");
        });
    const auto start = std::chrono::steady_clock::now();
    const double share = servertest::StepShareDuring(a, b, 180, [&] { return refused < 20000; });
    // A player of another address signs in meanwhile.
    const std::string signIn = Exchange(server.webPort, Address(83, 2), PostRequest("/account/signin", "first=beside&second=pw-beside"));
    strangers.Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(StatusOf(signIn), 200) << signIn;
    EXPECT_GE(share, servertest::kLeastStepShare);
    EXPECT_GE(refused, 5000u) << "refusals in " << seconds << " s";
    const std::string out = server.process.Output().substr(bytesBefore);
    const double windows = 1 + seconds / double(KavrimServer::kLogWindow.count());
    EXPECT_LE(double(Occurrences(out, "over the rate")), (KavrimServer::kLogLinesPerWindow + 1) * windows) << refused << " refusals";
    EXPECT_LE(double(out.size()), 200 * (KavrimServer::kLogLinesPerWindow + 1) * windows + 200 * (seconds + 1)) << refused << " refusals";
}

TEST(WebShares, EachAddressMakesItsNewAccountsOfTheHourAndSignsInToTheirsAfter)
{
    testsupport::TempFolder folder("web-accounts");
    RunningServer server(folder, {"--accounts-per-hour", "20"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    const int port = server.webPort;
    const auto signIn = [&](const std::string& from, const std::string& name) {
        return Exchange(port, from, PostRequest("/account/signin", "first=" + name + "&second=pw-" + name));
    };
    // 25 new names of one address: 20 accounts, then refusals that say why.
    int made = 0;
    std::string last;
    for (int i = 0; i < 25; ++i)
    {
        last = signIn(Address(84, 1), "new-" + std::to_string(i));
        made += StatusOf(last) == 200;
    }
    EXPECT_EQ(made, 20);
    EXPECT_EQ(StatusOf(last), 429) << last;
    EXPECT_NE(last.find(KavrimServer::kTooManyAccountsReason), std::string::npos) << last;
    const struct Case
    {
        const char* what;
        std::string from, request;
        int status;
    } cases[] = {
        {"an account it made signs in again", Address(84, 1), PostRequest("/account/signin", "first=new-3&second=pw-new-3"), 200},
        {"a wrong password is still the wrong password", Address(84, 1), PostRequest("/account/signin", "first=new-3&second=nope"), 401},
        {"a device key of no account", Address(84, 1), PostRequest("/account/signin/key", "appId=kavrim&key=device-key-84"), 429},
        {"a name of another address's account", Address(84, 2), PostRequest("/account/signin", "first=other&second=pw-other"), 200},
        {"that account from the address past its bound", Address(84, 1), PostRequest("/account/signin", "first=other&second=pw-other"), 200},
        {"a device key from another address", Address(84, 3), PostRequest("/account/signin/key", "appId=kavrim&key=device-key-84"), 200},
        {"and from the first once it is made", Address(84, 1), PostRequest("/account/signin/key", "appId=kavrim&key=device-key-84"), 200},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusOf(Exchange(port, c.from, c.request)), c.status) << c.what;
    // The refusals are the address's lines of the log, never its address.
    EXPECT_EQ(server.Count("127.0.84."), 0u) << server.process.Output();
}

// Sign-ins to accounts that exist, however many are in flight at once, take
// none of their address's new accounts: a new player of that address is
// still let make one, and new names at once past the bound make exactly the
// accounts left.
TEST(WebShares, SignInsToAccountsThatExistTakeNoneOfTheAddressNewAccounts)
{
    KavrimServer::WebOptions options;
    options.accountsPerAddressPerHour = 4;
    // Seven requests of one address at once, beside those the services may still be closing.
    options.connectionsPerAddress = 16;
    servertest::LocalServices services(options);
    ASSERT_TRUE(services.Running()) << services.Error();
    const int port = services.Port();
    const std::string from = Address(87, 1);
    const auto identity = [&](const std::string& player) { return PostRequest("/account/signin/details", services.IdentityForm(player, player)); };
    const auto password = [](const std::string& name) { return PostRequest("/account/signin", "first=" + name + "&second=pw-" + name); };
    for (const char* player : {"G:known-1", "G:known-2"}) ASSERT_EQ(StatusOf(Exchange(port, from, identity(player))), 200) << player;

    // Three sign-ins of those two accounts, held in flight where they read the clock.
    const std::vector<std::string> burst = {identity("G:known-1"), identity("G:known-2"), identity("G:known-1")};
    services.HoldClock(int(burst.size()));
    std::vector<int> burstStatus(burst.size());
    std::vector<std::thread> held;
    for (size_t i = 0; i < burst.size(); ++i) held.emplace_back([&, i] { burstStatus[i] = StatusOf(Exchange(port, from, burst[i])); });
    const bool allHeld = testsupport::Eventually([&] { return services.HeldOnClock() == int(burst.size()); });
    // Meanwhile four new names of that address at once: the two accounts left of its four.
    std::vector<std::string> answers(4);
    std::vector<std::thread> fresh;
    for (size_t i = 0; i < answers.size(); ++i) fresh.emplace_back([&, i] { answers[i] = Exchange(port, from, password("fresh-" + std::to_string(i))); });
    for (std::thread& t : fresh) t.join();
    services.ReleaseClock();
    for (std::thread& t : held) t.join();
    ASSERT_TRUE(allHeld) << services.HeldOnClock();
    EXPECT_EQ(burstStatus, std::vector<int>(burst.size(), 200)) << "signing in to an account is never refused";
    size_t made = 0, refused = 0;
    for (const std::string& a : answers)
    {
        made += StatusOf(a) == 200;
        refused += StatusOf(a) == 429 && a.find(KavrimServer::kTooManyAccountsReason) != std::string::npos;
    }
    EXPECT_EQ(made, 2u);
    EXPECT_EQ(refused, 2u);
    // The bound is spent by the four it made: another new one is refused, the accounts sign in.
    const struct Case
    {
        const char* what;
        std::string request;
        int status;
    } after[] = {
        {"a new device key", PostRequest("/account/signin/key", "appId=kavrim&key=device-key-87"), 429},
        {"a new identity", identity("G:new"), 429},
        {"an identity it made", identity("G:known-2"), 200},
    };
    for (const Case& c : after) EXPECT_EQ(StatusOf(Exchange(port, from, c.request)), c.status) << c.what;
    // The names it made are accounts; those refused made none.
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(StatusOf(Exchange(port, from, password("fresh-" + std::to_string(i)))), StatusOf(answers[i])) << "fresh-" << i;
}

TEST(WebShares, AnAddressThatHadNoWorkIsServedNextSoASignInWaitsForNoStrangersJobs)
{
    // One worker, which takes each job only once the test allows that many;
    // the order it took them in.
    std::mutex mutex;
    std::condition_variable allowedMore;
    size_t allowed = 0;
    std::vector<std::string> served;
    KavrimServer::FrontBounds bounds;
    bounds.workers = 1;
    KavrimServer::ConnectionGuard guard(8);
    KavrimServer::HttpFront front(
        bounds, guard,
        [&](const KavrimServer::FrontRequest&, const std::string& peer, bool) {
            std::unique_lock<std::mutex> lock(mutex);
            served.push_back(peer);
            const size_t n = served.size();
            allowedMore.wait(lock, [&] { return n <= allowed; });
            return KavrimServer::FrontAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true};
        },
        [](int status, const std::string&) { return "HTTP/1.1 " + std::to_string(status) + " No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"; },
        [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(front.Listen("127.0.0.1", 0, error)) << error;
    front.Start(nullptr);
    const auto allow = [&](size_t n) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            allowed = n;
        }
        allowedMore.notify_all();
    };
    const auto takenAndHeld = [&](size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        return served.size() == n;
    };
    struct AllowAll
    {
        std::function<void(size_t)> allow;
        ~AllowAll() { allow(SIZE_MAX); }
    } allowAll{allow};

    // 16 addresses x 8 requests (downloads nobody reads, as far as the
    // workers know). One of each address is served, and one more.
    std::vector<int> strangers;
    const std::string request = "GET /data/files/x HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int address = 1; address <= 16; ++address)
        for (int i = 0; i < 8; ++i)
        {
            strangers.push_back(servertest::ConnectFrom(front.Port(), Address(85, address), 0, kGuardSeconds));
            ASSERT_GE(strangers.back(), 0);
            ASSERT_TRUE(servertest::SendText(strangers.back(), request));
        }
    ASSERT_TRUE(testsupport::Eventually([&] { return takenAndHeld(1) && front.QueuedJobs() == 16 * 8 - 1; })) << front.QueuedJobs();
    allow(17);
    ASSERT_TRUE(testsupport::Eventually([&] { return takenAndHeld(18); }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::set<std::string> addresses(served.begin(), served.begin() + 16);
        EXPECT_EQ(addresses.size(), 16u) << "one of each address first";
    }
    // Then a sign-in of an address of its own: it is served next, before any stranger's job that waited.
    const std::string player = Address(86, 1);
    const int fd = servertest::ConnectFrom(front.Port(), player, 0, kGuardSeconds);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(servertest::SendText(fd, "POST /account/signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(testsupport::Eventually([&] { return front.QueuedJobs() == 16 * 8 - 18 + 1; })) << front.QueuedJobs();
    allow(SIZE_MAX);
    const std::string answer = servertest::ReadToEnd(fd);
    close(fd);
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    // Each stranger's answer is its connection's sign that its job was served.
    for (int s : strangers)
    {
        char buffer[256];
        EXPECT_GT(read(s, buffer, sizeof buffer), 0);
        close(s);
    }
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(served.size(), 16u * 8 + 1);
    const size_t before = size_t(std::find(served.begin(), served.end(), player) - served.begin());
    EXPECT_EQ(before, 18u) << "jobs served before the sign-in: only those served or at work when it came";
}
} // namespace web_share_tests
} // namespace
