#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

// Flattens a tree of plain structures that point at each other through
// self-relative offsets into one byte array: every structure gets its own
// aligned stretch at the end, and an offset pointer stores the distance from
// its own position to its target (0 for none).
class BlobSerializer
{
public:
    struct Reservation
    {
        uint64_t offset;   // where the structure starts in the blob
        uint64_t position; // next write position inside it
        const void* source;
        uint64_t size;
    };
    // Where an offset pointer and its target went; all 0xFFFFF for a null one.
    struct OffsetPtrRecord
    {
        uint64_t pointerPosition;
        uint64_t targetPosition;
        uint64_t blobSizeBefore;
    };

    enum { kSwapBytes = 0x200, kPlayerTarget = -2 };

    BlobSerializer(dynamic_array<uint8_t>& blob, uint32_t flags, int32_t targetPlatform);

    void ReserveAligned(uint64_t size, const void* source, uint64_t alignment);
    void WriteOffsetPtr(bool present, OffsetPtrRecord* out, uint64_t alignment = 8);
    void WriteOffsetValue(uint64_t position, int64_t value);

    // One structure: reserves its stretch when one is pending (16-aligned at
    // the root, 8 below), writes its fields through `body`, and closes it.
    template<class Body>
    void TransferStructure(uint64_t size, const void* source, Body&& body)
    {
        bool reserved = m_ReservationPending;
        uint64_t alignment = m_Stack.empty() ? 16 : 8;
        if (reserved)
            ReserveAligned(size, source, alignment);
        AlignPosition(alignment);
        body();
        if (reserved)
            m_Stack.pop_back();
    }

    // A plain value at the current position of the innermost structure.
    template<class T>
    void TransferBasicData(const T& value)
    {
        T stored = value;
        if (m_SwapBytes)
            SwapEndianBytes(stored);
        Reservation& top = m_Stack.back();
        std::memcpy(m_Blob.data() + top.offset + top.position, &stored, sizeof(T));
        top.position += sizeof(T);
    }

    bool Uses64BitOffsets() const { return m_64BitOffsets; }
    bool IsReservationPending() const { return m_ReservationPending; }
    const Reservation& Top() const { return m_Stack.back(); }

private:
    void AlignPosition(uint64_t alignment);

    uint32_t m_Flags;
    dynamic_array<uint8_t>& m_Blob;
    int32_t m_TargetPlatform;
    bool m_ReservationPending = true;
    bool m_ReduceCopies = false;
    bool m_64BitOffsets;
    bool m_SwapBytes;
    std::deque<Reservation> m_Stack;
};
