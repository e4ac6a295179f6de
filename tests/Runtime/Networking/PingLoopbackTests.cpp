#include <gtest/gtest.h>

#include "Runtime/Networking/PingTime.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/Eventually.h"

// A real echo to the loopback through the system's ICMP socket.
TEST(PingLoopback, APingOfTheLoopbackEndsDoneWithATime)
{
    if (!CanSendIcmpEcho())
        GTEST_SKIP() << "this process may open no ICMP socket (datagram or raw)";
    NetworkManager* manager = networktest::NewManager();
    PingTime* ping = new PingTime("127.0.0.1");
    manager->QueuePing(ping);
    ASSERT_TRUE(testsupport::Eventually([&] { return ping->GetIsDone(); }));
    EXPECT_GE(ping->GetTime(), 0);
    // The test keeps its reference until the time has been read.
    ping->Release();
    networktest::DeleteManager(manager);
}
