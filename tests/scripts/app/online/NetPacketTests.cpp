// Packets: the framing table as a connection's reads hand it to the queues
// (through the read completion's own intake and delivery), the record and its
// encoders through the script API, and damaged streams.
#include <gtest/gtest.h>

#include <random>

#include "scripts/app/online/NetPacket.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/app/online/wire/Framing.h"
#include "scripts/app/online/wire/GzipInflate.h"
#include "tests/scripts/app/online/support/OnlineTestKit.h"
#include "tests/support/DamagedBytes.h"

namespace
{
using Kavrim::NetPacket;
using Kavrim::PacketIntake;
using Kavrim::ProtoSocketClient;
using Kavrim::ReceivedPacket;
using onlinetest::Bytes;
using onlinetest::Concat;
using onlinetest::Hex;
using onlinetest::ToHex;
using ScriptRuntime::ListObject;
using ScriptRuntime::Object;

// A packet carrying `body` as the link frames it.
Bytes Framed(int category, int type, const Bytes& body, bool compressedFlag = false)
{
    // `AppendPacket` writes the length prefix, the type byte and the body. The flag is set
    // afterwards, in the finished bytes, so a test can also flag a body that is not gzip. The type
    // byte sits right after the prefix, whose width depends on the body: 129 bytes plus the type
    // byte make 130, a two-byte prefix, so the flag goes into `out[2]`.
    Bytes out;
    OnlineWire::AppendPacket(out, category, type, body.data(), body.size());
    if (compressedFlag) out[OnlineWire::VarintSize(body.size() + 1)] |= OnlineWire::kCompressedBit;
    return out;
}

class OnlinePackets : public OnlineTest
{
protected:
    // "c,t[:hex]" per record, joined by ';'.
    static std::string Describe(ListObject* list)
    {
        // A null payload adds no colon, while an empty array would give "0,1:". An expectation of
        // "0,1" therefore also checks that the record has no payload array.
        std::string s;
        for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
        {
            // The element address points at the list's slot, and the slot holds the reference,
            // hence the second dereference.
            auto* p = *static_cast<NetPacket**>(ScriptRuntime::ListElementAddress(list, i));
            if (!s.empty()) s += ";";
            s.append(std::to_string(p->category)).append(",").append(std::to_string(p->type));
            if (p->payload) s.append(":").append(ToHex(BytesOf(p->payload)));
        }
        return s;
    }

    // One read: the bytes land where the intake wants them, the packets they
    // complete are built and queued as the reader thread does.
    bool Read(PacketIntake& intake, ProtoSocketClient* c, const Bytes& bytes, std::string* error = nullptr)
    {
        // The bytes go straight into the intake's buffer, so a single read must fit the space it
        // has free.
        EXPECT_LE(bytes.size(), intake.FreeSize());
        std::memcpy(intake.FreeData(), bytes.data(), bytes.size());
        std::vector<ReceivedPacket> batch;
        std::string why;
        const bool ok = intake.Receive(bytes.size(), batch, why);
        if (error) *error = why;
        // A failed read delivers nothing, not even packets that were completed ahead of the broken
        // one in the same bytes.
        if (ok) c->Deliver(batch);
        return ok;
    }

    // Goes through the script method by name, so its registration is exercised as well as the
    // queue. The damage test below calls the C++ member directly.
    std::string TakeFrames(ProtoSocketClient* c)
    {
        return Describe(static_cast<ListObject*>(Call(AppClass("ProtoSocketClient"), "TakeFramePackets", c)));
    }
    std::string TakeReplies(ProtoSocketClient* c)
    {
        return Describe(static_cast<ListObject*>(Call(AppClass("ProtoSocketClient"), "TakeReplyPackets", c)));
    }
};

TEST_F(OnlinePackets, ReadsBecomeQueuedRecords)
{
    const Bytes content = onlinetest::SamplePayload(300, 1);
    // With the type byte the length is 130, which encodes as 82 01: the low seven bits are 2 with
    // the continuation bit set, then 1 for 128. Cutting after 82 leaves the length itself
    // unfinished.
    const Bytes body129(129, 0x5a);
    // 0f is 15: the type byte 03 and 14 bytes of payload, which are the tag 0a, the length 0c and
    // twelve record bytes.
    const Bytes example = Hex("0f 03 0a 0c 00 01 02 03 04 05 06 07 08 09 0a 0b");
    struct Step
    {
        Bytes bytes;
        std::string frames, replies; // queued by this read
    };
    // The type byte holds the compressed flag in bit 7, the category in bits 5 and 6 and the type
    // in the low five bits. In the first case 01 28 is length 1 with category 1, type 8, and 03 21
    // 08 01 is length 3 with category 1, type 1 and payload 08 01. Category 0 goes to the frame
    // queue, the others to the reply queue. A lone 00 is a whole packet of length 0, read as 0,0.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"two packets in one read", {{Hex("01 28 03 21 08 01"), "", "1,8;1,1:08 01"}}},
        {"a 2-byte prefix split over two reads",
         {{Hex("82"), "", ""}, {Concat({Hex("01 21"), body129}), "", "1,1:" + ToHex(body129)}}},
        {"a body over three reads", {{Hex("05 03 0a"), "", ""}, {Hex("02 aa"), "", ""}, {Hex("bb"), "0,3:0a 02 aa bb", ""}}},
        {"00 to the frame queue", {{Hex("00"), "0,0", ""}}},
        {"01 28 to the reply queue", {{Hex("01 28"), "", "1,8"}}},
        {"81 with payload inflated", {{Framed(0, 1, onlinetest::Gzip(content), true), "0,1:" + ToHex(content), ""}}},
        {"81 without payload not", {{Hex("01 81"), "0,1", ""}}},
        {"the NetReq03 example", {{example, "0,3:" + ToHex(Bytes(example.begin() + 2, example.end())), ""}}},
        {"each queue keeps arrival order",
         {{Hex("02 00 01 01 28 02 00 02 01 3f 00"), "0,0:01;0,0:02;0,0", "1,8;1,31"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new client and intake for each case, so that half a packet or an untaken record cannot
        // leak into the next one.
        ProtoSocketClient* client = NewSocketClient();
        PacketIntake intake;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            ASSERT_TRUE(Read(intake, client, c.steps[i].bytes)) << "read " << i;
            EXPECT_EQ(TakeFrames(client), c.steps[i].frames) << "read " << i;
            EXPECT_EQ(TakeReplies(client), c.steps[i].replies) << "read " << i;
        }
        // The cases end on a packet boundary, so bytes still held here would mean that a length
        // was counted wrongly.
        EXPECT_EQ(intake.Reader().Filled(), 0u);
    }
}

// The example's payload is the request with its 12-byte record.
TEST_F(OnlinePackets, TheRequestExampleEncodesAndDecodes)
{
    Bytes record(12);
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i);
    Object* request = NewMessage("NetReq03");
    // Field 1 as bytes is what puts the tag 0a in front of the length 0c in the packet below.
    Set(request, 1, ByteArray(record));
    ScriptRuntime::Class* p = AppClass("NetPacket");
    int32_t category = 0, type = 3;
    // Value arguments go in by address and the message as the reference itself, so the two
    // integers must be named variables.
    auto* bytes = static_cast<ScriptRuntime::Array*>(Call(p, "Encode", nullptr, {&category, &type, request}));
    const Bytes packet = BytesOf(bytes);
    EXPECT_EQ(ToHex(packet), "0f 03 0a 0c 00 01 02 03 04 05 06 07 08 09 0a 0b");

    // Skips the length and the type byte. Two is right only while the length fits one varint byte,
    // as 15 does here.
    Object* decoded = Decode("NetReq03", Bytes(packet.begin() + 2, packet.end()));
    EXPECT_EQ(BytesOf(static_cast<ScriptRuntime::Array*>(Get(decoded, 1))), record);
}

TEST_F(OnlinePackets, EncodersThroughTheScriptApi)
{
    ScriptRuntime::Class* p = AppClass("NetPacket");
    auto header = [&](int32_t category, int32_t type) {
        return ToHex(BytesOf(static_cast<ScriptRuntime::Array*>(Call(p, "EncodeHeader", nullptr, {&category, &type}))));
    };
    // Category 0, type 0 without payload shrinks to a length of 0 with no type byte. Other headers
    // carry theirs: 1 * 32 + 8 is 0x28.
    EXPECT_EQ(header(0, 0), "00");
    EXPECT_EQ(header(0, 1), "01 01");
    EXPECT_EQ(header(1, 8), "01 28");
    // A message without bytes still carries its type byte.
    int32_t one = 1, four = 4;
    EXPECT_EQ(ToHex(BytesOf(static_cast<ScriptRuntime::Array*>(Call(p, "Encode", nullptr, {&one, &four, NewMessage("NetReq14")})))),
              "01 24");

    // Each pair is one step outside a limit: categories run from 0 to 3 (two bits) and types from
    // 0 to 31 (five bits). Unchecked, type 32 would spill into the category bits and read as
    // category 1, type 0.
    struct Bad
    {
        int32_t category, type;
    } const bad[] = {{4, 0}, {-1, 0}, {0, 32}, {1, -1}};
    for (const Bad& b : bad)
    {
        int32_t c = b.category, t = b.type;
        ScriptRuntime::ExceptionObject* e = CallRaising(p, "EncodeHeader", nullptr, {&c, &t});
        ASSERT_NE(e, nullptr) << c << "," << t;
        EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.ArgumentOutOfRangeException");
        // The full encoder must refuse the same pairs; here only the raising is checked, not the
        // exception's type.
        e = CallRaising(p, "Encode", nullptr, {&c, &t, NewMessage("NetReq14")});
        ASSERT_NE(e, nullptr) << c << "," << t;
    }

    // Without an online client's serializer there is nothing to encode with.
    Kavrim::SetNetSerializerSource(nullptr);
    // This comes last because the encodes above need the serializer source that has just been
    // cleared.
    ScriptRuntime::ExceptionObject* e = CallRaising(p, "Encode", nullptr, {&one, &four, NewMessage("NetReq14")});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.NullReferenceException");
}

TEST_F(OnlinePackets, RecordsFromTypeBytes)
{
    ScriptRuntime::Class* p = AppClass("NetPacket");
    Object* fresh = ScriptRuntime::NewObject(p);
    Call(p, ".ctor", fresh);
    // A null list counts as one without records.
    EXPECT_EQ(Describe(nullptr), "");
    auto describe = [](Object* o) {
        auto* n = static_cast<NetPacket*>(o);
        std::string s = std::to_string(n->category) + "," + std::to_string(n->type);
        return n->payload ? s + ":" + ToHex(BytesOf(n->payload)) : s;
    };
    EXPECT_EQ(describe(fresh), "0,0");
    // 0x28 >> 5 is 1 and 0x28 & 0x1f is 8.
    uint8_t byte = 0x28;
    EXPECT_EQ(describe(Call(p, "FromTypeByte", nullptr, {&byte})), "1,8");
    // The compressed bit must be masked off before the category is read: 0x81 >> 5 alone would
    // give 4, which is no category.
    byte = 0x81;
    EXPECT_EQ(describe(Call(p, "FromTypeByte", nullptr, {&byte})), "0,1");
    // The largest type byte without the flag: both parts at their maximum.
    byte = 0x7f;
    EXPECT_EQ(describe(Call(p, "FromTypeByte", nullptr, {&byte})), "3,31");

    const Bytes content = Hex("08 2a");
    // The flag alone decides whether the payload is inflated. The same content comes out of a gzip
    // body under 0x81 and of a plain body under 0x01, and a plain body under 0x81 raises.
    byte = 0x81;
    EXPECT_EQ(describe(Call(p, "FromTypeByteAndPayload", nullptr, {&byte, ByteArray(onlinetest::Gzip(content))})), "0,1:08 2a");
    byte = 0x01;
    EXPECT_EQ(describe(Call(p, "FromTypeByteAndPayload", nullptr, {&byte, ByteArray(content)})), "0,1:08 2a");
    byte = 0x81;
    ScriptRuntime::ExceptionObject* e = CallRaising(p, "FromTypeByteAndPayload", nullptr, {&byte, ByteArray(content)});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.InvalidOperationException");

    // Decompress: whole content, or one error past 1 MiB.
    EXPECT_EQ(BytesOf(static_cast<ScriptRuntime::Array*>(Call(p, "Decompress", nullptr, {ByteArray(onlinetest::Gzip(content))}))),
              content);
    // Eight times the limit once inflated, though small as gzip. Going past the limit must raise
    // and not return the first part of the content.
    const Bytes bomb = onlinetest::Gzip(Bytes(size_t(8) << 20, 0), 9);
    e = CallRaising(p, "Decompress", nullptr, {ByteArray(bomb)});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.InvalidOperationException");
}

// Read completions that end the connection: the intake says why, and nothing
// of the broken read reaches a queue.
TEST_F(OnlinePackets, BrokenStreamsEndTheReadWithAReason)
{
    // Zeros compress so well that the packet itself stays small; what ends the read is the
    // inflated size.
    const Bytes bomb = onlinetest::Gzip(Bytes(size_t(64) << 20, 0), 9);
    // The length cases fail on the prefix alone, before any body arrives. Six bytes are one more
    // than a 32-bit varint can need. ff ff ff ff 1f is 2^33 - 1, and 80 80 80 80 08 is 8 << 28, or
    // 2^31. fe ff 3f is 126 + 127 * 128 + 63 * 16384 = 1048574, which with its three prefix bytes
    // comes to one byte more than 1 MiB.
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a gzip bomb", Framed(0, 1, bomb, true)},
        {"a payload that is not gzip", Framed(1, 2, Hex("08 01"), true)},
        {"six length bytes", Hex("80 80 80 80 80 00")},
        {"a length above 32 bits", Hex("ff ff ff ff 1f")},
        {"a length of 2^31", Hex("80 80 80 80 08")},
        {"a packet longer than the buffer", Hex("fe ff 3f")},
    };
    for (const auto& c : cases)
    {
        ProtoSocketClient* client = NewSocketClient();
        PacketIntake intake;
        std::string why;
        EXPECT_FALSE(Read(intake, client, c.bytes, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_EQ(TakeFrames(client) + TakeReplies(client), "") << c.name;
    }
}

// Damaged streams of every kind of packet, in random reads: the intake either
// goes on or stops with a reason; every record it hands over is whole.
TEST_F(OnlinePackets, DamagedStreamsNeverCrash)
{
    Bytes stream;
    // The fixed seed makes a failing run repeatable. The same generator later picks the read
    // sizes, so changing the number of draws here changes those too.
    std::mt19937 rng(3);
    for (int i = 0; i < 30; ++i)
    {
        const Bytes body = onlinetest::SamplePayload(rng() % 60, i);
        const bool compressed = rng() % 4 == 0;
        stream = Concat({stream, Framed(int(rng() % 4), int(rng() % 32), compressed ? onlinetest::Gzip(body) : body, compressed)});
        // Mixes in packets of length 0, which a stream of framed bodies would seldom contain.
        if (rng() % 5 == 0) stream = Concat({stream, Hex("00")});
    }
    ProtoSocketClient* client = NewSocketClient();
    testsupport::ForEachDamagedCopy(onlinetest::DamageableBytes(stream), "VR_ONLINE_FUZZ_RUNS", 300, 29u,
                                    [&](const onlinetest::DamageableBytes& damaged) {
        // The intake is new for each damaged copy because one that has reported an error is not
        // read into again. The client is shared, so its queues are emptied after each copy.
        PacketIntake intake;
        for (size_t at = 0; at < damaged.size();)
        {
            // Reads of 1 to 97 bytes, cut to what is left, so that packets break at varying
            // places: in the prefix, before the type byte or inside the body.
            const size_t n = std::min<size_t>(1 + rng() % 97, damaged.size() - at);
            if (!Read(intake, client, Bytes(damaged.begin() + at, damaged.begin() + at + n))) break;
            at += n;
        }
        // Taken after a broken stream as well: records from the reads before the break were
        // delivered and have to pass the checks too.
        ListObject* frames = client->TakeFramePackets();
        ListObject* replies = client->TakeReplyPackets();
        for (ListObject* list : {frames, replies})
            for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
            {
                auto* p = *static_cast<NetPacket**>(ScriptRuntime::ListElementAddress(list, i));
                ASSERT_TRUE(p->category >= 0 && p->category < 4 && p->type >= 0 && p->type < 32);
                // Holds in both directions: category 0 is found only in the frame list, and the
                // frame list holds nothing else.
                ASSERT_EQ(p->category == 0, list == frames);
                ASSERT_LE(ScriptRuntime::GetArrayLength(p->payload), int32_t(OnlineWire::kMaxInflatedSize));
            }
    });
}
} // namespace
