// The online runner on the real online client, its server a loopback peer of
// the test's: a burst of input steps is caught up with shorter periods that
// come back to the base period once the queue is empty, and the server's
// state request is answered with the packed state and the runner's frame; an
// input step that does not decode ends the connection as a lost one and the
// runner waits on. Meant for the thread sanitizer too.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "online.pb.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/online/wire/Framing.h"
#include "scripts/app/online/wire/GzipInflate.h"
#include "tests/scripts/app/DriverTestScene.h"

namespace
{
namespace online_runner_tests
{
using drivertest::WaitUntil;

std::mutex g_PeriodLock;
std::vector<int32_t> g_Periods;

void RecordPeriod(int32_t period)
{
    std::lock_guard<std::mutex> lock(g_PeriodLock);
    g_Periods.push_back(period);
}

std::vector<int32_t> Periods()
{
    std::lock_guard<std::mutex> lock(g_PeriodLock);
    return g_Periods;
}

struct WirePacket
{
    uint8_t typeByte = 0;
    std::vector<uint8_t> payload; // inflated
};

class OnlineRunner : public drivertest::DriverScene
{
protected:
    void SetUp() override
    {
        drivertest::DriverScene::SetUp();
        g_Periods.clear();
        Kavrim::LinkRunner::SetPeriodObserver(&RecordPeriod);
    }
    void TearDown() override
    {
        drivertest::DriverScene::TearDown();
        Kavrim::LinkRunner::SetPeriodObserver(nullptr);
    }

    // The next packet the client sent, read by the peer (failure guard: the peer's own time-out).
    bool ReadPacket(WirePacket& packet)
    {
        std::vector<uint8_t> prefix;
        OnlineWire::LengthPrefix length{};
        do
        {
            const std::vector<uint8_t> b = peer->Receive(1);
            if (b.size() != 1) return false;
            prefix.push_back(b[0]);
            length = OnlineWire::ReadLengthPrefix(prefix.data(), prefix.size());
        } while (length.status == OnlineWire::PrefixStatus::kIncomplete);
        if (length.status != OnlineWire::PrefixStatus::kComplete) return false;
        if (length.value == 0)
        {
            packet = {};
            return true;
        }
        const std::vector<uint8_t> body = peer->Receive(length.value);
        if (body.size() != length.value) return false;
        packet.typeByte = body[0];
        const std::vector<uint8_t> raw(body.begin() + 1, body.end());
        packet.payload.clear();
        if (OnlineWire::SplitTypeByte(packet.typeByte).compressed)
            return OnlineWire::InflateGzip(raw.data(), raw.size(), packet.payload) == OnlineWire::InflateStatus::kOk;
        packet.payload = raw;
        return true;
    }
    // The online runner started, the server told the game is ready; the game
    // itself not yet started.
    void StartOnlineRunner()
    {
        Make(Kavrim::kPlayOnline, 0);
        ASSERT_FALSE(HasFatalFailure());
        // A linked game's start registers the link events with the dispatcher.
        EngineDouble::Send(world.AddComponent(world.NewGameObject("Persistent"), AppClass("NativeCallbackDispatcher")), "Awake");
        Start();
        ASSERT_NE(driver->runner, nullptr);
        WirePacket packet;
        ASSERT_TRUE(ReadUntil(0, 1, packet)) << "the runner's start tells the server the game is ready";
    }
    // An online game started on the runner.
    void StartOnlineGame()
    {
        ASSERT_NO_FATAL_FAILURE(StartOnlineRunner());
        StartGame();
    }
    // The server lost the other player and asks for this one's state.
    bool SendStateRequest()
    {
        kavrim::online::NetReply5 request;
        request.mutable_field1()->set_field1("p2");
        request.mutable_field2()->set_field1(kavrim::online::NET_STATUS_CODE_2);
        const std::string body = request.SerializeAsString();
        std::vector<uint8_t> reply;
        OnlineWire::AppendPacket(reply, 1, 5, reinterpret_cast<const uint8_t*>(body.data()), body.size());
        return peer->Send(reply);
    }
    // Packets until one of (category, type).
    bool ReadUntil(int category, int type, WirePacket& packet)
    {
        for (int i = 0; i < 10000; ++i)
        {
            if (!ReadPacket(packet)) return false;
            const OnlineWire::PacketKind kind = OnlineWire::SplitTypeByte(packet.typeByte);
            if (kind.category == category && kind.type == type) return true;
        }
        return false;
    }
};

TEST_F(OnlineRunner, ABurstIsCaughtUpAndAStateRequestIsAnsweredWithThePackedStateAndTheFrame)
{
    drivertest::InstantPacing pacing;
    pacing.Install();
    StartOnlineGame();
    ASSERT_FALSE(HasFatalFailure());
    WirePacket packet;

    // The game starts at frame 0, then the server sends a burst of steps at once.
    constexpr int kBurst = 30;
    std::vector<uint8_t> bytes(2);
    bytes.resize(OnlineWire::WriteBarePacket(bytes.data(), 0, 2));
    for (int i = 0; i < kBurst; ++i)
    {
        uint8_t step[2];
        bytes.insert(bytes.end(), step, step + OnlineWire::WriteBarePacket(step, 0, 0)); // a step without changes
    }
    ASSERT_TRUE(peer->Send(bytes));
    ASSERT_TRUE(WaitUntil([&] {
        RunFrames(1);
        return Periods().size() >= size_t(kBurst + 1);
    }, 10)) << "periods " << Periods().size() << " state " << driver->get_State() << " last input "
           << static_cast<Kavrim::OnlineClient*>(client)->LastInputFrameValue() << " logs " << world.logs.size()
           << (world.logs.empty() ? "" : world.logs.back().text);
    const std::vector<int32_t> periods = Periods();
    ASSERT_EQ(periods.size(), size_t(kBurst + 1)) << "no frame runs past the last step";
    int32_t shortest = Kavrim::LinkRunner::FramePeriodMicros;
    for (int32_t p : periods) shortest = std::min(shortest, p);
    EXPECT_LT(shortest, Kavrim::LinkRunner::FramePeriodMicros) << "catching up";
    EXPECT_EQ(periods.back(), Kavrim::LinkRunner::FramePeriodMicros) << "the queue is empty: back at the base period";

    // The server lost the peer and asks for this player's state.
    ASSERT_TRUE(SendStateRequest());
    auto* online = static_cast<Kavrim::OnlineClient*>(client);
    ASSERT_TRUE(WaitUntil([&] {
        RunFrames(1);
        Kavrim::NetStatus* s = online->get_Status();
        return s && int32_t(s->field1) == 2;
    }));
    ASSERT_TRUE(ReadUntil(1, 7, packet));
    kavrim::online::NetReq17 upload;
    ASSERT_TRUE(upload.ParseFromArray(packet.payload.data(), int(packet.payload.size())));
    EXPECT_EQ(upload.field1(), kBurst + 1) << "the runner's next frame";
    const std::string& packed = upload.field2();
    // The whole machine: the record and the sound generators' part.
    std::vector<char> state(Kavrim::kMachineStateMaxBytes + 1);
    EXPECT_EQ(EmuDecompress(packed.data(), state.data(), int(packed.size()), int(state.size())), EmuGetMachineStateSize());
}

std::atomic<uint64_t> g_Polls{0};
void CountPoll()
{
    ++g_Polls;
    std::this_thread::yield();
}

// The server asks for the state while the game is still starting (a friend
// rejoins as the host loads it): the runner polls on without touching the
// console, which has no state yet, and answers once the game runs, with the
// state of its first frame.
TEST_F(OnlineRunner, AStateRequestBeforeTheGameRunsIsAnsweredOnceItRuns)
{
    drivertest::InstantPacing pacing;
    pacing.Install();
    g_Polls = 0;
    Kavrim::FrameRunner::SetIdleWait(&CountPoll);
    ASSERT_NO_FATAL_FAILURE(StartOnlineRunner());

    ASSERT_TRUE(SendStateRequest());
    auto* online = static_cast<Kavrim::OnlineClient*>(client);
    ASSERT_TRUE(WaitUntil([&] {
        RunFrames(1);
        return online->get_StateUploadRequested() != 0;
    })) << "the request is taken in";
    const uint64_t polls = g_Polls.load();
    ASSERT_TRUE(WaitUntil([&] { return g_Polls.load() >= polls + 100; }));
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuStarting);
    EXPECT_NE(online->get_StateUploadRequested(), 0) << "the request waits for the game";

    StartGame();
    WirePacket packet;
    ASSERT_TRUE(ReadUntil(1, 7, packet));
    kavrim::online::NetReq17 upload;
    ASSERT_TRUE(upload.ParseFromArray(packet.payload.data(), int(packet.payload.size())));
    EXPECT_EQ(upload.field1(), 0) << "answered before the first frame runs";
    const std::string& packed = upload.field2();
    // The whole machine: the record and the sound generators' part.
    std::vector<char> state(Kavrim::kMachineStateMaxBytes + 1);
    EXPECT_EQ(EmuDecompress(packed.data(), state.data(), int(packed.size()), int(state.size())), EmuGetMachineStateSize());
}

TEST_F(OnlineRunner, AStepThatDoesNotDecodeEndsTheConnectionAsLostAndTheRunnerWaitsOn)
{
    drivertest::InstantPacing pacing;
    pacing.Install();
    StartOnlineGame();
    ASSERT_FALSE(HasFatalFailure());
    WirePacket packet;
    std::vector<uint8_t> bytes(2);
    bytes.resize(OnlineWire::WriteBarePacket(bytes.data(), 0, 2));
    const uint8_t lone = 0x00; // field number 0: no message reads it
    OnlineWire::AppendPacket(bytes, 0, 0, &lone, 1);
    ASSERT_TRUE(peer->Send(bytes));
    // No main-thread frame runs meanwhile: the event waits for the screen's next one.
    Kavrim::ProtoSocketClient* socket = static_cast<Kavrim::OnlineClient*>(client)->SocketClient;
    ASSERT_TRUE(WaitUntil([&] { return socket->get_PendingEvent() == Kavrim::kSocketEventLost || driver->get_State() != Kavrim::kEmuRunning; }, 10));
    EXPECT_EQ(socket->get_State(), Kavrim::kSocketClosed);
    EXPECT_EQ(socket->get_PendingEvent(), Kavrim::kSocketEventLost) << "the screen's connection popup follows the lost event";
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuRunning) << "the runner is there for the game start after a reconnect";
    int sent = 0;
    while (sent < 1000 && ReadPacket(packet)) ++sent;
    EXPECT_LT(sent, 1000) << "the server sees the connection end";
}
} // namespace online_runner_tests
} // namespace
