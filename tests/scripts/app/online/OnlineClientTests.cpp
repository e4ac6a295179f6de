// The online client: its handler registry, the replies it turns into events
// and session data (refusals and the period mend included), the answer to the
// server's ping, socket events, posts from other threads, and the reset.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "online.pb.h"
#include "scripts/app/online/OnlineHandlers.h"
#include "scripts/app/online/OnlineSockets.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "tests/scripts/app/online/support/OnlineClientKit.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace pb = kavrim::online;
using onlinetest::Event;

// A null string gets a text of its own, so that it cannot pass for an empty one.
std::string Utf8(ScriptRuntime::String* s) { return s ? ScriptRuntime::StringToUtf8(s) : "(null)"; }

// Builds the payload of an accepting session reply. Without `period` field 9 is left off the wire,
// which differs from sending 0: the client takes an absent period as 1 but refuses an explicit 0.
std::string Accepted(const char* player, std::optional<int> period = std::nullopt)
{
    pb::NetReply0 r;
    r.set_field1(true);
    // Field 3 ends up in `PlayerId`, 4 in `SessionText`, 5 in `SessionNumber`, 8 in `SessionToken`
    // and 7 in `Status`.
    r.set_field3(player);
    r.set_field4("session text");
    r.set_field5(42);
    r.set_field8("later-token");
    r.mutable_field7()->set_field1(pb::NET_STATUS_CODE_2);
    if (period) r.set_field9(*period);
    return r.SerializeAsString();
}

class OnlineClientEvents : public OnlineClientTest
{
protected:
    // Raises an event directly, without a packet or a frame. The argument is null, so a handler
    // that gets it is logged as "A4:null": its letter, the id, the argument.
    void Dispatch(int32_t id)
    {
        ScriptRuntime::Object* none = nullptr;
        Call(clientClass, "Dispatch", client, {&id, none});
    }
};

TEST_F(OnlineClientEvents, ALaterHandlerTakesOverOnlyItsIdsAndUnregisteringLeavesTheOthers)
{
    Register('A', {4, 5});
    // An id has one handler at a time: B replaces A for 5, and A keeps 4.
    Register('B', {5});
    Dispatch(4);
    Dispatch(5);
    EXPECT_EQ(TakeEventText(), "A4:null B5:null");

    // A is removed from the ids it still holds, which is only 4. Id 5 belongs to B by now and must
    // survive.
    Call(clientClass, "UnregisterHandler", client, {Handler('A')});
    Dispatch(4);
    Dispatch(5);
    EXPECT_EQ(TakeEventText(), "B5:null");

    int32_t id = 5;
    Call(clientClass, "RemoveHandlerIf", client, {&id, Handler('A')});
    Dispatch(5);
    EXPECT_EQ(TakeEventText(), "B5:null") << "only an equal handler is removed";
    Call(clientClass, "RemoveHandlerIf", client, {&id, Handler('B')});
    Dispatch(5);
    EXPECT_EQ(TakeEventText(), "");
}

TEST_F(OnlineClientEvents, AfterAResetNoEventReachesAnyone)
{
    // All the ids the client's tests use, so that a handler left behind by the reset would show up
    // below.
    Register('A', {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    bool withEvent = false;
    Call(clientClass, "ResetSession", client, {&withEvent});
    for (int32_t id = 0; id <= 11; ++id) Dispatch(id);
    // A well-formed status reply: field 1 holds a two-byte message whose own field 1 is 3. It is
    // processed without an error, yet finds nobody to tell.
    Inject(1, 2, std::string("\x0a\x02\x08\x03", 4));
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "");
}

TEST_F(OnlineClientEvents, AnAcceptedSessionStoresItsDataAndARefusalLeavesItAlone)
{
    Register('A', {4, 5});
    Inject(1, 0, Accepted("player-7", 3));
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A4:NetReply0");
    EXPECT_EQ(Utf8(client->PlayerId), "player-7");
    EXPECT_EQ(Utf8(client->SessionText), "session text");
    EXPECT_EQ(Utf8(client->SessionToken), "later-token");
    EXPECT_EQ(client->SessionNumber, 42);
    EXPECT_EQ(client->InputPeriodValue(), 3);
    // Fatal on null, because the next line reads through the pointer.
    ASSERT_NE(client->Status, nullptr);
    EXPECT_EQ(int32_t(client->Status->field1), 2);

    // The refusal carries a player id and a period as well, to prove that a refused reply's data
    // is not stored. Only its field 2 is used, as the text of event 5.
    pb::NetReply0 refused;
    refused.set_field1(false);
    refused.set_field2("the room is closed");
    refused.set_field3("someone-else");
    refused.set_field9(5);
    Inject(1, 0, refused.SerializeAsString());
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A5:text:the room is closed");
    EXPECT_EQ(Utf8(client->PlayerId), "player-7");
    EXPECT_EQ(Utf8(client->SessionToken), "later-token");
    EXPECT_EQ(client->InputPeriodValue(), 3);

    // Without field 9 the period is 1 again.
    Inject(1, 0, Accepted("player-7"));
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A4:NetReply0");
    EXPECT_EQ(client->InputPeriodValue(), 1);
}

TEST_F(OnlineClientEvents, AnAcceptedSessionWithAPeriodBelowOneIsRefused)
{
    Register('A', {4, 5});
    // A period of 2 differs from the default of 1, so the check below can tell a kept value from
    // one that was put back to the default.
    Inject(1, 0, Accepted("player-7", 2));
    ASSERT_EQ(UpdateClient(), nullptr);
    TakeEvents();
    // 0 and a negative number, both really sent. The reply says accepted, but the client treats it
    // as a refusal with a reason of its own and keeps the earlier session whole.
    for (int period : {0, -3})
    {
        Inject(1, 0, Accepted("player-8", period));
        ASSERT_EQ(UpdateClient(), nullptr);
        EXPECT_EQ(TakeEventText(), std::string("A5:text:") + Kavrim::kBadInputPeriodReason) << period;
        EXPECT_EQ(Utf8(client->PlayerId), "player-7");
        EXPECT_EQ(client->InputPeriodValue(), 2);
    }
}

TEST_F(OnlineClientEvents, RepliesRaiseTheirEventsWithTheirArguments)
{
    Register('A', {6, 7, 8, 9, 10});
    // Sets the own player id that replies 3 and 4 are compared with. Its event 4 has no handler
    // here and so is missing from the expected text.
    Inject(1, 0, Accepted("me"));
    pb::NetReply2 status;
    status.mutable_field1()->set_field1(pb::NET_STATUS_CODE_3);
    pb::NetReply3 mine;
    mine.mutable_field2()->set_field1("me");
    pb::NetReply3 theirs;
    // Differs from "me" only in case: ids are compared exactly, so this one counts as the other
    // player.
    theirs.mutable_field2()->set_field1("Me");
    pb::NetReply4 cancel;
    cancel.mutable_field1()->set_field1("me");
    cancel.mutable_field2()->set_field1(pb::NET_STATUS_CODE_4);
    pb::NetReply5 stateWanted;
    stateWanted.mutable_field1()->set_field1("other");
    pb::NetReply6 notice;
    notice.mutable_field1()->set_field1("other");
    Inject(1, 2, status.SerializeAsString());
    Inject(1, 3, mine.SerializeAsString());
    Inject(1, 3, theirs.SerializeAsString());
    Inject(1, 4, cancel.SerializeAsString());
    Inject(1, 5, stateWanted.SerializeAsString());
    Inject(1, 6, notice.SerializeAsString());
    ASSERT_EQ(UpdateClient(), nullptr);
    // Reply types 2 to 6 raise events 6 to 10 in the order they came. The bool of 7 and 8 tells
    // whether the reply names the own player.
    EXPECT_EQ(TakeEventText(), "A6:NetStatus A7:bool:true A7:bool:false A8:bool:true A9:NetPeer A10:NetPeer");
    EXPECT_EQ(client->Status, nullptr) << "reply 6 came without a status";
    bool requested = false;
    // Reading the flag must not clear it; the take that follows still has to find it set.
    Call(clientClass, "get_StateUploadRequested", client);
    requested = client->TakeStateUploadRequest();
    EXPECT_TRUE(requested);
    EXPECT_FALSE(client->TakeStateUploadRequest()) << "taken in one step";
}

// A play status that comes before the game screen registers (a player slower
// to start than its peer) waits for it, the latest one only, delivered once;
// other events are not kept, and a reset forgets it.
TEST_F(OnlineClientEvents, APlayStatusBeforeAnyoneListensWaitsForTheFirstToRegister)
{
    pb::NetReply3 pause;
    pause.mutable_field2()->set_field1("other");
    pb::NetReply4 goOn;
    goOn.mutable_field1()->set_field1("other");
    pb::NetReply2 status;
    status.mutable_field1()->set_field1(pb::NET_STATUS_CODE_3);
    // The status reply goes first to show that its event 6 is lost for good: A registers for 6
    // below and still gets only the 7.
    Inject(1, 2, status.SerializeAsString());
    Inject(1, 3, pause.SerializeAsString());
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "");
    Register('A', {6, 7, 8, 9, 11});
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A7:bool:false");
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "") << "delivered once";

    Call(clientClass, "UnregisterHandler", client, {Handler('A')});
    // Both arrive while nobody listens. The go-on replaces the pause, so B hears 8 alone although
    // it registers for 7 too.
    Inject(1, 3, pause.SerializeAsString());
    Inject(1, 4, goOn.SerializeAsString());
    ASSERT_EQ(UpdateClient(), nullptr);
    Register('B', {7, 8});
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "B8:bool:false") << "the latest status stands for the ones before it";

    Call(clientClass, "UnregisterHandler", client, {Handler('B')});
    Inject(1, 3, pause.SerializeAsString());
    ASSERT_EQ(UpdateClient(), nullptr);
    // The reset comes between the reply and the registration, so the waiting pause must not reach
    // the next session's handler.
    bool withEvent = false;
    Call(clientClass, "ResetSession", client, {&withEvent});
    Register('C', {7});
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "");
}

TEST_F(OnlineClientEvents, AnUnknownReplyTypeIsDroppedAndTheBatchGoesOn)
{
    Register('A', {6});
    // Neither type 7 of category 1 nor anything of category 2 is a reply the client knows. Both
    // are skipped without an exception, and the status behind them still arrives.
    Inject(1, 7, std::string("\x08\x01", 2));
    Inject(2, 0, nullptr);
    pb::NetReply2 status;
    status.mutable_field1()->set_field1(pb::NET_STATUS_CODE_5);
    Inject(1, 2, status.SerializeAsString());
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A6:NetStatus");
}

TEST_F(OnlineClientEvents, ADamagedReplyEndsTheBatchAndPostedEventsWaitForTheNextFrame)
{
    Register('A', {6, 7});
    pb::NetReply2 status;
    status.mutable_field1()->set_field1(pb::NET_STATUS_CODE_3);
    // The post is made off the main thread and so has to wait for a frame. Joining before the
    // first Update makes sure that it is already queued when the damaged batch fails.
    std::thread poster([&] {
        ScriptRuntime::ManagedScope scope;
        client->Post(7, nullptr);
    });
    poster.join();
    const onlinetest::Bytes badStatus = onlinetest::Hex("0a 02 08 07"); // status code 7
    Inject(1, 2, &badStatus);
    // Intact, but behind the damaged one in the same batch, so it is lost with it: no event 6
    // appears in this test.
    Inject(1, 2, status.SerializeAsString());
    EXPECT_NE(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "");
    // An empty payload parses as a message, so it is the missing player that raises here, not the
    // decoding.
    Inject(1, 3, std::string()); // a match reply that names no player
    EXPECT_NE(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "") << "the rest of the first batch is gone";
    Inject(1, 2, nullptr); // no payload
    EXPECT_NE(UpdateClient(), nullptr);
    // The first frame without an error delivers the post, which has outlasted three failing ones.
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A7:null");
}

TEST_F(OnlineClientEvents, APostFromAnotherThreadArrivesNextFrameWithoutItsArgument)
{
    Register('A', {9, 10});
    std::thread poster([&] {
        ScriptRuntime::ManagedScope scope;
        client->Post(9, ScriptRuntime::NewString("dropped"));
        client->Post(10, nullptr);
    });
    poster.join();
    // Nothing may reach the handlers before a frame runs, even though the poster has finished.
    EXPECT_EQ(TakeEventText(), "");
    ASSERT_EQ(UpdateClient(), nullptr);
    const std::vector<Event> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 9);
    EXPECT_EQ(events[0].argument, "null");
    // Queued posts run on the main thread, not on the one that posted them.
    EXPECT_TRUE(events[0].mainThread);
    EXPECT_EQ(events[1].id, 10);
    // On the main thread a post is dispatched at once, argument and all.
    int32_t id = 9;
    Call(clientClass, "Post", client, {&id, Text("kept")});
    EXPECT_EQ(TakeEventText(), "A9:text:kept");
}

// Stands in for the real connector and fails without touching the network, so the test depends on
// no port being closed.
Kavrim::OnlineSockets::ConnectResult RefusedAtOnce(const std::string&, int32_t, bool)
{
    return {Kavrim::OnlineSockets::ConnectOutcome::kError, -1, "refused by the test"};
}

TEST_F(OnlineClientEvents, ConnectingAndFailingInOneFrameReachHandlersAsFailureOnly)
{
    Register('A', {0, 1, 2, 3});
    Kavrim::OnlineSockets::SetConnector(&RefusedAtOnce);
    int32_t port = 1;
    Call(clientClass, "Connect", client, {Text("127.0.0.1"), &port});
    // The status is set by `Connect` itself, before any frame has run.
    EXPECT_EQ(client->Status->field1, Kavrim::NetStatusCode(1));
    // Waits without running a frame, so that the failure has replaced the earlier socket event by
    // the time Update looks.
    const bool failed = onlinetest::WaitUntil([&] { return client->SocketClient->get_PendingEvent() == Kavrim::kSocketEventConnectFailed; });
    // Put back before the assertion, which would otherwise leave the test with the fake connector
    // still installed.
    Kavrim::OnlineSockets::SetConnector(nullptr);
    ASSERT_TRUE(failed);
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A2:null");
}

TEST_F(OnlineClientEvents, TheFrontEndsOlderNamesReadTheSameData)
{
    Inject(1, 0, Accepted("player-3"));
    ASSERT_EQ(UpdateClient(), nullptr);
    // Fills the resume values, so that their getters have something to return.
    client->OnGameStart(7, ByteArray(onlinetest::Hex("01 02")));
    client->set_StateUploadRequested(1);
    const std::pair<const char*, const char*> names[] = {
        {"get_statusText", "get_SessionText"},     {"get_playerId", "get_PlayerId"},
        {"get_statusValue", "get_SessionNumber"},  {"get_currentStatus", "get_Status"},
        {"get_stateRequested", "get_StateUploadRequested"}, {"get_stateReceived", "get_ResumePending"},
        {"get_receivedStateFrame", "get_ResumeFrame"}, {"get_receivedState", "get_ResumeState"},
    };
    // Makes results comparable: integers by value, strings by content, and other objects by
    // address, so that a pair of names must return the very same object.
    auto text = [&](const char* getter) {
        ScriptRuntime::Object* v = Call(clientClass, getter, client);
        if (!v) return std::string("null");
        if (ScriptRuntime::GetObjectClass(v) == ScriptRuntime::FindCorlibClass("System", "Int32"))
            return std::to_string(*static_cast<int32_t*>(ScriptRuntime::Unbox(v)));
        if (ScriptRuntime::GetObjectClass(v) == ScriptRuntime::FindCorlibClass("System", "String"))
            return ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(v));
        return std::to_string(reinterpret_cast<uintptr_t>(v));
    };
    for (const auto& [older, current] : names)
    {
        EXPECT_EQ(text(older), text(current)) << older;
        // Without this, a pair of getters that both return null would count as equal.
        EXPECT_NE(text(current), "null") << current;
    }
}

TEST_F(OnlineClientEvents, DamagedRepliesAndStepsRaiseOrPassButNeverBreakTheClient)
{
    Register('A', {4, 5, 6, 7, 8, 9, 10, 11});
    pb::NetReply3 match;
    match.set_field1(pb::NET_MATCH_KIND_1);
    match.mutable_field2()->set_field1("me");
    match.mutable_field3()->set_field1(pb::NET_STATUS_CODE_5);
    pb::NetData2 start;
    start.set_field1(3);
    start.set_field2("state");
    const struct
    {
        int category, type;
        // One sample for each path that reads nested or optional fields: the session reply, the
        // match reply and the start step.
        std::string payload;
    } packets[] = {{1, 0, Accepted("me", 2)}, {1, 3, match.SerializeAsString()}, {0, 2, start.SerializeAsString()}};
    for (const auto& packet : packets)
    {
        const onlinetest::DamageableBytes bytes(onlinetest::Bytes(packet.payload.begin(), packet.payload.end()));
        testsupport::ForEachDamagedCopy(bytes, "VR_ONLINE_FUZZ_RUNS", 150, 1077, [&](const onlinetest::DamageableBytes& damaged) {
            Inject(packet.category, packet.type, &damaged);
            // Frame packets are not handled by Update, so their own method is called. The results
            // are ignored on purpose: a damaged copy may raise or may still be valid.
            if (packet.category == 0) CallRaising(clientClass, "ProcessFramePackets", client);
            else UpdateClient();
        });
    }
    // Some damaged copies still decode and raise events; these are thrown away so that only the
    // good reply is checked.
    TakeEvents();
    // Still whole: a good reply goes through.
    Inject(1, 0, Accepted("me"));
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "A4:NetReply0");
    EXPECT_GE(client->InputPeriodValue(), 1);
}

class OnlineClientLive : public OnlineClientTest
{
};

TEST_F(OnlineClientLive, TheServersPingIsAnsweredInTheSameFrame)
{
    ASSERT_TRUE(ConnectToPeer());
    // Takes the client's own ping off the socket first, or the raw read below would return its
    // bytes instead of the answer.
    EXPECT_EQ(PeerPacket().substr(0, 2), "21") << "the heartbeat's first ping";
    Inject(1, 8, nullptr);
    ASSERT_EQ(UpdateClient(), nullptr);
    // The answer was written during that Update: the peer reads it without
    // any further frame.
    EXPECT_EQ(onlinetest::ToHex(peer.Receive(2)), "01 28");
}

TEST_F(OnlineClientLive, RequestsGoOutAsTheirPackets)
{
    Register('A', {1});
    ASSERT_TRUE(ConnectToPeer());
    EXPECT_EQ(TakeEventText(), "A1:null");
    EXPECT_EQ(PeerPacket().substr(0, 2), "21");
    // Set directly, because no session reply has come to supply a token; the session request must
    // carry it.
    client->SessionToken = Text("tok");
    int32_t number = 3;
    Call(clientClass, "SendSessionRequest", client, {Text("name"), &number});
    int32_t kind = 2;
    Call(clientClass, "SendPlayState", client, {&kind});
    Call(clientClass, "SendContinue", client);
    Call(clientClass, "SendStartMessage", client);
    const onlinetest::Bytes pad = onlinetest::Hex("01 00 00 00 00 00 01 00 00 00 00 01");
    Call(clientClass, "SendPad", client, {ByteArray(pad)});
    int32_t frame = 0;
    Call(clientClass, "SendState", client, {ByteArray(onlinetest::Hex("aa bb")), &frame});
    // Packets arrive in the order of the calls. This one is category 1, type 0: 0a 03 and "tok",
    // 12 04 and "name", then 18 03 for the number.
    EXPECT_EQ(PeerPacket(), "20 : 0a 03 74 6f 6b 12 04 6e 61 6d 65 18 03");
    EXPECT_EQ(PeerPacket(), "23 : 08 02");
    EXPECT_EQ(PeerPacket(), "24");
    // The start message is a bare type byte of category 0, type 1, unlike the requests of category
    // 1 around it.
    EXPECT_EQ(PeerPacket(), "01");
    EXPECT_EQ(PeerPacket(), "03 : 0a 0c 01 00 00 00 00 00 01 00 00 00 00 01");
    // Frame 0 is written out as 08 00 and not left off as a default.
    EXPECT_EQ(PeerPacket(), "27 : 08 00 12 02 aa bb");
    kind = 0;
    EXPECT_NE(CallRaising(clientClass, "SendMatchRequest", client, {&kind}), nullptr) << "kind 0 cannot be encoded";
}

// A leave closes the session while the game still runs a frame or two: its
// pad changes go nowhere, and raise nothing.
TEST_F(OnlineClientLive, APadAfterTheSessionClosedIsDropped)
{
    Register('A', {1});
    ASSERT_TRUE(ConnectToPeer());
    EXPECT_EQ(PeerPacket().substr(0, 2), "21");
    bool withEvent = false;
    // Closes the connection while the handlers and the peer are still there, as a leave does.
    Call(clientClass, "ResetSession", client, {&withEvent});
    EXPECT_TRUE(peer.WaitClosedByClient());
    const onlinetest::Bytes pad = onlinetest::Hex("01 00 00 00 00 00 01 00 00 00 00 01");
    EXPECT_EQ(CallRaising(clientClass, "SendPad", client, {ByteArray(pad)}), nullptr);
}

TEST_F(OnlineClientLive, TeardownClosesWithoutAnEvent)
{
    Register('A', {3});
    ASSERT_TRUE(ConnectToPeer());
    // Quitting closes the socket from the client's side. Event 3, the lost connection, must stay
    // silent even in a later frame, although A is registered for it.
    EngineDouble::Send(client, "OnApplicationQuit");
    EXPECT_EQ(client->SocketClient->get_State(), Kavrim::kSocketClosed);
    EXPECT_TRUE(peer.WaitClosedByClient());
    ASSERT_EQ(UpdateClient(), nullptr);
    EXPECT_EQ(TakeEventText(), "");
}
// The game server setting: "HOST:PORT" or "[IPv6]:PORT", a port of 1 to 65535.
TEST(GameServerSetting, TakesAHostAndAPortAndNothingElse)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        int32_t port;
    };
    // An IPv6 host comes back without its brackets. The refusals cover a missing port, an empty
    // host, ports on both sides of the range (0 and 65536), trailing letters, an unclosed bracket
    // and a number with too many digits.
    const Case cases[] = {{"127.0.0.1:7780", true, "127.0.0.1", 7780}, {"[::1]:5", true, "::1", 5}, {"games.example:65535", true, "games.example", 65535},
                          {"127.0.0.1", false, "", 0},           {":80", false, "", 0},        {"host:0", false, "", 0},
                          {"host:65536", false, "", 0},          {"host:12a", false, "", 0},   {"host:", false, "", 0},
                          {"[]:80", false, "", 0},               {"[::1:80", false, "", 0},    {"host:1234567", false, "", 0}};
    for (const Case& c : cases)
    {
        std::string host;
        int32_t port = 0;
        EXPECT_EQ(Kavrim::ParseGameServerSetting(c.text, host, port), c.ok) << c.text;
        // After a refusal the outputs are not checked, so callers must not count on their values.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}
} // namespace
