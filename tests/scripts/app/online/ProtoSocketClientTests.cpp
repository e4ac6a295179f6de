// The socket client against loopback peers in the test (127.0.0.1 or ::1,
// ports the system picks): connecting with the IPv6 retry, abandoned
// attempts, the event slot, lost connections (malformed lengths, a gzip bomb,
// a closed peer), whole packets from two sending threads, and a connection
// that outlives its client or the script world.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "online.pb.h"
#include "scripts/app/online/NetPacket.h"
#include "scripts/app/online/OnlineSockets.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/app/online/wire/Framing.h"
#include "tests/scripts/app/online/support/LoopbackPeer.h"
#include "tests/scripts/app/online/support/OnlineTestKit.h"

namespace
{
using Kavrim::NetPacket;
using Kavrim::ProtoSocketClient;
using onlinetest::Bytes;
using onlinetest::Hex;
using onlinetest::LoopbackPeer;
using onlinetest::WaitUntil;
using ScriptRuntime::ListObject;
using ScriptRuntime::Object;
namespace Sockets = Kavrim::OnlineSockets;

// A connector that holds every attempt until the test opens the gate.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    // Counts calls into GatedConnect. Read and written under the mutex, as is the open flag.
    int entered = 0;
    bool open = false;
};
// GatedConnect is a plain function and carries no state, so the gate it shares with ConnectorScope
// lives at namespace scope. That also keeps the mutex alive for an attempt that wakes up after the
// ConnectorScope is gone.
Gate s_Gate;

// Reports its arrival, sleeps until the gate opens, then makes the real connection. A call that
// comes after Open finds the predicate true and passes straight through.
Sockets::ConnectResult GatedConnect(const std::string& host, int32_t port, bool ipv6)
{
    {
        std::unique_lock lock(s_Gate.mutex);
        ++s_Gate.entered;
        s_Gate.changed.notify_all();
        // The wait releases the mutex while it sleeps, which is what lets WaitEntered and Open
        // take it. The inner block then drops the lock before ConnectTcp, so a slow connect
        // doesn't hold up the gate.
        s_Gate.changed.wait(lock, [] { return s_Gate.open; });
    }
    return Sockets::ConnectTcp(host, port, ipv6);
}

// Installs a connector for one scope and resets the gate, so a second use starts closed with no
// arrivals counted.
struct ConnectorScope
{
    explicit ConnectorScope(Sockets::Connector c)
    {
        std::lock_guard lock(s_Gate.mutex);
        s_Gate.entered = 0;
        s_Gate.open = false;
        Sockets::SetConnector(c);
    }
    void Open()
    {
        std::lock_guard lock(s_Gate.mutex);
        s_Gate.open = true;
        s_Gate.changed.notify_all();
    }
    // True once an attempt is held inside the connector. An arrival before this call still counts,
    // because the predicate looks at the counter and not at the notification. After 20 seconds it
    // gives false, so a missing attempt fails the test instead of hanging it.
    bool WaitEntered()
    {
        std::unique_lock lock(s_Gate.mutex);
        return s_Gate.changed.wait_for(lock, std::chrono::seconds(20), [] { return s_Gate.entered > 0; });
    }
    ~ConnectorScope()
    {
        // Opening here as well frees a held attempt when a failed ASSERT leaves the test before
        // its own call to Open.
        Open();
        Sockets::SetConnector(nullptr);
    }
};

class OnlineSocket : public OnlineTest
{
protected:
    void Connect(ProtoSocketClient* c, const char* host, int32_t port)
    {
        // Arguments follow the invoke convention used throughout these tests: a script object is
        // passed as its pointer, a value such as the port by its address.
        Call(AppClass("ProtoSocketClient"), "Connect", c, {Text(host), &port});
    }
    void Close(ProtoSocketClient* c, bool withEvent) { Call(AppClass("ProtoSocketClient"), "Close", c, {&withEvent}); }

    // Connects to the peer and takes the connected event.
    bool ConnectTo(ProtoSocketClient* c, LoopbackPeer& peer)
    {
        // The order matters: the peer accepts first, then State is polled. The event is taken once
        // without waiting, so it has to be in the slot by the time State reads connected. Taking
        // it empties the slot, and a later WaitLost can't mistake it for news.
        Connect(c, peer.Host(), peer.Port());
        if (!peer.Accept()) return false;
        if (!WaitUntil([&] { return c->get_State() == Kavrim::kSocketConnected; })) return false;
        return c->TakePendingEvent() == Kavrim::kSocketEventConnected;
    }

    // Polls for the lost event without taking it, then reads State once. A client that showed the
    // event before it was closed would therefore fail here.
    bool WaitLost(ProtoSocketClient* c)
    {
        return WaitUntil([&] { return c->get_PendingEvent() == Kavrim::kSocketEventLost; }) &&
               c->get_State() == Kavrim::kSocketClosed;
    }

    // Takes both queues until `frames` and `replies` records came.
    void Collect(ProtoSocketClient* c, size_t frames, size_t replies, std::vector<std::string>& frameOut,
                 std::vector<std::string>& replyOut)
    {
        // Turns each record into text: category, comma, type, then a colon and the payload in hex.
        // A null payload adds no colon, so "1,8" differs from a record with an empty payload,
        // "1,8:".
        auto take = [](ListObject* list, std::vector<std::string>& out) {
            for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
            {
                // The list gives the address of the element's slot, and the slot holds the packet
                // pointer, hence the extra dereference.
                auto* p = *static_cast<NetPacket**>(ScriptRuntime::ListElementAddress(list, i));
                std::string s;
                s.append(std::to_string(p->category)).append(",").append(std::to_string(p->type));
                if (p->payload) s.append(":").append(onlinetest::ToHex(BytesOf(p->payload)));
                out.push_back(s);
            }
        };
        // Each poll takes whatever has arrived so far and appends it, so packets spread over
        // several reads still add up. The test is "at least", so surplus records stay in the
        // vectors, where a caller that compares them whole will see them.
        EXPECT_TRUE(WaitUntil([&] {
            take(c->TakeFramePackets(), frameOut);
            take(c->TakeReplyPackets(), replyOut);
            return frameOut.size() >= frames && replyOut.size() >= replies;
        }));
    }
};

TEST_F(OnlineSocket, ConnectsAndQueuesWhatArrives)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening()) << peer.Error();
    ProtoSocketClient* c = NewSocketClient();
    Connect(c, peer.Host(), peer.Port());
    // Either state is right: on loopback the attempt may finish before this line reads it.
    EXPECT_EQ(c->get_State() == Kavrim::kSocketConnecting || c->get_State() == Kavrim::kSocketConnected, true);
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitUntil([&] { return c->get_State() == Kavrim::kSocketConnected; }));
    EXPECT_EQ(c->TakePendingEvent(), Kavrim::kSocketEventConnected);
    EXPECT_EQ(c->get_PendingEvent(), Kavrim::kSocketEventNone);
    // Still 0, so the first attempt over IPv4 was enough. The field is a plain integer, so
    // atomic_ref is used to read it while the connection's thread may be running.
    EXPECT_EQ(std::atomic_ref<int32_t>(c->ipv6).load(), 0);

    const Bytes content = Hex("08 2a 12 03 61 62 63");
    Bytes compressed;
    const Bytes gz = onlinetest::Gzip(content);
    OnlineWire::AppendPacket(compressed, 0, 1, gz.data(), gz.size());
    // The length prefix counts the type byte plus the payload, so its own size is the index of the
    // type byte, where the compressed flag goes. The flag is set by hand because the packet was
    // appended as an ordinary one.
    compressed[OnlineWire::VarintSize(gz.size() + 1)] |= OnlineWire::kCompressedBit;
    // The type byte holds the category above five bits of type: 28 is category 1, type 8, and 21
    // is category 1, type 1. "01 28" is a length of 1 and a type byte alone; "03 21 08 01" has two
    // payload bytes. The lone "00" is a zero length with no type byte, and is expected as the
    // frame record "0,0". Category 0 goes to the frame queue and category 1 to the reply queue,
    // each in arrival order.
    ASSERT_TRUE(peer.Send(onlinetest::Concat({Hex("01 28 00 03 21 08 01"), compressed, Hex("02 00 07")})));
    std::vector<std::string> frames, replies;
    Collect(c, 3, 2, frames, replies);
    EXPECT_EQ(frames, (std::vector<std::string>{"0,0", "0,1:08 2a 12 03 61 62 63", "0,0:07"}));
    EXPECT_EQ(replies, (std::vector<std::string>{"1,8", "1,1:08 01"}));

    // What the client sends arrives as it encodes it.
    Object* request = NewMessage("NetReq03");
    Set(request, 1, ByteArray(Hex("00 01 02 03 04 05 06 07 08 09 0a 0b")));
    int32_t category = 0, type = 3;
    Call(AppClass("ProtoSocketClient"), "Send", c, {&category, &type, request});
    category = 1, type = 8;
    Call(AppClass("ProtoSocketClient"), "SendBare", c, {&category, &type});
    // 18 bytes in two packets. The first has length 0f, 15: the type byte 03 and 14 bytes of
    // message, which are the field tag 0a, the size 0c and 12 bytes of data. The second is the
    // bare "01 28".
    EXPECT_EQ(onlinetest::ToHex(peer.Receive(18)), "0f 03 0a 0c 00 01 02 03 04 05 06 07 08 09 0a 0b 01 28");
}

TEST_F(OnlineSocket, AListenerOnIPv6OnlyIsReachedByTheRetry)
{
    LoopbackPeer peer(true);
    if (!peer.Listening()) GTEST_SKIP() << "no IPv6 loopback here: " << peer.Error();
    ProtoSocketClient* c = NewSocketClient();
    ASSERT_TRUE(ConnectTo(c, peer));
    // The flag reads 1 once the retry has been made.
    EXPECT_EQ(std::atomic_ref<int32_t>(c->ipv6).load(), 1);
    ASSERT_TRUE(peer.Send(Hex("01 28")));
    std::vector<std::string> frames, replies;
    Collect(c, 0, 1, frames, replies);
    EXPECT_EQ(replies, std::vector<std::string>{"1,8"});
}

// Nothing listens: the IPv4 attempt and the IPv6 retry both fail, and only
// the last event is left for the main thread.
TEST_F(OnlineSocket, AFailedConnectLeavesEvent3)
{
    ProtoSocketClient* c = NewSocketClient();
    Connect(c, "127.0.0.1", onlinetest::UnusedLoopbackPort());
    // Waits for the failure event itself, since the slot shows the connecting event until both
    // attempts have ended.
    ASSERT_TRUE(WaitUntil([&] { return c->get_PendingEvent() == Kavrim::kSocketEventConnectFailed; }));
    EXPECT_EQ(c->get_State(), Kavrim::kSocketClosed);
    EXPECT_EQ(std::atomic_ref<int32_t>(c->ipv6).load(), 1);
    // Sending while no connection exists raises; nothing is written.
    int32_t category = 1, type = 8;
    // CallRaising hands back the exception the call raised, or null if it returned normally.
    ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("ProtoSocketClient"), "SendBare", c, {&category, &type});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.InvalidOperationException");
}

TEST_F(OnlineSocket, SendingWhileClosedRaises)
{
    ProtoSocketClient* c = NewSocketClient();
    int32_t category = 1, type = 4;
    ScriptRuntime::ExceptionObject* e =
        CallRaising(AppClass("ProtoSocketClient"), "Send", c, {&category, &type, NewMessage("NetReq14")});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.InvalidOperationException");
    EXPECT_EQ(c->get_State(), Kavrim::kSocketClosed);
    // This client never connected, so the refused Send must leave the slot empty and not report a
    // lost connection.
    EXPECT_EQ(c->get_PendingEvent(), Kavrim::kSocketEventNone);
}

// Connect, Close at once, then the attempt connects late: it is closed at
// once, State stays 0 and event 2 never shows.
TEST_F(OnlineSocket, ALateConnectOfAClosedAttemptChangesNothing)
{
    for (const bool withEvent : {false, true})
    {
        SCOPED_TRACE(withEvent ? "closed with event" : "closed without event");
        LoopbackPeer peer;
        ASSERT_TRUE(peer.Listening()) << peer.Error();
        ConnectorScope gate(&GatedConnect);
        ProtoSocketClient* c = NewSocketClient();
        Connect(c, peer.Host(), peer.Port());
        // Close must come while the attempt is held in the connector. Without this wait it could
        // run before the attempt had started.
        ASSERT_TRUE(gate.WaitEntered());
        Close(c, withEvent);
        EXPECT_EQ(c->get_State(), Kavrim::kSocketClosed);
        // Closing without an event leaves the connecting event that Connect put in the slot;
        // closing with one replaces it with lost.
        const int32_t expected = withEvent ? Kavrim::kSocketEventLost : Kavrim::kSocketEventConnecting;
        EXPECT_EQ(c->get_PendingEvent(), expected);
        gate.Open();
        // The held attempt really does connect now, so the peer accepts it first and then sees the
        // client drop it. Only after that are State and the event checked again.
        ASSERT_TRUE(peer.Accept());
        EXPECT_TRUE(peer.WaitClosedByClient());
        EXPECT_EQ(c->get_State(), Kavrim::kSocketClosed);
        EXPECT_EQ(c->get_PendingEvent(), expected);
    }
}

TEST_F(OnlineSocket, CloseWithEventGives4WithoutKeepsTheLastEvent)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening()) << peer.Error();
    ProtoSocketClient* c = NewSocketClient();
    Connect(c, peer.Host(), peer.Port());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitUntil([&] { return c->get_State() == Kavrim::kSocketConnected; }));
    Close(c, false);
    EXPECT_EQ(c->get_State(), Kavrim::kSocketClosed);
    // The connected event was never taken, and a close without an event leaves it in place.
    EXPECT_EQ(c->get_PendingEvent(), Kavrim::kSocketEventConnected);
    EXPECT_TRUE(peer.WaitClosedByClient());

    // Takes no address: it goes back to the host and port given to Connect, where the same
    // listener accepts a second time.
    Call(AppClass("ProtoSocketClient"), "Reconnect", c);
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitUntil([&] { return c->get_State() == Kavrim::kSocketConnected; }));
    Close(c, true);
    EXPECT_EQ(c->get_State(), Kavrim::kSocketClosed);
    // The slot holds one event, so lost has replaced the connected event that nobody took.
    EXPECT_EQ(c->TakePendingEvent(), Kavrim::kSocketEventLost);
    // Closing a closed client changes nothing.
    Close(c, true);
    EXPECT_EQ(c->get_PendingEvent(), Kavrim::kSocketEventNone);
}

// Every way the stream can break ends the connection as lost (event 4) as
// soon as it shows: bad lengths at their prefix, a bomb at 1 MiB, the peer leaving.
TEST_F(OnlineSocket, BrokenStreamsEndAsALostConnection)
{
    Bytes bomb;
    // 64 MiB of zeros shrink about a thousandfold, to some 65 KB. The packet is thus well below
    // the 1 MiB length refused in the cases below, and only unpacking it shows the excess.
    const Bytes gz = onlinetest::Gzip(Bytes(size_t(64) << 20, 0), 9);
    OnlineWire::AppendPacket(bomb, 1, 2, gz.data(), gz.size());
    bomb[OnlineWire::VarintSize(gz.size() + 1)] |= OnlineWire::kCompressedBit;
    // The lengths are varints, seven bits a byte with the low group first. "ff ff ff ff 1f" gives
    // 28 one bits and five more, 33 in all. "80 80 80 80 08" is 8 shifted by 28, or 2^31, which is
    // negative as a signed 32-bit number. "80 80 40" is 64 shifted by 14, or 1,048,576. The first
    // case puts a whole packet, "01 28", ahead of its bad length.
    const struct
    {
        const char* name;
        Bytes bytes;
        bool peerCloses;
    } cases[] = {
        {"six length bytes", Hex("01 28 80 80 80 80 80 00"), false},
        {"a length above 32 bits", Hex("ff ff ff ff 1f"), false},
        {"a length of 2^31", Hex("80 80 80 80 08"), false},
        {"a packet longer than the buffer (the buffer could only fill)", Hex("80 80 40"), false},
        {"a gzip bomb", bomb, false},
        {"the peer closing", {}, true},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        LoopbackPeer peer;
        ASSERT_TRUE(peer.Listening()) << peer.Error();
        ProtoSocketClient* c = NewSocketClient();
        ASSERT_TRUE(ConnectTo(c, peer));
        if (k.peerCloses) peer.CloseConnection();
        else ASSERT_TRUE(peer.Send(k.bytes));
        ASSERT_TRUE(WaitLost(c));
        // The connection handle is back to 0 once the loss shows.
        EXPECT_EQ(std::atomic_ref<int64_t>(c->client).load(), 0);
        // When the peer itself closed, it has no connection left on which to see the client leave.
        if (!k.peerCloses)
        {
            EXPECT_TRUE(peer.WaitClosedByClient());
        }
        // Nothing is left to take after the loss, not even the whole packet that came ahead of the
        // bad length in the first case.
        EXPECT_EQ(ScriptRuntime::ListCount(c->TakeReplyPackets()) + ScriptRuntime::ListCount(c->TakeFramePackets()), 0);
    }
}

// A write to a peer that has gone is a lost connection, not a signal that
// ends the process; later sends raise.
TEST_F(OnlineSocket, WritingToAPeerThatLeftIsALostConnection)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening()) << peer.Error();
    ProtoSocketClient* c = NewSocketClient();
    ASSERT_TRUE(ConnectTo(c, peer));
    peer.CloseConnection();
    int32_t category = 1, type = 8;
    bool raised = false;
    // The first writes may still succeed, because the system accepts bytes until it learns that
    // the peer is gone. The loop therefore repeats until a send raises, with a bound so that it
    // ends in any case.
    for (int i = 0; i < 100000 && !raised; ++i)
        raised = CallRaising(AppClass("ProtoSocketClient"), "SendBare", c, {&category, &type}) != nullptr;
    EXPECT_TRUE(raised);
    EXPECT_TRUE(WaitLost(c));
}

// Two threads send 1,000 packets each: the peer reads every packet whole, each
// thread's in its order.
TEST_F(OnlineSocket, TwoSendingThreadsNeverInterleavePackets)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening()) << peer.Error();
    ProtoSocketClient* c = NewSocketClient();
    ASSERT_TRUE(ConnectTo(c, peer));
    constexpr int kPackets = 1000;
    std::vector<Object*> messages[2];
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < kPackets; ++i)
        {
            // Each record names its thread in byte 0 and its number in bytes 1 and 2, low byte
            // first: 999 is stored as e7 03. The other nine bytes are a0 or a1 by thread, so bytes
            // mixed in from the other thread would show.
            Bytes record(12, uint8_t(0xA0 + t));
            record[0] = uint8_t(t);
            record[1] = uint8_t(i);
            record[2] = uint8_t(i >> 8);
            Object* m = NewMessage("NetReq03");
            Set(m, 1, ByteArray(record));
            messages[t].push_back(m);
        }
    std::atomic<int> failures{0};
    auto sender = [&](int t) {
        for (Object* m : messages[t])
        {
            ScriptRuntime::ManagedScope scope;
            try
            {
                c->Send(0, 3, m);
            }
            catch (const ScriptRuntime::ScriptThrow&)
            {
                // An exception that left the thread function would end the process, so it is
                // counted here and checked after the joins.
                ++failures;
            }
        }
    };
    std::thread a(sender, 0), b(sender, 1);
    // Each packet is 16 bytes: length, type byte, field tag, field size and 12 bytes of data, so
    // 32,000 in all. Reading comes before the joins so that the senders can't get stuck on a full
    // socket buffer while the test waits for them.
    const Bytes received = peer.Receive(size_t(2 * kPackets * 16));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(received.size(), size_t(2 * kPackets * 16));

    OnlineWire::PacketReader reader;
    int next[2] = {0, 0};
    int whole = 0;
    // A failed ASSERT leaves only this lambda, not the test. Such a packet is not counted in
    // whole, so the total below comes out short as well.
    const OnlineWire::FrameError e = reader.Feed(received.data(), received.size(), [&](const OnlineWire::Packet& p) {
        kavrim::online::NetReq03 request;
        ASSERT_EQ(p.typeByte, 0x03);
        ASSERT_TRUE(request.ParseFromArray(p.payload, int(p.payloadSize)));
        const std::string& r = request.field1();
        ASSERT_EQ(r.size(), 12u);
        const int t = uint8_t(r[0]);
        // Must hold before t is used as an index into next.
        ASSERT_LT(t, 2);
        // Rebuilds the number, e7 | 03 << 8 = 999, and compares it with the next one due from that
        // thread. A lost, repeated or reordered packet fails here.
        EXPECT_EQ(uint8_t(r[1]) | uint8_t(r[2]) << 8, next[t]++);
        for (size_t i = 3; i < r.size(); ++i) ASSERT_EQ(uint8_t(r[i]), 0xA0 + t);
        ++whole;
    });
    EXPECT_EQ(e, OnlineWire::FrameError::kNone);
    EXPECT_EQ(whole, 2 * kPackets);
    EXPECT_EQ(next[0], kPackets);
    EXPECT_EQ(next[1], kPackets);
}

// Connect empties both queues of the last connection.
TEST_F(OnlineSocket, ConnectStartsWithEmptyQueues)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening()) << peer.Error();
    ProtoSocketClient* c = NewSocketClient();
    // By their type bytes, one frame packet (00) and two replies (28 and 21), so both queues have
    // something to lose. Deliver fills them without any connection.
    std::vector<Kavrim::ReceivedPacket> left{{0x00, false, {}}, {0x28, false, {}}, {0x21, true, {8, 1}}};
    c->Deliver(left);
    Connect(c, peer.Host(), peer.Port());
    // The peer has sent nothing, so an empty queue here is the work of Connect alone.
    EXPECT_EQ(ScriptRuntime::ListCount(c->TakeReplyPackets()), 0);
    EXPECT_EQ(ScriptRuntime::ListCount(c->TakeFramePackets()), 0);
    // Lets the attempt finish before the peer goes out of scope.
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitUntil([&] { return c->get_State() == Kavrim::kSocketConnected; }));
}
// A connection whose client is gone (collected without a close, or the whole
// script world shut down) ends quietly when something next arrives: its
// reader touches neither the client nor the script heap.
TEST_F(OnlineSocket, AConnectionThatOutlivesItsClientEndsWithoutTouchingIt)
{
    const struct
    {
        const char* name;
        bool shutDown; // the world is shut down; else the client is collected
        Bytes bytes;   // what then arrives
    } cases[] = {
        {"a packet after the client was collected", false, Hex("02 00 07")},
        {"a broken length after the client was collected", false, Hex("ff ff ff ff 1f")},
        {"a packet after the world shut down", true, Hex("02 00 07")},
        {"a broken length after the world shut down", true, Hex("ff ff ff ff 1f")},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        // A shutdown case leaves no world behind, so the next case starts one. The class is then
        // looked up afresh in each pass.
        if (!ScriptRuntime::IsRunning()) SetUp();
        LoopbackPeer peer;
        ASSERT_TRUE(peer.Listening()) << peer.Error();
        ScriptRuntime::Class* klass = AppClass("ProtoSocketClient");
        auto* c = static_cast<ProtoSocketClient*>(ScriptRuntime::NewObject(klass));
        Call(klass, ".ctor", c);
        // A weak handle doesn't keep the client alive. It is there to show, by its target turning
        // null, that the collection really took the client.
        const uint32_t held = ScriptRuntime::NewGCHandle(c, ScriptRuntime::kHandleWeak);
        ASSERT_TRUE(ConnectTo(c, peer));
        if (k.shutDown)
        {
            TearDown();
        }
        else
        {
            // Clears the test's own pointer, which could otherwise keep the client reachable
            // during the collection.
            c = nullptr;
            ASSERT_TRUE(ScriptRuntime::CollectGarbage());
            ASSERT_EQ(ScriptRuntime::GetGCHandleTarget(held), nullptr) << "nothing else holds the client";
            ScriptRuntime::FreeGCHandle(held);
        }
        // The client is gone by now, so these bytes reach a reader that has nobody to deliver to.
        // The peer seeing the connection close is the sign that the reader ended.
        ASSERT_TRUE(peer.Send(k.bytes));
        EXPECT_TRUE(peer.WaitClosedByClient()) << "the reader let the connection go";
    }
    // The last case shut the world down, and the fixture's own TearDown still runs after this
    // body, so it is given a running world again.
    if (!ScriptRuntime::IsRunning()) SetUp();
}
} // namespace
