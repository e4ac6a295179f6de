/*
 * Manages one aligned block with a reserved and a used size. Append grows it through Reserve, and
 * copying goes through CopyFrom, which expects no block to be held. When memory cannot be had,
 * Reserve keeps the old block and Append adds nothing.
 */
#include "Runtime/Core/GrowableBuffer.h"

#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const size_t kAlignment = 64;
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : m_Label(other.m_Label), m_Data(nullptr), m_ReservedSize(0), m_UsedSize(0), m_Extra(0)
{
    CopyFrom(other);
}

GrowableBuffer& GrowableBuffer::operator=(const GrowableBuffer& other)
{
    if (this != &other)
    {
        // Must come before the label changes, since the old block is freed under the old label.
        Release();
        m_Label = other.m_Label;
        CopyFrom(other);
    }
    return *this;
}

GrowableBuffer::~GrowableBuffer()
{
    Release();
}

// Copies the reserved size but only the used bytes; if allocation fails, both sizes become 0.
void GrowableBuffer::CopyFrom(const GrowableBuffer& other)
{
    if (other.m_ReservedSize != 0)
    {
        m_Data = static_cast<char*>(AllocateMemory(other.m_ReservedSize, kAlignment, m_Label, 0, "", __LINE__));
        if (m_Data && other.m_UsedSize)
            memcpy(m_Data, other.m_Data, other.m_UsedSize);
    }
    m_ReservedSize = m_Data ? other.m_ReservedSize : 0;
    m_UsedSize = m_Data ? other.m_UsedSize : 0;
    m_Extra = other.m_Extra;
}

void GrowableBuffer::Release()
{
    if (m_Data)
        FreeMemory(m_Data, m_Label);
    m_Data = nullptr;
    m_ReservedSize = 0;
    m_UsedSize = 0;
}

void GrowableBuffer::Reserve(size_t size)
{
    if (size <= m_ReservedSize)
        return;
    char* data = static_cast<char*>(ReallocateMemory(m_Data, size, kAlignment, m_Label, 0, "", __LINE__));
    if (!data)
        return;
    m_Data = data;
    m_ReservedSize = size;
}

void GrowableBuffer::Append(const void* data, size_t size)
{
    if (m_UsedSize + size > m_ReservedSize)
    {
        size_t doubled = 2 * m_ReservedSize;
        // With 60 of 64 bytes used, adding 10 needs 70 and reserves 128; adding 100 reserves 160.
        Reserve(m_UsedSize + size > doubled ? m_UsedSize + size : doubled);
        if (m_UsedSize + size > m_ReservedSize)
            return;
    }
    memcpy(m_Data + m_UsedSize, data, size);
    m_UsedSize += size;
}
