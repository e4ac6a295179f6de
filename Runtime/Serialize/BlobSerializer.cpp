/*
 * Lays out a tree of structures in one growing byte array, with each pointer stored as the
 * distance from its own field to its target. A stack of reservations records where each open
 * structure starts and how far it has been written. An offset field announces a target, the next
 * structure transferred takes its stretch at the end of the array, and the finished target may
 * then be folded onto equal earlier bytes. Places are kept as offsets, not addresses, since
 * growing the array can move it.
 */
#include "Runtime/Serialize/BlobSerializer.h"

namespace
{
uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    // Works for powers of two only: 13 rounded to 8 is (13 + 7) & ~7 = 16.
    return (value + alignment - 1) & ~(alignment - 1);
}
}

BlobSerializer::BlobSerializer(dynamic_array<uint8_t>& blob, uint32_t flags, int32_t targetPlatform, bool foldDuplicates)
    : m_Blob(blob), m_TargetPlatform(targetPlatform), m_FoldDuplicates(foldDuplicates)
{
    m_Flags = flags;
    m_64BitOffsets = targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25 || targetPlatform == kPlayerTarget;
    m_SwapBytes = (flags & kSwapBytes) != 0;
}

void BlobSerializer::ReserveAligned(uint64_t size, const void* source, uint64_t alignment)
{
    uint64_t offset = RoundUp(m_Blob.size(), alignment);
    m_Stack.push_back(Reservation{offset, 0, source, size});
    // The new bytes start as zero, so padding that is never written cannot make equal structures
    // differ when folding compares them.
    m_Blob.resize_initialized(static_cast<size_t>(offset + size), 0);
    m_ReservationPending = false;
}

void BlobSerializer::AlignPosition(uint64_t alignment)
{
    Reservation& top = m_Stack.back();
    // Aligns the place in the whole blob, not in the structure: offset 8, position 4 and alignment
    // 16 give place 16, so position 8.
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
    // With 20 bytes in the blob, a pointer at 8 and alignment 8, the target is 24 and the stored
    // distance 16.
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

int64_t BlobSerializer::ReadOffsetValue(uint64_t position) const
{
    if (m_64BitOffsets)
    {
        int64_t value;
        std::memcpy(&value, m_Blob.data() + position, 8);
        if (m_SwapBytes)
            SwapEndianBytes(value);
        return value;
    }
    int32_t low;
    std::memcpy(&low, m_Blob.data() + position, 4);
    if (m_SwapBytes)
        SwapEndianBytes(low);
    return low;
}

void BlobSerializer::FoldTarget(const OffsetPtrRecord& record, uint64_t alignment, size_t firstInnerField)
{
    const uint64_t start = record.targetPosition;
    const uint64_t end = m_Blob.size();
    if (end <= start)
        return;
    const uint64_t length = end - start;
    // A copy elsewhere is only the same when every offset inside stays inside.
    for (size_t i = firstInnerField; i < m_OffsetFields.size(); ++i)
    {
        const uint64_t field = m_OffsetFields[i];
        const int64_t value = ReadOffsetValue(field);
        const uint64_t target = field + static_cast<uint64_t>(value);
        if (value != 0 && (target < start || target >= end))
            return;
    }
    for (uint64_t candidate = 0; candidate + length <= record.blobSizeBefore; candidate += alignment)
    {
        bool stillOpen = false;
        for (const Reservation& open : m_Stack)
            stillOpen |= candidate < open.offset + open.size && open.offset < candidate + length;
        if (stillOpen || std::memcmp(m_Blob.data() + candidate, m_Blob.data() + start, static_cast<size_t>(length)) != 0)
            continue;
        // The kept copy lies earlier, so the distance can be negative: a pointer at 40 to a
        // candidate at 16 stores -24.
        WriteOffsetValue(record.pointerPosition, static_cast<int64_t>(candidate - record.pointerPosition));
        // Drops the target together with the padding before it, and the offset fields recorded
        // inside it, whose positions no longer exist.
        m_Blob.resize_uninitialized(static_cast<size_t>(record.blobSizeBefore));
        m_OffsetFields.resize_uninitialized(firstInnerField);
        return;
    }
}
