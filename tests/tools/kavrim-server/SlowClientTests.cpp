// Slow clients beside a normal one: connections that trickle their header a
// line at a time hold their places until their request's deadline, however
// often they send; while they do, a client of another address is answered
// at once, and one more connection of their own address is refused with 503.
// (Before the deadlines, 8 such connections held all 8 of the library's
// threads, each read waiting up to 10 s anew, and every other client waited
// until they gave up.)
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace slow_client_tests
{
using Steady = std::chrono::steady_clock;
constexpr double kGuardSeconds = 30; // failure guards only

// A connection to the services from 127.0.0.N.
int ConnectFrom(int port, int lastByte) { return servertest::ConnectFrom(port, "127.0.0." + std::to_string(lastByte), 0, kGuardSeconds); }

using servertest::ReadToEnd;
using servertest::SendText;

// Whether the server has closed or answered on this connection yet (no wait).
bool Untouched(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

int StatusOf(const std::string& answer) { return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0; }

TEST(SlowClients, HoldTheirPlacesUntilTheirDeadlineWhileANormalClientIsAnswered)
{
    constexpr int kSlow = 8;
    KavrimServer::WebOptions options;
    options.connectionsPerAddress = kSlow;
    options.requestSeconds = 6; // the margin a loaded machine has to answer the normal client
    servertest::LocalServices services(options);
    ASSERT_TRUE(services.Running()) << services.Error();
    const KavrimServer::ConnectionGuard& open = services.Service().Connections();

    // Eight connections of 127.0.0.1, each with its request line and then a
    // header line every half second: each read comes well within any per-read time-out.
    std::vector<int> slow;
    const Steady::time_point start = Steady::now();
    for (int i = 0; i < kSlow; ++i)
    {
        slow.push_back(ConnectFrom(services.Port(), 1));
        ASSERT_GE(slow.back(), 0);
        ASSERT_TRUE(SendText(slow.back(), "GET /content/list HTTP/1.1\r\n"));
    }
    std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    std::thread drip([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (int line = 0; !stop.wait_for(lock, std::chrono::milliseconds(500), [&] { return stopping; }); ++line)
            for (int fd : slow) SendText(fd, "X-Slow-" + std::to_string(line) + ": 1\r\n");
    });
    struct Joiner
    {
        std::mutex& m;
        std::condition_variable& c;
        bool& flag;
        std::thread& t;
        void Stop()
        {
            {
                std::lock_guard<std::mutex> lock(m);
                flag = true;
            }
            c.notify_all();
            if (t.joinable()) t.join();
        }
        ~Joiner() { Stop(); }
    } joiner{mutex, stop, stopping, drip};
    ASSERT_TRUE(open.WaitFor([&](int n) { return n == kSlow; }, kGuardSeconds)) << "the server holds the eight";

    // A normal client of another address is answered while the eight are still
    // held: had it waited for a thread they hold, they would be gone by then.
    const int normal = ConnectFrom(services.Port(), 2);
    ASSERT_GE(normal, 0);
    ASSERT_TRUE(SendText(normal, "GET /content/list HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string answer = ReadToEnd(normal);
    close(normal);
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    for (int fd : slow) EXPECT_TRUE(Untouched(fd)) << "a slow client still holds its connection";

    // One more of their address is refused at once.
    const int ninth = ConnectFrom(services.Port(), 1);
    ASSERT_GE(ninth, 0);
    const std::string refused = ReadToEnd(ninth);
    close(ninth);
    EXPECT_EQ(StatusOf(refused), 503) << refused;
    EXPECT_NE(refused.find("\"status\":503"), std::string::npos) << refused;

    // At the deadline each slow one is answered 408 and closed, though it kept sending.
    for (int fd : slow)
    {
        const std::string late = ReadToEnd(fd);
        EXPECT_EQ(StatusOf(late), 408) << late;
        EXPECT_NE(late.find("\"status\":408"), std::string::npos) << late;
    }
    const double held = std::chrono::duration<double>(Steady::now() - start).count();
    // (A loaded machine only makes them later: no upper bound.)
    EXPECT_GE(held, options.requestSeconds - 0.1) << "none was dropped before its deadline";
    EXPECT_TRUE(open.WaitFor([](int n) { return n == 0; }, kGuardSeconds));
    // The drip ends before their descriptors do: a new connection may get one of their numbers.
    joiner.Stop();
    for (int fd : slow) close(fd);
    // Their address is served again.
    const int after = ConnectFrom(services.Port(), 1);
    ASSERT_GE(after, 0);
    ASSERT_TRUE(SendText(after, "GET /content/list HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(ReadToEnd(after)), 200);
    close(after);
    // A refusal's log line names no address.
    for (const std::string& line : services.LogLines()) EXPECT_EQ(line.find("127.0.0."), std::string::npos) << line;
}

TEST(SlowClients, AnUploadThatKeepsComingAtAFairRateIsNotCutOff)
{
    KavrimServer::WebOptions options;
    options.requestSeconds = 1;
    options.minimumRate = 64 * 1024;
    servertest::LocalServices services(options);
    ASSERT_TRUE(services.Running()) << services.Error();
    // A body of 1 MiB in 64 KiB pieces, one every 100 ms: 1.6 s in all, past
    // the one second of grace, but at 640 KiB/s, ten times the least rate, so
    // that a loaded machine's slower pace still keeps within the deadline.
    const std::string body(1024 * 1024, 'x');
    const int fd = ConnectFrom(services.Port(), 1);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendText(fd, "POST /content/list HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n"));
    for (size_t at = 0; at < body.size(); at += 64 * 1024)
    {
        ASSERT_TRUE(SendText(fd, body.substr(at, 64 * 1024)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the client's own pace
    }
    const std::string answer = ReadToEnd(fd);
    close(fd);
    // No such POST route: the library's 404 once the whole body was read, not a 408.
    EXPECT_EQ(StatusOf(answer), 404) << answer;
}
} // namespace slow_client_tests
} // namespace
