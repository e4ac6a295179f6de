#pragma once

#include <cstddef>
#include "Runtime/Allocator/MemoryLabels.h"

// A byte buffer for command streams: 64-byte-aligned data in labelled memory.
class GrowableBuffer
{
public:
    explicit GrowableBuffer(MemLabel label) : m_Label(label), m_Data(nullptr), m_ReservedSize(0), m_UsedSize(0), m_Extra(0) {}
    GrowableBuffer(const GrowableBuffer& other);
    GrowableBuffer& operator=(const GrowableBuffer& other);
    ~GrowableBuffer();

    // Grows the room to at least `size` bytes, keeping the used bytes.
    void Reserve(size_t size);
    // Appends bytes, growing the room (at least doubling) when needed.
    void Append(const void* data, size_t size);
    void Clear() { m_UsedSize = 0; }

    char* GetData() { return m_Data; }
    const char* GetData() const { return m_Data; }
    size_t GetReservedSize() const { return m_ReservedSize; }
    size_t GetUsedSize() const { return m_UsedSize; }
    MemLabel GetLabel() const { return m_Label; }
    // A further size the owner keeps with the buffer; copies take it over.
    size_t GetExtra() const { return m_Extra; }
    void SetExtra(size_t value) { m_Extra = value; }

private:
    void CopyFrom(const GrowableBuffer& other);
    void Release();

    MemLabel m_Label;
    char* m_Data;
    size_t m_ReservedSize;
    size_t m_UsedSize;
    size_t m_Extra;
};
