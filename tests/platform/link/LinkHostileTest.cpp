// A hostile peer (a raw ENet endpoint in this test) against a real player
// process: malformed, oversized and flooding messages must cause no crash, no
// hang and no unbounded memory, and the player must still speak afterwards.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <functional>
#include <random>

#include "platform/LinkMessages.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/platform/link/LinkRawPeer.h"

using namespace linktest;

namespace
{

// Failure guards only: every wait ends on an event (a message, an
// acknowledgement, an exit), however slow a busy machine is to bring it.
constexpr double kGuardSeconds = 120;
// A player runs in a few tens of MiB; a queue that grows with the flood would
// pass this by far.
constexpr long kMaxResidentKib = 256 * 1024;
// What one flood may add at most: transport buffers, not the flood itself.
constexpr long kMaxGrowthKib = 16 * 1024;
// The name the headless player gives the demo: its header's.
const char kHostileGameName[] = "SARNIX DEMO";

// Messages that break the framing: none of them may be read past its end.
std::vector<std::vector<uint8_t>> malformedFraming()
{
    return {
        {},
        {1, 2, 3},
        raw(0, 100, 0),
        raw(0, 0xFFFFFFFFu, 4),
        raw(0, 0x7FFFFFFFu, 4),
        raw(2, 3, 8),
        raw(999, 0, 0),
        raw(0xFFFFFFFBu, 0, 0),
        raw(0, 5, 5),
        raw(10, 3, 3),
        raw(10, 12, 12),
        raw(0, 16, 16),
        raw(0, 51, 51),
    };
}

std::vector<uint8_t> stateMessage(const char* name, const std::vector<uint8_t>& block)
{
    std::vector<uint8_t> payload(kLinkGameNameSize, 0);
    std::memcpy(payload.data(), name, std::strlen(name));
    payload.insert(payload.end(), block.begin(), block.end());
    return message(LinkMessageType::State, payload);
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    const int size =
        LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                             static_cast<int>(data.size()), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(std::max(size, 0)));
    return out;
}

class LinkHostile : public testing::Test
{
protected:
    std::string log() const { return folder_.path("player.log"); }

    testsupport::TempFolder folder_{"link-hostile"};
};

TEST_F(LinkHostile, ServerSurvivesAHostileClient)
{
    int port = 0;
    const auto arguments = [](int p)
    {
        std::vector<std::string> args{kDemo, "--frames", "1000000", "--period", "1000", "--link-server"};
        args.push_back("127.0.0.1:" + std::to_string(p));
        return args;
    };
    const auto player = StartServerPlayer(arguments, log(), kGuardSeconds, port);
    Player& server = *player;
    ASSERT_TRUE(server.waitForText("link: listening", 0)) << server.output();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.Connected(); })) << server.output();

    // A frame report far ahead, out of turn, comes first: a server held back by
    // a client that never reports would end the run after a minute without
    // progress, however long a busy machine takes over the rest.
    ASSERT_TRUE(peer.SendAndFlush({message(LinkMessageType::Frame, u32s({0xFFFFFFFFu}))}, kGuardSeconds)) << server.output();
    ASSERT_TRUE(peer.SendAndFlush(malformedFraming(), kGuardSeconds)) << server.output();
    // Payloads the client never sends, then state changes out of turn.
    ASSERT_TRUE(peer.SendAndFlush({stateMessage(kHostileGameName, std::vector<uint8_t>(64, 0xEE)),
                                   message(LinkMessageType::ResumeAck), message(LinkMessageType::Resume),
                                   message(LinkMessageType::Pause), message(LinkMessageType::Resume),
                                   message(LinkMessageType::Frame, u32s({0xFFFFFFFFu}))},
                                  kGuardSeconds))
        << server.output();
    // A flood of inputs (160,000 pads): the remote queue keeps only the newest.
    const long residentBefore = server.residentKib();
    const std::vector<uint8_t> manyPads = message(LinkMessageType::Input, std::vector<uint8_t>(12 * 4000, 1));
    for (int i = 0; i < 40; ++i)
    {
        peer.Send(manyPads);
        if (i % 10 == 9)
        {
            ASSERT_TRUE(peer.Flush(kGuardSeconds)) << server.output();
        }
    }
    // Requests for the state: one state at a time, however many requests.
    for (int i = 0; i < 300; ++i)
        peer.Send(message(LinkMessageType::RequestState));
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.Count(LinkMessageType::State) > 0; })) << server.output();
    EXPECT_EQ(server.wait(0), -1) << "the server ended:\n" << server.output();
    EXPECT_LT(server.residentKib(), kMaxResidentKib);
    EXPECT_LT(server.residentKib() - residentBefore, kMaxGrowthKib);

    // The server holds its frame until its state is acknowledged; a frame
    // reported past it comes after everything the server sent before the
    // acknowledgement, a second state for those requests included.
    const uint32_t held = peer.HighestFrame();
    peer.Send(message(LinkMessageType::StateAck));
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.HighestFrame() > held + 1; })) << server.output();
    EXPECT_EQ(peer.Count(LinkMessageType::State), 1u);

    // Still speaking the protocol: after an acknowledgement a new request
    // brings a state of this game.
    peer.Send(message(LinkMessageType::RequestState));
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.Count(LinkMessageType::State) >= 2; })) << server.output();
    const std::vector<uint8_t>* state = peer.Last(LinkMessageType::State);
    ASSERT_NE(state, nullptr);
    ASSERT_GT(state->size(), kLinkGameNameSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state->data())), kHostileGameName);
    std::vector<uint8_t> machine(kLinkMachineStateMax);
    EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(state->data() + kLinkGameNameSize),
                                  reinterpret_cast<char*>(machine.data()),
                                  static_cast<int>(state->size() - kLinkGameNameSize),
                                  static_cast<int>(machine.size())),
              static_cast<int>(kLinkStateSize + soundstate::kBlockSize));
    ASSERT_TRUE(peer.SendAndFlush({message(LinkMessageType::StateAck)}, kGuardSeconds)) << server.output();

    // Bigger than any message the link accepts: the transport refuses it
    // (and the sender's reliable channel stalls behind it, its own loss). The
    // refused piece goes out again; the server goes on with its frames after.
    peer.Send(raw(0, 1 << 20, 1 << 20), 1, 0);
    peer.Send(raw(0, 4 << 20, 4 << 20));
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.Resent(); })) << server.output();
    const uint32_t refused = peer.HighestFrame();
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.HighestFrame() > refused + 1; })) << server.output();
    EXPECT_EQ(server.wait(0), -1) << "the server ended:\n" << server.output();
    EXPECT_LT(server.residentKib(), kMaxResidentKib);
    EXPECT_EQ(peer.Count(LinkMessageType::State), 2u) << "a state nobody asked for";

    peer.Disconnect();
    EXPECT_EQ(server.wait(kGuardSeconds), 4) << server.output();
    EXPECT_NE(server.output().find("ignored a malformed message"), std::string::npos);
}

TEST_F(LinkHostile, ClientSurvivesAHostileServer)
{
    RawPeer peer;
    ASSERT_TRUE(peer.Listen());
    Player client({kDemo, "--frames", "1000000", "--period", "1000", "--link-client",
                   "127.0.0.1:" + std::to_string(peer.Port())},
                  log());
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.Count(LinkMessageType::RequestState) > 0; }))
        << client.output();

    std::mt19937 random(7);
    std::vector<uint8_t> noise(kLinkStateSize);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    LinkWriteU32(noise.data() + kLinkStateFrameOffset, 10); // keep the client's run going
    // Naming no game, as an earlier version's record: noise that names another is refused.
    LinkWriteU32(noise.data() + consolestate::kGameIdentityOffset, 0);

    ASSERT_TRUE(peer.SendAndFlush(malformedFraming(), kGuardSeconds)) << client.output();
    ASSERT_TRUE(peer.SendAndFlush(
                    {
                        stateMessage(kHostileGameName, {}), message(LinkMessageType::State, std::vector<uint8_t>(20, 0x41)),
                        stateMessage(kHostileGameName, std::vector<uint8_t>(500, 0xFF)),         // not an LZ4 block
                        stateMessage(kHostileGameName, compress(std::vector<uint8_t>(1000, 3))), // a block of the wrong size
                        stateMessage(kHostileGameName, compress(noise)),                         // a whole record of noise
                    },
                    kGuardSeconds))
        << client.output();
    // The record of noise loads: the client acknowledges it.
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.Count(LinkMessageType::StateAck) > 0; })) << client.output();
    EXPECT_TRUE(client.waitForText("loaded the server's state", kGuardSeconds)) << client.output();
    // Input nodes of every length and far-away frames, then frame numbers that
    // make the client run flat out on the noise it loaded.
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t length : {1u, 16u, 17u, 33u, 34u, 50u, 51u, 200u})
    {
        std::vector<uint8_t> payload(length, 0xFF);
        if (length >= 4) LinkWriteU32(payload.data(), 0x7FFFFFF0u);
        inputs.push_back(message(LinkMessageType::Input, payload));
    }
    for (int i = 0; i < 3000; ++i)
        inputs.push_back(message(LinkMessageType::Input, std::vector<uint8_t>(17, static_cast<uint8_t>(i))));
    inputs.push_back(message(LinkMessageType::Frame, u32s({100000, 0xDEADBEEFu})));
    inputs.push_back(message(LinkMessageType::Frame, u32s({0xFFFFFFFFu})));
    ASSERT_TRUE(peer.SendAndFlush(inputs, kGuardSeconds)) << client.output();
    // Flat out: the client's own frame reports climb.
    const uint32_t loaded = peer.HighestFrame();
    ASSERT_TRUE(peer.Pump(kGuardSeconds, [&] { return peer.HighestFrame() > loaded + 100; })) << client.output();
    ASSERT_TRUE(peer.SendAndFlush({message(LinkMessageType::Pause), message(LinkMessageType::Resume),
                                   message(LinkMessageType::ResumeAck), message(LinkMessageType::Frame, u32s({5}))},
                                  kGuardSeconds))
        << client.output();

    EXPECT_EQ(client.wait(0), -1) << "the client ended:\n" << client.output();
    EXPECT_LT(client.residentKib(), kMaxResidentKib);

    // A Quit still ends the link cleanly on the client's side.
    peer.Send(message(LinkMessageType::Quit));
    EXPECT_TRUE(peer.Pump(kGuardSeconds, [&] { return client.wait(0) != -1; })) << client.output();
    EXPECT_EQ(client.wait(0), 4) << client.output();
}

} // namespace
