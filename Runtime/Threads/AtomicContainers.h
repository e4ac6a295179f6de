#pragma once

#include <atomic>
#include <cstdint>

// One payload word of a node. Lock-free readers may look at a node's payload
// while its new owner rewrites it (and then discard what they read), so every
// access is an atomic one; relaxed order costs nothing on the usual hardware.
class AtomicNodeWord
{
public:
    AtomicNodeWord() = default;
    AtomicNodeWord(void* value) { Store(value); }
    AtomicNodeWord& operator=(void* value)
    {
        Store(value);
        return *this;
    }
    operator void*() const { return Load(); }
    void* Load() const { return __atomic_load_n(&m_Value, __ATOMIC_RELAXED); }
    void Store(void* value) { __atomic_store_n(&m_Value, value, __ATOMIC_RELAXED); }

private:
    void* m_Value = nullptr;
};

// A link followed by three payload words. Containers never own nodes.
struct AtomicNode
{
    std::atomic<AtomicNode*> _next{nullptr};
    AtomicNodeWord data[3];

    AtomicNode* Next() const { return _next.load(std::memory_order_relaxed); }
    void Link(AtomicNode* next) { _next.store(next, std::memory_order_relaxed); }
};
static_assert(sizeof(AtomicNode) == 4 * sizeof(void*), "a node is four pointer-sized words");

// {top, tag} replaced as one 16-byte unit; the tag moves on every change so a
// node popped and pushed back between a read and a swap never matches.
class alignas(16) AtomicStack
{
public:
    AtomicStack() : m_Top(nullptr), m_Tag(0) {}
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(AtomicNode* node);
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    AtomicNode* PopAll();
    bool IsEmpty() const;
    uint64_t GetTag() const;

private:
    AtomicNode* Detach(bool wholeChain);

    AtomicNode* m_Top;
    [[maybe_unused]] uint64_t m_Tag;
};

AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);

// Multi-producer, multi-consumer queue that always holds one dummy node. A
// dequeue hands out the previous dummy carrying the element's payload; the
// enqueued node stays behind as the new dummy.
class AtomicQueue
{
public:
    AtomicQueue(AtomicNode* dummy);
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node);
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    bool IsEmpty() const;
    uint64_t GetTag() const;
    // The current dummy (the node the destroy releases once the queue is drained).
    AtomicNode* GetTail() const { return m_Tail.load(std::memory_order_acquire); }

private:
    alignas(16) AtomicNode* m_Head;
    [[maybe_unused]] uint64_t m_Tag;
    std::atomic<AtomicNode*> m_Tail;
};

AtomicQueue* CreateAtomicQueue();
void DestroyAtomicQueue(AtomicQueue* queue);
