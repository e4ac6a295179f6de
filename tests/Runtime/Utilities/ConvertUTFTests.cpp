// The one UTF-8 / UTF-16 converter: results and cursors of both directions in
// strict and lenient mode, characters above U+FFFF kept as surrogate pairs,
// and damaged text that never writes past the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Utilities/ConvertUTF.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
typedef std::vector<uint16_t> Units;

// One conversion and all it should leave behind: the result, how far the source cursor moved and
// the units written up to that point.
struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool lenient;
    ConversionResult result;
    size_t consumed; // where the source cursor rests
    Units units;
};

// When a conversion stops early, the cursor rests on the first byte of the sequence it could not
// take, and the units before it stay written. For "a\xE2\x82" that means 1 byte consumed and 0x61
// in the target.
TEST(ConvertUTF, Utf8ToUnitsResultsAndCursors)
{
    // Lenient mode does not admit malformed bytes: the overlong, surrogate, stray and five-byte
    // rows are lenient and still illegal. For the pair, U+1F600 less 0x10000 is 0xF600; its upper
    // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    const Utf8Case cases[] = {
        {"ascii", "Ab", false, kConversionOK, 2, {0x41, 0x62}},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", false, kConversionOK, 5, {0xE9, 0x20AC}},
        {"U+1F600 keeps its pair", "\xF0\x9F\x98\x80", false, kConversionOK, 4, {0xD83D, 0xDE00}},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, kConversionOK, 4, {0xDBFF, 0xDFFF}},
        {"cut three-byte sequence stops before it", "a\xE2\x82", false, kSourceExhausted, 1, {0x61}},
        {"cut sequence, lenient alike", "a\xE2\x82", true, kSourceExhausted, 1, {0x61}},
        {"overlong", "a\xC0\x80", true, kSourceIllegal, 1, {0x61}},
        {"encoded surrogate", "\xED\xA0\x80", true, kSourceIllegal, 0, {}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, kSourceIllegal, 0, {}},
        {"stray continuation byte", "x\x80y", true, kSourceIllegal, 1, {0x78}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", true, kSourceIllegal, 0, {}},
    };
    for (const Utf8Case& c : cases)
    {
        const uint8_t* source = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const uint8_t* cursor = source;
        // The call takes no end for the target, so the buffer must be large enough beforehand. No
        // row is longer than 5 bytes and a byte makes at most one unit, so 16 is ample.
        uint16_t out[16];
        uint16_t* target = out;
        EXPECT_EQ(c.result, UTF8ToUTF16Units(&cursor, source + c.bytes.size(), &target, c.lenient)) << c.name;
        EXPECT_EQ(c.consumed, size_t(cursor - source)) << c.name;
        EXPECT_EQ(c.units, Units(out, target)) << c.name;
    }
}

// Most rows sit on both sides of a limit: C1 BF is overlong and C2 80 is U+0080, ED 9F BF is
// U+D7FF and ED A0 80 would be U+D800. The last two rows have a continuation byte just outside the
// form 80 to BF require or far below it.
TEST(ConvertUTF, LegalSequenceBounds)
{
    const struct
    {
        std::string bytes;
        bool legal;
    } cases[] = {
        {"\x7F", true},         {"\x80", false},         {"\xC1\xBF", false},     {"\xC2\x80", true},
        {"\xE0\x9F\x80", false}, {"\xE0\xA0\x80", true},  {"\xED\x9F\xBF", true},  {"\xED\xA0\x80", false},
        {"\xF0\x8F\x80\x80", false}, {"\xF0\x90\x80\x80", true}, {"\xF4\x8F\x80\x80", true}, {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false}, {"\xC3\x28", false},  {"\xE2\x82\xC0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.legal, IsLegalUTF8Sequence(reinterpret_cast<const uint8_t*>(c.bytes.data()), int(c.bytes.size())))
            << std::hex << int(uint8_t(c.bytes[0])) << " length " << c.bytes.size();
}

TEST(ConvertUTF, UnitsToUtf8ResultsAndCursors)
{
    // A high surrogate at the end is exhausted input, since the next unit could still complete it,
    // while one followed by 0x41 is illegal. Characters are written whole or not at all: with room
    // for 3, "A" leaves 2 bytes, too few for U+20AC, so the cursor stays at 1.
    const struct
    {
        const char* name;
        Units units;
        bool lenient;
        size_t room;
        ConversionResult result;
        size_t consumed;
        std::string bytes;
    } cases[] = {
        {"pair joins into four bytes", {0xD83D, 0xDE00}, false, 16, kConversionOK, 2, "\xF0\x9F\x98\x80"},
        {"one, two, three bytes", {0x41, 0xE9, 0x20AC}, false, 16, kConversionOK, 3, "A\xC3\xA9\xE2\x82\xAC"},
        {"lone low, strict", {0x41, 0xDC00}, false, 16, kSourceIllegal, 1, "A"},
        {"high then other, strict", {0xD800, 0x41}, false, 16, kSourceIllegal, 0, ""},
        {"high at the end, strict", {0x41, 0xD800}, false, 16, kSourceExhausted, 1, "A"},
        {"lone units pass, lenient", {0xDC00, 0xD800}, true, 16, kConversionOK, 2, "\xED\xB0\x80\xED\xA0\x80"},
        {"character does not fit", {0x41, 0x20AC}, false, 3, kTargetExhausted, 1, "A"},
        {"pair does not fit", {0xD83D, 0xDE00}, true, 3, kTargetExhausted, 0, ""},
    };
    for (const auto& c : cases)
    {
        const uint16_t* cursor = c.units.data();
        // The buffer is larger than most rows allow; `room` sets the end that the converter is
        // told about.
        uint8_t out[16];
        uint8_t* target = out;
        EXPECT_EQ(c.result, UTF16UnitsToUTF8(&cursor, c.units.data() + c.units.size(), &target, out + c.room, c.lenient)) << c.name;
        EXPECT_EQ(c.consumed, size_t(cursor - c.units.data())) << c.name;
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), size_t(target - out))) << c.name;
    }
}

TEST(ConvertUTF, BuffersMarkACutEndAndRefuseIllegalText)
{
    uint16_t units[8];
    // A count of -1 can't come from a conversion, so a call that leaves the count alone would be
    // noticed.
    int count = -1;
    EXPECT_TRUE(ConvertUTF8ToUTF16Buffer("a\xE2\x82", 3, units, &count));
    // The buffer form turns the cut sequence into one U+FFFD and succeeds. Illegal bytes make it
    // fail with a count of 0, although the "a" before them was fine.
    EXPECT_EQ(Units({0x61, 0xFFFD}), Units(units, units + count));
    EXPECT_FALSE(ConvertUTF8ToUTF16Buffer("a\xC0\x80", 3, units, &count));
    EXPECT_EQ(0, count);
    EXPECT_FALSE(ConvertUTF8toUTF16("a\xE2\x82", 3, units, &count)) << "the strict form refuses a cut end";

    UTF16String emoji("\xF0\x9F\x98\x80", kMemString);
    EXPECT_EQ(Units({0xD83D, 0xDE00}), Units(emoji.data, emoji.data + emoji.length));
}

TEST(ConvertUTF, EveryCodePointSurvivesBothWays)
{
    for (uint32_t c = 0; c <= 0x10FFFF; ++c)
    {
        // Surrogate values are not characters, and strict decoding refuses their three-byte form.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        uint16_t in[2];
        // Characters from 0x10000 up need a pair. For 0x10FFFF the remainder is 0xFFFFF, whose
        // halves are both 0x3FF, giving 0xDBFF and 0xDFFF.
        const size_t n = c < 0x10000 ? 1 : 2;
        if (n == 1)
            in[0] = uint16_t(c);
        else
            in[0] = uint16_t(0xD800 + ((c - 0x10000) >> 10)), in[1] = uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        char utf8[8];
        size_t bytes = 0;
        // ASSERT ends the test at the first bad character; otherwise one mistake could be reported
        // over a million times.
        ASSERT_TRUE(ConvertUTF16ToUTF8Buffer(in, n, utf8, &bytes)) << c;
        uint16_t back[4];
        int count = 0;
        ASSERT_TRUE(ConvertUTF8toUTF16(utf8, bytes, back, &count)) << c;
        ASSERT_EQ(Units(in, in + n), Units(back, back + count)) << c;
    }
}

// Damaged text: the lenient conversion writes at most one unit per byte, and
// whatever the strict one accepts the lenient one gives alike.
TEST(ConvertUTF, DamagedTextStaysInsideItsTarget)
{
    const char* env = std::getenv("VR_UTF_FUZZ_RUNS");
    const int runs = env ? std::atoi(env) : 400;
    // The seed is fixed, so a failing run comes up again with the same text.
    std::mt19937 random(20261217);
    // Lead and continuation bytes are mixed so that random picks often form whole or nearly whole
    // sequences. The size less one leaves out the string's closing zero.
    const char kPieces[] = "\x41\x80\xBF\xC2\xC3\xA9\xE0\xE2\x82\xAC\xED\xA0\xF0\x9F\x98\xF4\x90\xFF";
    for (int run = 0; run < runs; ++run)
    {
        std::string text(random() % 24, '\0');
        for (char& b : text)
            b = random() % 4 == 0 ? char(random()) : kPieces[random() % (sizeof kPieces - 1)];
        // The extra unit at the end is a guard. One unit per byte is the most a conversion may
        // write, so 0xBEEF has to survive at index text.size(), also for empty text.
        std::vector<uint16_t> lenient(text.size() + 1, 0xBEEF), strict(text.size() + 1, 0xBEEF);
        int lenientCount = 0, strictCount = 0;
        const bool lenientOk = ConvertUTF8ToUTF16Buffer(text.data(), text.size(), lenient.data(), &lenientCount);
        ASSERT_LE(size_t(lenientCount), text.size());
        ASSERT_EQ(0xBEEF, lenient[text.size()]) << "wrote past the target";
        // The comparison goes one way only: the strict form may refuse text that the lenient one
        // takes, such as a cut end.
        if (ConvertUTF8toUTF16(text.data(), text.size(), strict.data(), &strictCount))
        {
            ASSERT_TRUE(lenientOk);
            ASSERT_EQ(Units(strict.data(), strict.data() + strictCount), Units(lenient.data(), lenient.data() + lenientCount));
        }
        // A lone unit takes at most 3 bytes and a pair takes 4, so four bytes per unit is enough.
        // The byte after that is the guard.
        std::vector<char> utf8(4 * size_t(lenientCount) + 1, '\x5A');
        size_t bytes = 0;
        ASSERT_TRUE(ConvertUTF16ToUTF8Buffer(lenient.data(), size_t(lenientCount), utf8.data(), &bytes));
        ASSERT_LE(bytes, 4 * size_t(lenientCount));
        ASSERT_EQ('\x5A', utf8.back());
    }
}
} // namespace
