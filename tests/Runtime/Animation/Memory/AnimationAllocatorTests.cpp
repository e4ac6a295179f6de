/*
 * Exercises three allocators through small hand-computed layouts. The chained one is driven by
 * block count and last block capacity, which together show whether a request fitted the current
 * block or opened another. The in-place one hands out addresses inside a caller's buffer, so its
 * results are compared with exact offsets. Returned memory is also filled to its full requested
 * size in several tests, so that the bytes are really written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Memory/AnimationAllocator.h"

using namespace roduziz::memory;

namespace
{
bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

TEST(ChainedAllocator, ARequestAboveTheBlockSizeGetsABlockOfItsOwnSize)
{
    ChainedAllocator chain(kMemAnimation, 256);
    void* small = chain.Allocate(16, 4);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(chain.GetBlockCount(), 1u);
    EXPECT_EQ(chain.GetLastBlockCapacity(), 256u);

    // 1000 bytes exceed the block size of 256, so the new block's capacity is the request itself.
    // With exactly 1000 bytes there is no room for padding, so the block has to start on a 16-byte
    // boundary.
    uint8_t* large = static_cast<uint8_t*>(chain.Allocate(1000, 16));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(chain.GetBlockCount(), 2u);
    EXPECT_EQ(chain.GetLastBlockCapacity(), 1000u);
    std::memset(large, 0xAB, 1000);

    // The large block is full: the next small request opens another.
    void* next = chain.Allocate(8, 8);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(chain.GetBlockCount(), 3u);
    EXPECT_EQ(chain.GetLastBlockCapacity(), 256u);
}

TEST(ChainedAllocator, AllocationsMeetTheirAlignmentAndStayInTheirBlock)
{
    ChainedAllocator chain(kMemAnimation, 128);
    uint8_t* previousEnd = nullptr;
    for (size_t alignment : {1, 4, 16, 64, 8, 64, 2})
    {
        uint8_t* p = static_cast<uint8_t*>(chain.Allocate(40, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, alignment)) << alignment;
        // Addresses rise only within one block. Once a second block exists it may lie anywhere in
        // memory, so the order is checked only while the count is still 1.
        EXPECT_TRUE(previousEnd == nullptr || p >= previousEnd || chain.GetBlockCount() > 1);
        std::memset(p, 0x5A, 40);
        previousEnd = p + 40;
    }
}

TEST(ChainedAllocator, ResetReleasesEveryBlockAndTheNextRequestStartsAFirstOne)
{
    ChainedAllocator chain(kMemAnimation, 64);
    // Each 48-byte request leaves 16 of the 64 bytes, too few for the next one, so five requests
    // need five blocks.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(chain.Allocate(48, 16), nullptr);
    EXPECT_EQ(chain.GetBlockCount(), 5u);
    chain.Reset();
    EXPECT_EQ(chain.GetBlockCount(), 0u);
    EXPECT_EQ(chain.GetLastBlockCapacity(), 0u);
    ASSERT_NE(chain.Allocate(8, 8), nullptr);
    EXPECT_EQ(chain.GetBlockCount(), 1u);
    EXPECT_EQ(chain.GetLastBlockCapacity(), 64u);
}

TEST(ChainedAllocator, ReserveAppendsOneBlockOfExactlyTheSizeAskedFor)
{
    ChainedAllocator chain(kMemAnimation);
    chain.Reserve(0);
    EXPECT_EQ(chain.GetBlockCount(), 0u);

    ASSERT_NE(chain.Allocate(32, 8), nullptr);
    chain.Reserve(0);
    EXPECT_EQ(chain.GetBlockCount(), 1u);
    EXPECT_EQ(chain.GetLastBlockCapacity(), size_t(ChainedAllocator::kDefaultBlockSize));

    chain.Reserve(100);
    EXPECT_EQ(chain.GetBlockCount(), 2u);
    EXPECT_EQ(chain.GetLastBlockCapacity(), 100u);
    // The next allocations of those 100 bytes land in the reserved block.
    uint8_t* first = static_cast<uint8_t*>(chain.Allocate(60, 8));
    // Offset 60 is already a multiple of 4, so no padding is added: 60 + 40 fills the 100 bytes
    // exactly.
    uint8_t* second = static_cast<uint8_t*>(chain.Allocate(40, 4));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second, first + 60);
    EXPECT_EQ(chain.GetBlockCount(), 2u);
    EXPECT_TRUE(IsAligned(first, 16));
    // One byte more than reserved opens a further block.
    ASSERT_NE(chain.Allocate(1, 1), nullptr);
    EXPECT_EQ(chain.GetBlockCount(), 3u);
}

TEST(ChainedAllocator, RequestsThatCannotBeMetGiveNull)
{
    ChainedAllocator chain(kMemAnimation);
    // Adding up to 16 bytes of alignment to SIZE_MAX - 8 would wrap to a small number; the answer
    // must be null, not a tiny block.
    EXPECT_EQ(chain.Allocate(SIZE_MAX - 8, 16), nullptr);
    chain.Reserve(SIZE_MAX - 8);
    EXPECT_EQ(chain.GetBlockCount(), 0u);
}

TEST(InPlaceAllocator, AnExactFitSucceedsAndOneByteMoreGivesNull)
{
    alignas(16) uint8_t buffer[64];
    {
        InPlaceAllocator inPlace(buffer, sizeof buffer);
        ASSERT_EQ(inPlace.Allocate(10, 1), buffer);
        // Aligned to 16 the next block starts at 16, with 48 bytes left.
        EXPECT_EQ(inPlace.Allocate(49, 16), nullptr);
        // This succeeding at offset 16 also shows that the refused request for 49 bytes moved
        // nothing.
        EXPECT_EQ(inPlace.Allocate(48, 16), buffer + 16);
        EXPECT_EQ(inPlace.GetUsed(), 64u);
        EXPECT_EQ(inPlace.Allocate(1, 1), nullptr);
        // A request for zero bytes is met even when the buffer is full.
        EXPECT_NE(inPlace.Allocate(0, 1), nullptr);
    }
    InPlaceAllocator whole(buffer, sizeof buffer);
    EXPECT_EQ(whole.Allocate(65, 4), nullptr);
    EXPECT_EQ(whole.Allocate(64, 4), buffer);
}

TEST(RoduzizAllocator, AllocatesUnderItsLabelAndFreesNullQuietly)
{
    RoduzizAllocator allocator(kMemAnimation);
    void* p = allocator.Allocate(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 64));
    std::memset(p, 1, 100);
    allocator.Deallocate(p);
    allocator.Deallocate(nullptr);
}
} // namespace
