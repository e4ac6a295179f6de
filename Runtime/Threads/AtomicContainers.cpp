#include "Runtime/Threads/AtomicContainers.h"

#include <new>
#include "Runtime/Allocator/MemoryManager.h"

// The {pointer, tag} pairs are updated with a 16-byte compare-and-swap
// (cmpxchg16b on x86-64, built with -mcx16, so it is inlined and lock-free).
namespace
{
typedef unsigned __int128 Pair;

inline Pair MakePair(const void* pointer, uint64_t tag)
{
    return static_cast<Pair>(reinterpret_cast<uintptr_t>(pointer)) | (static_cast<Pair>(tag) << 64);
}
inline AtomicNode* PairPointer(Pair p)
{
    return reinterpret_cast<AtomicNode*>(static_cast<uintptr_t>(static_cast<uint64_t>(p)));
}
inline uint64_t PairTag(Pair p)
{
    return static_cast<uint64_t>(p >> 64);
}

// A snapshot of the pair as two 8-byte atomic reads (the tag first). It may
// be torn, but a torn snapshot only makes the following compare-and-swap fail,
// and that returns an exact current pair. A 16-byte read would have to be a
// locked compare-and-swap, which writes and makes every reader contend.
inline Pair LoadPair(const void* address)
{
    const uint64_t* words = static_cast<const uint64_t*>(address);
    uint64_t tag = __atomic_load_n(&words[1], __ATOMIC_ACQUIRE);
    uint64_t pointer = __atomic_load_n(&words[0], __ATOMIC_ACQUIRE);
    return static_cast<Pair>(pointer) | (static_cast<Pair>(tag) << 64);
}
}

namespace
{
// After a lost compare-and-swap, wait a little (longer each time) before the
// next try: under contention this keeps the cache line from bouncing between
// cores on every attempt.
class Backoff
{
public:
    void Wait()
    {
        for (unsigned i = 0; i < m_Spins; ++i)
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            __asm__ __volatile__("yield");
#endif
        }
        if (m_Spins < kMaxSpins)
            m_Spins *= 2;
    }

private:
    static const unsigned kMaxSpins = 256;
    unsigned m_Spins = 4;
};
}

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    Pair current = LoadPair(&m_Top);
    Backoff backoff;
    for (;;)
    {
        last->_next.store(PairPointer(current), std::memory_order_relaxed);
        Pair desired = MakePair(first, PairTag(current) + 1);
        Pair seen = __sync_val_compare_and_swap(reinterpret_cast<Pair*>(&m_Top), current, desired);
        if (seen == current)
            return;
        current = seen;
        backoff.Wait();
    }
}

AtomicNode* AtomicStack::Detach(bool wholeChain)
{
    Pair current = LoadPair(&m_Top);
    Backoff backoff;
    for (;;)
    {
        AtomicNode* top = PairPointer(current);
        if (!top)
            return nullptr;
        // The node may have been popped and reused meanwhile; then the tag has
        // moved and the swap below fails, so a stale link is never installed.
        AtomicNode* next = wholeChain ? nullptr : top->_next.load(std::memory_order_relaxed);
        Pair seen = __sync_val_compare_and_swap(reinterpret_cast<Pair*>(&m_Top), current, MakePair(next, PairTag(current) + 1));
        if (seen == current)
            return top;
        current = seen;
        backoff.Wait();
    }
}

AtomicNode* AtomicStack::Pop()
{
    return Detach(false);
}

AtomicNode* AtomicStack::PopAll()
{
    return Detach(true);
}

bool AtomicStack::IsEmpty() const
{
    return PairPointer(LoadPair(&m_Top)) == nullptr;
}

uint64_t AtomicStack::GetTag() const
{
    return PairTag(LoadPair(&m_Top));
}

AtomicStack* CreateAtomicStack()
{
    void* memory = AllocateMemory(sizeof(AtomicStack), 16, kMemThread, 0, __FILE__, __LINE__);
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (!stack)
        return;
    stack->~AtomicStack();
    FreeMemory(stack, kMemThread);
}

AtomicQueue::AtomicQueue(AtomicNode* dummy)
    : m_Head(dummy), m_Tag(0), m_Tail(dummy)
{
    dummy->Link(nullptr);
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->_next.store(nullptr, std::memory_order_relaxed);
    AtomicNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
    // Until this store the run is not reachable from the head: consumers
    // see the queue end at `previous`, never a broken link.
    previous->_next.store(first, std::memory_order_release);
}

AtomicNode* AtomicQueue::Dequeue()
{
    Pair current = LoadPair(&m_Head);
    Backoff backoff;
    for (;;)
    {
        AtomicNode* head = PairPointer(current);
        AtomicNode* next = head->_next.load(std::memory_order_acquire);
        if (!next)
        {
            // A stale head may have been handed out and re-linked meanwhile;
            // only an unchanged head proves the queue empty.
            Pair again = LoadPair(&m_Head);
            if (again == current)
                return nullptr;
            current = again;
            continue;
        }
        // Copied before the swap: once `next` is the dummy, the next dequeue
        // may hand it out and overwrite its payload.
        void* d0 = next->data[0].Load();
        void* d1 = next->data[1].Load();
        void* d2 = next->data[2].Load();
        Pair seen = __sync_val_compare_and_swap(reinterpret_cast<Pair*>(&m_Head), current, MakePair(next, PairTag(current) + 1));
        if (seen == current)
        {
            head->data[0].Store(d0);
            head->data[1].Store(d1);
            head->data[2].Store(d2);
            return head;
        }
        current = seen;
        backoff.Wait();
    }
}

bool AtomicQueue::IsEmpty() const
{
    return PairPointer(LoadPair(&m_Head))->_next.load(std::memory_order_acquire) == nullptr;
}

uint64_t AtomicQueue::GetTag() const
{
    return PairTag(LoadPair(&m_Head));
}

AtomicQueue* CreateAtomicQueue()
{
    void* nodeMemory = AllocateMemory(sizeof(AtomicNode), 16, kMemThread, 0, __FILE__, __LINE__);
    AtomicNode* dummy = new (nodeMemory) AtomicNode();
    void* memory = AllocateMemory(sizeof(AtomicQueue), 16, kMemThread, 0, __FILE__, __LINE__);
    return new (memory) AtomicQueue(dummy);
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (!queue)
        return;
    AtomicNode* tail = queue->GetTail();
    tail->~AtomicNode();
    FreeMemory(tail, kMemThread);
    queue->~AtomicQueue();
    FreeMemory(queue, kMemThread);
}
