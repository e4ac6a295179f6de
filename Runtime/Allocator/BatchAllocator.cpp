/*
 * Lays out the recorded arrays one after another by offset, then allocates one block and patches
 * each array's address into its pointer. A parent has to be recorded before its children, which
 * refer to it by index.
 */
#include "Runtime/Allocator/BatchAllocator.h"

#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

int BatchAllocator::AllocateField(void* target, int parentIndex, size_t count, size_t elementSize, size_t alignment)
{
    if (m_FieldCount >= kMaxFields || parentIndex >= static_cast<int>(m_FieldCount))
    {
        LogError("BatchAllocator: too many fields or an unknown parent field", __LINE__);
        return -1;
    }
    Field& f = m_Fields[m_FieldCount];
    f.parentIndex = parentIndex;
    f.offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    f.size = count * elementSize;
    f.target = target;
    m_TotalSize = f.offset + f.size;
    // For powers of two this keeps the larger: 4 and 16 give (3 | 15) + 1 = 16.
    m_MaxAlignment = ((m_MaxAlignment - 1) | (alignment - 1)) + 1;
    return static_cast<int>(m_FieldCount++);
}

void* BatchAllocator::Commit(MemLabel label)
{
    char* block = static_cast<char*>(AllocateMemory(m_TotalSize, m_MaxAlignment, label, 0, "", __LINE__));
    if (!block)
        return nullptr;
    for (size_t i = 0; i < m_FieldCount; ++i)
    {
        const Field& f = m_Fields[i];
        void* array = block + f.offset;
        // The slot of a nested field lies in the new block itself, so its address is known just
        // now, after the allocation.
        void* slot = f.parentIndex < 0
            ? f.target
            : block + m_Fields[f.parentIndex].offset + reinterpret_cast<uintptr_t>(f.target);
        memcpy(slot, &array, sizeof(array));
    }
    return block;
}
