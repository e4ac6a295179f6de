/*
 * Tests the lock-free stack and queue, first step by step on one thread and then under load from
 * eight. Both containers link nodes that the caller supplies, and both keep a tag that changes
 * with each successful operation, so a reused node is not mistaken for an unchanged top. The
 * stress run passes numbered payloads from producers to consumers and recycles the nodes through a
 * third container, a free stack. Nodes must outlive the containers that hold them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/AtomicContainers.h"

namespace
{
// Payload slots hold pointers, so the tests store plain numbers in them by casting. Value reverses
// the cast; the results are never dereferenced.
void* Word(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}
uintptr_t Value(const AtomicNodeWord& w)
{
    return reinterpret_cast<uintptr_t>(w.Load());
}

// A run must be linked before PushAll, which is given only its first and last nodes and joins the
// last to the old top. PopAll then returns the whole chain, here b, c, a, ending in null.
TEST(AtomicStack, LifoAndTags)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);
    EXPECT_EQ(stack->GetTag(), 0u) << "failed pops leave the tag alone";

    AtomicNode a, b, c;
    stack->Push(&a);
    stack->Push(&b);
    EXPECT_EQ(stack->GetTag(), 2u);
    EXPECT_EQ(stack->Pop(), &b);
    EXPECT_EQ(stack->Pop(), &a);
    EXPECT_TRUE(stack->IsEmpty());

    // A run b -> c pushed in one step sits on top of a.
    stack->Push(&a);
    b.Link(&c);
    stack->PushAll(&b, &c);
    AtomicNode* all = stack->PopAll();
    ASSERT_EQ(all, &b);
    EXPECT_EQ(all->Next(), &c);
    EXPECT_EQ(c.Next(), &a);
    EXPECT_EQ(a.Next(), nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    DestroyAtomicStack(stack);
}

// Pop and Push each add one to the tag. Without that, a thread that read the top before both calls
// would find the same pointer and swap in a stale next link.
TEST(AtomicStack, ReusedNodeMovesTheTagByTwo)
{
    AtomicStack* stack = CreateAtomicStack();
    AtomicNode a;
    stack->Push(&a);
    uint64_t seen = stack->GetTag();
    EXPECT_EQ(stack->Pop(), &a);
    stack->Push(&a);
    // Same top as before, but a swap expecting {a, seen} cannot succeed.
    EXPECT_EQ(stack->GetTag(), seen + 2);
    DestroyAtomicStack(stack);
}

// Dequeue copies the payload of the next node into the current dummy and hands that dummy out; the
// next node becomes the new dummy. So payload 1 arrives in the original dummy, payload 2 in
// nodes[0] and payload 3 in nodes[1], while nodes[2] stays in the queue.
TEST(AtomicQueue, FifoHandsOutThePreviousDummy)
{
    AtomicQueue* queue = CreateAtomicQueue();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->GetTag(), 0u);

    AtomicNode nodes[3];
    for (uintptr_t i = 0; i < 3; ++i)
    {
        nodes[i].data[0] = Word(i + 1);
        nodes[i].data[1] = Word(10 * (i + 1));
        nodes[i].data[2] = Word(100 * (i + 1));
        queue->Enqueue(&nodes[i]);
    }
    EXPECT_FALSE(queue->IsEmpty());

    std::vector<AtomicNode*> handed;
    for (uintptr_t i = 0; i < 3; ++i)
    {
        AtomicNode* n = queue->Dequeue();
        ASSERT_NE(n, nullptr);
        EXPECT_NE(n, &nodes[i]) << "the enqueued node stays behind as the dummy";
        EXPECT_EQ(Value(n->data[0]), i + 1);
        EXPECT_EQ(Value(n->data[1]), 10 * (i + 1));
        EXPECT_EQ(Value(n->data[2]), 100 * (i + 1));
        handed.push_back(n);
    }
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->GetTail(), &nodes[2]);
    EXPECT_EQ(handed[1], &nodes[0]);
    EXPECT_EQ(handed[2], &nodes[1]);

    // The first handed-out node is the queue's original heap dummy: sent
    // through again, it ends as the dummy that the destroy releases.
    AtomicNode* heapNode = handed[0];
    AtomicNode x;
    x.data[0] = Word(7);
    heapNode->data[0] = Word(8);
    x.Link(heapNode);
    queue->EnqueueAll(&x, heapNode);
    // Payload 7 comes out in nodes[2] and payload 8 in x. That leaves heapNode as the dummy and no
    // stack node inside the queue when it is destroyed.
    EXPECT_EQ(Value(queue->Dequeue()->data[0]), 7u);
    EXPECT_EQ(Value(queue->Dequeue()->data[0]), 8u);
    EXPECT_EQ(queue->GetTail(), heapNode);
    DestroyAtomicQueue(queue);
}

// Producers push numbered payloads through the container while consumers take
// them out and recycle nodes through a free stack; every number must arrive
// exactly once.
// Operations counted as one put and one take per payload, half of the run
// through each container.
// VR_ATOMIC_STRESS_OPERATIONS overrides the count (for a full run under a sanitizer).
uint64_t StressOperations()
{
    // Text that does not start with a number reads as 0, and any count below 16 divides down to no
    // payloads at all.
    if (const char* text = getenv("VR_ATOMIC_STRESS_OPERATIONS"))
        return strtoull(text, nullptr, 10);
#if defined(VR_SANITIZED)
    return 400000;
#else
    return 10000000;
#endif
}

// One arrival counter per payload number. The vector gets its full size at once because atomics
// cannot be moved, which growing would require.
struct Counters
{
    std::vector<std::atomic<uint8_t>> seen;
    explicit Counters(size_t n) : seen(n) {}
};

template<class Put, class Take>
void RunStress(Put put, Take take, AtomicStack& freeNodes)
{
    const int kProducers = 4;
    const int kConsumers = 4;
    // A quarter of the operations become payloads here: half for this container, and half again
    // because each payload costs a put and a take. 10,000,000 gives 625,000 per producer and
    // 2,500,000 in all.
    const uint64_t perProducer = StressOperations() / 4 / kProducers;
    const uint64_t total = perProducer * kProducers;
    Counters counters(total);
    std::atomic<uint64_t> received{0};
    std::atomic<bool> failed{false};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back([&, p] {
            for (uint64_t i = 0; i < perProducer; ++i)
            {
                AtomicNode* node = freeNodes.Pop();
                // The node pool is finite, so a producer waits here until a consumer returns a
                // node. This also limits how far producers run ahead.
                while (!node)
                {
                    std::this_thread::yield();
                    node = freeNodes.Pop();
                }
                // Each producer owns its own range, so ids cover 0 to total - 1 without gaps. With
                // 625,000 each, producer 2 at i = 5 sends 1,250,005.
                uint64_t id = p * perProducer + i;
                node->data[0] = Word(id);
                // The complement lets the consumer notice a payload mixed from two writes.
                node->data[1] = Word(~id);
                node->data[2] = Word(p);
                put(node);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back([&] {
            // An empty take only means nothing is there right now, so consumers stop on the shared
            // count of arrivals instead.
            while (received.load(std::memory_order_relaxed) < total)
            {
                AtomicNode* node = take();
                if (!node)
                {
                    std::this_thread::yield();
                    continue;
                }
                uint64_t id = Value(node->data[0]);
                // The range test must stay first, as it guards the index into `seen`. fetch_add
                // returns the earlier count, so anything but 0 is a second arrival.
                if (id >= total || Value(node->data[1]) != ~id || counters.seen[id].fetch_add(1) != 0)
                    failed.store(true);
                received.fetch_add(1, std::memory_order_relaxed);
                // Only after the payload is read, since a producer may overwrite the node as soon
                // as it is free.
                freeNodes.Push(node);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(failed.load()) << "a payload was corrupted or arrived twice";
    EXPECT_EQ(received.load(), total);
    for (uint64_t i = 0; i < total; ++i)
        ASSERT_EQ(counters.seen[i].load(), 1) << "payload " << i;
}

// nodes[0] serves as the queue's first dummy and the other 4096 form the pool. After the queue run
// a different node may be the dummy, but 4096 are back in the free stack for the second run.
TEST(AtomicContainersStress, FourProducersFourConsumersLoseAndDuplicateNothing)
{
    const int kNodes = 4096;
    std::vector<AtomicNode> nodes(kNodes + 1);
    AtomicStack freeNodes;
    for (int i = 1; i <= kNodes; ++i)
        freeNodes.Push(&nodes[i]);

    {
        AtomicQueue queue(&nodes[0]);
        RunStress([&](AtomicNode* n) { queue.Enqueue(n); }, [&] { return queue.Dequeue(); }, freeNodes);
        EXPECT_TRUE(queue.IsEmpty());
    }
    {
        AtomicStack stack;
        RunStress([&](AtomicNode* n) { stack.Push(n); }, [&] { return stack.Pop(); }, freeNodes);
        EXPECT_TRUE(stack.IsEmpty());
    }
}
}
