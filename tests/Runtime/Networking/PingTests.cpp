#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "Runtime/Networking/PingTime.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Eventually.h"

namespace
{
namespace ping_tests
{
// A target that answers once the test lets it; counts the sockets opened.
struct HeldTarget : PingSocket
{
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool released = false;
    static inline std::atomic<int> opened{0};
    bool Open(int) override { return ++opened > 0; }
    bool SetOptions() override { return true; }
    bool Connect(const sockaddr*, size_t) override { return true; }
    long Send(uint8_t*, size_t size) override { return long(size); }
    long Receive(uint8_t* buffer, size_t size) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return released; });
        std::memset(buffer, 0, size);
        return long(size);
    }
    bool Close() override { return true; }
    static std::unique_ptr<PingSocket> Make() { return std::make_unique<HeldTarget>(); }
    static void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// A target that never answers: the receive wait runs out.
struct SilentTarget : HeldTarget
{
    long Receive(uint8_t*, size_t) override
    {
        errno = EAGAIN;
        return -1;
    }
    static std::unique_ptr<PingSocket> Make() { return std::make_unique<SilentTarget>(); }
};

struct Pings : ::testing::Test
{
    void SetUp() override
    {
        manager = networktest::NewManager();
        HeldTarget::released = false;
        HeldTarget::opened = 0;
    }
    void TearDown() override
    {
        HeldTarget::Release();
        networktest::DeleteManager(manager);
        SetPingSocketFactory(nullptr);
    }
    NetworkManager* manager = nullptr;
};

TEST_F(Pings, TwoPingsOfOneFrameRunInTurnTheSecondAFrameLater)
{
    SetPingSocketFactory(&HeldTarget::Make);
    PingTime* first = new PingTime("127.0.0.1");
    PingTime* second = new PingTime("127.0.0.1");
    manager->QueuePing(first);
    manager->QueuePing(second);
    EXPECT_EQ(manager->GetQueuedPingCount(), 1u);
    HeldTarget::Release();
    ASSERT_TRUE(testsupport::Eventually([&] { return first->GetIsDone(); }));
    EXPECT_GE(first->GetTime(), 0);
    // No frame ran: the second still waits in the queue.
    EXPECT_FALSE(second->GetIsDone());
    EXPECT_EQ(manager->GetQueuedPingCount(), 1u);
    EXPECT_EQ(HeldTarget::opened.load(), 1);

    // A never-started peer takes no packet and sends nothing, and still runs queued pings.
    networktest::Messages().clear();
    ASSERT_TRUE(networktest::UpdateUntil({manager}, [&] { return manager->GetQueuedPingCount() == 0; }));
    ASSERT_TRUE(testsupport::Eventually([&] { return second->GetIsDone(); }));
    EXPECT_GE(second->GetTime(), 0);
    EXPECT_FALSE(manager->GetPeer().IsActive());
    EXPECT_TRUE(networktest::Messages().empty());
    first->Release();
    second->Release();
}

TEST_F(Pings, ASilentTargetEndsDoneWithMinusOne)
{
    SetPingSocketFactory(&SilentTarget::Make);
    PingTime* ping = new PingTime("127.0.0.1");
    manager->QueuePing(ping);
    ASSERT_TRUE(testsupport::Eventually([&] { return ping->GetIsDone(); }));
    EXPECT_EQ(ping->GetTime(), -1);
    ping->Release();
}

TEST_F(Pings, PingsFailingBeforeSendingNeverBecomeDone)
{
    SetPingSocketFactory(&HeldTarget::Make);
    HeldTarget::Release();
    const struct
    {
        const char* address;
        const char* error;
    } cases[] = {
        {"", "No IP present in PingTime structure."},
        {"::ffff:1.2.3.4", "Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses."},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        PingTime* ping = new PingTime(c.address);
        manager->QueuePing(ping);
        ASSERT_TRUE(testsupport::Eventually([&] { return console.Count(c.error) == 1; })) << c.address << console.Get();
        // The worker has let go of it; the last frame's start joins it.
        ASSERT_TRUE(networktest::UpdateUntil({manager}, [&] { return manager->GetQueuedPingCount() == 0; }));
        EXPECT_FALSE(ping->GetIsDone()) << c.address;
        EXPECT_EQ(ping->GetTime(), -1) << c.address;
        ping->Release();
    }
    EXPECT_EQ(HeldTarget::opened.load(), 0);
}

TEST(PingChecksum, TheEchoRequestsSumIsItsOnesComplement)
{
    uint8_t echo[64] = {};
    std::memset(echo + 8, 'X', 56);
    echo[0] = 8;
    const uint16_t sum = InternetChecksum(echo, sizeof echo);
    std::memcpy(echo + 2, &sum, sizeof sum);
    // A message with its checksum in place sums to all ones.
    EXPECT_EQ(InternetChecksum(echo, sizeof echo), 0);
}
} // namespace ping_tests
} // namespace
