#include "Runtime/Serialize/BlobSerializer.h"

namespace
{
uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
}

BlobSerializer::BlobSerializer(dynamic_array<uint8_t>& blob, uint32_t flags, int32_t targetPlatform)
    : m_Flags(flags), m_Blob(blob), m_TargetPlatform(targetPlatform)
{
    m_64BitOffsets = targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25 || targetPlatform == kPlayerTarget;
    m_SwapBytes = (flags & kSwapBytes) != 0;
    (void)m_ReduceCopies;
}

void BlobSerializer::ReserveAligned(uint64_t size, const void* source, uint64_t alignment)
{
    uint64_t offset = RoundUp(m_Blob.size(), alignment);
    m_Stack.push_back(Reservation{offset, 0, source, size});
    m_Blob.resize_initialized(static_cast<size_t>(offset + size), 0);
    m_ReservationPending = false;
}

void BlobSerializer::AlignPosition(uint64_t alignment)
{
    Reservation& top = m_Stack.back();
    top.position = RoundUp(top.offset + top.position, alignment) - top.offset;
}

void BlobSerializer::WriteOffsetPtr(bool present, OffsetPtrRecord* out, uint64_t alignment)
{
    // An offset pointer that is itself the root gets a stretch of its own.
    if (m_Stack.empty())
        ReserveAligned(8, nullptr, 8);
    m_ReservationPending = present;
    Reservation& top = m_Stack.back();
    uint64_t pointer = top.offset + top.position;
    uint64_t target = RoundUp(m_Blob.size(), alignment);
    WriteOffsetValue(pointer, present ? static_cast<int64_t>(target - pointer) : 0);
    if (out)
        *out = present ? OffsetPtrRecord{pointer, target, m_Blob.size()} : OffsetPtrRecord{0xFFFFF, 0xFFFFF, 0xFFFFF};
    top.position += m_64BitOffsets ? 8 : 4;
}

void BlobSerializer::WriteOffsetValue(uint64_t position, int64_t value)
{
    if (m_64BitOffsets)
    {
        if (m_SwapBytes)
            SwapEndianBytes(value);
        std::memcpy(m_Blob.data() + position, &value, 8);
    }
    else
    {
        int32_t low = static_cast<int32_t>(value);
        if (m_SwapBytes)
            SwapEndianBytes(low);
        std::memcpy(m_Blob.data() + position, &low, 4);
    }
}
