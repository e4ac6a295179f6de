/*
 * Hands out versioned handles from an array whose free slots form a linked list. A live entry
 * holds its own handle; a free one holds the next free index in the low 24 bits and its last
 * version in the top byte. A list head equal to the array size means that no slot is free and the
 * array must grow.
 */
#include "Runtime/Utilities/VersionedIndexAllocator.h"

#include "Runtime/Logging/LogAssert.h"

VersionedIndexAllocator::VersionedIndexAllocator(MemLabel label)
    : m_Entries(label), m_FreeHead(1)
{
    m_Entries.push_back(kIndexMask);
}

VersionedIndexAllocator::~VersionedIndexAllocator()
{
    m_FreeHead = -1;
}

uint32_t VersionedIndexAllocator::Allocate()
{
    uint32_t head = static_cast<uint32_t>(m_FreeHead);
    if (head == m_Entries.size())
        m_Entries.push_back(head + 1);
    uint32_t entry = m_Entries[head];
    m_FreeHead = static_cast<int32_t>(entry & kIndexMask);
    // On the first call head is 1 and the new entry is 2, so the version becomes 1 and the handle
    // 0x01000001. Freed and allocated again, slot 1 gives 0x02000001. After 255 the version wraps
    // to 0.
    uint32_t version = ((entry >> kVersionShift) + 1) & 0xFF;
    uint32_t handle = head | (version << kVersionShift);
    m_Entries[head] = handle;
    return handle;
}

bool VersionedIndexAllocator::FreeEntry(uint32_t index, uint32_t expected)
{
    if (index == 0 || index >= m_Entries.size() || m_Entries[index] != expected)
    {
        LogFormat(kLogModeError, __LINE__, "VersionedIndexAllocator: handle %08x is not in use", expected);
        return false;
    }
    m_Entries[index] = (expected & ~kIndexMask) | static_cast<uint32_t>(m_FreeHead);
    m_FreeHead = static_cast<int32_t>(index);
    return true;
}

bool VersionedIndexAllocator::Free(uint32_t handle)
{
    return FreeEntry(handle & kIndexMask, handle);
}

bool VersionedIndexAllocator::FreeIndex(uint32_t index)
{
    index &= kIndexMask;
    // A live entry holds its own position; the version is whatever it has.
    uint32_t version = index < m_Entries.size() ? m_Entries[index] & ~kIndexMask : 0;
    return FreeEntry(index, version | index);
}

void VersionedIndexAllocator::FreeAll()
{
    for (uint32_t i = 1; i < m_Entries.size(); ++i)
    {
        // A free entry's low bits name a different slot, so only live entries match and none is
        // linked twice.
        if ((m_Entries[i] & kIndexMask) == i)
        {
            m_Entries[i] = (m_Entries[i] & ~kIndexMask) | static_cast<uint32_t>(m_FreeHead);
            m_FreeHead = static_cast<int32_t>(i);
        }
    }
}

bool VersionedIndexAllocator::IsValid(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Entries.size() && m_Entries[index] == handle;
}
