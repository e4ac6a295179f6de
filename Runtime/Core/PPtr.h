#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/HashMap.h"

class Object;

// The object registry's instance-ID map; null until the registry creates it.
// It holds every registered ID except run-time ones (see RuntimeIDIndex).
typedef core::hash_map<int32_t, Object*> InstanceIDMap;
extern InstanceIDMap* gInstanceIDMap;

// Run-time IDs (even, at most -12) are handed out densely, so their objects sit
// in a paged direct index instead of the map: registering, unregistering and
// looking one up touch one slot beside its neighbours instead of a random
// bucket of a map far larger than the cache. The registry changes it under
// its lock; lookups read it without one, like the map.
namespace RuntimeIDIndex
{
    const int kPageBits = 12;
    const uint32_t kPageSlots = 1u << kPageBits;
    // Slots for every even ID from -12 down to INT32_MIN.
    const uint32_t kPageCount = (1u << 30) >> kPageBits;

    struct Page
    {
        std::atomic<Object*> slots[kPageSlots];
        uint32_t live;
    };
    extern std::atomic<Page*> gPages[kPageCount];
    // Registered objects in the index.
    extern size_t gCount;

    inline bool Covers(int32_t instanceID) { return instanceID <= -12 && (instanceID & 1) == 0; }
    inline uint32_t SlotOf(int32_t instanceID) { return uint32_t((int64_t(-12) - instanceID) / 2); }
    inline int32_t IDOfSlot(uint32_t slot) { return int32_t(-12 - 2 * int64_t(slot)); }

    inline Object* Find(int32_t instanceID)
    {
        uint32_t slot = SlotOf(instanceID);
        Page* page = gPages[slot >> kPageBits].load(std::memory_order_acquire);
        return page ? page->slots[slot & (kPageSlots - 1)].load(std::memory_order_relaxed) : nullptr;
    }
}

// The object registered under an ID, from the index or the map; null when none
// (nothing is loaded).
Object* FindRegisteredObject(int32_t instanceID);

// Loads the object of an instance ID that is not in memory (null when it
// cannot). The persistent manager installs its loader; without one nothing loads.
typedef Object* (*LoadByInstanceIDFunction)(int32_t instanceID);
void SetLoadByInstanceIDFunction(LoadByInstanceIDFunction function);
Object* LoadObjectByInstanceID(int32_t instanceID);

template<class T>
class PPtr;

template<>
class PPtr<Object>
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    int32_t GetInstanceID() const { return m_InstanceID; }
    Object* Resolve() const;

private:
    int32_t m_InstanceID;
};
