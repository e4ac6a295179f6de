/*
 * Pins down exact values and ownership rules of small helpers, with no state shared between tests.
 * The index allocator tests follow handles through allocation, freeing and reuse, where the
 * version in the handle tells an old one from a new one at the same position. The string and
 * shared block tests check who holds the memory and when it is let go.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/DynamicBitset.h"
#include "Runtime/Utilities/UTF16String.h"
#include "Runtime/Utilities/VersionedIndexAllocator.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
TEST(BitsToWords, WholeWordsThatHoldTheBits)
{
    // The last row catches rounding by adding 31 before the division, which would wrap around and
    // give 0.
    const size_t cases[][2] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {SIZE_MAX, SIZE_MAX / 32 + 1}};
    for (const auto& c : cases)
        EXPECT_EQ(BitsToWords(c[0]), c[1]) << c[0];
}

TEST(VersionedIndexAllocator, HandlesCarryIndexAndVersion)
{
    VersionedIndexAllocator a(kMemUtility);
    uint32_t h1 = a.Allocate();
    uint32_t h2 = a.Allocate();
    uint32_t h3 = a.Allocate();
    // 16777217 is 0x01000001: version 1 in the top byte and position 1 in the lower 24 bits.
    EXPECT_EQ(16777217u, h1);
    EXPECT_EQ(16777218u, h2);
    EXPECT_EQ(16777219u, h3);
    EXPECT_TRUE(a.Free(h2));
    uint32_t again = a.Allocate();
    // 0x02000002 is position 2 again, now at version 2, which is why the old handle is no longer
    // valid.
    EXPECT_EQ(33554434u, again);
    EXPECT_FALSE(a.IsValid(h2));
    EXPECT_TRUE(a.IsValid(again));
    EXPECT_FALSE(a.IsValid(0));
}

// The version has 8 bits, so after 256 reuses of one position the first handle comes round again
// and would pass as valid.
TEST(VersionedIndexAllocator, VersionWrapsAfter256Cycles)
{
    VersionedIndexAllocator a(kMemUtility);
    uint32_t first = a.Allocate();
    uint32_t h = first;
    for (int i = 0; i < 256; ++i)
    {
        a.Free(h);
        h = a.Allocate();
    }
    EXPECT_EQ(first, h);
}

TEST(VersionedIndexAllocator, FreeAllHandsHighestPositionsBackFirst)
{
    VersionedIndexAllocator a(kMemUtility);
    for (int i = 0; i < 5; ++i)
        a.Allocate();
    // Position 2 is already free when FreeAll runs, and the order afterwards still starts from 5.
    a.FreeIndex(2);
    a.FreeAll();
    EXPECT_EQ(5u, a.AllocateIndex());
    EXPECT_EQ(4u, a.AllocateIndex());
    EXPECT_EQ(3u, a.AllocateIndex());
}

TEST(VersionedIndexAllocator, DoubleAndStaleFreesAreRefused)
{
    VersionedIndexAllocator a(kMemUtility);
    uint32_t h1 = a.Allocate();
    uint32_t h2 = a.Allocate();
    EXPECT_TRUE(a.Free(h1));
    EXPECT_FALSE(a.Free(h1));         // double free
    uint32_t h3 = a.Allocate();       // reuses position 1
    EXPECT_FALSE(a.Free(h1));         // stale version
    EXPECT_FALSE(a.Free(0x01000063)); // never handed out
    EXPECT_FALSE(a.FreeIndex(0));     // the reserved entry
    EXPECT_TRUE(a.IsValid(h2));
    EXPECT_TRUE(a.IsValid(h3));
    // The free list survived: the next two allocations are distinct and new.
    uint32_t h4 = a.Allocate();
    uint32_t h5 = a.Allocate();
    EXPECT_NE(h4 & 0xFFFFFF, h5 & 0xFFFFFF);
    // The entries are the reserved one and positions 1 to 4; `h1` and `h3` shared position 1.
    EXPECT_EQ(5u, a.GetEntryCount());
}

TEST(ConvertUTF8toUTF16, StrictConversion)
{
    struct Case { const char* utf8; bool ok; std::vector<uint16_t> units; };
    const Case cases[] = {
        {"A", true, {0x41}},
        {"\xC3\xA9", true, {0xE9}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"\xC0\x80", false, {}},         // overlong
        {"\xED\xA0\x80", false, {}},     // surrogate
        {"\xF4\x90\x80\x80", false, {}}, // past U+10FFFF
        {"\xE2\x82", false, {}},         // cut
        {"\xFF", false, {}},
    };
    for (const Case& c : cases)
    {
        uint16_t out[8];
        int count = -1;
        EXPECT_EQ(c.ok, ConvertUTF8toUTF16(c.utf8, std::strlen(c.utf8), out, &count)) << c.utf8;
        // Refused text must set the count to 0, not leave it at -1. The ASSERT also keeps the loop
        // below inside both arrays.
        ASSERT_EQ(static_cast<int>(c.units.size()), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(c.units[i], out[i]);
    }
}

TEST(UTF16String, FromUtf8CopyAndBorrow)
{
    UTF16String euro("\xE2\x82\xAC", kMemString);
    EXPECT_TRUE(euro.owns);
    EXPECT_EQ(1, euro.length);
    EXPECT_EQ(0x20AC, euro.data[0]);

    UTF16String empty("", kMemString);
    // Empty text needs no buffer, so there is nothing to own.
    EXPECT_FALSE(empty.owns);
    EXPECT_EQ(0, empty.length);

    UTF16String invalid("\xC0\x80", kMemString);
    EXPECT_EQ(0, invalid.length);

    UTF16String copy(euro, kMemUtility);
    EXPECT_TRUE(copy.owns);
    // A copy of an owning string gets a buffer of its own.
    EXPECT_NE(euro.data, copy.data);
    EXPECT_EQ(0x20AC, copy.data[0]);
    copy = empty;
    EXPECT_EQ(0, copy.length);
    EXPECT_FALSE(copy.owns);

    // A script string: header, length at +16, characters at +20.
    alignas(16) unsigned char object[32] = {};
    int32_t length = 2;
    std::memcpy(object + ScriptRuntime::kStringLengthOffset, &length, 4);
    const char16_t chars[2] = {u'h', u'i'};
    std::memcpy(object + ScriptRuntime::kStringCharsOffset, chars, 4);
    copy.AssignScriptString(reinterpret_cast<ScriptRuntime::String*>(object));
    // The string only borrows the object's characters, so the object has to outlive this use of
    // `copy`.
    EXPECT_FALSE(copy.owns);
    EXPECT_EQ(2, copy.length);
    EXPECT_EQ(u'i', copy.data[1]);
    copy.AssignScriptString(nullptr);
    EXPECT_EQ(0, copy.length);
}

// Counts its own destruction in an int that belongs to the caller and has to outlive the block.
struct CountingBlock : WeakPtrSharedData
{
    explicit CountingBlock(int* deaths) : WeakPtrSharedData(kMemUtility), deaths(deaths) {}
    ~CountingBlock() override { ++*deaths; }
    int* deaths;
};

TEST(WeakPtrSharedData, LastReleaseDeletesTheBlock)
{
    int deaths = 0;
    CountingBlock* block = VR_NEW(CountingBlock, kMemUtility)(&deaths);
    // The creator holds the first reference, so one AddRef takes two Releases to delete the block,
    // and it must not be touched after the second.
    EXPECT_EQ(1, block->refCount);
    block->AddRef();
    block->Release();
    EXPECT_EQ(0, deaths);
    block->Release();
    EXPECT_EQ(1, deaths);
}
}
