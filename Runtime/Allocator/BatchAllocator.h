#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

// Packs several arrays, possibly nested, into one allocation: record the
// fields, then Commit writes every array's address into its target.
class BatchAllocator
{
public:
    enum { kMaxFields = 14 };

    // parentIndex -1: `target` is the address of a pointer. Otherwise `target`
    // is a byte offset inside the parent field's array where the pointer goes.
    // Returns the field's index (for children), or -1 when the batch is full.
    int AllocateField(void* target, int parentIndex, size_t count, size_t elementSize, size_t alignment);

    template<class T>
    int Allocate(T*& target, size_t count, size_t alignment = alignof(T))
    {
        return AllocateField(&target, -1, count, sizeof(T), alignment);
    }

    // One block; releasing it (FreeMemory under `label`) releases every array.
    void* Commit(MemLabel label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetMaxAlignment() const { return m_MaxAlignment; }
    size_t GetFieldOffset(int index) const { return m_Fields[index].offset; }

private:
    struct Field
    {
        int32_t parentIndex;
        size_t offset;
        size_t size;
        void* target;
    };

    size_t m_TotalSize = 0;
    size_t m_FieldCount = 0;
    size_t m_MaxAlignment = 4;
    Field m_Fields[kMaxFields];
};
