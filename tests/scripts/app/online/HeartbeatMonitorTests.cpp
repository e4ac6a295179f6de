// The heartbeat on a clock moved by hand over a live loopback connection:
// pings every 3 s, misses and the lost connection after the third, echoes of older
// pings, and the quality grades of round trips.
#include <gtest/gtest.h>

#include "online.pb.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "tests/scripts/app/online/support/OnlineClientKit.h"

namespace
{
namespace pb = kavrim::online;
using Kavrim::HeartbeatMonitor;

class Heartbeat : public OnlineClientTest
{
protected:
    // The send time of the ping the peer reads next; -1 when none came.
    int64_t NextPing()
    {
        const std::string packet = PeerPacket();
        if (packet.substr(0, 2) != "21") return -1;
        const onlinetest::Bytes payload = onlinetest::Hex(packet.substr(packet.find(':') + 1));
        pb::NetReq11 ping;
        if (!ping.ParseFromArray(payload.data(), int(payload.size()))) return -1;
        return ping.field2();
    }
    void Echo(int64_t time)
    {
        pb::NetReply1 echo;
        echo.set_field2(time);
        Inject(1, 1, echo.SerializeAsString());
    }
    void Frame() { ASSERT_EQ(UpdateClient(), nullptr); }
    int32_t Quality() { return client->Heartbeat->get_Quality(); }
    // A ping is waiting in the socket when the peer can read one byte at once.
    bool NothingSent() { return peer.Receive(1, 0.05).empty(); }
};

TEST_F(Heartbeat, WithoutEchoesItPingsEveryThreeSecondsAndResetsAtNine)
{
    Register('A', {3});
    const int64_t start = onlinetest::ManualOnlineClock::Now();
    ASSERT_TRUE(ConnectToPeer()); // its frame sends the first ping
    TakeEventText();
    EXPECT_EQ(NextPing(), start);
    onlineClock.Advance(2999);
    Frame();
    EXPECT_TRUE(NothingSent());
    onlineClock.Advance(1);
    Frame();
    EXPECT_EQ(NextPing(), start + 3000);
    EXPECT_EQ(Quality(), 0);
    onlineClock.Advance(3000);
    Frame();
    EXPECT_EQ(NextPing(), start + 6000);
    EXPECT_EQ(client->SocketClient->get_State(), Kavrim::kSocketConnected);
    onlineClock.Advance(3000);
    Frame();
    EXPECT_EQ(client->SocketClient->get_State(), Kavrim::kSocketClosed);
    EXPECT_EQ(Quality(), 0);
    EXPECT_TRUE(peer.WaitClosedByClient());
    // The screens' handlers are kept: the lost event of the next frame reaches them.
    Frame();
    EXPECT_EQ(TakeEventText(), "A3:null");
}

TEST_F(Heartbeat, AGoodEchoGradesTheLinkAndAMissDropsItToZero)
{
    ASSERT_TRUE(ConnectToPeer());
    const int64_t sent = NextPing();
    onlineClock.Advance(40);
    Echo(sent);
    Frame();
    EXPECT_EQ(Quality(), 3);
    onlineClock.Advance(2999);
    Frame();
    EXPECT_TRUE(NothingSent());
    onlineClock.Advance(1);
    Frame();
    EXPECT_EQ(NextPing(), sent + 3040) << "3 s after the echo";
    EXPECT_EQ(Quality(), 3);
    onlineClock.Advance(3000);
    Frame();
    EXPECT_EQ(Quality(), 0);
    EXPECT_EQ(NextPing(), sent + 6040) << "a miss pings again at once";
}

TEST_F(Heartbeat, AnEchoOfAnOlderPingClearsTheMissesButKeepsThePingOutstanding)
{
    ASSERT_TRUE(ConnectToPeer());
    const int64_t first = NextPing();
    onlineClock.Advance(3000);
    Frame();
    const int64_t second = NextPing();
    ASSERT_EQ(second, first + 3000);
    Echo(first);
    Frame();
    EXPECT_EQ(client->Heartbeat->misses, 0);
    EXPECT_TRUE(client->Heartbeat->waiting);
    EXPECT_EQ(Quality(), 0);
    // The outstanding ping misses once more: one miss, no reset.
    onlineClock.Advance(3000);
    Frame();
    EXPECT_EQ(client->SocketClient->get_State(), Kavrim::kSocketConnected);
    EXPECT_EQ(NextPing(), second + 3000);
}

TEST_F(Heartbeat, RoundTripsAreGradedAtSeventyAndOneHundredFiftyMilliseconds)
{
    ASSERT_TRUE(ConnectToPeer());
    int64_t sent = NextPing();
    const struct
    {
        int64_t roundTrip;
        int32_t quality;
    } cases[] = {{69, 3}, {70, 2}, {149, 2}, {150, 1}, {0, 3}};
    for (const auto& c : cases)
    {
        onlineClock.Advance(c.roundTrip);
        Echo(sent);
        Frame();
        EXPECT_EQ(Quality(), c.quality) << c.roundTrip << " ms";
        onlineClock.Advance(3000);
        Frame();
        sent = NextPing();
        ASSERT_NE(sent, -1);
    }
    EXPECT_EQ(HeartbeatMonitor::QualityFor(100000), 1);
}

TEST_F(Heartbeat, NotConnectedReadsZeroAndSendsNothing)
{
    EXPECT_EQ(Quality(), 0);
    Frame();
    EXPECT_FALSE(client->Heartbeat->waiting);
}
} // namespace
