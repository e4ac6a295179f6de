// The hex code table's reader: entries in the table's order with their
// codes read as numbers, a member that is no object skipped, and a damaged
// table giving one error and the entries read before the fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/app/menus/HexCodeTable.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace hex_code_table_tests
{
constexpr const char* kTable = R"({
  "default": {"first": "Blue", "second": "7", "codes": {"FF1A": "0C", "00B0": "A5x"}},
  "note": "not an entry",
  "empty": {"first": "Red", "second": "", "codes": {}}
})";

// Compares whole lines, so one wrong number in an expected line fails the test.
bool Has(const std::vector<std::string>& log, const std::string& line)
{
    for (const std::string& l : log)
        if (l == line) return true;
    return false;
}

TEST(HexCodeTable, EntriesKeepTheirCodesAndAMemberThatIsNoObjectIsSkipped)
{
    std::vector<Kavrim::HexCodeRecord> entries;
    std::vector<std::string> log;
    std::string error;
    ASSERT_TRUE(Kavrim::ReadHexCodeTable(kTable, entries, log, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "default");
    EXPECT_EQ(entries[0].first, "Blue");
    EXPECT_EQ(entries[0].second, "7");
    ASSERT_EQ(entries[0].codes.size(), 2u);
    // Index 1 shows that table order is kept: sorted by key, 00B0 would come before FF1A.
    EXPECT_EQ(entries[0].codes[1], (std::pair<std::string, std::string>{"00B0", "A5x"}));
    EXPECT_EQ(entries[1].name, "empty");
    EXPECT_TRUE(entries[1].codes.empty());
    EXPECT_TRUE(Has(log, "entry note")) << "the skipped member is still logged by name";
    // FF1A is 65306, its low byte 1A is 26, and the value 0C is 12.
    EXPECT_TRUE(Has(log, "code FF1A value 0C key 65306 part 26 lead 12"));
    // Only the A5 of A5x counts towards the number, 165, while the stored value keeps its x. 00B0
    // is 176, which fits in one byte, so key and part agree.
    EXPECT_TRUE(Has(log, "code 00B0 value A5x key 176 part 176 lead 165"));
}

TEST(HexCodeTable, AFaultInTheShippedTableStopsTheReadWithOneError)
{
    // In order: a root that is no object, first missing, codes missing, codes as an array, a key
    // of three digits, a value of one character, a bad digit in a key, then in a value, a key of
    // 17 hex digits, too long for 64 bits, and a bad entry after a good one. That row must stay
    // last, because the check after the loop picks it by position.
    const char* kFaulty[] = {
        "[1, 2]",
        "{\"default\": {\"second\": \"x\", \"codes\": {}}}",
        "{\"default\": {\"first\": \"a\", \"second\": \"b\"}}",
        "{\"default\": {\"first\": \"a\", \"second\": \"b\", \"codes\": []}}",
        "{\"default\": {\"first\": \"a\", \"second\": \"b\", \"codes\": {\"FF1\": \"0C\"}}}",
        "{\"default\": {\"first\": \"a\", \"second\": \"b\", \"codes\": {\"FF1A\": \"0\"}}}",
        "{\"default\": {\"first\": \"a\", \"second\": \"b\", \"codes\": {\"FG1A\": \"0C\"}}}",
        "{\"default\": {\"first\": \"a\", \"second\": \"b\", \"codes\": {\"FF1A\": \"Z0\"}}}",
        "{\"default\": {\"first\": \"a\", \"second\": \"b\", \"codes\": {\"FFFFFFFFFFFFFFFFF\": \"00\"}}}",
        "{\"ok\": {\"first\": \"a\", \"second\": \"b\", \"codes\": {}}, \"bad\": {\"first\": \"a\"}}",
    };
    for (const char* text : kFaulty)
    {
        std::vector<Kavrim::HexCodeRecord> entries;
        std::vector<std::string> log;
        std::string error;
        EXPECT_FALSE(Kavrim::ReadHexCodeTable(text, entries, log, error)) << text;
        // Searching back from position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(error.rfind("hex code table: ", 0), 0u) << text << ": " << error;
    }
    std::vector<Kavrim::HexCodeRecord> entries;
    std::vector<std::string> log;
    std::string error;
    EXPECT_FALSE(Kavrim::ReadHexCodeTable(kFaulty[std::size(kFaulty) - 1], entries, log, error));
    ASSERT_EQ(entries.size(), 1u) << "the entries before the fault stay";
    EXPECT_EQ(entries[0].name, "ok");
}

TEST(HexCodeTable, DamagedTablesGiveAnErrorOrEntriesNeverACrash)
{
    testsupport::ForEachDamagedText(kTable, "{}[]\":,0aF\\", "VR_HEXCODE_FUZZ_RUNS", 2000, 0x4e58, [](const std::string& text) {
        std::vector<Kavrim::HexCodeRecord> entries;
        std::vector<std::string> log;
        std::string error;
        const bool whole = Kavrim::ReadHexCodeTable(text, entries, log, error);
        // Damage may leave a table readable, so neither result is demanded, only that true comes
        // with an empty error and false with a message.
        EXPECT_EQ(whole, error.empty()) << text;
    });
}
} // namespace hex_code_table_tests
} // namespace
