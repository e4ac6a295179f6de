/*
 * Hands out recycled records of playable ports and takes them back, keeping one free stack per
 * size class. A miss in Acquire builds a record at once and raises a flag. Refill reads that flag
 * later and stocks the empty stacks in advance. The counters and the flag are atomics shared by
 * all callers, while a record belongs to whoever acquired it until Release. Everyone reaches the
 * same pool through GetPlayablePortsPool, which creates it on demand.
 */
#include "Runtime/Animation/Director/PlayablePorts.h"

#include <cstring>

#include "Runtime/Animation/Director/DirectorMemory.h"
#include "Runtime/Core/StaticInitializer.h"

namespace
{
// The capacity must be at least array.size, since every live port is copied into the new block.
// The old block is freed only after that copy, and pointers into it are then stale.
void ReserveArray(PlayablePortArray& array, uint32_t capacity)
{
    PlayablePort* data = static_cast<PlayablePort*>(DirectorAllocate(sizeof(PlayablePort) * capacity, alignof(PlayablePort)));
    if (array.size != 0)
        std::memcpy(static_cast<void*>(data), array.data, sizeof(PlayablePort) * array.size);
    DirectorFree(array.data);
    array.data = data;
    array.capacity = capacity;
}

// The target's capacity must already cover from.size, as nothing is checked or reallocated here.
void CopyArray(PlayablePortArray& to, const PlayablePortArray& from)
{
    std::memcpy(static_cast<void*>(to.data), from.data, sizeof(PlayablePort) * from.size);
    to.size = from.size;
}
} // namespace

PlayablePorts* PlayablePortsPool::NewRecord(int sizeClass)
{
    PlayablePorts* ports = DirectorNew<PlayablePorts>();
    ports->sizeClass = sizeClass;
    ReserveArray(ports->inputs, CapacityOf(sizeClass));
    ReserveArray(ports->outputs, CapacityOf(sizeClass));
    return ports;
}

void PlayablePortsPool::FreeRecord(PlayablePorts* ports)
{
    DirectorFree(ports->inputs.data);
    DirectorFree(ports->outputs.data);
    DirectorDelete(ports);
}

PlayablePortsPool::~PlayablePortsPool()
{
    for (AtomicStack& stack : m_Free)
        while (AtomicNode* node = stack.Pop())
            FreeRecord(reinterpret_cast<PlayablePorts*>(node));
}

// The class must lie in 0 to 4. The cast from node to record holds because link is the first
// member of PlayablePorts.
PlayablePorts* PlayablePortsPool::Acquire(int sizeClass)
{
    PlayablePorts* ports = reinterpret_cast<PlayablePorts*>(m_Free[sizeClass].Pop());
    if (ports == nullptr)
    {
        ports = NewRecord(sizeClass);
        m_Allocated[sizeClass].fetch_add(1, std::memory_order_relaxed);
        int32_t expected = 0;
        m_RefillNeeded.compare_exchange_strong(expected, 1, std::memory_order_relaxed);
    }
    m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    // A recycled record still carries the sizes of its last use, so both are reset here. The port
    // contents are left as they were, and callers must fill a port before reading it.
    ports->inputs.size = 0;
    ports->outputs.size = 0;
    return ports;
}

// Callers must go on with the returned pointer. A class 1 record (8 ports) comes back as a
// different class 2 record (16 ports), but a class 4 record keeps its address and only its arrays
// move, from 64 to 128 ports on the first growth.
PlayablePorts* PlayablePortsPool::Grow(PlayablePorts* ports)
{
    const int sizeClass = ports->sizeClass;
    if (sizeClass + 1 >= kSizeClassCount)
    {
        ReserveArray(ports->inputs, ports->inputs.capacity * 2);
        ReserveArray(ports->outputs, ports->outputs.capacity * 2);
        return ports;
    }
    PlayablePorts* grown = Acquire(sizeClass + 1);
    CopyArray(grown->inputs, ports->inputs);
    CopyArray(grown->outputs, ports->outputs);
    // Released last, because another thread may take the record as soon as it is on the stack.
    Release(ports);
    return grown;
}

void PlayablePortsPool::Release(PlayablePorts* ports)
{
    if (ports == nullptr)
        return;
    m_InUse[ports->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    m_Free[ports->sizeClass].Push(&ports->link);
}

void PlayablePortsPool::Refill()
{
    if (m_RefillNeeded.load(std::memory_order_relaxed) == 0)
        return;
    for (int k = 0; k < kSizeClassCount; ++k)
    {
        const int32_t allocated = m_Allocated[k].load(std::memory_order_relaxed);
        if (allocated <= 0 || !m_Free[k].IsEmpty())
            continue;
        // With the factor at 1, a class with 3 records and an empty stack gets 3 more and counts
        // 6.
        const int32_t count = int32_t(float(allocated) * m_GrowthFactor);
        for (int32_t i = 0; i < count; ++i)
            m_Free[k].Push(&NewRecord(k)->link);
        m_Allocated[k].fetch_add(count, std::memory_order_relaxed);
    }
    m_RefillNeeded.store(0, std::memory_order_relaxed);
}

namespace
{
std::atomic<PlayablePortsPool*> s_Pool{ nullptr };

void DestroyPool(void*)
{
    DirectorDelete(s_Pool.exchange(nullptr));
}
// Destroyed with the engine's other static objects, before its memory goes.
StaticInitializerRegistration s_PoolRegistration(nullptr, &DestroyPool, 0);
} // namespace

PlayablePortsPool& GetPlayablePortsPool()
{
    PlayablePortsPool* pool = s_Pool.load(std::memory_order_acquire);
    if (pool != nullptr)
        return *pool;
    // Playables may be made on any thread: the first to publish a pool wins.
    PlayablePortsPool* fresh = DirectorNew<PlayablePortsPool>();
    if (s_Pool.compare_exchange_strong(pool, fresh, std::memory_order_acq_rel))
        return *fresh;
    // The failed exchange has stored the winner's pointer in pool, so the spare one can go.
    DirectorDelete(fresh);
    return *pool;
}
