// The online link's framing in plain C++: varints, length prefixes, bare and
// full packets, and the reader that cuts a stream into packets in one buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scripts/app/online/wire/Framing.h"
#include "tests/scripts/app/online/support/WireBytes.h"
#include "tests/support/DamagedBytes.h"

namespace
{
using namespace OnlineWire;
using onlinetest::Bytes;
using onlinetest::Hex;
using onlinetest::ToHex;

// A received packet, copied out of the reader.
struct Got
{
    int category, type;
    bool compressed;
    // Kept apart from the bytes, so that a packet without a payload differs from one whose payload
    // is empty.
    bool hasPayload;
    Bytes payload;
    // Compares payloads byte by byte, which lets whole packet lists be checked with one EXPECT_EQ.
    bool operator==(const Got&) const = default;
};

// GoogleTest finds this through the type's namespace and prints packets with it when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Got& g)
{
    return os << "(" << g.category << "," << g.type << (g.compressed ? ",gz" : "") << ") "
              << (g.hasPayload ? ToHex(g.payload) : std::string("no payload"));
}

// The callback given to the reader. It copies the payload because the packet points to bytes it
// does not own, and the reader reuses its buffer for later reads.
struct Collector
{
    std::vector<Got> packets;
    void operator()(const Packet& p)
    {
        const PacketKind k = SplitTypeByte(p.typeByte);
        packets.push_back({k.category, k.type, k.compressed, p.hasPayload, Bytes(p.payload, p.payload + p.payloadSize)});
    }
};

TEST(OnlineVarint, WritesSevenBitsAtATimeLowestFirst)
{
    // 300 shows the split: its low seven bits are 0x2c, sent as ac with the continuation bit, and
    // 300 >> 7 leaves 02. The largest 64-bit value needs nine groups of seven bits and one more
    // bit, hence ten bytes ending in 01.
    struct Case
    {
        uint64_t value;
        const char* hex;
    } const cases[] = {
        {0, "00"}, {1, "01"}, {127, "7f"}, {128, "80 01"}, {300, "ac 02"}, {16383, "ff 7f"}, {16384, "80 80 01"},
        {0xFFFFFFFFu, "ff ff ff ff 0f"}, {~uint64_t(0), "ff ff ff ff ff ff ff ff ff 01"},
    };
    for (const Case& c : cases)
    {
        Bytes out;
        AppendVarint(out, c.value);
        EXPECT_EQ(ToHex(out), c.hex) << c.value;
        EXPECT_EQ(VarintSize(c.value), out.size()) << c.value;
    }
}

// Four bytes carry 28 bits, so just four bits of the fifth fit in 32. A fifth byte of 0f is
// therefore the highest accepted, and 10 would set bit 32.
TEST(OnlineVarint, LengthPrefixesAreFiveBytesOf32BitsAtMost)
{
    struct Case
    {
        const char* hex;
        PrefixStatus status;
        uint32_t value;
        // Bytes taken by the prefix alone: "0f 03" has size 1, as 03 already belongs to the
        // packet.
        size_t size;
    } const cases[] = {
        {"00", PrefixStatus::kComplete, 0, 1},
        {"0f 03", PrefixStatus::kComplete, 15, 1},
        {"80 01", PrefixStatus::kComplete, 128, 2},
        {"80", PrefixStatus::kIncomplete, 0, 0},
        {"", PrefixStatus::kIncomplete, 0, 0},
        {"ff ff ff ff", PrefixStatus::kIncomplete, 0, 0},
        {"ff ff ff ff 0f", PrefixStatus::kComplete, 0xFFFFFFFFu, 5},
        {"80 80 80 80 00", PrefixStatus::kComplete, 0, 5}, // padded, still five bytes
        {"ff ff ff ff 10", PrefixStatus::kMalformed, 0, 0}, // above 32 bits
        {"ff ff ff ff 8f", PrefixStatus::kMalformed, 0, 0}, // a sixth byte would follow
        {"80 80 80 80 80 00", PrefixStatus::kMalformed, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Bytes b = Hex(c.hex);
        const LengthPrefix p = ReadLengthPrefix(b.data(), b.size());
        EXPECT_EQ(int(p.status), int(c.status)) << c.hex;
        // Value and size are compared for complete prefixes only; the zeros in the other rows are
        // fillers.
        if (c.status == PrefixStatus::kComplete)
        {
            EXPECT_EQ(p.value, c.value) << c.hex;
            EXPECT_EQ(p.size, c.size) << c.hex;
        }
    }
}

TEST(OnlinePacketWriting, BarePacketsAndPacketsWithBodies)
{
    // Two bytes hold the longest bare packet, a length of 1 and the type byte. (0,0) is the
    // exception, written as a zero length with no type byte.
    uint8_t two[2];
    EXPECT_EQ(ToHex(two, WriteBarePacket(two, 0, 0)), "00");
    EXPECT_EQ(ToHex(two, WriteBarePacket(two, 0, 1)), "01 01");
    // The category sits above five bits of type: 1 * 32 + 8 = 40, or 28 in hex. The highest pair,
    // 3 and 31, gives 7f and leaves the top bit free for the compressed flag.
    EXPECT_EQ(ToHex(two, WriteBarePacket(two, 1, 8)), "01 28");
    EXPECT_EQ(ToHex(two, WriteBarePacket(two, 3, 31)), "01 7f");

    Bytes out;
    const Bytes body = Hex("0a 0c 00 01 02 03 04 05 06 07 08 09 0a 0b");
    // The length counts the type byte too: 14 bytes of body and 1 of type give 15, the leading 0f.
    AppendPacket(out, 0, 3, body.data(), body.size());
    EXPECT_EQ(ToHex(out), "0f 03 0a 0c 00 01 02 03 04 05 06 07 08 09 0a 0b");
    // A message with no bytes still has its type byte, (0,0) included.
    out.clear();
    AppendPacket(out, 0, 0, nullptr, 0);
    EXPECT_EQ(ToHex(out), "01 00");
    // Bodies of 127 bytes and more take a longer prefix.
    out.clear();
    const Bytes big(200, 0x55);
    // 200 + 1 = 201 is 128 + 73, so the prefix is c9 01; the type byte 27 is category 1, type 7.
    AppendPacket(out, 1, 7, big.data(), big.size());
    ASSERT_EQ(out.size(), 2u + 1 + 200);
    EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 3)), "c9 01 27");
}

// Reads of a stream given as chunks; each chunk is one read.
struct ReadStep
{
    std::string bytes;   // hex
    std::string packets; // what this read completes: "c,t[z][:hex]" joined by ';'
    // -1 while no length has been read; otherwise the length from the prefix, type byte included.
    int64_t pending;     // the pending length after it
    // A prefix that was read completely no longer counts: after "05 23 0a" the two bytes 23 0a
    // remain. An incomplete prefix does count, as with a lone 82.
    size_t filled;       // bytes left in the buffer after it
};

struct ReadCase
{
    std::string name;
    std::vector<ReadStep> steps;
};

// Starting at an index lets the caller describe just the packets the latest read completed. The
// colon appears for any payload, so an empty one would still differ from none.
std::string Describe(const std::vector<Got>& packets, size_t from)
{
    std::string s;
    for (size_t i = from; i < packets.size(); ++i)
    {
        if (!s.empty()) s += ";";
        const Got& g = packets[i];
        s.append(std::to_string(g.category)).append(",").append(std::to_string(g.type));
        if (g.compressed) s.append("z");
        if (g.hasPayload) s.append(":").append(ToHex(g.payload));
    }
    return s;
}

// The trailing space does no harm, because Hex skips it.
std::string RepeatHex(const char* byte, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) (s += byte) += ' ';
    return s;
}

TEST(OnlinePacketReader, CutsReadsIntoPackets)
{
    // With its type byte this body has length 130, just past what a one-byte prefix can express.
    const std::string body129 = RepeatHex("5a", 129);
    // The steps of a case share one reader, so what one read leaves over is the start of the next.
    // In the compressed case, 81 is the flag 80 plus type 1, shown as "0,1z"; the payload 1f 8b is
    // handed out as it came, not unpacked.
    const ReadCase cases[] = {
        {"two packets in one read", {{"01 28 03 21 08 01", "1,8;1,1:08 01", -1, 0}}},
        // Length 130 takes the prefix 82 01.
        {"a 2-byte prefix split over two reads",
         {{"82", "", -1, 1}, {"01 21 " + body129, "1,1:" + ToHex(Hex(body129)), -1, 0}}},
        {"a body over three reads",
         {{"05 23 0a", "", 5, 2}, {"02 aa", "", 5, 4}, {"bb", "1,3:0a 02 aa bb", -1, 0}}},
        {"the empty packet", {{"00", "0,0", -1, 0}}},
        {"a bare reply packet", {{"01 28", "1,8", -1, 0}}},
        {"the compressed flag with and without payload", {{"03 81 1f 8b 01 81", "0,1z:1f 8b;0,1z", -1, 0}}},
        {"empty packets around a full one", {{"00 02 20 07 00", "0,0;1,0:07;0,0", -1, 0}}},
        {"a prefix alone stays pending", {{"03", "", 3, 0}}},
        {"half a varint stays in the buffer", {{"01 28 80", "1,8", -1, 1}, {"01", "", 128, 0}}},
        {"the request example",
         {{"0f 03 0a 0c 00 01 02 03 04 05 06 07 08 09 0a 0b", "0,3:0a 0c 00 01 02 03 04 05 06 07 08 09 0a 0b", -1, 0}}},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PacketReader reader;
        Collector got;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const ReadStep& step = c.steps[i];
            const size_t before = got.packets.size();
            const Bytes bytes = Hex(step.bytes);
            // A packet cut short is no error; the reader keeps what it has and waits for more.
            EXPECT_EQ(reader.Feed(bytes.data(), bytes.size(), got), FrameError::kNone);
            EXPECT_EQ(Describe(got.packets, before), step.packets) << "read " << i;
            EXPECT_EQ(reader.PendingLength(), step.pending) << "read " << i;
            EXPECT_EQ(reader.Filled(), step.filled) << "read " << i;
        }
    }
}

// A length the receiver can never complete ends the stream as soon as its
// prefix is read, not once the peer has filled the buffer.
TEST(OnlinePacketReader, BadLengthsFailAtTheirPrefix)
{
    // Packets ahead of the bad prefix are still delivered. "ff ff ff ff 0f" is a well-formed
    // prefix, yet its value is refused as a length. "fe ff 3f" is 1048574, and its three prefix
    // bytes bring the total to 1048577, one more than 1 MiB.
    struct Case
    {
        const char* hex;
        FrameError error;
        size_t packetsBefore;
    } const cases[] = {
        {"01 28 80 80 80 80 80 00", FrameError::kMalformedLength, 1}, // six bytes
        {"ff ff ff ff 1f", FrameError::kMalformedLength, 0},          // above 32 bits
        {"80 80 80 80 08", FrameError::kLengthTooLarge, 0},           // 2^31
        {"ff ff ff ff 0f", FrameError::kLengthTooLarge, 0},
        {"fe ff 3f", FrameError::kPacketTooLong, 0},                  // 1 MiB - 2 + 3-byte prefix
        {"00 80 80 40", FrameError::kPacketTooLong, 1},               // exactly 1 MiB after its prefix
    };
    for (const Case& c : cases)
    {
        PacketReader reader;
        Collector got;
        const Bytes b = Hex(c.hex);
        EXPECT_EQ(reader.Feed(b.data(), b.size(), got), c.error) << c.hex;
        EXPECT_EQ(got.packets.size(), c.packetsBefore) << c.hex;
        // Each error tested here must have a text of its own, distinct from the one for no error.
        EXPECT_STRNE(DescribeFrameError(c.error), DescribeFrameError(FrameError::kNone));
    }
}

// The largest packet that fits, prefix included, arrives whole; one byte more
// could never complete.
TEST(OnlinePacketReader, APacketFillingTheWholeBufferStillArrives)
{
    // The prefix takes part of the buffer, so length and prefix together fill it exactly. The
    // assertion below confirms the three bytes assumed here.
    const size_t length = kReceiveBufferSize - 3; // a 3-byte prefix
    Bytes stream;
    AppendVarint(stream, length);
    ASSERT_EQ(stream.size(), 3u);
    stream.push_back(MakeTypeByte(0, 2));
    // Starts at 1 because the type byte is the first of the counted bytes. The last byte is then
    // (length - 1) * 7 cut to eight bits, which is checked at the end.
    for (size_t i = 1; i < length; ++i) stream.push_back(uint8_t(i * 7));

    PacketReader reader;
    size_t payloadSize = 0;
    uint8_t last = 0;
    int packets = 0;
    auto onPacket = [&](const Packet& p) {
        ++packets;
        payloadSize = p.payloadSize;
        last = p.payload[p.payloadSize - 1];
    };
    // In reads of odd sizes, so that the tail moves to the front many times.
    size_t at = 0;
    // The reads grow as 1, 4, 13, 40 and so on, cut to what is left of the stream and to the free
    // space.
    for (size_t step = 1; at < stream.size(); step = step * 3 + 1)
    {
        const size_t n = std::min({step, stream.size() - at, reader.FreeSize()});
        // A zero-byte step would make no progress and loop forever, so a full buffer without a
        // packet fails the test here.
        ASSERT_GT(n, 0u);
        // Writes straight into the reader's free space and then reports the count through Receive,
        // as a socket read would. Feed takes bytes held elsewhere.
        std::memcpy(reader.FreeData(), stream.data() + at, n);
        ASSERT_EQ(reader.Receive(n, onPacket), FrameError::kNone);
        at += n;
    }
    EXPECT_EQ(packets, 1);
    // The type byte is part of the length but not of the payload.
    EXPECT_EQ(payloadSize, length - 1);
    EXPECT_EQ(last, uint8_t((length - 1) * 7));

    Bytes tooLong;
    // One more than the largest length has to fail from its prefix alone, without any body bytes.
    AppendVarint(tooLong, length + 1);
    PacketReader second;
    EXPECT_EQ(second.Feed(tooLong.data(), tooLong.size(), onPacket), FrameError::kPacketTooLong);
}

// Random packets in random reads give the same packets as one read of the lot.
TEST(OnlinePacketReader, AnySplitOfAStreamGivesTheSamePackets)
{
    // The fixed seed gives the same packets and splits in each run, so a failing round can be
    // repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round)
    {
        Bytes stream;
        std::vector<Got> sent;
        // Counts down to and including 0, so a round has 1 to 30 packets.
        for (int i = int(rng() % 30); i >= 0; --i)
        {
            const int category = int(rng() % 4), type = int(rng() % 32);
            // About a quarter of the bodies may reach 399 bytes, so that two-byte prefixes occur
            // and can be split between reads.
            const size_t size = rng() % 4 == 0 ? rng() % 400 : rng() % 20;
            Bytes body(size);
            for (uint8_t& b : body) b = uint8_t(rng());
            if (rng() % 5 == 0)
            {
                uint8_t bare[2];
                stream.insert(stream.end(), bare, bare + WriteBarePacket(bare, category, type));
                sent.push_back({category, type, false, false, {}});
            }
            else
            {
                AppendPacket(stream, category, type, body.data(), body.size());
                // A packet with an empty body arrives as its type byte alone, which the reader
                // reports as having no payload. The compressed flag is false because these
                // categories and types leave the top bit clear.
                sent.push_back({category, type, false, !body.empty(), body});
            }
        }
        // Ample for one packet: at most 2 prefix bytes, 1 type byte and 399 bytes of body.
        PacketReader reader(4096);
        Collector got;
        for (size_t at = 0; at < stream.size();)
        {
            // Reads of 1 to 64 bytes cut through prefixes and bodies alike, and can also hold
            // several short packets.
            const size_t n = std::min<size_t>(1 + rng() % 64, stream.size() - at);
            ASSERT_EQ(reader.Feed(stream.data() + at, n, got), FrameError::kNone);
            at += n;
        }
        EXPECT_EQ(got.packets, sent) << "round " << round;
        // Once the last packet is out, no bytes and no pending length may remain.
        EXPECT_EQ(reader.Filled(), 0u);
        EXPECT_EQ(reader.PendingLength(), -1);
    }
}

// Damaged streams, in random reads and a small buffer: every packet handed out
// lies inside what was received, and the reader ends in one clear error or none.
TEST(OnlinePacketReader, DamagedStreamsNeverReadPastTheirBytes)
{
    Bytes stream;
    std::mt19937 rng(11);
    for (int i = 0; i < 60; ++i)
    {
        // An undamaged packet takes at most 51 bytes, so the 256-byte buffer below has room for
        // it; a damaged prefix can claim far more.
        Bytes body(rng() % 50);
        for (uint8_t& b : body) b = uint8_t(rng());
        AppendPacket(stream, int(rng() % 4), int(rng() % 32), body.data(), body.size());
    }
    // The generator is shared by reference, so the split points go on changing from one damaged
    // copy to the next.
    testsupport::ForEachDamagedCopy(onlinetest::DamageableBytes(stream), "VR_ONLINE_FUZZ_RUNS", 300, 17u,
                                    [&](const onlinetest::DamageableBytes& damaged) {
        PacketReader reader(256);
        size_t delivered = 0;
        auto onPacket = [&](const Packet& p) {
            // Counts one byte besides the payload: the type byte or, for the empty packet, its
            // zero length. The sum can therefore never exceed the bytes of the stream, and a
            // larger one means bytes were made up or delivered twice.
            delivered += p.payloadSize + 1;
            // A failed assertion in here leaves just this callback; the read loop goes on.
            ASSERT_LE(delivered, damaged.size());
            if (p.hasPayload)
            {
                ASSERT_NE(p.payload, nullptr);
                // The volatile store keeps the compiler from dropping the read, so a payload that
                // ends outside valid memory can show up here, above all under a memory checker.
                volatile uint8_t touch = p.payload[p.payloadSize - 1];
                (void)touch;
            }
        };
        FrameError e = FrameError::kNone;
        // Stops at the first error, since framing is lost from there on. Reaching the end without
        // one is fine too, as damage may hit only payload bytes.
        for (size_t at = 0; at < damaged.size() && e == FrameError::kNone;)
        {
            // The free space is part of the limit because memcpy below writes straight into the
            // reader's buffer.
            const size_t n = std::min<size_t>({1 + rng() % 40, damaged.size() - at, reader.FreeSize()});
            ASSERT_GT(n, 0u) << "a reader without error always has room";
            std::memcpy(reader.FreeData(), damaged.data() + at, n);
            e = reader.Receive(n, onPacket);
            at += n;
        }
        EXPECT_LE(reader.Filled(), reader.Capacity());
    });
}
} // namespace
