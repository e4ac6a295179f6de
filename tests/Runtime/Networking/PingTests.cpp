/*
 * Runs queued pings through a manager whose socket is replaced by a double, so that the outcome
 * does not depend on the network. The fixture shuts the double's gate before each test, and a test
 * opens it once an answer may arrive. Pings finish on a worker, so the tests poll for the result
 * instead of expecting it at once. The checksum is tested apart, on a plain buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Networking/PingTime.h"
#include "tests/Runtime/Networking/PingSocketDoubles.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Eventually.h"

namespace
{
namespace ping_tests
{
using pingtest::HeldTarget;
using pingtest::SilentTarget;

struct Pings : ::testing::Test
{
    void SetUp() override
    {
        manager = networktest::NewManager();
        HeldTarget::Hold();
    }
    void TearDown() override
    {
        // The gate opens first because a worker inside HeldTarget::Receive waits on it without a
        // time limit. The factory is put back after the manager is gone.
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
    // The first ping starts as soon as it is queued and is held at the gate, so just the second is
    // counted.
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
    // Receive fails at once with EAGAIN, which stands for an expired wait without spending the
    // time.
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
    // With the gate open, a ping that did reach the socket would finish and fail the checks below
    // instead of hanging.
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
        // Unlike a ping that times out, one that fails before sending stays not done; both keep
        // the time -1.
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
    // The sum is taken while bytes 2 and 3, its own place, are still zero, then copied in as it
    // lies in memory.
    const uint16_t sum = InternetChecksum(echo, sizeof echo);
    std::memcpy(echo + 2, &sum, sizeof sum);
    // A message with its checksum in place sums to all ones.
    EXPECT_EQ(InternetChecksum(echo, sizeof echo), 0);
}
} // namespace ping_tests
} // namespace
