// The online client on the app's test kit: a client component woken on a
// scene object, handlers that record every event they get (id, argument,
// thread), replies put straight into the socket client's queues, and a
// loopback peer to connect to when a test needs a live connection. The
// heartbeat's clock is moved by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/app/online/OnlineClient.h"
#include "tests/scripts/app/online/support/LoopbackPeer.h"
#include "tests/scripts/app/online/support/OnlineTestKit.h"

namespace onlinetest
{
// One event as a handler got it. The argument as text: "null", "text:<...>",
// "bool:true", or the argument's class name.
struct Event
{
    char handler; // 'A', 'B', ...
    int32_t id;
    std::string argument;
    bool mainThread;
};

// The app's clock, which the heartbeat reads in milliseconds since 0001-01-01, moved by hand.
struct ManualOnlineClock
{
    static int64_t& Now();
    ManualOnlineClock();
    ~ManualOnlineClock();
    void Advance(int64_t ms) { Now() += ms; }
};
} // namespace onlinetest

class OnlineClientTest : public OnlineTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override;

protected:
    void SetUp() override;
    void TearDown() override;

    // A handler recording under the name (one probe object per name).
    ScriptRuntime::DelegateObject* Handler(char name);
    void Register(char name, std::initializer_list<int32_t> ids);
    // The events handlers got since the last call, oldest first.
    std::vector<onlinetest::Event> TakeEvents();
    std::string TakeEventText(); // "A4:NetReply0 B5:null"

    // A packet as if the socket's reader had queued it.
    void Inject(int category, int type, const onlinetest::Bytes* payload);
    void Inject(int category, int type, const std::string& payload);
    // One Update of the client alone: null, or the exception it raised.
    ScriptRuntime::ExceptionObject* UpdateClient();

    // Connects the client to the peer and runs frames until the handlers'
    // connected event (id 1) would have been dispatched.
    bool ConnectToPeer();
    // The next packet the peer reads (type byte and payload as hex), or "" on time-out.
    std::string PeerPacket();

    Kavrim::OnlineClient* client = nullptr;
    ScriptRuntime::Class* clientClass = nullptr;
    onlinetest::LoopbackPeer peer;
    onlinetest::ManualOnlineClock onlineClock;

private:
    std::vector<uint32_t> m_Handles;
    onlinetest::Bytes m_PeerBytes;
};
