// Random messages of every type round-trip by value between the script
// classes and protoc's proto2 classes of the schema, in both directions, and
// unrecognised fields the generated classes add come back unchanged.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <memory>
#include <random>

#include "online.pb.h"
#include "scripts/app/online/OnlineMessageRows.h"
#include "tests/scripts/app/online/support/OnlineTestKit.h"

namespace
{
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using Kavrim::NetFieldKind;
using Kavrim::NetMessageRow;
using Kavrim::NetPresence;
using onlinetest::Bytes;
using ScriptRuntime::Object;

// Looks the name up under the package prefix in the pool of linked-in schema classes. An unknown
// name gives null, and NewGenerated hands the result straight to the factory, so callers must pass
// a message name the schema has.
const Descriptor* DescriptorOf(const char* name)
{
    kavrim::online::NetData forceLink; // the generated pool fills when the schema's code is linked
    (void)forceLink;
    return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string("kavrim.online.") + name);
}

// Gives the caller a new, empty message to own. The prototype stays the factory's property; only
// the copy made by New() goes into the pointer.
std::unique_ptr<Message> NewGenerated(const char* name)
{
    const Descriptor* d = DescriptorOf(name);
    return std::unique_ptr<Message>(google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

class OnlineCrossCheck : public OnlineTest
{
protected:
    // The fixed seed makes each run draw the same values, so a failing round can be repeated. An
    // added or removed draw shifts every value after it.
    std::mt19937 rng{2024};

    // Favours the edge cases over an even spread: 0, 1, a negative from -1 to -1000, any 32-bit
    // pattern, or 0 to 299, which covers both one-byte and two-byte varints.
    int32_t RandomInt32()
    {
        switch (rng() % 5)
        {
        case 0: return 0;
        case 1: return 1;
        case 2: return -int32_t(rng() % 1000) - 1;
        case 3: return int32_t(rng());
        default: return int32_t(rng() % 300);
        }
    }
    // One draw in three is 0. Otherwise 64 random bits are shifted right by 0 to 39 places with
    // the sign kept, so that short and long varints both turn up.
    int64_t RandomInt64() { return rng() % 3 == 0 ? 0 : int64_t(uint64_t(rng()) << 32 | rng()) >> (rng() % 40); }
    std::string RandomText()
    {
        // Each piece is a whole UTF-8 sequence of one to four bytes, so any joining of them is
        // still valid text. None holds a zero byte, which Fill needs when it passes the text on as
        // a C string.
        static const char* const kPieces[] = {"a", "Zq", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xAE", "0", "~"};
        std::string s;
        for (int i = int(rng() % 6); i > 0; --i) s += kPieces[rng() % std::size(kPieces)];
        return s;
    }
    Bytes RandomBytes()
    {
        // Zero to 39 bytes, so the empty array is among the cases.
        Bytes b(rng() % 40);
        for (uint8_t& x : b) x = uint8_t(rng());
        return b;
    }

    // Fills both with the same random values, field by field.
    void Fill(Object* ours, Message& gen, int32_t key)
    {
        // The key must belong to a message: an enumeration key has no row, and the result is
        // dereferenced unchecked.
        const NetMessageRow& row = *Kavrim::NetMessageRowForKey(key);
        const Reflection* r = gen.GetReflection();
        for (const Kavrim::NetFieldRow& f : row.fields)
        {
            const FieldDescriptor* fd = gen.GetDescriptor()->FindFieldByNumber(int(f.number));
            // The assertion leaves only this call of Fill, which is why the test asks HasFailure()
            // afterwards.
            ASSERT_NE(fd, nullptr) << row.name << " " << f.number;
            // Enumerations are written always: only their values can be encoded.
            const bool set = f.kind == NetFieldKind::kEnum || rng() % 4 != 0;
            // A skipped field keeps the constructor's value on our side and stays unset on the
            // generated side, which is how defaults and absent fields get compared.
            if (!set) continue;
            switch (f.kind)
            {
            case NetFieldKind::kInt32:
            {
                const int32_t v = RandomInt32();
                Set(ours, int(f.number), v);
                // Setting through proto2 reflection marks the field present even when the value is
                // 0.
                r->SetInt32(&gen, fd, v);
                break;
            }
            case NetFieldKind::kInt64:
            {
                const int64_t v = RandomInt64();
                Set(ours, int(f.number), v);
                r->SetInt64(&gen, fd, v);
                break;
            }
            case NetFieldKind::kBool:
            {
                const bool v = rng() % 2;
                Set(ours, int(f.number), v);
                r->SetBool(&gen, fd, v);
                break;
            }
            case NetFieldKind::kEnum:
            {
                const auto values = EnumValues(f.refKey);
                // The list must not be empty, or the remainder would divide by zero; EnumValues
                // gives an empty one for an unknown key.
                const int32_t v = values[rng() % values.size()];
                Set(ours, int(f.number), v);
                r->SetEnumValue(&gen, fd, v);
                break;
            }
            case NetFieldKind::kString:
            {
                const std::string v = RandomText();
                Set(ours, int(f.number), Text(v.c_str()));
                r->SetString(&gen, fd, v);
                break;
            }
            case NetFieldKind::kBytes:
            {
                const Bytes v = RandomBytes();
                Set(ours, int(f.number), ByteArray(v));
                // Built from iterators because the bytes may contain zeros, where a C string would
                // end early.
                r->SetString(&gen, fd, std::string(v.begin(), v.end()));
                break;
            }
            case NetFieldKind::kMessage:
            {
                Object* nested = NewMessage(Kavrim::NetTypeName(f.refKey));
                // MutableMessage marks the nested field present even if the nested Fill sets
                // nothing in it, which matches the non-null object stored on our side.
                Fill(nested, *r->MutableMessage(&gen, fd), f.refKey);
                Set(ours, int(f.number), nested);
                break;
            }
            }
        }
    }

    static std::vector<int32_t> EnumValues(int32_t key)
    {
        for (const Kavrim::NetEnumInfo& e : Kavrim::NetEnums())
            if (e.key == key) return {e.values.begin(), e.values.end()};
        return {};
    }

    // T must match the boxed value's real type, since its bytes are read as they are.
    template <class T> static T Unboxed(Object* boxed) { return *static_cast<T*>(ScriptRuntime::Unbox(boxed)); }

    // Equal by value: presence matters where the script class keeps it (an
    // absent default), defaults stand in for unset fields elsewhere.
    void ExpectSameValues(Object* ours, const Message& gen, int32_t key, const std::string& where)
    {
        const NetMessageRow& row = *Kavrim::NetMessageRowForKey(key);
        const Reflection* r = gen.GetReflection();
        for (const Kavrim::NetFieldRow& f : row.fields)
        {
            const FieldDescriptor* fd = gen.GetDescriptor()->FindFieldByNumber(int(f.number));
            const std::string at = where + "." + row.name + ".field" + std::to_string(f.number);
            Object* value = Get(ours, int(f.number));
            switch (f.kind)
            {
            // For an unset field the generated getter returns the schema's default, so a value our
            // writer left out must equal that default.
            case NetFieldKind::kInt32: EXPECT_EQ(Unboxed<int32_t>(value), r->GetInt32(gen, fd)) << at; break;
            case NetFieldKind::kInt64: EXPECT_EQ(Unboxed<int64_t>(value), r->GetInt64(gen, fd)) << at; break;
            case NetFieldKind::kBool: EXPECT_EQ(Unboxed<bool>(value), r->GetBool(gen, fd)) << at; break;
            case NetFieldKind::kEnum:
                // The generated getter gives an unset enumeration its schema default, which need
                // not be 0, while the script field holds 0; the expected value is therefore chosen
                // by presence.
                EXPECT_EQ(Unboxed<int32_t>(value), r->HasField(gen, fd) ? r->GetEnumValue(gen, fd) : 0) << at;
                break;
            case NetFieldKind::kString:
            {
                auto* s = static_cast<ScriptRuntime::String*>(value);
                // With this presence rule an empty text is not sent, so null on one side and
                // presence on the other may differ; only the text is compared.
                if (f.presence != NetPresence::kIfNotEmpty)
                {
                    EXPECT_EQ(s != nullptr, r->HasField(gen, fd)) << at;
                }
                EXPECT_EQ(ScriptRuntime::StringToUtf8(s), r->GetString(gen, fd)) << at;
                break;
            }
            case NetFieldKind::kBytes:
            {
                EXPECT_EQ(value != nullptr, r->HasField(gen, fd)) << at;
                const Bytes b = BytesOf(static_cast<ScriptRuntime::Array*>(value));
                EXPECT_EQ(std::string(b.begin(), b.end()), r->GetString(gen, fd)) << at;
                break;
            }
            case NetFieldKind::kMessage:
                EXPECT_EQ(value != nullptr, r->HasField(gen, fd)) << at;
                // Descends only when both sides have the message. A mismatch has been reported
                // just above, and a null object could not be read.
                if (value && r->HasField(gen, fd)) ExpectSameValues(value, r->GetMessage(gen, fd), f.refKey, at);
                break;
            }
        }
    }

    void AddRandomUnknownFields(Message& gen)
    {
        google::protobuf::UnknownFieldSet* u = gen.GetReflection()->MutableUnknownFields(&gen);
        for (int i = int(rng() % 4); i > 0; --i)
        {
            // Numbers 20 to 119 must stay clear of those the schema declares, or the parser would
            // take the field as a known one. A number may repeat within a message.
            const int number = 20 + int(rng() % 100);
            switch (rng() % 4)
            {
            case 0: u->AddVarint(number, uint64_t(rng()) << (rng() % 32)); break;
            case 1: u->AddFixed32(number, rng()); break;
            case 2: u->AddFixed64(number, uint64_t(rng()) << 32 | rng()); break;
            default:
            {
                const Bytes b = RandomBytes();
                u->AddLengthDelimited(number, std::string(b.begin(), b.end()));
            }
            }
        }
    }

    static std::string UnknownBytes(const Message& gen)
    {
        std::string s;
        // The set serializes in the order it was filled, so comparing these bytes checks the order
        // of the fields as well as their contents.
        gen.GetReflection()->GetUnknownFields(gen).SerializeToString(&s);
        return s;
    }
};

TEST_F(OnlineCrossCheck, RandomMessagesRoundTripByValueBothWays)
{
    int checked = 0;
    for (int32_t key = 0; key < Kavrim::kNetTypeCount; ++key)
    {
        // Enumeration keys share the key range but have no message row.
        if (!Kavrim::NetMessageRowForKey(key)) continue;
        const char* name = Kavrim::NetTypeName(key);
        for (int round = 0; round < 25; ++round)
        {
            const std::string where = std::string(name) + " round " + std::to_string(round);
            Object* ours = NewMessage(name);
            std::unique_ptr<Message> gen = NewGenerated(name);
            Fill(ours, *gen, key);
            // Also true after a failed value check in an earlier round, so the test stops soon
            // after the first mismatch instead of reporting hundreds.
            if (HasFailure()) return;

            // The script class's encoding, read by the generated class.
            const std::string hex = EncodeHex(ours);
            // EncodeHex reports a refusal as text starting with "error"; searching backwards from
            // position 0 tests only that prefix.
            ASSERT_EQ(hex.rfind("error", 0), std::string::npos) << where << ": " << hex;
            const Bytes encoded = onlinetest::Hex(hex);
            std::unique_ptr<Message> parsed = NewGenerated(name);
            ASSERT_TRUE(parsed->ParseFromArray(encoded.data(), int(encoded.size()))) << where;
            ExpectSameValues(ours, *parsed, key, where + " (ours to generated)");

            // The generated class's encoding, with unrecognised fields added, read by the script class.
            AddRandomUnknownFields(*gen);
            // The generated message still holds the values Fill gave it, so it serves as the
            // expected side for the decoded object below.
            const std::string wire = gen->SerializeAsString();
            Object* decoded = Decode(name, Bytes(wire.begin(), wire.end()));
            ASSERT_NE(decoded, nullptr) << where;
            ExpectSameValues(decoded, *gen, key, where + " (generated to ours)");

            // Written again, the unrecognised fields come back as they were.
            const Bytes again = onlinetest::Hex(EncodeHex(decoded));
            std::unique_ptr<Message> reparsed = NewGenerated(name);
            ASSERT_TRUE(reparsed->ParseFromArray(again.data(), int(again.size()))) << where;
            EXPECT_EQ(UnknownBytes(*reparsed), UnknownBytes(*gen)) << where;
            ++checked;
        }
    }
    // Of the 22 keys four are enumerations, which leaves 18 messages and 450 finished rounds. The
    // count fails if a type is silently skipped.
    EXPECT_EQ(checked, 18 * 25);
}
} // namespace
