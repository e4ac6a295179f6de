/*
 * Checks the allocators from the block header upwards: the bytes HeapBlockHeader lays before a
 * user pointer, the allocators that count and find blocks, the pointer map, the guard pages and
 * the lock. A typical test makes a fresh allocator, writes a pattern, moves or frees the blocks,
 * and compares counts, sizes and Contains with values worked out by hand. ShiftingHeap,
 * FailingHeap and HalvesHeap take the system heap's place to force a start address, a failure or a
 * distant address half. ShiftingHeap and FailingHeap are steered through static settings that
 * outlive an allocator, so a test sets them before it allocates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Allocator/AllocatorLock.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocatorImpl.h"
#include "Runtime/Allocator/HeapBlockHeader.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PointerMap.h"
#include "Runtime/Allocator/VororDefaultAllocatorImpl.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Allocator/TestHeaps.h"

// Explicit instantiation compiles all the members of the template for these heaps, including those
// no test calls. It has to stand in the template's own namespace, hence outside the unnamed one
// below.
template class VororDefaultAllocator<ShiftingHeap>;
template class VororDefaultAllocator<FailingHeap>;
template class VororDefaultAllocator<HalvesHeap>;
template class DynamicHeapAllocator<FailingHeap>;

namespace
{
typedef VororDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// One layout: where the raw block starts and how many gap bytes must follow before the 8-byte
// header, so that the user pointer right after the header is aligned.
struct HeaderCase
{
    size_t rawOffset; // of the raw start from a 64-aligned address
    size_t alignment;
    size_t expectedPad;
};

class HeapBlockHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeapBlockHeaderTest, GapHeaderAndSizeFollowTheLayout)
{
    const HeaderCase& c = GetParam();
    // The 64-byte alignment makes rawOffset exact, since the expected pads hold only when the base
    // is a multiple of 64. The furthest layout ends at byte 64 + 100 = 164, well inside the
    // buffer.
    alignas(64) char raw[256];
    char* start = raw + c.rawOffset;
    char* user = static_cast<char*>(HeapBlockHeader::Setup(start, 100, c.alignment));

    EXPECT_EQ(user, start + c.expectedPad + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % c.alignment, 0u);
    uint64_t header;
    memcpy(&header, user - 8, 8);
    // The size sits above bit 0, and bit 0 says whether a gap precedes the header. For 100 bytes
    // that gives 201 with a gap and 200 without.
    EXPECT_EQ(header, (uint64_t(100) << 1) | (c.expectedPad > 0 ? 1 : 0));
    if (c.expectedPad > 0)
    {
        // The pad length is stored in the gap's last four bytes, just below the header, so
        // GetRawStart can walk back from the user pointer. The flag bit must be tested first:
        // without a gap those bytes lie before the block. memcpy avoids an unaligned or aliased
        // read.
        uint32_t pad;
        memcpy(&pad, user - 12, 4);
        EXPECT_EQ(pad, c.expectedPad);
        EXPECT_EQ(static_cast<unsigned char>(start[0]), 0xAA);
    }
    EXPECT_EQ(HeapBlockHeader::GetSize(user), 100u);
    EXPECT_EQ(HeapBlockHeader::GetRawStart(user), start);
}

// The pad is whatever brings start + pad + 8 to a multiple of the alignment: 0 + 56 + 8 = 64 in
// the fourth case, and 16 + 40 + 8 = 64 in the fifth.
INSTANTIATE_TEST_SUITE_P(Layouts, HeapBlockHeaderTest, testing::Values(
    HeaderCase{0, 16, 8},   // 16-aligned heap, alignment 16: one 8-byte gap
    HeaderCase{0, 8, 0},    // alignment 8: no gap
    HeaderCase{8, 16, 0},   // start already 8 past a 16 boundary
    HeaderCase{0, 64, 56},
    HeaderCase{16, 64, 40}));

TEST(VororDefaultAllocator, CountsBlocksAndReturnsToZero)
{
    DefaultAllocator allocator("test");
    std::vector<void*> blocks;
    for (size_t size : {1, 16, 100, 4096, 70000})
        blocks.push_back(allocator.Allocate(size, 16));
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 5);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 1u + 16 + 100 + 4096 + 70000);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), allocator.GetAllocatedMemorySize());
    // Reserved memory is the requested bytes plus a fixed cost per block, so here it is 74213 plus
    // five times kHeaderBookKeeping.
    EXPECT_EQ(allocator.GetReservedMemorySize(), allocator.GetAllocatedMemorySize() + 5 * DefaultAllocator::kHeaderBookKeeping);
    // Strictly greater, because book-keeping also counts the pointer-map nodes that hold these
    // five blocks, on top of their headers.
    EXPECT_GT(allocator.GetBookKeepingMemorySize(), 5 * DefaultAllocator::kHeaderBookKeeping);
    for (void* block : blocks)
    {
        EXPECT_TRUE(allocator.Contains(block));
        EXPECT_TRUE(allocator.TryDeallocate(block));
    }
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    // The pointer-map nodes are released with the last block, but for the
    // paths of the two last emptied leaves, one spare node per level and,
    // where the heap spans many address halves, the record of one.
    EXPECT_LE(allocator.GetBookKeepingMemorySize(), 3 * (1032u + 1032 + 264 + 136) + 64);
}

TEST(VororDefaultAllocator, ContainsOnlyTheStartOfItsOwnBlocks)
{
    DefaultAllocator allocator("test");
    DefaultAllocator other("other");
    char* block = static_cast<char*>(allocator.Allocate(256, 16));
    void* foreign = other.Allocate(256, 16);
    void* system = malloc(256);

    EXPECT_TRUE(allocator.Contains(block));
    // Both inner addresses are multiples of 16 and so could be block starts. They must still be
    // denied: ownership goes by the exact start, not by the range a block covers.
    EXPECT_FALSE(allocator.Contains(block + 16));
    EXPECT_FALSE(allocator.Contains(block + 128));
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.Contains(system));
    // TryDeallocate on another allocator's block must report false and change nothing. The count
    // of 1 below and the later other.Deallocate both rely on that.
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);

    free(system);
    other.Deallocate(foreign);
    allocator.Deallocate(block);
}

TEST(VororDefaultAllocator, ReallocationToAStartWithAnotherGapKeepsTheBytes)
{
    VororDefaultAllocator<ShiftingHeap> allocator("test");
    // The shift decides where the next raw block starts relative to a 64-byte boundary. With 0 the
    // pad is 56 and the user bytes begin 64 past the raw start.
    ShiftingHeap::NextShift() = 0;
    unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(200, 64));
    // Multiplying by 7 gives 200 different byte values modulo 256, so bytes that land at a wrong
    // offset cannot match by chance.
    for (int i = 0; i < 200; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(HeapBlockHeader::GetPad(block), 56u);

    // With the new start 16 past a boundary the pad drops to 40, and the user bytes begin 48 past
    // the raw start instead of 64. Contents carried over at their old raw offset would therefore
    // sit 16 bytes too far on, and the allocator has to slide them into place.
    ShiftingHeap::NextShift() = 16;
    unsigned char* grown = static_cast<unsigned char*>(allocator.Reallocate(block, 300, 64));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(HeapBlockHeader::GetPad(grown), 40u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 64, 0u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7)) << i;
    EXPECT_EQ(HeapBlockHeader::GetSize(grown), 300u);
    // The total must be 300, not 500: the old 200 bytes leave the count when the grown block
    // enters it.
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 300u);
    EXPECT_TRUE(allocator.Contains(grown));
    allocator.Deallocate(grown);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

TEST(VororDefaultAllocator, FailedReallocationKeepsTheOldBlockCounted)
{
    VororDefaultAllocator<FailingHeap> allocator("test");
    // The switch is static and may have been left in any state, so it is cleared before the block
    // that must succeed.
    FailingHeap::Failing() = false;
    char* block = static_cast<char*>(allocator.Allocate(64, 16));
    strcpy(block, "kept");
    FailingHeap::Failing() = true;
    // As with the C realloc, a null result leaves the old block valid and owned by the caller. It
    // must stay in the map and in the totals, or the Deallocate at the end would not find it.
    EXPECT_EQ(allocator.Reallocate(block, 1 << 20, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(10, 16), nullptr);
    FailingHeap::Failing() = false;
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_STREQ(block, "kept");
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 64u);
    allocator.Deallocate(block);
}

// A pool of 64 KiB: the rules for requests of a pool or more, of a quarter
// pool or more, and for the last release from a pool.
TEST(DynamicHeapAllocator, PoolRulesFollowTheRequestSize)
{
    // 65536 bytes, so a quarter pool is 16384 and the 20000-byte requests below fall under the
    // quarter rule.
    const size_t pool = 64 * 1024;
    DynamicHeapAllocator<LowLevelAllocator> heap(pool, 0, true, "test");

    void* whole = heap.Allocate(pool, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), pool); // a large block, no pool
    void* small = heap.Allocate(1000, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * pool); // the first pool
    void* quarterA = heap.Allocate(20000, 16);
    void* quarterB = heap.Allocate(20000, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * pool); // both from the first pool
    // The reserved total tells the two outcomes apart: a large block adds just its 20000 bytes,
    // while another pool would have added 65536.
    void* quarterC = heap.Allocate(20000, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * pool + 20000); // first pool full: a large block, no new pool
    // A small request still finds room in the first pool after the 20000-byte one was turned away,
    // so the reserved total stays at 151072.
    void* small2 = heap.Allocate(1000, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * pool + 20000);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 6);

    // The blocks from the pool and the large ones are released through the same call, so the heap
    // itself must tell which kind a pointer is. small2 goes last and is the pool's final block.
    for (void* ptr : {whole, small, quarterA, quarterB, quarterC, small2})
    {
        EXPECT_TRUE(heap.Contains(ptr));
        EXPECT_TRUE(heap.TryDeallocate(ptr));
    }
    // The last release from the pool gave its region back.
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

TEST(DynamicHeapAllocator, ReallocationKeepsBytesAcrossPoolsAndLargeBlocks)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(64 * 1024, 0, true, "test");
    unsigned char* block = static_cast<unsigned char*>(heap.Allocate(100, 32));
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    // The sizes lead through both kinds of storage: 400 and 3000 are small, 100000 exceeds the
    // 65536-byte pool and needs a large block, and 150 shrinks back. None is below 100, so the
    // first 100 bytes must survive each step.
    for (size_t size : {400, 3000, 100000, 150})
    {
        block = static_cast<unsigned char*>(heap.Reallocate(block, size, 32));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
        // At least, not exactly: the heap may report a block larger than the request.
        EXPECT_GE(heap.GetPtrSize(block), size);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(block[i], static_cast<unsigned char>(i + 1)) << "size " << size;
    }
    // Reallocating to zero bytes frees the block and returns null, so nothing is left to release
    // afterwards.
    EXPECT_EQ(heap.Reallocate(block, 0, 16), nullptr);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, LargeBlockFailureProbesFiveTimesThenGivesUp)
{
    DynamicHeapAllocator<FailingHeap> heap(64 * 1024, 0, true, "test");
    ConsoleCapture console;
    FailingHeap::Failing() = true;
    // 1048576 bytes is far above the pool size, so the request takes the large-block path, where
    // the failing heap is asked repeatedly.
    EXPECT_EQ(heap.Allocate(1 << 20, 16), nullptr);
    // The heap is allowed to work again before the checks, so that the static switch does not stay
    // on for later tests.
    FailingHeap::Failing() = false;
    std::string text = console.Get();
    // Four lines carry a probe number. The last failure is reported by the separate out-of-memory
    // line instead of a probe 5.
    EXPECT_EQ(console.Count("DynamicHeapAllocator allocation probe "), 4u);
    EXPECT_NE(text.find("DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation 1048576.\n"), std::string::npos);
    EXPECT_NE(text.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation 1048576!\n"), std::string::npos);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

TEST(DynamicHeapAllocator, SizeClassOverflowIsRefused)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(64 * 1024, 0, true, "test");
    ConsoleCapture console;
    // Adding more than 40 bytes of overhead or rounding to this size would wrap round to a tiny
    // number, and the heap would hand out a block far too small. The request must end in null and
    // a message instead.
    EXPECT_EQ(heap.Allocate(SIZE_MAX - 40, 16), nullptr);
    EXPECT_NE(console.Get().find("Size overflow in allocator."), std::string::npos);
}

// The map never reads the memory it describes, so made-up addresses serve:
// the halves a Linux process's heap lies in (the lowest, the break heap's
// near 0x55.., a run of the mapped ones near 0x7F.., the directory's last),
// and halves beyond the directory, each tracked and freed alike.
TEST(PointerMap, TracksBlocksInEveryAddressHalf)
{
    PointerMap map;
    // A half is the upper 32 bits of an address. The list has no duplicates, which matters because
    // each address is inserted once and later removed once.
    std::vector<uint64_t> halves = {0, 1, 0x5555, 0x5556, 0x7FFF, PointerMap::kDirectoryHalves - 1};
    for (uint64_t half = 0x7F00; half < 0x7F20; ++half)
        halves.push_back(half);
    const uint64_t beyond[] = {PointerMap::kDirectoryHalves, 0xFFFFF, 0xFFFFFFFF};
    halves.insert(halves.end(), std::begin(beyond), std::end(beyond));
    std::vector<uintptr_t> addresses;
    for (uint64_t half : halves)
    {
        // The shift binds tighter than the bitwise or, so half 0x5555 with offset 0x40 gives
        // 0x555500000040. The offsets reach from near the bottom of a half to its last 16-byte
        // step.
        for (uint64_t offset : {0x40ull, 0x80ull, 0x2000ull, 0x7FFFFFC0ull, 0xFFFFFFF0ull})
            addresses.push_back(static_cast<uintptr_t>(half << 32 | offset));
    }
    for (uintptr_t address : addresses)
        ASSERT_TRUE(map.Insert(reinterpret_cast<void*>(address))) << std::hex << address;
    EXPECT_EQ(map.GetExtraRegionCount(), 3) << "only the halves beyond 2^48 take records";
    for (uintptr_t address : addresses)
    {
        EXPECT_TRUE(map.Contains(reinterpret_cast<void*>(address))) << std::hex << address;
        // No neighbour 16 bytes on was inserted. For offset 0xFFFFFFF0 the sum carries into offset
        // 0 of the next half, and in the topmost half it wraps to null; both must be denied too.
        EXPECT_FALSE(map.Contains(reinterpret_cast<void*>(address + 16))) << std::hex << address;
        EXPECT_FALSE(map.Contains(reinterpret_cast<void*>(address + 8))) << std::hex << address;
        // Flipping bit 40 changes bit 8 of the half, for example 0x5555 to 0x5455, which is not in
        // the list. A map that ignored the upper address bits would wrongly find the block there.
        EXPECT_FALSE(map.Contains(reinterpret_cast<void*>(address ^ (uintptr_t(1) << 40)))) << "another half: " << std::hex << address;
    }
    // This address is 8 past a multiple of 16, unlike all those inserted above, and the map
    // refuses it.
    EXPECT_FALSE(map.Insert(reinterpret_cast<void*>(0x1008)));
    for (uintptr_t address : addresses)
    {
        EXPECT_TRUE(map.Remove(reinterpret_cast<void*>(address))) << std::hex << address;
        // A second removal must report false, which is how a double release can be told from a
        // valid one.
        EXPECT_FALSE(map.Remove(reinterpret_cast<void*>(address))) << std::hex << address;
        EXPECT_FALSE(map.Contains(reinterpret_cast<void*>(address))) << std::hex << address;
    }
    // What stays: the directory, two emptied leaves with their paths and
    // pages (or records), a spare node per level.
    EXPECT_LE(map.GetExtraRegionCount(), 2);
    EXPECT_LE(map.GetNodeBytes(), 3 * (1032u + 1032 + 264 + 136) + 3 * 256 * sizeof(void*) + 64);
}

// The allocator over a system heap that maps each block in another half of
// the address space, far from the process's own heap: it counts, finds and
// frees them as it does the blocks of one half, a reallocation moves a block
// from half to half, and nothing is logged.
TEST(VororDefaultAllocator, BlocksInManyAddressHalvesAreTrackedAndFreedAsInOne)
{
    VororDefaultAllocator<HalvesHeap> heap("halves");
    ConsoleCapture console;
    const int kBlocks = 48; // more halves than any table of a few regions holds
    std::vector<char*> blocks;
    std::vector<uint64_t> halves;
    for (int i = 0; i < kBlocks; ++i)
    {
        char* block = static_cast<char*>(heap.Allocate(100 + i, 16));
        ASSERT_NE(block, nullptr) << i;
        // The text marks each block for the check after the move. The limit of 100 is the size of
        // the smallest block, so the write stays in bounds for all of them.
        snprintf(block, 100, "block %d", i);
        blocks.push_back(block);
        halves.push_back(reinterpret_cast<uintptr_t>(block) >> 32);
    }
    // std::unique drops only adjacent repeats, so the halves must be sorted first for its result
    // to count the distinct ones.
    std::sort(halves.begin(), halves.end());
    EXPECT_EQ(std::unique(halves.begin(), halves.end()) - halves.begin(), kBlocks) << "a half each";
    EXPECT_EQ(heap.GetNumberOfAllocations(), kBlocks);
    size_t bytes = 0;
    for (int i = 0; i < kBlocks; ++i)
        bytes += 100 + i;
    EXPECT_EQ(heap.GetAllocatedMemorySize(), bytes);
    for (int i = 0; i < kBlocks; ++i)
    {
        EXPECT_TRUE(heap.Contains(blocks[i])) << i;
        EXPECT_FALSE(heap.Contains(blocks[i] + 16)) << i;
        EXPECT_EQ(heap.GetPtrSize(blocks[i]), size_t(100 + i));
    }
    // Every other block moves to a half of its own.
    for (int i = 0; i < kBlocks; i += 2)
    {
        char* moved = static_cast<char*>(heap.Reallocate(blocks[i], 5000, 32));
        ASSERT_NE(moved, nullptr) << i;
        // blocks[i] still holds the old address here. It is used as a number for comparison and
        // its memory is not read.
        EXPECT_NE(reinterpret_cast<uintptr_t>(moved) >> 32, reinterpret_cast<uintptr_t>(blocks[i]) >> 32);
        EXPECT_EQ(std::string(moved), "block " + std::to_string(i));
        EXPECT_TRUE(heap.Contains(moved));
        // The expected total follows the move: block 0 goes from 100 to 5000 bytes and adds 4900.
        // Over the 24 moved blocks the sum rises from 5928 to 122976.
        bytes += 5000 - (100 + i);
        blocks[i] = moved;
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), kBlocks);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), bytes);
    for (char* block : blocks)
    {
        EXPECT_TRUE(heap.TryDeallocate(block));
        EXPECT_FALSE(heap.Contains(block));
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(HalvesHeap::Sizes().empty()) << "every block went back to the system";
    EXPECT_LE(heap.GetBookKeepingMemorySize(), 3 * (1032u + 1032 + 264 + 136) + 3 * 256 * sizeof(void*) + 64);
    EXPECT_EQ(console.Get().find("16GB"), std::string::npos) << console.Get();
}

// Emptied leaves are kept for a while and remembered for quick lookups; once
// one is released, no lookup may reach it any more (a sanitizer build sees
// any stale use).
TEST(PointerMap, LeavesReleasedAfterEmptyingAreForgotten)
{
    PointerMap map;
    // Divided by 8192 these give leaves 8, 32, 72 and 128. Four are more than the two emptied
    // leaves the map keeps, so going round them forces releases.
    const uintptr_t leaves[4] = {0x10000, 0x40000, 0x90000, 0x100000}; // each in its own 8 KiB leaf
    for (int round = 0; round < 3; ++round)
    {
        for (uintptr_t address : leaves)
        {
            // Each round uses the next 16-byte step in the same leaf, so a leaf is entered again
            // after it was emptied and perhaps released.
            void* ptr = reinterpret_cast<void*>(address + 16 * round);
            ASSERT_TRUE(map.Insert(ptr));
            EXPECT_TRUE(map.Contains(ptr));
            EXPECT_TRUE(map.Remove(ptr));
        }
        // These lookups come after all four leaves were emptied, when a remembered leaf may
        // already be gone. Both Contains and Remove must answer false without touching it.
        for (uintptr_t address : leaves)
        {
            EXPECT_FALSE(map.Contains(reinterpret_cast<void*>(address + 16 * round)));
            EXPECT_FALSE(map.Remove(reinterpret_cast<void*>(address + 16 * round)));
        }
    }
    // Beside the directory and the lowest half's page.
    EXPECT_LE(map.GetNodeBytes(), 3 * (1032u + 1032 + 264 + 136) + 2 * 256 * sizeof(void*));
}

TEST(IphoneNewLabelAllocator, KnowsItsOwnBlocksOnlyAndDoesNotCount)
{
    IphoneNewLabelAllocator allocator("test");
    char* block = static_cast<char*>(allocator.Allocate(100, 16));
    char* aligned = static_cast<char*>(allocator.Allocate(100, 256));
    void* system = malloc(100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_TRUE(allocator.Contains(aligned));
    EXPECT_FALSE(allocator.Contains(system));
    EXPECT_FALSE(allocator.Contains(block + 16));
    EXPECT_GE(allocator.GetPtrSize(block), 100u);
    // Two blocks are live at this point, yet the count is zero: this allocator recognises its
    // blocks but keeps no tally of them.
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);

    strcpy(block, "moved along");
    char* moved = static_cast<char*>(allocator.Reallocate(block, 5000, 64));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 64, 0u);
    EXPECT_STREQ(moved, "moved along");
    // The block may be resized in place, and then its old address is rightly still known. The old
    // address must be unknown only when the block has moved.
    EXPECT_FALSE(allocator.Contains(block) && block != moved);

    // The false result means the block was left alone, so the free on the next line is the one
    // release it gets.
    EXPECT_FALSE(allocator.TryDeallocate(system));
    free(system);
    EXPECT_TRUE(allocator.TryDeallocate(moved));
    EXPECT_TRUE(allocator.TryDeallocate(aligned));
    EXPECT_FALSE(allocator.Contains(moved));
}

TEST(DebugAllocator, BlockEndsAtTheGuardPageAndIsTracked)
{
    DebugAllocator allocator("debug", DebugAllocator::kGuardInaccessible);
    // A whole page is requested so that the block's end, not just its start, can be checked
    // against a page boundary.
    const size_t page = static_cast<size_t>(getpagesize());
    char* block = static_cast<char*>(allocator.Allocate(page, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block + page) % page, 0u);
    // Filling the block to its last byte shows that the guard begins after it and not inside. It
    // also leaves the value that the check at moved[page - 1] looks for.
    memset(block, 0x5A, page);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_FALSE(allocator.Contains(block + 16));
    EXPECT_EQ(allocator.GetPtrSize(block), page);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), page);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);

    char* moved = static_cast<char*>(allocator.Reallocate(block, 2 * page + 3, 32));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(static_cast<unsigned char>(moved[page - 1]), 0x5A);
    EXPECT_FALSE(allocator.Contains(block));
    allocator.Deallocate(moved);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
}

// A guard mode, the kind of access one byte past the end, and whether that access must kill the
// process.
struct GuardCase
{
    int mode;
    bool write;
    bool dies;
};

class DebugAllocatorGuardTest : public testing::TestWithParam<GuardCase> {};

// Runs in a child process started by the death-test macros. It does not return: either the access
// kills it, or it prints a marker and exits with 0.
void TouchPastTheEnd(int mode, bool write)
{
    DebugAllocator allocator("debug", mode);
    // 4096 is a multiple of 16, so the block can end exactly at the guard and index 4096 is the
    // guard's first byte. volatile keeps the compiler from dropping the read, whose value is
    // unused.
    volatile char* block = static_cast<char*>(allocator.Allocate(4096, 16));
    if (write)
        block[4096] = 1;
    else
        (void)block[4096];
    // The marker goes to stderr because that is the stream the exit tests match against.
    fprintf(stderr, "survived\n");
    exit(0);
}

TEST_P(DebugAllocatorGuardTest, OneBytePastTheBlockTouchesTheGuardPage)
{
    const GuardCase& c = GetParam();
    if (c.dies)
        EXPECT_DEATH(TouchPastTheEnd(c.mode, c.write), "");
    else
        EXPECT_EXIT(TouchPastTheEnd(c.mode, c.write), testing::ExitedWithCode(0), "survived");
}

// The inaccessible guard stops reads and writes alike, while the read-only guard stops writes and
// lets reads through, which is the one case that survives.
INSTANTIATE_TEST_SUITE_P(Modes, DebugAllocatorGuardTest, testing::Values(
    GuardCase{DebugAllocator::kGuardInaccessible, true, true},
    GuardCase{DebugAllocator::kGuardInaccessible, false, true},
    GuardCase{DebugAllocator::kGuardReadOnly, true, true},
    GuardCase{DebugAllocator::kGuardReadOnly, false, false}));
}

// Taken while this may still be the process's only thread (the cheap path),
// the lock must still hold off a thread started while it is held.
TEST(AllocatorLock, HeldBeforeASecondThreadExistsHoldsThatThreadOff)
{
    AllocatorLock lock;
    lock.Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        lock.Lock();
        acquired.store(true);
        lock.Unlock();
    });
    // The pause gives the other thread time to reach Lock. If it starts late the check below still
    // passes, so a slow machine cannot make the test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    // Joining first guarantees that the store has happened, and that the thread no longer uses
    // lock or acquired when they go out of scope.
    other.join();
    EXPECT_TRUE(acquired.load());
    lock.Lock(); // and taken again once more threads have run
    lock.Unlock();
}
