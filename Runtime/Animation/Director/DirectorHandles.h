// Versioned handles of the director's graphs, playables and outputs. A handle
// is (slot, version); it is valid while the slot's version equals its own, so
// a stale handle is detected instead of followed. Slots are recycled through
// one lock-free stack per kind and never freed before exit, so checking any
// handle, however old, only ever reads live memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/AtomicContainers.h"

// A slot: the free-stack link, then the owner (payload word 0) and the
// version (payload word 1). Payload words are atomic, so other threads may
// test handles while the main thread recycles slots.
struct DirectorHandleSlot : AtomicNode
{
    void* GetTarget() const { return data[0].Load(); }
    void SetTarget(void* target) { data[0].Store(target); }
    uint32_t GetVersion() const { return uint32_t(reinterpret_cast<uintptr_t>(data[1].Load())); }
    void SetVersion(uint32_t version) { data[1].Store(reinterpret_cast<void*>(uintptr_t(version))); }
};

enum DirectorHandleKind
{
    kPlayableHandleKind = 0,
    kGraphHandleKind = 1,
    kOutputHandleKind = 2,
    kDirectorHandleKindCount = 3
};

// A fresh slot's version; the playable slots made at start-up begin one higher.
enum { kNewHandleSlotVersion = 10, kPrefilledPlayableSlotVersion = 11, kPrefilledPlayableSlotCount = 128 };

// Pops a released slot of the kind (or makes one with version 10) and makes
// the owner its target.
DirectorHandleSlot* AcquireHandleSlot(DirectorHandleKind kind, void* owner);
// Target none, version + 1 (every handle taken before is invalid), back on the kind's stack.
void ReleaseHandleSlot(DirectorHandleKind kind, DirectorHandleSlot* slot);
// Slots of the kind waiting on its stack (a test and benchmark view).
int CountFreeHandleSlots(DirectorHandleKind kind);

// The layout the script side shares: a pointer, then a 32-bit version.
template<class Owner, uint32_t NullVersion>
struct DirectorHandle
{
    DirectorHandleSlot* m_Handle;
    uint32_t m_Version;

    static DirectorHandle Null() { return DirectorHandle{ nullptr, NullVersion }; }
    bool IsValid() const { return m_Handle != nullptr && m_Handle->GetVersion() == m_Version; }
    // The owner, or null for an invalid handle.
    Owner* Resolve() const { return IsValid() ? static_cast<Owner*>(m_Handle->GetTarget()) : nullptr; }
    // Version 0: never handed out, so a zero-initialised handle (not a null one).
    bool IsZero() const { return m_Handle == nullptr && m_Version == 0; }
    bool IsNull() const { return m_Handle == nullptr && m_Version == NullVersion; }
    bool operator==(const DirectorHandle& other) const { return m_Handle == other.m_Handle && m_Version == other.m_Version; }
};

class Playable;
class PlayableGraph;
class PlayableOutput;
typedef DirectorHandle<Playable, 10> PlayableHandle;
typedef DirectorHandle<PlayableGraph, 69> PlayableGraphHandle;
typedef DirectorHandle<PlayableOutput, 69> PlayableOutputHandle;

// Script code holds playable handles by value, as a pointer then a 32-bit version.
static_assert(sizeof(PlayableHandle) == 2 * sizeof(void*) && offsetof(PlayableHandle, m_Version) == sizeof(void*),
    "the script side's handle layout");

// The test behind the script call PlayableHandle::IsValidInternal.
inline bool IsPlayableHandleValid(const PlayableHandle& handle) { return handle.IsValid(); }
