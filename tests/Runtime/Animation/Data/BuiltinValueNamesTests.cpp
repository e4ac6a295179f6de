/*
 * Pins the built-in value name table: each ID is the CRC32 of its name, an index past the end
 * gives 0, and threads asking at the same time all get the same finished table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

#include "Runtime/Animation/Data/BuiltinValueNames.h"
#include "Runtime/Hashing/CRC32.h"

using namespace animation;

namespace
{
TEST(BuiltinValueNames, IDsAreTheCrcOfTheNames)
{
    EXPECT_EQ(GetBuiltinValueNameID(kGravityWeightValueName), 0x7D7FBE84u);
    EXPECT_EQ(GetBuiltinValueNameID(12), 0x14C6C425u);
    const BuiltinValueName* table = GetBuiltinValueNameTable();
    EXPECT_STREQ(table[0].name, "T");
    EXPECT_STREQ(table[43].name, "GravityWeight");
    EXPECT_STREQ(table[102].name, "DynamicCurve");
    for (int i = 0; i < kBuiltinValueNameCount; ++i)
        EXPECT_EQ(table[i].id, CRC32::Compute(table[i].name, std::strlen(table[i].name))) << i;
}

TEST(BuiltinValueNames, AnIndexPastTheTableIsRefused)
{
    // "DynamicCurve" sits at 102, the last valid index, so 103 is the nearest one to refuse.
    EXPECT_EQ(GetBuiltinValueNameID(103), 0u);
    EXPECT_EQ(GetBuiltinValueNameID(0xFFFFFFFFu), 0u);
}

TEST(BuiltinValueNames, ConcurrentFirstCallsSeeOneFinishedTable)
{
    std::vector<std::future<const BuiltinValueName*>> calls;
    for (int i = 0; i < 8; ++i)
        calls.push_back(std::async(std::launch::async, [] {
            const BuiltinValueName* table = GetBuiltinValueNameTable();
            // Looks at the last entry, where a table handed out half filled would show; nullptr
            // then fails the comparison below.
            return table[kBuiltinValueNameCount - 1].id == CRC32::Compute("DynamicCurve", 12) ? table : nullptr;
        }));
    const BuiltinValueName* first = GetBuiltinValueNameTable();
    for (auto& call : calls)
        EXPECT_EQ(call.get(), first);
}
} // namespace
