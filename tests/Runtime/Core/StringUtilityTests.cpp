/*
 * Checks the string helpers with fixed inputs and exact results: comparison and prefix tests,
 * conversion between numbers and text, formatting, trimming, splitting, joining and timestamps.
 * Most tests walk a small table of cases and stream the input into the failure message, so a
 * failing row names itself. The tests share no state and can run in any order. Several also
 * compare a result's memory label, since where a string is allocated is part of what callers get.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Core/StringUtility.h"

namespace
{
// Copies into standard types so that one EXPECT_EQ compares the count, order and text of the
// parts. Going through c_str() cuts a part at its first zero byte.
std::vector<std::string> Parts(const dynamic_array<core::string>& parts)
{
    std::vector<std::string> out;
    for (const core::string& p : parts)
        out.emplace_back(p.c_str());
    return out;
}

TEST(StringUtility, CaseInsensitiveComparison)
{
    EXPECT_LT(StrICmp("ABC", "abd"), 0);
    EXPECT_EQ(StrICmp("abc", "ABC"), 0);
    // '[' (0x5B) and '{' (0x7B) differ by 0x20, just as 'A' and 'a' do, so folding by that bit
    // alone would wrongly make them equal. '_' and 0x7F are such a pair too.
    EXPECT_NE(StrICmp("[", "{"), 0) << "'[' is not folded onto '{'";
    EXPECT_NE(StrICmp("_", "\x7f"), 0);
    EXPECT_GT(StrICmp("abc", "ab"), 0);
    EXPECT_EQ(StrNICmp("abcX", "ABCy", 3), 0);
    EXPECT_GT(StrCmp("\xff", "a"), 0) << "bytes compare unsigned";
    EXPECT_TRUE(BeginsWithCaseInsensitive("Hello", "hEL"));
    EXPECT_FALSE(BeginsWith("He", "Hello"));
}

TEST(StringUtility, PathBeginsAtAComponentBoundary)
{
    struct Prefix
    {
        const char* path;
        const char* prefix;
        bool begins;
    };
    // "Assetsx/y" shares six characters with "Assets", but an 'x' follows where a slash or the end
    // is needed.
    const Prefix prefixes[] = {
        {"assets/x", "Assets/", true}, {"Assetsx/y", "Assets", false}, {"Assets", "Assets", true}, {"Assets/y", "ASSETS", true},
        {"As", "Assets", false}, {"anything", "", true},
    };
    for (const Prefix& p : prefixes)
        EXPECT_EQ(p.begins, PathBeginsWithIgnoringCase(p.path, p.prefix)) << p.path << " " << p.prefix;
}

TEST(StringUtility, EndsWithNeverReadsBeforeTheText)
{
    const char text[] = "file.png";
    EXPECT_TRUE(EndsWith(text, 8, ".png", 4));
    // The text here is "png". Two characters before it stands "e.png" in the same array, so a
    // comparison that skipped the length check would find a match.
    EXPECT_FALSE(EndsWith(text + 5, 3, "e.png", 5));
    EXPECT_TRUE(EndsWithCaseInsensitive(text, 8, ".PNG", 4));
}

TEST(StringUtility, StringToFloat)
{
    struct Case
    {
        const char* text;
        float value;
        // Counts the characters used: "7." takes its dot, while "1e5" stops at the 'e' and gives
        // 1.
        int read;
    } cases[] = {{"-12.5x", -12.5f, 5}, {"7.", 7.0f, 2}, {".5", 0.5f, 2}, {"+3", 3.0f, 2}, {"x", 0.0f, 0}, {"1e5", 1.0f, 1}};
    for (const Case& c : cases)
    {
        int read = -1;
        EXPECT_FLOAT_EQ(StringToFloat(c.text, &read), c.value) << c.text;
        EXPECT_EQ(read, c.read) << c.text;
    }
    EXPECT_FLOAT_EQ(StringToFloat("2.25"), 2.25f);
}

TEST(StringUtility, NumberTexts)
{
    EXPECT_EQ(IntToString(-42), core::string("-42"));
    EXPECT_EQ(UIntToString(4000000000u), core::string("4000000000"));
    EXPECT_EQ(Int64ToString(-9000000000LL), core::string("-9000000000"));
    EXPECT_EQ(UInt64ToString(18446744073709551615ULL), core::string("18446744073709551615"));
    EXPECT_EQ(DoubleToString(1.5), core::string("1.500000"));
    EXPECT_EQ(StringToInt("-17abc"), -17);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), 18446744073709551615ULL);
}

TEST(StringUtility, FormatBytes)
{
    // The unit changes at half of the next one: 512 bytes is already 0.5 KB. 524287 is still below
    // 512 KB and merely rounds to "512.0 KB".
    struct Case
    {
        int64_t bytes;
        const char* text;
    } cases[] = {{511, "511 B"}, {512, "0.5 KB"}, {524287, "512.0 KB"}, {524288, "0.5 MB"}, {1610612736, "1.50 GB"}, {-1, "Unknown"},
        {268435456, "256.0 MB"}};
    for (const Case& c : cases)
        EXPECT_STREQ(FormatBytes(c.bytes).c_str(), c.text) << c.bytes;
    EXPECT_EQ(FormatBytes(100).get_memory_label(), kMemTempAlloc);
}

TEST(StringUtility, FormatStringCutsAtTheBuffer)
{
    std::string big(20000, 'q');
    core::string s = FormatString("%s", big.c_str());
    EXPECT_EQ(s.size(), 10239u);
    EXPECT_EQ(FormatString("%d-%s", 5, "x"), core::string("5-x"));
    EXPECT_EQ(FormatStringTemp("t").get_memory_label(), kMemTempAlloc);
    char small[4];
    // The result is the full length, 6, though the buffer holds three characters and the closing
    // zero.
    EXPECT_EQ(FormatBuffer(small, sizeof(small), "%s", "abcdef"), 6);
    EXPECT_STREQ(small, "abc");
}

TEST(StringUtility, HexRoundTrip)
{
    const unsigned char bytes[] = {0x00, 0x7f, 0xa5, 0xff};
    char hex[9] = {};
    BytesToHexString(bytes, 4, hex);
    EXPECT_STREQ(hex, "007fa5ff");
    unsigned char back[4];
    HexStringToBytes("007FA5fF", 4, back);
    EXPECT_EQ(memcmp(back, bytes, 4), 0);
}

TEST(StringUtility, TrimString)
{
    EXPECT_EQ(TrimString(core::string("  x y  "), " "), core::string("x y"));
    EXPECT_EQ(TrimString(core::string("    "), " "), core::string(""));
    EXPECT_EQ(TrimString(core::string(""), " "), core::string(""));
    EXPECT_EQ(TrimString(core::string("\tz\n")), core::string("z"));
}

TEST(StringUtility, SplitString)
{
    struct Case
    {
        const char* text;
        // Zero sets no limit. With 2, the second part is the untouched rest ",b,c"; with 3, the
        // empty part before "b" is skipped.
        int maximum;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {"a,,b,c", 3, {"a", "b", "c"}},
        {"a,,b,c", 1, {"a,,b,c"}},
        {",a,", 0, {"a"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<core::string> out;
        SplitString(core::string(c.text), ',', out, c.maximum);
        EXPECT_EQ(Parts(out), c.parts) << c.text << " max " << c.maximum;
    }
}

TEST(StringUtility, JoinAndConcat)
{
    EXPECT_EQ(JoinWithSeparator(core::string(""), "/", core::string("b")), core::string("b"));
    EXPECT_EQ(JoinWithSeparator(core::string("a"), "/", core::string("")), core::string("a"));
    EXPECT_EQ(JoinWithSeparator(core::string("a"), "/", core::string("b")), core::string("a/b"));
    EXPECT_EQ(ConcatCStrings("ab", "cd"), core::string("abcd"));
    core::string temp("x", kMemTempAlloc);
    EXPECT_EQ(ConcatStringCString(temp, "y").get_memory_label(), kMemString);
}

TEST(StringUtility, IsURLWithScheme)
{
    struct Case
    {
        const char* text;
        bool expected;
    } cases[] = {{"file:///a", true}, {"C:/x", false}, {"C://x", true}, {"", false}, {"://x", false}, {"ht tp://x", false}, {"a1://x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsURLWithScheme(core::string(c.text)), c.expected) << c.text;
}

TEST(StringUtility, FileTimeStamp)
{
    // The seconds split at 32 bits: 0x12 goes to the high part and 0x3456789A to the low one.
    FileTimeStamp t = FileTimeStamp::FromSeconds(0x123456789ALL);
    EXPECT_EQ(t.highSeconds, 0x12u);
    EXPECT_EQ(t.lowSeconds, 0x3456789Au);
    EXPECT_EQ(t.fraction, 0u);
    EXPECT_EQ(sizeof(FileTimeStamp), 8u);
}
}
