#pragma once

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"

// Small integer handles with a version: 24 bits of index, 8 bits of version
// in the top byte, so a stale handle can be told from a live one. Index 0 is
// reserved and never handed out.
class VersionedIndexAllocator
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kVersionShift = 24;

    explicit VersionedIndexAllocator(MemLabel label);
    ~VersionedIndexAllocator();

    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // A handle that is not live (already freed, stale or never handed out)
    // is refused with an error instead of corrupting the free list.
    bool Free(uint32_t handle);
    bool FreeIndex(uint32_t index);
    void FreeAll();
    bool IsValid(uint32_t handle) const;

    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    bool FreeEntry(uint32_t index, uint32_t expected);

    dynamic_array<uint32_t> m_Entries;
    int32_t m_FreeHead;
};
