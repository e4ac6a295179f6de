// AtomicQueue against a mutex-guarded deque, 4 producers and 4 consumers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Threads/AtomicContainers.h"

namespace
{
const int kProducers = 4;
const int kConsumers = 4;
const int kItemsPerProducer = 200000;

// A bounded queue over a fixed pool of 4097 nodes. One node goes to the queue at construction and
// the other 4096 wait in freeNodes. Put moves a node from the stack to the queue and Take moves it
// back, so neither allocates.
struct LockFree
{
    std::vector<AtomicNode> nodes;
    AtomicQueue queue;
    AtomicStack freeNodes;
    // The vector must be declared before the queue, which takes a node's address while being
    // constructed, and must not be resized, since queue and stack keep pointers into it.
    LockFree() : nodes(4097), queue(&nodes[0])
    {
        for (size_t i = 1; i < nodes.size(); ++i)
            freeNodes.Push(&nodes[i]);
    }
    bool Put(uintptr_t value)
    {
        AtomicNode* node = freeNodes.Pop();
        // No free node means that the queue is full; the caller tries again.
        if (!node)
            return false;
        // Stored before Enqueue, because a consumer may take the node as soon as it is queued.
        node->data[0] = reinterpret_cast<void*>(value);
        queue.Enqueue(node);
        return true;
    }
    bool Take(uintptr_t& value)
    {
        AtomicNode* node = queue.Dequeue();
        if (!node)
            return false;
        // Read before the node is given back, since a producer may then pop it and overwrite the
        // value.
        value = reinterpret_cast<uintptr_t>(node->data[0].Load());
        freeNodes.Push(node);
        return true;
    }
};

struct Locked
{
    std::mutex mutex;
    std::deque<uintptr_t> items;
    bool Put(uintptr_t value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The same limit as the 4096 free nodes of LockFree, so both queues fill up at the same
        // point.
        if (items.size() >= 4096)
            return false;
        items.push_back(value);
        return true;
    }
    bool Take(uintptr_t& value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (items.empty())
            return false;
        value = items.front();
        items.pop_front();
        return true;
    }
};

// Queue needs a default constructor, a Put that returns false when full and a Take that returns
// false when empty, both callable from several threads.
template<class Queue>
void BM_Queue(benchmark::State& state)
{
    for (auto _ : state)
    {
        Queue q;
        std::atomic<int64_t> taken{0};
        const int64_t total = int64_t(kProducers) * kItemsPerProducer;
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p)
            threads.emplace_back([&] {
                for (int i = 0; i < kItemsPerProducer; ++i)
                    while (!q.Put(uintptr_t(i)))
                        std::this_thread::yield();
            });
        for (int c = 0; c < kConsumers; ++c)
            threads.emplace_back([&] {
                uintptr_t v;
                // Consumers stop on the number of items taken, 800,000 in all, because an empty
                // queue may only mean that the producers are behind. Relaxed order is enough, as
                // the counter guards no other data.
                while (taken.load(std::memory_order_relaxed) < total)
                {
                    if (q.Take(v))
                        taken.fetch_add(1, std::memory_order_relaxed);
                    else
                        std::this_thread::yield();
                }
            });
        for (auto& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kProducers) * kItemsPerProducer);
}
// Wall time, because the main thread mostly waits in join while the other threads do the work.
BENCHMARK(BM_Queue<LockFree>)->Name("Queue4x4/AtomicQueue")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queue<Locked>)->Name("Queue4x4/mutex_deque")->UseRealTime()->Unit(benchmark::kMillisecond);
}
