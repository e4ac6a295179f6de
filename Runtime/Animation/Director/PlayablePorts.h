// The ports of playables: records in five size classes (4, 8, 16, 32 and 64
// ports per array) recycled through lock-free stacks, so connecting inputs
// rarely allocates. A class's stack is refilled once a frame, on the main
// thread, by as many records as the class already has.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/AtomicContainers.h"

class Playable;

struct PlayablePort
{
    float weight;
    Playable* playable; // none while the port is free
};

// A fixed-capacity run of ports; only the largest class ever grows one in place.
struct PlayablePortArray
{
    PlayablePort* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;

    PlayablePort& operator[](uint32_t i) { return data[i]; }
    const PlayablePort& operator[](uint32_t i) const { return data[i]; }
    bool Contains(int32_t port) const { return port >= 0 && uint32_t(port) < size; }
};

// Begins with the free-stack link (AtomicStack nodes must).
struct PlayablePorts
{
    AtomicNode link;
    PlayablePortArray inputs;
    PlayablePortArray outputs;
    int sizeClass = 0;
};

class PlayablePortsPool
{
public:
    enum { kSizeClassCount = 5 };
    static uint32_t CapacityOf(int sizeClass) { return 4u << sizeClass; }

    PlayablePortsPool() = default;
    ~PlayablePortsPool();
    PlayablePortsPool(const PlayablePortsPool&) = delete;
    PlayablePortsPool& operator=(const PlayablePortsPool&) = delete;

    // A record of the class with both arrays empty.
    PlayablePorts* Acquire(int sizeClass);
    // A record with room for more ports holding the same ports (the old one goes back).
    PlayablePorts* Grow(PlayablePorts* ports);
    void Release(PlayablePorts* ports);
    // Main thread, once a frame.
    void Refill();

    int GetAllocated(int sizeClass) const { return m_Allocated[sizeClass].load(std::memory_order_relaxed); }
    int GetInUse(int sizeClass) const { return m_InUse[sizeClass].load(std::memory_order_relaxed); }
    bool IsRefillNeeded() const { return m_RefillNeeded.load(std::memory_order_relaxed) != 0; }

private:
    static PlayablePorts* NewRecord(int sizeClass);
    static void FreeRecord(PlayablePorts* ports);

    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RefillNeeded{ 0 };
    std::atomic<int32_t> m_Allocated[kSizeClassCount] = {};
    std::atomic<int32_t> m_InUse[kSizeClassCount] = {};
    AtomicStack m_Free[kSizeClassCount];
};

// The engine-wide pool, made on first use and destroyed at exit.
PlayablePortsPool& GetPlayablePortsPool();
