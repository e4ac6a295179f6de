// core::hash_map against std::unordered_map on the instance-ID map's shape
// (131,072 int keys), and the pool allocator against the system heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Core/HashMap.h"

namespace
{
const int kKeys = 131072;

// Keys are inserted in one order and looked up in another, as an object
// registry is: lookups do not follow the order in which objects were made.
struct Keys
{
    std::vector<int> inserted;
    std::vector<int> present;
    std::vector<int> absent;
    Keys()
    {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> dist(0, 0x3fffffff);
        for (int i = 0; i < kKeys; ++i)
        {
            int k = dist(rng);
            inserted.push_back(k * 2);
            absent.push_back(k * 2 + 1);
        }
        present = inserted;
        std::shuffle(present.begin(), present.end(), rng);
    }
};
const Keys& GetKeys()
{
    static Keys keys;
    return keys;
}

struct CoreMap
{
    core::hash_map<int32_t, void*> map{kKeys};
    CoreMap()
    {
        GetMemoryManager().InitializeIfNeeded();
        map.set_empty_key(-1);
        map.set_deleted_key(-2);
        for (int k : GetKeys().inserted)
            map.insert(k, &map);
    }
    bool Has(int k) { return map.find(k) != map.end(); }
};

struct StdMap
{
    std::unordered_map<int32_t, void*> map;
    StdMap()
    {
        map.reserve(kKeys);
        for (int k : GetKeys().inserted)
            map.emplace(k, &map);
    }
    bool Has(int k) { return map.find(k) != map.end(); }
};

template<class Map, bool Hit>
void BM_Find(benchmark::State& state)
{
    static Map map;
    const std::vector<int>& keys = Hit ? GetKeys().present : GetKeys().absent;
    size_t i = 0;
    size_t found = 0;
    for (auto _ : state)
    {
        found += map.Has(keys[i]);
        i = (i + 1) & (kKeys - 1);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Find<CoreMap, true>)->Name("HashMapFindHit/core_hash_map");
BENCHMARK(BM_Find<StdMap, true>)->Name("HashMapFindHit/std_unordered_map");
BENCHMARK(BM_Find<CoreMap, false>)->Name("HashMapFindMiss/core_hash_map");
BENCHMARK(BM_Find<StdMap, false>)->Name("HashMapFindMiss/std_unordered_map");

// Allocates a batch of 32-byte blocks and releases them again, as the event
// manager does with its nodes.
const int kBatch = 1024;

void BM_PoolAllocate(benchmark::State& state)
{
    GetMemoryManager().InitializeIfNeeded();
    PoolAllocator pool(kMemPoolAlloc, "bench", 32, 4096, 16);
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = pool.Allocate();
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            pool.Deallocate(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PoolAllocate)->Name("Allocate32Bytes/pool");

void BM_MallocAllocate(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = malloc(32);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocAllocate)->Name("Allocate32Bytes/malloc");
}
