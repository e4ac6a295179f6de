// Many threads allocating, filling, checking and releasing under the labels
// that see the most traffic; job memory also changes threads before release.
// Built with the global operator new replacement, so the test framework
// itself runs on these allocators too.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Taken during static construction, before the allocator set exists.
char* s_EarlyNew = new char[100];
// This pointer and s_EarlyNew above belong to MemoryFromBeforeStartUpReturnsToTheBootstrapHeap,
// which expects both in the bootstrap heap and releases each of them. Nothing else may free them.
void* s_EarlyLabelled = AllocateMemory(200, 16, kMemString);

// Record of one live allocation. Size and label have to stay those of the memory itself: Check
// reads exactly size bytes and Release picks the way back from the label.
struct Block
{
    unsigned char* ptr;
    size_t size;
    MemLabel label;
    // Drawn at random per block, so a write from another block shows up as a wrong byte unless
    // both happened to draw the same of the 256 values.
    unsigned char fill;
};

void Fill(Block& block)
{
    memset(block.ptr, block.fill, block.size);
}

// Reports only the first wrong byte, so one overwritten block does not flood the output.
// ADD_FAILURE does not stop the test, so the worker carries on and still releases its memory.
void Check(const Block& block)
{
    for (size_t i = 0; i < block.size; ++i)
    {
        if (block.ptr[i] != block.fill)
        {
            ADD_FAILURE() << "block of label " << block.label << " changed at byte " << i;
            return;
        }
    }
}

// Job memory passed between threads.
class Exchange
{
public:
    // Ownership passes to the exchange here. The caller must not touch the block afterwards,
    // because another worker may take and release it at once.
    void Put(const Block& block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Blocks.push_back(block);
    }
    bool Take(Block* block)
    {
        // The same lock that guards the list also makes the bytes filled before Put visible to the
        // thread that takes the block, so its Check reads the finished pattern.
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An empty exchange answers false instead of waiting, so no worker depends on another
        // one's progress. The output block is left untouched in that case.
        if (m_Blocks.empty())
            return false;
        *block = m_Blocks.back();
        m_Blocks.pop_back();
        return true;
    }

private:
    std::mutex m_Mutex;
    std::vector<Block> m_Blocks;
};

void Release(const Block& block)
{
    // The contents have to be checked first; after the release the memory may already belong to
    // another thread.
    Check(block);
    // Label -1 marks memory from new unsigned char[], which must go back through delete[] and not
    // through FreeMemory.
    if (block.label == -1)
        delete[] block.ptr;
    else
        FreeMemory(block.ptr, block.label);
}

// Never returns 0, so each block has at least one byte to check. Of 1000 rolls, roll 0 gives
// 300000 to 300999 bytes, rolls 1 to 49 give up to 8192, and the other 950 give up to 512.
size_t RandomSize(std::mt19937& random)
{
    unsigned roll = random() % 1000;
    if (roll == 0)
        return 300000 + random() % 1000; // past a job block and a worker's stack
    if (roll < 50)
        return 1 + random() % 8192;
    return 1 + random() % 512;
}

// Body of one stress thread. The seed fixes its random draws, but not how its operations
// interleave with those of the other threads. Blocks it puts into the exchange are no longer its
// own and are not released by its final loops.
void Worker(int seed, int operations, Exchange* exchange)
{
    // Must come before the first TempAlloc request, so that this thread has a stack allocator of
    // its own (65536 bytes) to serve it.
    GetMemoryManager().ThreadInitialize(0x10000);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::vector<Block> heap;  // Default, NewDelete and operator new[] (label -1)
    std::vector<Block> stack; // TempAlloc, mostly released last-in first-out
    std::vector<Block> jobs;  // TempJobAlloc
    const MemLabel heapLabels[] = {kMemDefault, kMemNewDelete, -1, kMemString};

    for (int op = 0; op < operations; ++op)
    {
        // Percentages: 25 heap allocation, 20 heap release, 5 reallocation, 15 temp allocation, 13
        // temp release, 12 job allocation, 10 job release. When a container is empty, its branch
        // falls through to the next that fits: action 30 with an empty heap becomes a temp
        // allocation, action 70 with an empty stack a job allocation.
        unsigned action = random() % 100;
        Block block{nullptr, RandomSize(random), 0, static_cast<unsigned char>(random())};
        if (action < 25)
        {
            block.label = heapLabels[random() % 4];
            block.ptr = block.label == -1 ? new unsigned char[block.size]
                                          : static_cast<unsigned char*>(AllocateMemory(block.size, 16, block.label));
            Fill(block);
            heap.push_back(block);
        }
        else if (action < 45 && !heap.empty())
        {
            size_t index = random() % heap.size();
            Release(heap[index]);
            // Order does not matter for heap blocks, so the last record fills the gap and nothing
            // has to be shifted.
            heap[index] = heap.back();
            heap.pop_back();
        }
        else if (action < 50 && !heap.empty())
        {
            // The reference stays valid because this branch neither adds nor removes records.
            // Memory from operator new[] is skipped below, since ReallocateMemory needs a real
            // label.
            Block& old = heap[random() % heap.size()];
            if (old.label == -1)
                continue;
            Check(old);
            size_t size = RandomSize(random);
            old.ptr = static_cast<unsigned char*>(ReallocateMemory(old.ptr, size, 16, old.label));
            // Only the smaller of both sizes survives a reallocation. From 500 to 200 bytes the
            // check covers 200; from 200 to 500 it also covers 200, and the new tail gets its
            // pattern from the Fill below.
            if (size < old.size)
                old.size = size;
            Check(old);
            old.size = size;
            Fill(old);
        }
        else if (action < 65)
        {
            block.label = kMemTempAlloc;
            block.ptr = static_cast<unsigned char*>(AllocateMemory(block.size, 16, kMemTempAlloc));
            Fill(block);
            stack.push_back(block);
        }
        else if (action < 78 && !stack.empty())
        {
            // One release in eight is out of order.
            size_t index = random() % 8 == 0 ? random() % stack.size() : stack.size() - 1;
            Release(stack[index]);
            // Unlike the heap list, this one keeps its order, so that back() remains the most
            // recent allocation and the usual release really is last-in first-out.
            stack.erase(stack.begin() + static_cast<ptrdiff_t>(index));
        }
        else if (action < 90)
        {
            block.label = kMemTempJobAlloc;
            block.ptr = static_cast<unsigned char*>(AllocateMemory(block.size, 32, kMemTempJobAlloc));
            Fill(block);
            // About half of the job blocks go to the exchange, where a different thread may
            // release them; the others stay with the thread that allocated them.
            if (random() % 2)
                exchange->Put(block);
            else
                jobs.push_back(block);
        }
        else
        {
            Block taken;
            if (exchange->Take(&taken))
                Release(taken);
            else if (!jobs.empty())
            {
                Release(jobs.back());
                jobs.pop_back();
            }
        }
        // A turn adds at most one job block, so releasing one per turn is enough to hold the list
        // at 64. The oldest goes first, which keeps job memory from growing old.
        if (jobs.size() > 64)
        {
            Release(jobs.front());
            jobs.erase(jobs.begin());
        }
    }
    for (const Block& b : heap)
        Release(b);
    // Newest first, so that the stack allocator can give back its space step by step.
    while (!stack.empty())
    {
        Release(stack.back());
        stack.pop_back();
    }
    for (const Block& b : jobs)
        Release(b);
    // Only after the last TempAlloc block is released, because cleanup takes the thread's stack
    // allocator away.
    GetMemoryManager().ThreadCleanup();
}

struct Counters
{
    int allocations;
    size_t allocated;
};

std::vector<Counters> ReadCounters()
{
    std::vector<Counters> counters;
    for (int i = 0; i < GetMemoryManager().GetAllocatorCount(); ++i)
    {
        BaseAllocator* allocator = GetMemoryManager().GetRegisteredAllocator(i);
        counters.push_back({allocator->GetNumberOfAllocations(), allocator->GetAllocatedMemorySize()});
    }
    return counters;
}

TEST(AllocatorStress, MillionOperationsOnEightThreadsLeaveEveryCounterWhereItWas)
{
    const int threads = 8;
    // 125000 operations for each of the eight threads.
    const int operations = 1000000 / threads;
    std::vector<Counters> before = ReadCounters();
    ConsoleCapture console;
    // Declared before the thread scope so that it outlives the workers, which hold a plain pointer
    // to it.
    Exchange exchange;
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(Worker, 1000 + t, operations, &exchange);
        // Frame turns while the workers run (fewer than four: nothing is old yet).
        for (int frame = 0; frame < 3; ++frame)
            GetMemoryManager().FrameMaintenance(false);
        // Each thread has to be joined before the vector goes out of scope; destroying a joinable
        // std::thread ends the process.
        for (std::thread& worker : workers)
            worker.join();
    }
    Block leftover;
    // Blocks that were put but never taken are released here, on a thread that did not allocate
    // them. Without this drain the job counters below could not reach zero.
    while (exchange.Take(&leftover))
        Release(leftover);

    std::vector<Counters> after = ReadCounters();
    // Fatal on purpose of the loop below, which uses one index for both lists.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        const char* name = GetMemoryManager().GetRegisteredAllocator(static_cast<int>(i))->GetName();
        EXPECT_EQ(after[i].allocations, before[i].allocations) << name;
        EXPECT_EQ(after[i].allocated, before[i].allocated) << name;
    }
    BaseAllocator* jobs = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
    // Job memory is held to zero and not just to its earlier value, since nothing may remain of it
    // once the exchange is drained.
    EXPECT_EQ(jobs->GetNumberOfAllocations(), 0);
    EXPECT_EQ(jobs->GetAllocatedMemorySize(), 0u);
    // Nothing failed, nothing was released wrongly, no job memory grew old.
    // (Under the sanitizers the heap spans many address halves, which the
    // default allocator notes once; that is not a fault.)
    for (const char* fault : {"Could not allocate", "Invalid memory pointer", "JobTempAlloc", "Overflow"})
        EXPECT_EQ(console.Count(fault), 0u) << fault;
}

// Two small blocks that fill up and empty again all the time: blocks are
// reset and made current while other threads are allocating from them.
TEST(AllocatorStress, JobBlocksAreNeverHandedOutTwiceAcrossResets)
{
    // Eight threads with up to four blocks of up to 600 bytes can ask for 19200 bytes at once,
    // more than two blocks of 4096 hold. The allocator therefore keeps running full, emptying and
    // starting over.
    ThreadsafeLinearAllocator jobs(4096, 2, "stress jobs");
    auto worker = [&jobs](int seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        std::vector<Block> live;
        for (int op = 0; op < 40000; ++op)
        {
            // At four live blocks the turn has to release one; with none live and the draw against
            // allocating, it does nothing.
            if (live.size() < 4 && random() % 2 == 0)
            {
                Block block{nullptr, 1 + random() % 600, kMemTempJobAlloc, static_cast<unsigned char>(random())};
                block.ptr = static_cast<unsigned char*>(jobs.Allocate(block.size, 16));
                Fill(block);
                live.push_back(block);
            }
            else if (!live.empty())
            {
                size_t index = random() % live.size();
                // If the same bytes had been handed to two threads, the later Fill would have
                // replaced this pattern, and the mismatch shows here.
                Check(live[index]);
                jobs.Deallocate(live[index].ptr);
                live[index] = live.back();
                live.pop_back();
            }
        }
        for (const Block& block : live)
        {
            Check(block);
            jobs.Deallocate(block.ptr);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(worker, 7 + t);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(jobs.GetNumberOfAllocations(), 0);
    EXPECT_EQ(jobs.GetAllocatedMemorySize(), 0u);
}

// One block came from new[] and one from AllocateMemory with kMemString. Both releases must lower
// the bootstrap count, so the label passed to FreeMemory does not by itself decide where memory
// returns.
TEST(GlobalNewDelete, MemoryFromBeforeStartUpReturnsToTheBootstrapHeap)
{
    BaseAllocator* bootstrap = GetMemoryManager().GetBootstrapAllocator();
    ASSERT_TRUE(bootstrap->Contains(s_EarlyNew));
    ASSERT_TRUE(bootstrap->Contains(s_EarlyLabelled));
    int before = bootstrap->GetNumberOfAllocations();
    delete[] s_EarlyNew;
    FreeMemory(s_EarlyLabelled, kMemString);
    EXPECT_EQ(bootstrap->GetNumberOfAllocations(), before - 2);
}

TEST(GlobalNewDelete, NewIsServedUnderNewDelete)
{
    BaseAllocator* newDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    std::vector<int>* vector = new std::vector<int>(10);
    // C++ demands a non-null pointer for a zero-sized array and a different one for each live
    // allocation, so even an empty request has to occupy memory.
    char* empty1 = new char[0];
    char* empty2 = new char[0];
    EXPECT_TRUE(newDelete->Contains(vector));
    EXPECT_TRUE(newDelete->Contains(empty1));
    EXPECT_NE(empty1, empty2);
    EXPECT_GE(newDelete->GetPtrSize(empty1), 4u);
    // An alignment above the default for new selects the aligned overloads of operator new and
    // delete, which need their own replacement.
    struct alignas(128) Wide { char bytes[128]; };
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
    delete wide;
    delete[] empty1;
    delete[] empty2;
    delete vector;
}

TEST(GlobalNewDelete, ExhaustionIsReportedThenThrown)
{
    ConsoleCapture console;
    const size_t huge = size_t(1) << 46;
    // The operator is called directly, because a compiler may drop a new expression whose result
    // is unused. The request is 64 TiB.
    EXPECT_THROW((void)::operator new(huge), std::bad_alloc);
    EXPECT_NE(console.Get().find("MemoryLabel: NewDelete\nAllocation happend at: Line:0 in Overloaded New\n"), std::string::npos);
    // The nothrow form reports the failure too, but returns null. The line break in both search
    // texts tells "New" from "New[]", as the console still holds the first report.
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    EXPECT_NE(console.Get().find("in Overloaded New[]\n"), std::string::npos);
}
}
