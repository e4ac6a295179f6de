/*
 * Tests the TLSF heap functions on plain vectors that serve as the memory region, without the
 * memory manager. One test runs a long random workload against its own record of live blocks, and
 * the others check single rules: the smallest region, growth in place, moving, and repeated
 * release. The vectors hold uint64_t, which gives each region the 8-byte alignment of its
 * elements, and a region has to outlive the heap created in it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Allocator/TLSF.h"

namespace
{
// The test's own record of a block. The size is the one requested, which can be less than what
// tlsf_block_size reports.
struct Live
{
    unsigned char* ptr;
    size_t size;
    unsigned char fill;
};

// Treats blocks as half-open ranges, so neighbours that merely touch do not overlap: bytes 0 to 15
// and 16 to 31 are apart.
bool Overlaps(const Live& a, const Live& b)
{
    return a.ptr < b.ptr + b.size && b.ptr < a.ptr + a.size;
}

TEST(Tlsf, RefusesRegionsBelowTheMinimum)
{
    // The extra element covers a minimum that is not a multiple of 8.
    std::vector<uint64_t> region(kTlsfMinimumRegion / 8 + 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tlsf_create(region.data(), kTlsfMinimumRegion - 8), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_create: Pool size must be at least 6576 bytes.\n");
    tlsf_t tlsf = tlsf_create(region.data(), kTlsfMinimumRegion);
    ASSERT_NE(tlsf, nullptr);
    void* block = tlsf_memalign(tlsf, 8, 24);
    EXPECT_NE(block, nullptr);
    // The smallest region has room for a single block of this size; a second one must fail cleanly
    // with null.
    EXPECT_EQ(tlsf_memalign(tlsf, 8, 24), nullptr);
    tlsf_free(tlsf, block);
}

// Random allocations, releases and reallocations against a record of what
// is live: blocks stay aligned, apart and intact, and everything coalesces.
TEST(Tlsf, RandomWorkloadKeepsBlocksApartAndCoalesces)
{
    const size_t regionSize = 1 << 20;
    std::vector<uint64_t> region(regionSize / 8);
    tlsf_t tlsf = tlsf_create(region.data(), regionSize);
    ASSERT_NE(tlsf, nullptr);

    std::mt19937 random(1234);
    std::vector<Live> live;
    const size_t alignments[] = {8, 16, 32, 64, 256, 4096};
    for (int step = 0; step < 20000; ++step)
    {
        int action = static_cast<int>(random() % 10);
        if (action < 5 || live.empty())
        {
            size_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
            size_t alignment = alignments[random() % 6];
            unsigned char* ptr = static_cast<unsigned char*>(tlsf_memalign(tlsf, alignment, size));
            // A full or fragmented pool is a legal outcome here, so the step is just skipped.
            if (ptr == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(ptr) % alignment, 0u);
            ASSERT_GE(tlsf_block_size(ptr), size);
            Live block{ptr, size, static_cast<unsigned char>(random())};
            memset(ptr, block.fill, size);
            live.push_back(block);
        }
        else
        {
            size_t index = random() % live.size();
            Live& block = live[index];
            // The whole block is compared before it is released or resized, so damage done by any
            // earlier step is caught here at the latest.
            for (size_t i = 0; i < block.size; ++i)
                ASSERT_EQ(block.ptr[i], block.fill) << "step " << step;
            if (action < 8)
            {
                tlsf_free(tlsf, block.ptr);
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                size_t size = 1 + random() % 5000;
                size_t alignment = alignments[random() % 4];
                unsigned char* resized = static_cast<unsigned char*>(tlsf_realloc_aligned(tlsf, block.ptr, alignment, size));
                // A failed reallocation leaves the old block alive and unchanged, so its record
                // stays as it is.
                if (resized == nullptr)
                    continue;
                ASSERT_EQ(reinterpret_cast<uintptr_t>(resized) % alignment, 0u);
                // Only the bytes common to both sizes are kept: from 300 to 5000 the first 300 are
                // compared, from 5000 to 300 also 300.
                for (size_t i = 0; i < std::min(size, block.size); ++i)
                    ASSERT_EQ(resized[i], block.fill);
                block.ptr = resized;
                block.size = size;
                memset(resized, block.fill, size);
            }
        }
        // Comparing all pairs grows with the square of the number of blocks, so it runs on every
        // thousandth step only.
        if (step % 1000 == 0)
        {
            for (size_t i = 0; i < live.size(); ++i)
                for (size_t j = i + 1; j < live.size(); ++j)
                    ASSERT_FALSE(Overlaps(live[i], live[j]));
        }
    }
    for (const Live& block : live)
        tlsf_free(tlsf, block.ptr);

    // All free again: one block spans most of the pool (TLSF rounds the
    // request up to the next size class, so not quite all of it).
    void* all = tlsf_memalign(tlsf, 8, regionSize * 85 / 100);
    // The request is 891289 of 1048576 bytes. It can only succeed if the pieces left by the
    // workload have merged again.
    EXPECT_NE(all, nullptr);
    tlsf_free(tlsf, all);
}

TEST(Tlsf, ReallocationGrowsIntoAFreeNeighbourInPlace)
{
    std::vector<uint64_t> region(65536 / 8);
    tlsf_t tlsf = tlsf_create(region.data(), 65536);
    char* a = static_cast<char*>(tlsf_memalign(tlsf, 16, 100));
    char* b = static_cast<char*>(tlsf_memalign(tlsf, 16, 100));
    char* c = static_cast<char*>(tlsf_memalign(tlsf, 16, 100));
    // Leaves a gap between a and c. Growing a to 200 bytes fits into its own space plus that gap,
    // but 1000 does not, because c is still in use behind it.
    tlsf_free(tlsf, b);
    strcpy(a, "stays");
    EXPECT_EQ(tlsf_realloc_aligned(tlsf, a, 16, 200), a);
    EXPECT_STREQ(a, "stays");
    // Not enough room beside it: it moves, keeping its bytes.
    char* moved = static_cast<char*>(tlsf_realloc_aligned(tlsf, a, 16, 1000));
    EXPECT_NE(moved, a);
    EXPECT_STREQ(moved, "stays");
    // A pointer that does not meet a stricter alignment moves too.
    char* aligned = static_cast<char*>(tlsf_realloc_aligned(tlsf, c, 1024, 50));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 1024, 0u);
    // Size 0 releases the block and returns null, so moved must not be freed again.
    EXPECT_EQ(tlsf_realloc_aligned(tlsf, moved, 16, 0), nullptr);
    tlsf_free(tlsf, aligned);
}

TEST(Tlsf, SecondReleaseIsIgnored)
{
    std::vector<uint64_t> region(65536 / 8);
    tlsf_t tlsf = tlsf_create(region.data(), 65536);
    void* a = tlsf_memalign(tlsf, 16, 100);
    tlsf_free(tlsf, a);
    EXPECT_FALSE(tlsf_block_is_used(a));
    tlsf_free(tlsf, a);
    void* b = tlsf_memalign(tlsf, 16, 100);
    void* c = tlsf_memalign(tlsf, 16, 100);
    // Had the second release put the block on a free list twice, both requests could receive the
    // same address.
    EXPECT_NE(b, c);
}
}
