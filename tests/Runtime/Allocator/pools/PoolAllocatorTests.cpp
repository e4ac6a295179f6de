/*
 * Tests allocators that carve many small pieces out of larger requests: fixed-size pools, growing
 * pages and a batch that places several arrays in one block. Where the underlying requests matter,
 * a RecordingAllocator stands in as the label, so a test can see their number, size and alignment
 * and whether all were returned. PoolTest routes log output into gLogged for each test. It also
 * runs the static initializers once, and the separate suite at the end runs the matching cleanups,
 * so that suite has to come last.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Runtime/Core/RecordingAllocator.h"

namespace
{
std::string gLogged;
// Receives each log message already split into format and arguments. The messages of one test are
// appended to each other, and text beyond 1023 characters is cut off by vsnprintf.
bool Capture(int, const char* format, va_list args)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    gLogged += buffer;
    return false;
}

class PoolTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Comes first, so the memory manager is ready for whatever the static initializers
        // allocate.
        GetMemoryManager().InitializeIfNeeded();
        RunStaticInitializers();
    }
    void SetUp() override
    {
        gLogged.clear();
        SetConsolePrintHook(&Capture);
    }
    // Removes the hook so that messages outside these tests no longer end up in gLogged.
    void TearDown() override { SetConsolePrintHook(nullptr); }
};

TEST_F(PoolTest, SizesAreRounded)
{
    PoolAllocator pool(kMemPoolAlloc, "test", 4, 5000, 16);
    // A block of 4 bytes is raised to 8 and a chunk of 5000 to 8192, which gives 8192 / 8 = 1024
    // blocks per chunk.
    EXPECT_EQ(pool.GetBlockSize(), 8);
    EXPECT_EQ(pool.GetChunkSize(), 8192);
    EXPECT_EQ(pool.GetBlocksPerChunk(), 1024);
}

TEST_F(PoolTest, FreshChunkHandsOutBlocksInAddressOrderAndRecycles)
{
    // Lives outside the inner scope, because the pool returns its chunks to this allocator when it
    // is destroyed.
    RecordingAllocator alloc;
    {
        PoolAllocator pool(alloc.label(), "EventManager", 32, 4096, 16);
        std::vector<char*> blocks;
        // 4096 / 32 = 128 blocks fill the first chunk exactly, so the next request has to open a
        // second one.
        for (int i = 0; i < 128; ++i)
            blocks.push_back(static_cast<char*>(pool.Allocate()));
        for (int i = 1; i < 128; ++i)
            EXPECT_EQ(blocks[i], blocks[i - 1] + 32);
        EXPECT_EQ(pool.GetChunkCount(), 1u);

        char* extra = static_cast<char*>(pool.Allocate());
        EXPECT_EQ(pool.GetChunkCount(), 2u);
        pool.Deallocate(blocks[5]);
        EXPECT_EQ(pool.Allocate(), blocks[5]) << "the last released block comes back first";
        pool.Deallocate(nullptr);
        (void)extra;
        auto requests = alloc.requests();
        // Counts only requests of the chunk size, so other requests the pool may make under the
        // same label do not disturb the result.
        size_t chunkRequests = 0;
        for (const auto& r : requests)
            if (r.kind == RecordingAllocator::Request::kAllocate && r.size == 4096)
            {
                ++chunkRequests;
                EXPECT_EQ(r.alignment, 16u);
            }
        EXPECT_EQ(chunkRequests, 2u);
        pool.FreeAllChunks();
        EXPECT_EQ(pool.GetChunkCount(), 0u);
        EXPECT_NE(pool.Allocate(), nullptr) << "usable after freeing everything";
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u) << "the destructor releases every chunk";
}

TEST_F(PoolTest, OddBlockSizesWork)
{
    // 1000 blocks of 13 bytes need at least 13000 bytes, more than three chunks of 4096, so the
    // blocks come from several chunks. The last one released must still come back first.
    PoolAllocator pool(kMemPoolAlloc, "odd", 13, 4096, 16);
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(pool.Allocate());
    for (void* b : blocks)
        pool.Deallocate(b);
    EXPECT_EQ(pool.Allocate(), blocks.back());
}

TEST_F(PoolTest, OversizedRequestIsRefused)
{
    PoolAllocator pool(kMemPoolAlloc, "test", 32, 4096, 16);
    EXPECT_EQ(pool.Allocate(33), nullptr);
    // Comparing the whole log shows that the refusal gives this one message and nothing else.
    EXPECT_EQ(gLogged, "requested larger amount than block size! requested: 33, blocksize: 32\n");
}

TEST_F(PoolTest, RegisteredPoolsAreDestroyedAtShutdown)
{
    size_t before = GetRegisteredPoolCount();
    PoolAllocator* pool = VR_NEW(PoolAllocator, kMemPoolAlloc)(kMemPoolAlloc, "mempoolalloc", 64, 32768, 16);
    // From here the pool belongs to the shutdown list, so the test neither deletes it nor releases
    // its block. PoolShutdown checks that the list ends up empty.
    pool->Register();
    EXPECT_NE(pool->Allocate(), nullptr);
    EXPECT_EQ(GetRegisteredPoolCount(), before + 1);
}

TEST_F(PoolTest, PageBlocks)
{
    RecordingAllocator alloc;
    PageAllocator pages("RenderNodeQueue", alloc.label());
    PageAllocatorBlock block(pages);
    EXPECT_EQ(block.GetCapacity(), 0x8000u);
    char* a = static_cast<char*>(block.Allocate(3));
    // Sizes are rounded up to a multiple of 8, so 3 bytes use 8 and the next piece starts 8 bytes
    // further on.
    EXPECT_EQ(block.GetUsed(), 8u);
    char* b = static_cast<char*>(block.Allocate(8));
    EXPECT_EQ(b, a + 8);
    // More than a page of 0x8000 (32768) bytes can hold, so a page of exactly 40000 is requested.
    // The first page stays allocated until ReleasePages.
    block.Allocate(40000);
    EXPECT_EQ(block.GetCapacity(), 40000u);
    EXPECT_EQ(pages.GetPageCount(), 2);
    auto requests = alloc.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].size, 0x8000u);
    EXPECT_EQ(requests[1].size, 40000u);
    EXPECT_EQ(requests[1].alignment, 128u);
    pages.ReleasePages();
    EXPECT_EQ(pages.GetPageCount(), 0);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST_F(PoolTest, PageLimitIsReported)
{
    PageAllocator pages("ScriptableRenderContext", kMemTempJobAlloc);
    std::vector<std::thread> threads;
    // The four threads together request exactly the maximum, so a lost update of the page counter
    // would show in the count below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < PageAllocator::kMaxPages / 4; ++i)
                pages.AllocatePage(16);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pages.GetPageCount(), PageAllocator::kMaxPages);
    // Reaching the limit is no error; only the request after it is refused and reported.
    EXPECT_EQ(gLogged, "");
    EXPECT_EQ(pages.AllocatePage(16), nullptr);
    EXPECT_EQ(pages.GetPageCount(), PageAllocator::kMaxPages + 1) << "refused requests still count";
    EXPECT_NE(gLogged.find("ScriptableRenderContext Page Allocator out of memory. Maximum allowed memory: 256.0 MB\n"), std::string::npos) << gLogged;
    // Also clears the count left by the refused request, without which the next page would be
    // refused as well.
    pages.ReleasePages();
    EXPECT_EQ(pages.GetPageCount(), 0);
    EXPECT_NE(pages.AllocatePage(16), nullptr);
}

TEST_F(PoolTest, BatchLaysOutNestedArraysInOneBlock)
{
    struct Root
    {
        int* child;
        int pad;
    };
    const size_t n = 3;
    Root* root = nullptr;
    float* third = nullptr;
    BatchAllocator batch;
    // Parent -1 means the pointer to fill in lies at an ordinary address. The next call names this
    // field as its parent and passes an offset instead, because Root has no address before Commit.
    int rootIndex = batch.AllocateField(&root, -1, 1, sizeof(Root), 8);
    batch.AllocateField(reinterpret_cast<void*>(offsetof(Root, child)), rootIndex, 32 * n, 1, 8);
    batch.Allocate(third, 5, 4);
    EXPECT_EQ(batch.GetFieldOffset(0), 0u);
    EXPECT_EQ(batch.GetFieldOffset(1), 16u);
    EXPECT_EQ(batch.GetFieldOffset(2), 16u + 96u);
    // Root takes 16 bytes on a 64-bit platform (8 for the pointer, 4 for the int, 4 of padding),
    // child 96 and the five floats 20. The total of 132 is not rounded up to the alignment of 8.
    EXPECT_EQ(batch.GetTotalSize(), 16u + 96u + 20u);
    EXPECT_EQ(batch.GetMaxAlignment(), 8u);

    RecordingAllocator alloc;
    // Makes the single allocation and then writes the addresses into root, root->child and third,
    // all of which are unusable before this call.
    void* block = batch.Commit(alloc.label());
    ASSERT_EQ(alloc.requests().size(), 1u);
    EXPECT_EQ(static_cast<void*>(root), block);
    EXPECT_EQ(reinterpret_cast<char*>(root->child), static_cast<char*>(block) + 16);
    EXPECT_EQ(reinterpret_cast<char*>(third), static_cast<char*>(block) + 112);
    // The three arrays share one block, so this one call releases them together.
    FreeMemory(block, alloc.label());
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}
}

// Last: shutdown destroys the registered pools (leak checkers see nothing left).
TEST(PoolShutdown, CleanupsReleaseTheList)
{
    // Also destroys the pool that RegisteredPoolsAreDestroyedAtShutdown left on the list. Pools
    // registered by the static initializers are gone after this too, so no pool test may follow.
    RunStaticCleanups();
    EXPECT_EQ(GetRegisteredPoolCount(), 0u);
}
