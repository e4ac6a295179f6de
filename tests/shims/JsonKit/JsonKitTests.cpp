// The JSON layer: text to values and back, damaged and over-deep input refused
// with one line.
#include <gtest/gtest.h>

#include <cstdint>

#include "shims/JsonKit/JsonKit.h"
#include "tests/support/DamagedBytes.h"

namespace
{
TEST(JsonKit, ReadsEveryKindAndKeepsMemberOrder)
{
    JsonKit::Value v;
    ASSERT_TRUE(JsonKit::Parse(R"( {"z": 1, "a": [true, null, -2.5, "t\u00e9"], "m": {"k": 9007199254740993}} )", v));
    ASSERT_EQ(v.kind, JsonKit::Kind::Object);
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].name, "z");
    EXPECT_EQ(v.members[1].name, "a");
    const JsonKit::Value* a = v.Find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 4u);
    EXPECT_TRUE(a->items[0].boolean);
    EXPECT_TRUE(a->items[1].IsNull());
    EXPECT_DOUBLE_EQ(a->items[2].number, -2.5);
    EXPECT_EQ(a->items[3].text, "t\xc3\xa9");
    // The number is 2^53 + 1, the first whole number that a double cannot hold; it would come back
    // as 9007199254740992.
    EXPECT_EQ(v.Find("m")->Find("k")->integer, 9007199254740993); // kept exact, not through a double
    EXPECT_EQ(v.Find("missing"), nullptr);
    EXPECT_EQ(a->Find("z"), nullptr); // a list has no members
}

// The comparison is character by character, so the inputs are already in the writer's compact
// form, without blanks between tokens.
TEST(JsonKit, WritesBackWhatItRead)
{
    const char* cases[] = {
        R"({"a":1,"b":[true,false,null],"c":{"d":"e\"f"}})",
        R"([])",
        R"("x")",
        R"(-0.5)",
        R"({"":{}})",
    };
    for (const char* text : cases)
    {
        JsonKit::Value v;
        ASSERT_TRUE(JsonKit::Parse(text, v)) << text;
        EXPECT_EQ(JsonKit::Write(v), text);
    }
}

TEST(JsonKit, TheWriterWritesCompactTextInCallOrder)
{
    // Nesting, escapes and both ends of the integers.
    const char* text = R"({"t":"a \"b\"\n\u0001","n":[-9223372036854775808,18446744073709551615,true,null],"o":{"e":[]},"":false})";
    // The writer adds the commas itself: the caller gives each member's key and then exactly one
    // value, which may be a whole list or object. UINT64_MAX does not fit a signed integer and so
    // goes through Unsigned.
    JsonKit::Writer writer;
    writer.StartObject();
    writer.TextMember("t", "a \"b\"\n\x01");
    writer.Key("n");
    writer.StartList();
    writer.Integer(INT64_MIN);
    writer.Unsigned(UINT64_MAX);
    writer.Boolean(true);
    writer.Null();
    writer.EndList();
    writer.Key("o");
    writer.StartObject();
    writer.Key("e");
    writer.StartList();
    writer.EndList();
    writer.EndObject();
    writer.BooleanMember("", false);
    writer.EndObject();
    EXPECT_EQ(writer.GetText(), text);
    JsonKit::Value v;
    ASSERT_TRUE(JsonKit::Parse(writer.GetText(), v));
    EXPECT_EQ(v.Find("t")->text, "a \"b\"\n\x01");
    // The lowest integer has no positive counterpart in 64 bits, so a reader that parsed the
    // digits first and negated them afterwards could lose it.
    EXPECT_EQ(v.Find("n")->items[0].integer, INT64_MIN);
}

TEST(JsonKit, TextFormShowsTextsBareAndTheRestAsJson)
{
    EXPECT_EQ(JsonKit::TextForm(JsonKit::Value::Text("hi")), "hi");
    EXPECT_EQ(JsonKit::TextForm(JsonKit::Value::Integer(25)), "25");
    EXPECT_EQ(JsonKit::TextForm(JsonKit::Value::Boolean(true)), "true");
}

TEST(JsonKit, RefusesFaultsWithOneLine)
{
    const char* cases[] = {"", "{", "{\"a\":}", "[1,]", "{} x", "tru", "\"\\u12\""};
    for (const char* text : cases)
    {
        JsonKit::Value v = JsonKit::Value::Text("kept");
        std::string error;
        EXPECT_FALSE(JsonKit::Parse(text, v, &error)) << text;
        EXPECT_EQ(error.rfind("JSON: ", 0), 0u) << error;
        EXPECT_NE(error.find(" at offset "), std::string::npos) << error;
        EXPECT_EQ(v.text, "kept"); // a failed parse leaves the target alone
    }
}

TEST(JsonKit, RefusesNestingDeeperThanTheBound)
{
    // One level past the bound is refused and exactly kMaxDepth levels are accepted, so the test
    // pins the limit from both sides. The brackets are balanced, which leaves the depth as the
    // only fault.
    std::string deep(JsonKit::kMaxDepth + 1, '[');
    deep += std::string(JsonKit::kMaxDepth + 1, ']');
    JsonKit::Value v;
    std::string error;
    EXPECT_FALSE(JsonKit::Parse(deep, v, &error));
    EXPECT_NE(error.find("nesting too deep"), std::string::npos) << error;
    std::string fits(JsonKit::kMaxDepth, '[');
    fits += std::string(JsonKit::kMaxDepth, ']');
    EXPECT_TRUE(JsonKit::Parse(fits, v));
}

TEST(JsonKit, DamagedTextNeverCrashes)
{
    const std::string text = R"({"title":"Menu","rows":[{"id":1,"on":true},{"id":2,"name":"b\u00e9"}],"scale":0.5})";
    // Some damaged texts are still valid JSON, so both outcomes are allowed: a parsed value must
    // survive being written, and a refusal must come with a message.
    testsupport::ForEachDamagedText(text, "{}[]\",:\\0e-.tn ", "JSONKIT_DAMAGED_RUNS", 2000, 7u, [](const std::string& damaged) {
        JsonKit::Value v;
        std::string error;
        if (JsonKit::Parse(damaged, v, &error))
            JsonKit::Write(v);
        else
            EXPECT_FALSE(error.empty());
    });
}
} // namespace
