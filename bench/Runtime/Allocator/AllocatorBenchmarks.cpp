// Engine allocation paths against the system heap, measured in one run so
// that the ratios hold on any machine. Threads(n) runs n threads at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Allocator/AllocatorLock.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The main thread builds the allocator set before any benchmark runs.
struct StartUp
{
    StartUp()
    {
        Thread::SetCurrentThreadAsMainThread();
        GetMemoryManager().InitializeIfNeeded();
    }
} s_StartUp;

const size_t kSizes[8] = {16, 24, 40, 64, 96, 128, 200, 256};
// Scratch buffers, what temporary memory is mostly taken for.
const size_t kScratchSizes[8] = {1024, 1536, 2048, 3072, 4096, 8192, 16384, 32768};

// Benchmark threads other than the main one get their stack allocator once.
void EnsureThreadInitialized()
{
    static thread_local bool initialized = false;
    if (!initialized && !Thread::CurrentThreadIsMainThread())
        GetMemoryManager().ThreadInitialize(0x40000);
    initialized = true;
}

template<const size_t* Sizes>
void BM_MallocFreePair(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptr = malloc(Sizes[i++ & 7]);
        benchmark::DoNotOptimize(ptr);
        free(ptr);
    }
}

template<MemLabel Label, const size_t* Sizes>
void BM_LabelPair(benchmark::State& state)
{
    EnsureThreadInitialized();
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptr = AllocateMemory(Sizes[i++ & 7], 16, Label);
        benchmark::DoNotOptimize(ptr);
        FreeMemory(ptr, Label);
    }
}

// A working set: 256 blocks of mixed small sizes taken, then given back in
// another order, as a frame's worth of objects would be.
const int kBatch = 256;

void BM_MallocFreeBatch(benchmark::State& state)
{
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = malloc(kSizes[(i * 5) & 7]);
        for (int i = 0; i < kBatch; ++i)
            free(blocks[(i * 97) % kBatch]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

template<MemLabel Label>
void BM_LabelBatch(benchmark::State& state)
{
    EnsureThreadInitialized();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = AllocateMemory(kSizes[(i * 5) & 7], 16, Label);
        for (int i = 0; i < kBatch; ++i)
            FreeMemory(blocks[(i * 97) % kBatch], Label);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Temporary memory is released last-in first-out.
void BM_TempAllocStack(benchmark::State& state)
{
    EnsureThreadInitialized();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = AllocateMemory(kSizes[(i * 5) & 7], 16, kMemTempAlloc);
        for (int i = kBatch - 1; i >= 0; --i)
            FreeMemory(blocks[i], kMemTempAlloc);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// What the shared book-keeping of a heap label costs at the least: one
// uncontended lock and unlock for the allocation, one for the release.
void BM_LockFloorPair(benchmark::State& state)
{
    static AllocatorLock lock;
    for (auto _ : state)
    {
        lock.Lock();
        lock.Unlock();
        lock.Lock();
        lock.Unlock();
    }
}

void BM_MallocStack(benchmark::State& state)
{
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = malloc(kSizes[(i * 5) & 7]);
        for (int i = kBatch - 1; i >= 0; --i)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
}

BENCHMARK(BM_MallocFreePair<kSizes>)->Name("BM_MallocFreePair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LabelPair<kMemTempAlloc, kSizes>)->Name("BM_TempAllocPair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LabelPair<kMemDefault, kSizes>)->Name("BM_DefaultPair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LabelPair<kMemNewDelete, kSizes>)->Name("BM_NewDeletePair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LabelPair<kMemTempJobAlloc, kSizes>)->Name("BM_TempJobAllocPair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_MallocFreePair<kScratchSizes>)->Name("BM_MallocFreeScratchPair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LabelPair<kMemTempAlloc, kScratchSizes>)->Name("BM_TempAllocScratchPair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LabelPair<kMemTempJobAlloc, kScratchSizes>)->Name("BM_TempJobAllocScratchPair")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LockFloorPair)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_MallocFreeBatch)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LabelBatch<kMemDefault>)->Name("BM_DefaultBatch")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_MallocStack)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_TempAllocStack)->ThreadRange(1, 8)->UseRealTime();
