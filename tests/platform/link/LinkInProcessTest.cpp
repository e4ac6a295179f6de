// The link C interface and the server's side of the protocol, in one process:
// the emulator's console is the server, and the test plays the client message
// by message through a raw ENet endpoint.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <functional>
#include <thread>

#include "platform/EmuWrapper.h"
#include "platform/LinkEndpoint.h"
#include "platform/LinkMessages.h"
#include "platform/Wrapper.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/platform/link/LinkRawPeer.h"
#include "utils/CartridgePacker.h"

using namespace linktest;

namespace
{

constexpr double kWaitSeconds = 20;
const char kGameName[] = "LINK TEST";
constexpr uint32_t kPad2State = 0xFF0006; // the demo's copy of pad 2

struct EventLog
{
    int paused = 0, running = 0, serverLost = 0, clientLost = 0, refused = 0;
    std::string serverText;
};

void onPaused(void* c, const char*)
{
    ++static_cast<EventLog*>(c)->paused;
}
void onRunning(void* c, const char*)
{
    ++static_cast<EventLog*>(c)->running;
}
void onServerLost(void* c, const char* text)
{
    ++static_cast<EventLog*>(c)->serverLost;
    static_cast<EventLog*>(c)->serverText = text ? text : "";
}
void onClientLost(void* c, const char*)
{
    ++static_cast<EventLog*>(c)->clientLost;
}
void onRefused(void* c, const char*)
{
    ++static_cast<EventLog*>(c)->refused;
}

void loadDemo()
{
    static bool loaded = false;
    if (loaded) return;
    const std::vector<uint8_t> rom = testsupport::readFile(kDemo);
    ASSERT_FALSE(rom.empty()) << kDemo;
    CartridgePackOptions pack;
    pack.gameName = kGameName;
    std::vector<uint8_t> blob;
    std::string error;
    ASSERT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), pack, blob, error)) << error;
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
    EmuSetSoundEnabled(0);
    loaded = true;
}

uint32_t frameCounter()
{
    return EmuHost().Console().frameCounter;
}

// A State payload as a server sends it: the game name, then this console's
// state as one LZ4 block; `frame` and `pc` tell where the state stands.
// The console's own state under a game name; with `identity` the record names
// that game instead of its own.
std::vector<uint8_t> statePayload(const char* name, uint32_t& frame, uint32_t& pc, uint32_t identity = 0)
{
    std::vector<uint8_t> record(kLinkStateSize);
    EmuGetState(record.data());
    if (identity != 0) LinkWriteU32(record.data() + consolestate::kGameIdentityOffset, identity);
    frame = LinkReadU32(record.data() + kLinkStateFrameOffset);
    pc = LinkReadU32(record.data() + kLinkStatePcOffset);
    std::vector<uint8_t> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(record.size()))));
    block.resize(static_cast<size_t>(LZ4_compress_default(reinterpret_cast<const char*>(record.data()),
                                                          reinterpret_cast<char*>(block.data()),
                                                          static_cast<int>(record.size()), static_cast<int>(block.size()))));
    std::vector<uint8_t> payload(kLinkGameNameSize, 0);
    std::memcpy(payload.data(), name, std::strlen(name));
    payload.insert(payload.end(), block.begin(), block.end());
    return payload;
}

TEST(LinkInterface, EveryLinkQueryIsZeroWithoutALinkManager)
{
    EmuLinkStop();
    EXPECT_EQ(EmuLinkIsActive(), 0);
    EXPECT_EQ(EmuLinkPollConnect(), 0);
    EXPECT_EQ(EmuLinkServerHasPeer(), 0);
    EXPECT_EQ(EmuLinkClientConnected(), 0);
    EXPECT_EQ(EmuLinkReconnect(), 0);
    EmuLinkAttachConsole();
    EmuLinkSetIdleService(1);
    EmuLinkQuit();
    EmuLinkDisconnect();
    EmuLinkReopen();
    EXPECT_EQ(EmuLinkIsActive(), 0);
}

TEST(LinkInterface, FailedStartsLeaveNoLinkManager)
{
    {
        const UdpSocket blocker;
        ASSERT_GT(blocker.Port(), 0);
        EXPECT_EQ(EmuLinkStartServer("127.0.0.1", blocker.Port()), 0);
        EXPECT_EQ(EmuLinkIsActive(), 0);
    }
    for (int bad : {0, -1, 65536})
    {
        EXPECT_EQ(EmuLinkStartServer("127.0.0.1", bad), 0) << bad;
        EXPECT_EQ(EmuLinkStartClient(htonl(INADDR_LOOPBACK), bad), 0) << bad;
        EXPECT_EQ(EmuLinkIsActive(), 0);
    }
}

// A client whose server never answers (a socket of the test's that stays
// silent): nothing connects, the roles' queries stay apart, and stopping takes
// no time.
TEST(LinkInterface, ClientWithoutServerStopsAtOnce)
{
    const UdpSocket silent;
    ASSERT_GT(silent.Port(), 0);
    ASSERT_EQ(EmuLinkStartClient(htonl(INADDR_LOOPBACK), silent.Port()), 1);
    EXPECT_EQ(EmuLinkIsActive(), 1);
    EXPECT_EQ(EmuLinkStartClient(htonl(INADDR_LOOPBACK), silent.Port()), 0) << "a second start is refused";
    EXPECT_EQ(EmuLinkPollConnect(), 0);
    EXPECT_EQ(EmuLinkServerHasPeer(), 0);
    EXPECT_EQ(EmuLinkClientConnected(), 0);
    const auto before = Clock::now();
    EmuLinkStop();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(EmuLinkIsActive(), 0);
}

// The emulator's console on one side of a link, the test's raw endpoint on the
// other, every link event counted.
class LinkPeerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        loadDemo();
        EmuLinkSetPausedCallback(&events, onPaused);
        EmuLinkSetRunningCallback(&events, onRunning);
        EmuLinkSetServerDisconnectedCallback(&events, onServerLost);
        EmuLinkSetClientDisconnectedCallback(&events, onClientLost);
        EmuLinkSetRefusedCallback(&events, onRefused);
    }
    void TearDown() override
    {
        EmuLinkStop();
        EmuLinkSetPausedCallback(nullptr, nullptr);
        EmuLinkSetRunningCallback(nullptr, nullptr);
        EmuLinkSetServerDisconnectedCallback(nullptr, nullptr);
        EmuLinkSetClientDisconnectedCallback(nullptr, nullptr);
        EmuLinkSetRefusedCallback(nullptr, nullptr);
    }

    // Host frames alternate with the test endpoint's servicing until `done`.
    bool until(const std::function<bool()>& done, double seconds = kWaitSeconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline)
        {
            EmuRunFrameWithPeriod(0);
            peer.Pump(0.001);
            if (done()) return true;
        }
        return false;
    }

    // The frame thread stalls (no host frames) for well past the partner's
    // limits on silence while the partner goes on reporting its frame; true
    // when the partner still holds the link afterwards. The partner's limits
    // are short so the stall is short; the link's own are longer.
    bool partnerHoldsTheLinkThroughAStall()
    {
        constexpr enet_uint32 kMinimumMs = 3000, kMaximumMs = 6000;
        constexpr auto kStall = std::chrono::seconds(8);
        peer.SetTimeouts(kMinimumMs, kMaximumMs);
        const auto end = Clock::now() + kStall;
        while (peer.Connected() && Clock::now() < end)
        {
            peer.Send(message(LinkMessageType::Frame, u32s({frameCounter()})));
            peer.Pump(0.1, [&] { return !peer.Connected(); });
        }
        return peer.Connected();
    }
    // The stall ridden out, the frames go on over the same link, unreported.
    void ridesOutAFrameStall(int (*linked)(), const int& lost)
    {
        ASSERT_TRUE(partnerHoldsTheLinkThroughAStall()) << "the partner gave the link up";
        peer.ClearMessages();
        ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::Frame) > 0; }));
        EXPECT_TRUE(peer.Connected());
        EXPECT_EQ(linked(), 1);
        EXPECT_EQ(lost, 0);
    }

    EventLog events;
    RawPeer peer;
    int port = 0;
};

// The console is the server; the test is its client.
class LinkServerProtocol : public LinkPeerTest
{
protected:
    void SetUp() override
    {
        LinkPeerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(startServer());
        EmuLinkAttachConsole();
        ASSERT_TRUE(peer.Connect(port));
        ASSERT_TRUE(until([&] { return EmuLinkServerHasPeer() == 1 && peer.Connected(); }));
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            EmuRunFrameWithPeriod(0);
            peer.Pump(0.001);
        }
    }
    // A server on a free port of its own.
    bool startServer()
    {
        for (int attempt = 0; attempt < kPortAttempts; ++attempt)
        {
            port = FreeUdpPort();
            if (EmuLinkStartServer("127.0.0.1", port) == 1) return true;
        }
        return false;
    }
    // Connects the way a client does: state requested, loaded, acknowledged.
    // The server runs frames from the moment the peer connects, so the frame
    // its state carries is read where the server holds it: no frame runs
    // between sending the state and taking its acknowledgement.
    void handshake()
    {
        peer.Send(message(LinkMessageType::RequestState));
        ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::State) == 1; }));
        startFrame = frameCounter();
        peer.Send(message(LinkMessageType::StateAck));
    }
    void reportFrame(uint32_t frame) { peer.Send(message(LinkMessageType::Frame, u32s({frame}))); }

    uint32_t startFrame = 0;
};

// The whole machine: the record, then the sound generators' block (a client
// caught up sounds as the server does).
TEST_F(LinkServerProtocol, StateCarriesTheGameNameAndTheWholeMachine)
{
    handshake();
    ASSERT_TRUE(until([&] { return events.running > 0; }));
    const std::vector<uint8_t>& state = *peer.Last(LinkMessageType::State);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data())), kGameName);
    std::vector<uint8_t> machine(kLinkMachineStateMax);
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(state.data() + kLinkGameNameSize),
                                  reinterpret_cast<char*>(machine.data()),
                                  static_cast<int>(state.size() - kLinkGameNameSize),
                                  static_cast<int>(machine.size())),
              static_cast<int>(kLinkStateSize + soundstate::kBlockSize));
    EXPECT_EQ(LinkReadU32(machine.data() + kLinkStateFrameOffset), startFrame);
    std::string error;
    EXPECT_TRUE(soundstate::CheckBlock(machine.data() + kLinkStateSize, soundstate::kBlockSize,
                                       EmuHost().Console().gameIdentity, error))
        << error;
}

// A client reporting the frame it loaded lets the server run 61 frames on and
// wait there; each later report lets it run on to 61 frames past it.
TEST_F(LinkServerProtocol, ServerWaitsForAClientMoreThanSixtyFramesBehind)
{
    handshake();
    reportFrame(startFrame);
    ASSERT_TRUE(until([&] { return frameCounter() == startFrame + 61; }));
    frames(60);
    EXPECT_EQ(frameCounter(), startFrame + 61);
    reportFrame(startFrame + 30);
    ASSERT_TRUE(until([&] { return frameCounter() == startFrame + 91; }));
    frames(60);
    EXPECT_EQ(frameCounter(), startFrame + 91);
}

// Every Frame message carries the server's frame; those divisible by 120
// carry its 68000 pc as well.
TEST_F(LinkServerProtocol, CheckpointsCarryThePcEvery120Frames)
{
    handshake();
    for (uint32_t f = startFrame; f < startFrame + 250; f += 20)
    {
        reportFrame(f);
        frames(20);
    }
    ASSERT_TRUE(until([&] { return frameCounter() >= startFrame + 250; }));
    int checkpoints = 0;
    for (const auto& m : peer.Messages())
    {
        if (m.type != static_cast<int32_t>(LinkMessageType::Frame)) continue;
        const uint32_t frame = LinkReadU32(m.payload.data());
        EXPECT_EQ(m.payload.size(), frame % 120 == 0 ? 8u : 4u) << frame;
        checkpoints += m.payload.size() == 8;
    }
    EXPECT_GE(checkpoints, 1);
}

// Pads are stamped with the frame at which they apply, pad 2 comes from the
// client, and any non-zero byte counts as pressed.
TEST_F(LinkServerProtocol, InputsAreStampedAndApplied)
{
    handshake();
    reportFrame(startFrame + 1);
    const uint8_t pad1[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    const uint8_t released[12] = {};
    std::vector<uint8_t> pad2(12, 0);
    pad2[0] = 0x40; // A
    peer.Send(message(LinkMessageType::Input, pad2));
    const uint16_t before = static_cast<uint16_t>(EmuReadMemory(kPad2State, 1, 0));
    ASSERT_TRUE(until(
        [&]
        {
            EmuSetInputs(pad1, released);
            return !peer.Messages().empty() && peer.Count(LinkMessageType::Input) >= 2;
        }));
    bool sawPad1 = false, sawPad2 = false;
    for (const auto& m : peer.Messages())
    {
        if (m.type != static_cast<int32_t>(LinkMessageType::Input)) continue;
        LinkMessage view{m.type, m.payload.data(), m.payload.size()};
        LinkInputEntry entries[2];
        const int count = LinkParseInputEntries(view, entries);
        ASSERT_GE(count, 1);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_GE(entries[i].frame, startFrame);
            if (entries[i].pad == 0 && entries[i].record[11] == 1) sawPad1 = true;
            if (entries[i].pad != 0)
            {
                EXPECT_EQ(entries[i].record[0], 1);
                sawPad2 = true;
            }
        }
    }
    EXPECT_TRUE(sawPad1);
    EXPECT_TRUE(sawPad2);
    reportFrame(frameCounter());
    frames(5);
    EXPECT_NE(static_cast<uint16_t>(EmuReadMemory(kPad2State, 1, 0)), before) << "pad 2 reached the console";
}

TEST_F(LinkServerProtocol, PauseAndResumeTravelBothWays)
{
    handshake();
    reportFrame(startFrame + 1);
    ASSERT_TRUE(until([&] { return events.running == 1; }));

    // The peer pauses: paused here, no frames; it resumes: running, and the
    // acknowledgement goes back until the peer's next frame report.
    peer.Send(message(LinkMessageType::Pause));
    ASSERT_TRUE(until([&] { return events.paused == 1; }));
    const uint32_t pausedAt = frameCounter();
    frames(10);
    EXPECT_EQ(frameCounter(), pausedAt);
    peer.Send(message(LinkMessageType::Resume));
    ASSERT_TRUE(until([&] { return events.running == 2 && peer.Count(LinkMessageType::ResumeAck) > 0; }));
    reportFrame(pausedAt);
    ASSERT_TRUE(until([&] { return frameCounter() > pausedAt; }));

    // Pausing here tells the peer; resuming waits for its acknowledgement.
    EmuPause();
    ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::Pause) > 0; }));
    const uint32_t heldAt = frameCounter();
    frames(10);
    EXPECT_EQ(frameCounter(), heldAt);
    EmuResume();
    ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::Resume) > 0; }));
    peer.Send(message(LinkMessageType::ResumeAck));
    reportFrame(heldAt);
    ASSERT_TRUE(until([&] { return frameCounter() > heldAt; }));
}

// A refusing client ends the link; a leaving one fires server-disconnected
// with the bind address as a number.
TEST_F(LinkServerProtocol, RefusalAndLeaveAreReported)
{
    peer.Send(message(LinkMessageType::Leave));
    ASSERT_TRUE(until([&] { return events.serverLost == 1; }));
    in_addr loopback{};
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    EXPECT_EQ(events.serverText, std::to_string(loopback.s_addr));
    peer.Send(message(LinkMessageType::Refuse));
    ASSERT_TRUE(until([&] { return events.refused == 1; }));
    const uint32_t at = frameCounter();
    frames(10);
    EXPECT_EQ(frameCounter(), at) << "no frames after a refusal";
}

// A lost client is reported even though the server no longer steps frames
// without a peer, and stopping afterwards is immediate.
TEST_F(LinkServerProtocol, DisconnectIsReportedAndStopIsQuick)
{
    peer.Disconnect();
    ASSERT_TRUE(until([&] { return events.serverLost == 1; }));
    EXPECT_EQ(EmuLinkServerHasPeer(), 0);
    const auto before = Clock::now();
    EmuLinkStop();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
}

// A stalled frame thread (a slow window system, a blocked write) is not a lost
// link: the peer is answered between frames, and the frames go on after it.
TEST_F(LinkServerProtocol, AStalledFrameThreadKeepsThePeer)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    ridesOutAFrameStall(EmuLinkServerHasPeer, events.serverLost);
}

// The front end may end link play from inside a link callback.
TEST_F(LinkServerProtocol, CallbackMayStopTheLink)
{
    EmuLinkSetServerDisconnectedCallback(&events,
                                         [](void* c, const char*)
                                         {
                                             ++static_cast<EventLog*>(c)->serverLost;
                                             EmuLinkStop();
                                         });
    peer.Send(message(LinkMessageType::Leave));
    ASSERT_TRUE(until([&] { return events.serverLost == 1; }));
    EXPECT_EQ(EmuLinkIsActive(), 0);
    const uint32_t at = frameCounter();
    EmuRunFrameWithPeriod(0);
    EXPECT_EQ(frameCounter(), at + 1) << "frames run unlinked again";
}

// The console is the client; the test is its server.
class LinkClientProtocol : public LinkPeerTest
{
protected:
    void SetUp() override
    {
        LinkPeerTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 10; ++i)
            EmuRunFrameUnpaced();
        ASSERT_TRUE(peer.Listen());
        port = peer.Port();
        ASSERT_EQ(EmuLinkStartClient(htonl(INADDR_LOOPBACK), port), 1);
        EmuLinkAttachConsole();
        ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::RequestState) == 1; }));
    }
    // The console's own state under a game name, as a server sends it.
    void sendState(const char* name, uint32_t identity = 0)
    {
        peer.Send(message(LinkMessageType::State, statePayload(name, loadedAt, loadedPc, identity)));
    }
    void loadState()
    {
        sendState(kGameName);
        ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::StateAck) == 1; }));
        ASSERT_EQ(frameCounter(), loadedAt);
    }

    uint32_t loadedAt = 0, loadedPc = 0;
};

TEST_F(LinkClientProtocol, AStalledFrameThreadKeepsThePeer)
{
    ASSERT_NO_FATAL_FAILURE(loadState());
    ridesOutAFrameStall(EmuLinkClientConnected, events.clientLost);
}

// The client's host paces faster the further it is behind its server.
TEST_F(LinkClientProtocol, PeriodFollowsTheDistanceToTheServer)
{
    loadState();
    struct Case
    {
        uint32_t behind;
        int32_t period;
    };
    for (const Case c : {Case{3, 16129}, Case{2, 16666}, Case{7, 14285}})
    {
        const uint32_t at = frameCounter();
        peer.Send(message(LinkMessageType::Frame, u32s({at + c.behind})));
        ASSERT_TRUE(until([&] { return frameCounter() != at; }));
        EXPECT_EQ(EmuHost().CurrentPeriod(), c.period) << c.behind << " behind";
        // Catch up completely before the next case.
        ASSERT_TRUE(until([&] { return frameCounter() == at + c.behind; }));
    }
}

// A pc that differs at a checkpoint asks for the state once; the loaded state
// is acknowledged.
TEST_F(LinkClientProtocol, CheckpointMismatchAsksForTheStateOnce)
{
    loadState();
    const uint32_t at = frameCounter();
    peer.Send(message(LinkMessageType::Frame, u32s({at, loadedPc ^ 0x10})));
    ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::RequestState) == 2; }));
    for (int i = 0; i < 20; ++i)
        until([] { return false; }, 0.005);
    EXPECT_EQ(peer.Count(LinkMessageType::RequestState), 2u);
    sendState(kGameName);
    ASSERT_TRUE(until([&] { return peer.Count(LinkMessageType::StateAck) == 2; }));
}

// A matching pc at the checkpoint asks for nothing.
TEST_F(LinkClientProtocol, CheckpointMatchAsksForNothing)
{
    loadState();
    peer.Send(message(LinkMessageType::Frame, u32s({frameCounter(), loadedPc})));
    for (int i = 0; i < 20; ++i)
        until([] { return false; }, 0.005);
    EXPECT_EQ(peer.Count(LinkMessageType::RequestState), 1u);
}

TEST_F(LinkClientProtocol, AnotherGameIsRefused)
{
    sendState("ANOTHER GAME");
    ASSERT_TRUE(until([&] { return events.refused == 1 && peer.Count(LinkMessageType::Refuse) > 0; }));
    EXPECT_EQ(peer.Count(LinkMessageType::StateAck), 0u);
}

// Two games of one name: the state's record names its own game.
TEST_F(LinkClientProtocol, AnotherGameOfTheSameNameIsRefused)
{
    const std::vector<uint8_t> before = [] { std::vector<uint8_t> r(kLinkStateSize); EmuGetState(r.data()); return r; }();
    sendState(kGameName, consolestate::RecordGameIdentity(before.data()) ^ 0x80000000u);
    ASSERT_TRUE(until([&] { return events.refused == 1 && peer.Count(LinkMessageType::Refuse) > 0; }));
    EXPECT_EQ(peer.Count(LinkMessageType::StateAck), 0u);
}

// The lobby links before the game scene loads a cartridge. An endpoint driven
// pass by pass on this thread, first over a console with no game, then over
// the host's loaded one.
class LinkBeforeTheGame : public LinkPeerTest
{
protected:
    // One worker pass and one frame step, then the test's endpoint, until `done`.
    bool passes(EnetBase& endpoint, const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(kWaitSeconds);
        while (Clock::now() < deadline)
        {
            endpoint.Service();
            if (endpoint.Connected()) endpoint.SendPending();
            endpoint.StepFrame();
            peer.Pump(0.001);
            if (done()) return true;
        }
        return false;
    }

    std::unique_ptr<SarnixConsole> empty = std::make_unique<SarnixConsole>();
};

// A state that comes before the client's game waits for it, and is then
// loaded, not refused as another game's.
TEST_F(LinkBeforeTheGame, AClientLoadsTheStateThatCameBeforeItsGame)
{
    ASSERT_TRUE(peer.Listen());
    EnetClient client;
    ASSERT_TRUE(client.Connect(htonl(INADDR_LOOPBACK), peer.Port()));
    client.AttachConsole(empty.get());
    ASSERT_TRUE(passes(client, [&] { return peer.Count(LinkMessageType::RequestState) == 1; }));

    uint32_t stateFrame = 0, statePc = 0;
    const std::vector<uint8_t> payload = statePayload(kGameName, stateFrame, statePc);
    // The Frame after it on the same channel tells when the state is in.
    peer.Send(message(LinkMessageType::State, payload));
    peer.Send(message(LinkMessageType::Frame, u32s({stateFrame + 1})));
    ASSERT_TRUE(passes(client, [&] { return client.ServerFrame() == stateFrame + 1; }));
    EXPECT_EQ(client.State(), kLinkRunning);
    EXPECT_EQ(peer.Count(LinkMessageType::StateAck), 0u);

    // The host's game moves on before it is handed over: loading the state
    // brings it back.
    EmuRunFrameWithPeriod(0);
    EmuRunFrameWithPeriod(0);
    client.AttachConsole(&EmuHost().Console());
    ASSERT_TRUE(passes(client, [&] { return peer.Count(LinkMessageType::StateAck) == 1; }));
    EXPECT_EQ(client.State(), kLinkRunning);
    EXPECT_EQ(peer.Count(LinkMessageType::Refuse), 0u);
    EXPECT_GE(frameCounter(), stateFrame);
    EXPECT_LE(frameCounter(), stateFrame + 1);
}

// A server asked for its state before its game is in sends it once the game
// is: an empty console's state would be refused as another game's.
TEST_F(LinkBeforeTheGame, AServerSendsItsStateOnceItsGameIsIn)
{
    EnetServer server;
    bool listening = false;
    for (int attempt = 0; attempt < kPortAttempts && !listening; ++attempt)
    {
        port = FreeUdpPort();
        listening = server.Listen("127.0.0.1", port);
    }
    ASSERT_TRUE(listening);
    server.AttachConsole(empty.get());
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(passes(server, [&] { return server.Connected() && peer.Connected(); }));
    // The Frame after the request tells when the request is in.
    peer.Send(message(LinkMessageType::RequestState));
    peer.Send(message(LinkMessageType::Frame, u32s({7})));
    ASSERT_TRUE(passes(server, [&] { return server.ClientFrame() == 7; }));
    EXPECT_EQ(peer.Count(LinkMessageType::State), 0u);

    server.AttachConsole(&EmuHost().Console());
    ASSERT_TRUE(passes(server, [&] { return peer.Count(LinkMessageType::State) == 1; }));
    const std::vector<uint8_t>* state = peer.Last(LinkMessageType::State);
    ASSERT_NE(state, nullptr);
    ASSERT_GE(state->size(), kLinkGameNameSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state->data())), kGameName);
}

// Reconnecting drops the old connection, connects again within a second and
// asks for the state anew; a server of one peer slot takes it at once.
TEST_F(LinkClientProtocol, ReconnectRedoesTheConnection)
{
    loadState();
    ASSERT_EQ(EmuLinkClientConnected(), 1);
    int result = 0;
    std::thread client([&] { result = EmuLinkReconnect(); });
    peer.Pump(3.0, [&] { return peer.Count(LinkMessageType::RequestState) == 2; });
    client.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(EmuLinkClientConnected(), 1);
    EXPECT_EQ(peer.Count(LinkMessageType::RequestState), 2u);
}

TEST(LinkMessages, FramingIsCheckedBeforeAnythingIsRead)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    const Case cases[] = {
        {{}, false},
        {{1, 2, 3, 4, 5, 6, 7}, false},
        {raw(4, 0, 0), true},
        {raw(0, 12, 12), true},
        {raw(0, 12, 11), false},
        {raw(0, 12, 13), false},
        {raw(0, 0xFFFFFFFFu, 0), false},
        {raw(0, 0x80000000u, 8), false},
    };
    for (const Case& c : cases)
    {
        LinkMessage m;
        EXPECT_EQ(LinkParseMessage(c.bytes.data(), c.bytes.size(), m), c.accepted) << c.bytes.size();
    }
}

TEST(LinkMessages, InputEntriesFollowThePayloadLength)
{
    struct Case
    {
        size_t length;
        int entries;
    };
    for (const Case c : {Case{16, 0}, Case{17, 1}, Case{33, 1}, Case{34, 2}, Case{50, 2}, Case{51, 0}})
    {
        std::vector<uint8_t> payload(c.length, 0x33);
        LinkMessage m{0, payload.data(), payload.size()};
        LinkInputEntry entries[2];
        EXPECT_EQ(LinkParseInputEntries(m, entries), c.entries) << c.length;
        for (int i = 0; i < c.entries; ++i)
            for (uint8_t b : entries[i].record)
                EXPECT_EQ(b, 1) << "non-zero means pressed";
    }
}

TEST(LinkMessages, QueuesDropTheOldestWhenFull)
{
    LinkQueue<int> queue(3);
    for (int i = 0; i < 10; ++i)
        queue.Push(i);
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.Front(), 7);
}

} // namespace
