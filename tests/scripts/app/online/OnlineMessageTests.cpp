// The online message set through ProtoSerializer's script API: the byte
// vectors of the set's rules as one table (each encoding also read back by
// protoc against the schema), type keys, the per-key writers and readers,
// decoding errors, and damaged payloads.
#include <gtest/gtest.h>

#include <functional>

#include "scripts/app/online/OnlineMessages.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/online/support/OnlineTestKit.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
using onlinetest::Bytes;
using onlinetest::Hex;
using ScriptRuntime::Object;

// A subclass of a known message. GetKey finds its base's key, yet the writer must refuse it, since
// the extra field has no place in the encoding.
struct DerivedNetData : Kavrim::NetData
{
    int32_t extra;
};

class OnlineMessages : public OnlineTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        // The class is registered under a namespace of its own, which is why lookups of it pass
        // "OnlineTests" as well as the name.
        m.DefineClass<DerivedNetData>("OnlineTests", "DerivedNetData")
            .Parent<Kavrim::NetData>()
            .Field("extra", &DerivedNetData::extra);
    }

protected:
    // One row: a message made (or decoded) and what it encodes to afterwards.
    struct Row
    {
        std::string name;
        const char* type;
        // Returns the message, or sets the exception when decoding fails; Encoding then never
        // touches the returned object.
        std::function<Object*(OnlineMessages&, ScriptRuntime::ExceptionObject**)> make;
        std::string encoding;    // hex, or "error: <exception class>" where making or encoding fails
        std::string protocText;  // protoc --decode's text of the encoding ("" for none)
        // Runs on the message before it is encoded, for facts the bytes can't show, such as a
        // field being null.
        std::function<void(OnlineMessages&, Object*)> check = nullptr;
    };

    // Two tests walk this table: one compares the encodings, the other gives the same bytes to
    // protoc. A row whose encoding changes needs its protoc text changed with it.
    static std::vector<Row> Rows()
    {
        using E = ScriptRuntime::ExceptionObject;
        const std::string refused = "error: System.InvalidOperationException";
        // Both helpers return a closure that keeps the bare pointers, so their arguments must
        // outlive the table, as string literals do.
        auto fresh = [](const char* type) { return [type](OnlineMessages& t, E**) { return t.NewMessage(type); }; };
        auto decoded = [](const char* type, const char* hex) {
            return [type, hex](OnlineMessages& t, E** e) { return t.Decode(type, Hex(hex), e); };
        };
        return {
            {"a new NetReply0 writes field 1 only", "NetReply0", fresh("NetReply0"), "08 00", "field1: false\n"},
            {"NetReply0 field 9 set to 1 is still not written", "NetReply0",
             [](OnlineMessages& t, E**) {
                 // 1 is what the constructor already puts in field 9, and the writer compares
                 // values, so setting it by hand makes no difference.
                 Object* m = t.NewMessage("NetReply0");
                 t.Set(m, 9, int32_t(1));
                 return m;
             },
             "08 00", "field1: false\n"},
            {"NetReply0 field 9 set to 2 is written", "NetReply0",
             [](OnlineMessages& t, E**) {
                 // The header is 9 * 8 + 0 = 72, hex 48, for field 9 as a varint; the value 2
                 // follows.
                 Object* m = t.NewMessage("NetReply0");
                 t.Set(m, 9, int32_t(2));
                 return m;
             },
             "08 00 48 02", "field1: false\nfield9: 2\n"},
            {"a new NetStatus fails: 0 is no status code", "NetStatus", fresh("NetStatus"), refused, ""},
            {"NetStatus code 1 with the empty text", "NetStatus",
             [](OnlineMessages& t, E**) {
                 Object* m = t.NewMessage("NetStatus");
                 t.Set(m, 1, int32_t(1));
                 return m;
             },
             "08 01", "field1: NET_STATUS_CODE_1\n"},
            {"NetReq17 frame 0 is still written", "NetReq17", fresh("NetReq17"), "08 00", "field1: 0\n"},
            {"NetReq10 field 1 empty is written with length 0", "NetReq10",
             [](OnlineMessages& t, E**) {
                 // Here null and empty differ: an empty text is written as header 0a and length 0,
                 // a null one not at all.
                 Object* m = t.NewMessage("NetReq10");
                 t.Set(m, 1, t.Text(""));
                 return m;
             },
             "0a 00", "field1: \"\"\n"},
            {"NetReq10 field 1 never set is not written", "NetReq10", fresh("NetReq10"), "", ""},
            {"decoding NetStatus code 7 fails", "NetStatus", decoded("NetStatus", "08 07"), refused, ""},
            {"NetStatus code 3 keeps field 5 and writes it after field 2", "NetStatus",
             decoded("NetStatus", "08 03 2a 01 78 12 01 61"), "08 03 12 01 61 2a 01 78",
             "field1: NET_STATUS_CODE_3\nfield2: \"a\"\n5: \"x\"\n"},
            {"an empty payload as NetReply2 has no status", "NetReply2", decoded("NetReply2", ""), "", "",
             [](OnlineMessages& t, Object* m) { EXPECT_EQ(t.Get(m, 1), nullptr); }},
            {"NetData field 2 twice (3 + 4 bytes) is one 7-byte field", "NetData",
             decoded("NetData", "12 03 01 02 03 12 04 04 05 06 07"), "12 07 01 02 03 04 05 06 07",
             "field2: \"\\001\\002\\003\\004\\005\\006\\007\"\n"},
            {"NetData field 1 = -1 is the ten-byte varint", "NetData",
             [](OnlineMessages& t, E**) {
                 // A negative int32 is extended to 64 bits before it is written. Nine ff bytes
                 // carry 63 bits and the final 01 carries the last one.
                 Object* m = t.NewMessage("NetData");
                 t.Set(m, 1, int32_t(-1));
                 return m;
             },
             "08 ff ff ff ff ff ff ff ff ff 01", "field1: -1\n"},
            {"a derived type is refused", "NetData",
             [](OnlineMessages& t, E**) {
                 // Making the object succeeds; the refusal comes later, when Encoding passes it to
                 // EncodeHex.
                 ScriptRuntime::Class* k = t.AppClass("DerivedNetData", "OnlineTests");
                 Object* m = ScriptRuntime::NewObject(k);
                 t.Call(k, ".ctor", m);
                 return m;
             },
             refused, ""},
            {"an unset match kind fails", "NetReq13", fresh("NetReq13"), refused, ""},
            {"a boolean of 2 fails", "NetReply0", decoded("NetReply0", "08 02"), refused, ""},
            {"a nested status is written with its own rules", "NetReply0",
             [](OnlineMessages& t, E**) {
                 // Field 7's header is 7 * 8 + 2 = 58, hex 3a. The length 6 is two bytes for the
                 // code and four for the text, and field 9 is absent because it still holds its
                 // default.
                 Object* m = t.NewMessage("NetReply0");
                 Object* status = t.NewMessage("NetStatus");
                 t.Set(status, 1, int32_t(4));
                 t.Set(status, 2, t.Text("p1"));
                 t.Set(m, 1, true);
                 t.Set(m, 7, status);
                 return m;
             },
             "08 01 3a 06 08 04 12 02 70 31", "field1: true\nfield7 {\n  field1: NET_STATUS_CODE_4\n  field2: \"p1\"\n}\n"},
            {"a nested status occurring twice merges into one", "NetReply2",
             decoded("NetReply2", "0a 02 08 02 0a 03 12 01 62"), "0a 05 08 02 12 01 62",
             "field1 {\n  field1: NET_STATUS_CODE_2\n  field2: \"b\"\n}\n"},
        };
    }

    std::string Encoding(const Row& row)
    {
        ScriptRuntime::ExceptionObject* e = nullptr;
        Object* m = row.make(*this, &e);
        // Failures while decoding get the same form that EncodeHex gives to failures while
        // encoding, so one expected string covers both.
        if (e) return "error: " + ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e));
        if (row.check) row.check(*this, m);
        return EncodeHex(m);
    }
};

TEST_F(OnlineMessages, ByteVectors)
{
    for (const Row& row : Rows()) EXPECT_EQ(Encoding(row), row.encoding) << row.name;
}

// Each encoding read by protoc against the schema gives the expected fields.
TEST_F(OnlineMessages, EncodingsDecodeWithProtocAgainstTheSchema)
{
    testsupport::TempFolder folder("online-protoc");
    for (const Row& row : Rows())
    {
        // A refused message has no bytes to decode. An empty encoding is not skipped: protoc must
        // accept it and print nothing.
        if (row.encoding.rfind("error", 0) == 0) continue;
        const std::string input = folder.path("message.bin");
        testsupport::writeFile(input, Hex(row.encoding));
        // The shell is there to redirect the file to protoc's input. Arguments after the script
        // start at $0, so protoc is $0, the type $1, the schema folder $2 and the input $3; exec
        // makes the exit code protoc's own.
        const testsupport::RunResult r = testsupport::runProgram(
            "/bin/sh",
            {"-c", "exec \"$0\" --decode=\"$1\" --proto_path=\"$2\" online.proto < \"$3\"", VR_PROTOC,
             std::string("kavrim.online.") + row.type, VR_ONLINE_PROTO_DIR, input},
            60);
        ASSERT_EQ(r.exitCode, 0) << row.name << "\n" << r.describe();
        EXPECT_EQ(r.output, row.protocText) << row.name;
    }
}

TEST_F(OnlineMessages, KeysFollowTheTypeTable)
{
    // The position in this list is the key, so the order matters: NetData is 0 and NetReq17 is 21.
    const char* names[] = {"NetData",   "NetSingleCode", "NetData2", "NetReq03",  "NetEmpty",      "NetReq10",
                           "NetReply0", "NetStatus",     "NetStatusCode", "NetReply2", "NetReq13", "NetReply3",
                           "NetReq14",  "NetReply4",     "NetMatchKind",  "NetReq11", "NetReply1", "NetPeer",
                           "NetReply6", "NetReply5",     "NetSignedCode", "NetReq17"};
    ScriptRuntime::Class* s = AppClass("ProtoSerializer");
    for (int32_t key = 0; key < 22; ++key)
    {
        Object* boxed = Call(s, "GetKey", serializer, {TypeOf(names[key])});
        EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(boxed)), key) << names[key];
    }
    // A subtype finds its base's key (whose writer refuses it); others have none.
    Object* derived = ScriptRuntime::SystemTypeFromClass(AppClass("DerivedNetData", "OnlineTests"));
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(s, "GetKey", serializer, {derived}))), 0);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(s, "GetKey", serializer, {TypeOf("NetPacket")}))), -1);
}

TEST_F(OnlineMessages, KeysOutsideTheTableWriteNothingAndReadNoObject)
{
    Object* data = NewMessage("NetData");
    // The message has something to write, so an empty result below comes from the key and not from
    // an empty message.
    Set(data, 1, int32_t(5));
    // -1 is what GetKey answers for a type outside the set, and 22 is the first number past the
    // last key.
    for (int32_t key : {-1, 22, 1000})
    {
        EXPECT_EQ(serializer->EncodeByKey(key, data), "") << key;
        const Bytes b = Hex("08 05");
        // The bytes are well formed and key 0 would read them as field 1 = 5, so null can only
        // come from the key.
        EXPECT_EQ(serializer->DecodeByKey(key, nullptr, b.data(), b.size()), nullptr) << key;
    }
    // Serialize itself refuses a type outside the set rather than send nothing.
    EXPECT_EQ(EncodeHex(NewMessage("NetPacket")), "error: System.InvalidOperationException");
}

// Enumeration keys carry the value as field 1, checked against the enumeration.
TEST_F(OnlineMessages, EnumerationKeysCarryTheirValueAsField1)
{
    struct Case
    {
        int32_t key;
        // Negative values are sign-extended as in messages: -8 ends in the seven bits 1111000,
        // which with the continuation bit give f8, followed by eight ff and 01.
        int32_t value;
        const char* hex; // "" where the value is refused
    } const cases[] = {
        {1, 1, "08 01"},
        {8, 6, "08 06"},
        {14, 2, "08 02"},
        {20, -8, "08 f8 ff ff ff ff ff ff ff ff 01"},
        {20, 0, ""},
        {8, 7, ""},
        {1, 2, ""},
    };
    for (const Case& c : cases)
    {
        // The value is boxed as the enumeration's own class, so the writer sees the type that
        // belongs to the key.
        Object* boxed = ScriptRuntime::Box(Kavrim::NetClassForKey(c.key), &c.value);
        std::string hex;
        try
        {
            const std::string bytes = serializer->EncodeByKey(c.key, boxed);
            hex = onlinetest::ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
        catch (const ScriptRuntime::ScriptThrow&)
        {
            // EncodeByKey is called directly here, so a refusal arrives as a C++ throw and not as
            // EncodeHex's error text.
            hex = "";
        }
        EXPECT_EQ(hex, c.hex) << c.key << " " << c.value;
        // A refused value has no encoding to read back.
        if (!*c.hex) continue;
        const Bytes b = Hex(c.hex);
        // With no target object given, the reader makes a new one.
        Object* read = serializer->DecodeByKey(c.key, nullptr, b.data(), b.size());
        ASSERT_NE(read, nullptr);
        // The result must be a boxed enumeration, not a plain integer with the same value.
        EXPECT_EQ(ScriptRuntime::GetObjectClass(read), Kavrim::NetClassForKey(c.key));
        EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(read)), c.value);
    }
    // The value 7 was refused by the writer above; the reader must refuse it too.
    const Bytes invalid = Hex("08 07");
    EXPECT_THROW(serializer->DecodeByKey(8, nullptr, invalid.data(), invalid.size()), ScriptRuntime::ScriptThrow);
}

// Input the reader must refuse as a whole: one error, no partial message.
TEST_F(OnlineMessages, BrokenInputIsOneDecodingError)
{
    // The lengths are what most of these get wrong. In the first, 5 bytes are announced and 2
    // remain; in the fourth, ff ff ff ff 0f is 4294967295, so a check that adds it to a 32-bit
    // position would wrap.
    struct Case
    {
        const char* type;
        const char* hex;
    } const cases[] = {
        {"NetData", "12 05 01 02"},                       // bytes run past the end
        {"NetData", "08"},                                // varint cut short
        {"NetData", "08 ff ff ff ff ff ff ff ff ff ff 01"}, // eleven varint bytes
        {"NetData", "12 ff ff ff ff 0f"},                 // a length of 4 GiB
        {"NetReply0", "3a 05 08 01"},                     // nested message runs past the end
        {"NetReply0", "3a 02 08 07"},                     // invalid code inside a nested status
        {"NetReq10", "0b 00"},                            // group start: no such wire type here
        {"NetReq10", "0e 00"},                            // wire type 6
        {"NetReq10", "02 01"},                            // field number 0
        {"NetReq13", "08 03"},                            // not a match kind
        {"NetReply3", "08 01 12 03 0a 05 61"},            // nested peer's text runs past its message
        {"NetData", "00"},                                // a zero header
        {"NetReply2", "0a 02 08 01 00"},                  // a zero header after a nested message
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop, so that one case's exception can't pass for the next one's.
        ScriptRuntime::ExceptionObject* e = nullptr;
        EXPECT_EQ(Decode(c.type, Hex(c.hex), &e), nullptr) << c.type << " " << c.hex;
        // Asserted, because the following check reads the exception's class.
        ASSERT_NE(e, nullptr) << c.type << " " << c.hex;
        EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.InvalidOperationException")
            << c.type << " " << c.hex;
    }
}

// Unknown numbers in every wire type, and known numbers in another wire type,
// come back unchanged (padded varints included) after the known fields.
TEST_F(OnlineMessages, UnrecognisedFieldsAreWrittenBackAsRead)
{
    // In order: field 4 as a varint padded to three bytes (value 5), the known fields 1 and 2,
    // field 1 again as eight fixed bytes, field 5 as four fixed bytes, and field 1 as a
    // length-delimited value.
    const Bytes in = Hex("20 85 80 00 08 07 12 01 41 09 01 02 03 04 05 06 07 08 2d 0a 0b 0c 0d 0a 02 ff ee");
    Object* m = Decode("NetData", in);
    ASSERT_NE(m, nullptr);
    // Fields 1 and 2 move to the front and the rest follow in arrival order. The padded 85 80 00
    // must not shrink to 05, so the raw bytes have to be kept, not the value.
    EXPECT_EQ(EncodeHex(m), "08 07 12 01 41 20 85 80 00 09 01 02 03 04 05 06 07 08 2d 0a 0b 0c 0d 0a 02 ff ee");
    // Decoding into a message twice keeps both reads' fields in order.
    const Bytes more = Hex("30 01");
    // Passing the message as the target adds to it: field 6 goes behind the kept fields, and field
    // 1 keeps its 7.
    serializer->DecodeByKey(0, m, more.data(), more.size());
    EXPECT_EQ(EncodeHex(m), "08 07 12 01 41 20 85 80 00 09 01 02 03 04 05 06 07 08 2d 0a 0b 0c 0d 0a 02 ff ee 30 01");
}

TEST_F(OnlineMessages, ConstructorsSetTheDefaults)
{
    Object* reply = NewMessage("NetReply0");
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Get(reply, 9))), 1);
    for (int field : {2, 3, 4, 8})
        EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(Get(reply, field))), "") << field;
    // The texts were compared after conversion; this checks that the object itself is there.
    EXPECT_NE(Get(reply, 2), nullptr);
    EXPECT_EQ(Get(reply, 7), nullptr);
    EXPECT_EQ(Get(NewMessage("NetPeer"), 1), nullptr); // written always, but absent until set
    EXPECT_EQ(Get(NewMessage("NetReq10"), 1), nullptr);
}

// Damaged encodings of every message decode to a message or raise one
// decoding error; whatever decodes encodes again or raises one error.
TEST_F(OnlineMessages, DamagedPayloadsGiveOneErrorNeverACrash)
{
    // Each sample starts out well formed, so that damage lands deep in the readers instead of
    // failing at the first byte. The NetReply0 one carries fields 1 to 10, with a nested status in
    // field 7.
    const struct
    {
        const char* type;
        const char* hex;
    } samples[] = {
        {"NetData", "08 05 12 0c 00 01 02 03 04 05 06 07 08 09 0a 0b 1a 0c 0b 0a 09 08 07 06 05 04 03 02 01 00"},
        {"NetData2", "08 78 12 06 1f 8b 08 00 00 00"},
        {"NetReply0", "08 01 12 01 72 1a 02 70 31 22 01 73 28 07 30 09 3a 05 08 03 12 01 74 42 02 74 6b 48 02 50 01"},
        {"NetReply3", "08 02 12 08 0a 02 70 32 12 02 6e 6d 1a 04 08 05 12 00"},
        {"NetReply4", "0a 04 0a 02 70 31 12 02 08 04"},
        {"NetReply5", "0a 04 0a 02 70 31 12 02 08 04"},
        {"NetReply6", "0a 04 0a 02 70 31 12 02 08 04"},
        {"NetReply1", "0a 01 78 10 e8 07"},
        {"NetReq17", "08 2a 12 04 01 02 03 04"},
    };
    // Each sample gets a seed of its own, 100 to 108, so a failure can be repeated and the samples
    // don't share one pattern of damage.
    uint32_t seed = 100;
    for (const auto& s : samples)
    {
        testsupport::ForEachDamagedCopy(onlinetest::DamageableBytes(Hex(s.hex)), "VR_ONLINE_FUZZ_RUNS", 200, seed++,
                                        [&](const onlinetest::DamageableBytes& damaged) {
            ScriptRuntime::ExceptionObject* e = nullptr;
            Object* m = Decode(s.type, damaged, &e);
            if (e)
            {
                EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.InvalidOperationException");
                // Leaves only this damaged copy; the lambda runs again for the next.
                return;
            }
            ASSERT_NE(m, nullptr);
            const std::string again = EncodeHex(m);
            // A message may decode and still not encode: an enumeration field that never arrived
            // stays 0, which the writer refuses, as the table's rows for a new NetStatus and
            // NetReq13 show.
            if (again.rfind("error", 0) == 0)
            {
                EXPECT_EQ(again, "error: System.InvalidOperationException");
            }
        });
    }
}
} // namespace
