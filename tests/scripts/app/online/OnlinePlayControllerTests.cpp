// The online play controller's requests as the server receives them: pause
// (kind 1) unless already paused, resume only while paused, kind 2, continue,
// and leave, which ends the connection; the game screen's name Set does the same.
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "tests/scripts/app/online/support/OnlineClientKit.h"

namespace
{
namespace online_play_requests
{
class OnlinePlayRequests : public OnlineClientTest
{
protected:
    Kavrim::OnlinePlayController* NewController(const char* className)
    {
        auto* c = static_cast<Kavrim::OnlinePlayController*>(ScriptRuntime::NewObject(AppClass(className)));
        c->client = client;
        return c;
    }
    void Request(Kavrim::OnlinePlayController* c, const char* method, int32_t value)
    {
        ScriptRuntime::ExceptionObject* e = CallRaising(ScriptRuntime::GetObjectClass(c), method, c, {&value});
        ASSERT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    }
    // What the server read since the last mark: the packets before a ready
    // message sent as the mark, which itself is dropped.
    std::string SentSinceMark()
    {
        Call(clientClass, "SendStartMessage", client);
        std::string out;
        for (std::string p = PeerPacket(); p != "01"; p = PeerPacket())
        {
            if (p.empty()) return out + " (time-out)";
            if (p.substr(0, 2) == "21") continue; // the heartbeat's ping
            out += (out.empty() ? "" : " | ") + p;
        }
        return out;
    }
};

TEST_F(OnlinePlayRequests, EachRequestReachesTheServerAsItsPacket)
{
    ASSERT_TRUE(ConnectToPeer());
    struct Case
    {
        const char* method;
        int32_t stateBefore;
        int32_t request;
        const char* sent;
        int32_t stateAfter;
    };
    const Case cases[] = {
        {"RequestPlayState", 0, 0, "23 : 08 01", 1}, // pause
        {"RequestPlayState", 1, 0, "", 1},           // already paused: nothing
        {"RequestPlayState", 1, 1, "24", 1},         // resume while paused: continue
        {"RequestPlayState", 0, 1, "", 0},           // resume outside state 1: nothing
        {"RequestPlayState", 2, 1, "", 2},
        {"RequestPlayState", 3, 2, "23 : 08 02", 3}, // kind 2
        {"RequestPlayState", 2, 3, "24", 2},         // continue
        {"RequestPlayState", 0, 7, "", 0},           // no such request
        {"Set", 0, 0, "23 : 08 01", 1},
        {"Set", 1, 1, "24", 1},
        {"Set", 0, 2, "23 : 08 02", 0},
        {"Set", 0, 3, "24", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.request) + " in state " + std::to_string(c.stateBefore));
        Kavrim::OnlinePlayController* controller = NewController("OnlineSessionStatus");
        controller->state = c.stateBefore;
        Request(controller, c.method, c.request);
        EXPECT_EQ(SentSinceMark(), c.sent);
        EXPECT_EQ(controller->state, c.stateAfter);
    }
}

TEST_F(OnlinePlayRequests, LeaveEndsTheConnection)
{
    ASSERT_TRUE(ConnectToPeer());
    Request(NewController("OnlinePlayController"), "RequestPlayState", 4);
    EXPECT_EQ(client->SocketClient->get_State(), Kavrim::kSocketClosed);
    EXPECT_TRUE(peer.WaitClosedByClient());
}

TEST_F(OnlinePlayRequests, TheScreensSetFourLeavesToo)
{
    ASSERT_TRUE(ConnectToPeer());
    Request(NewController("OnlineSessionStatus"), "Set", 4);
    EXPECT_EQ(client->SocketClient->get_State(), Kavrim::kSocketClosed);
    EXPECT_TRUE(peer.WaitClosedByClient());
}
} // namespace online_play_requests
} // namespace
