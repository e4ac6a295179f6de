#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

// The size of a structure's own fields in the blob layout: each scalar adds
// its width after aligning to it, each offset pointer 8 after aligning to 8,
// an inline structure its fields at its own alignment; the targets of offset
// pointers are not counted. A structure's size is rounded up to its alignment,
// so the layout is the one the compiler gives it in memory.
class BlobSize : public TransferBase
{
public:
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    static constexpr bool ConvertEndianess() { return false; }

    template<class T>
    static uint64_t Of(T& data)
    {
        return RoundUp(FieldsOf(data), alignof(T));
    }
    // The record's fields alone, without the rounding of its end to its alignment.
    template<class T>
    static uint64_t FieldsOf(T& data)
    {
        BlobSize counter;
        SerializeTraits<T>::Transfer(data, counter);
        return counter.m_Size;
    }

    template<class T>
    void Transfer(T& data, const char* = nullptr, uint32_t = 0)
    {
        if constexpr (SerializeTraits<T>::kIsBasic)
            TransferBasicData(data);
        else
        {
            m_Size = RoundUp(m_Size, alignof(T));
            uint64_t start = m_Size;
            SerializeTraits<T>::Transfer(data, *this);
            m_Size = start + RoundUp(m_Size - start, alignof(T));
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t = 0) { Transfer(data, name); }
    template<class T>
    void TransferBasicData(T&) { m_Size = RoundUp(m_Size, sizeof(T)) + sizeof(T); }
    void AddOffsetPtr() { m_Size = RoundUp(m_Size, 8) + 8; }

    void Align() {}
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersionAtMost(int) const { return false; }
    bool IsOldVersion(int) const { return false; }

    static uint64_t RoundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

private:
    uint64_t m_Size = 0;
};

// Flattens a tree of plain structures that point at each other through
// self-relative offsets into one byte array: every structure gets its own
// aligned stretch at the end, and an offset pointer stores the distance from
// its own position to its target (0 for none). With 64-bit offsets and the
// native byte order the array is a copy of the tree that works wherever it is
// placed (16-byte aligned).
//
// With duplicate folding on, a target whose bytes already stand earlier in the
// array points there instead and its own copy is dropped. Only copies that can
// no longer change count (nothing of a structure still being written), and
// only targets whose own offsets stay inside them, since a moved offset would
// otherwise point elsewhere.
class BlobSerializer : public TransferBase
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

    BlobSerializer(dynamic_array<uint8_t>& blob, uint32_t flags, int32_t targetPlatform, bool foldDuplicates = false);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    bool ConvertEndianess() const { return m_SwapBytes; }

    void ReserveAligned(uint64_t size, const void* source, uint64_t alignment);
    // Closes the innermost reservation made with ReserveAligned.
    void EndReservation() { m_Stack.pop_back(); }
    void WriteOffsetPtr(bool present, OffsetPtrRecord* out, uint64_t alignment = 8);
    void WriteOffsetValue(uint64_t position, int64_t value);

    // An offset pointer field at the current position (aligned to its width)
    // whose target, when present, `writeTarget` transfers next; the target's
    // stretch starts at the given alignment. Folds the target afterwards when
    // duplicate folding is on.
    template<class Body>
    void TransferOffsetPtr(bool present, uint64_t alignment, Body&& writeTarget)
    {
        if (m_Stack.empty())
            ReserveAligned(8, nullptr, 8);
        AlignPosition(m_64BitOffsets ? 8 : 4);
        OffsetPtrRecord record;
        WriteOffsetPtr(present, &record, alignment);
        if (!present)
            return;
        size_t firstInnerField = m_OffsetFields.size();
        m_OffsetFields.push_back(record.pointerPosition);
        writeTarget();
        if (m_FoldDuplicates)
            FoldTarget(record, alignment, firstInnerField + 1);
    }

    // One structure: reserves its stretch when one is pending (16-aligned at
    // the root, at least 8 below), writes its fields through `body` at the
    // structure's alignment, and closes it.
    template<class Body>
    void TransferStructure(uint64_t size, uint64_t alignment, const void* source, Body&& body)
    {
        bool reserved = m_ReservationPending;
        if (reserved)
            ReserveAligned(size, source, TargetAlignment(alignment));
        AlignPosition(alignment);
        body();
        if (reserved)
            m_Stack.pop_back();
    }

    // A field of the structure being written: a scalar at its own alignment,
    // a structure through its transfer at its alignment.
    template<class T>
    void Transfer(T& data, const char* = nullptr, uint32_t = 0)
    {
        if constexpr (SerializeTraits<T>::kIsBasic)
        {
            if (m_ReservationPending)
                TransferStructure(sizeof(T), alignof(T), &data, [&] { TransferBasicData(data); });
            else
            {
                AlignPosition(alignof(T));
                TransferBasicData(data);
            }
        }
        else
            TransferStructure(BlobSize::Of(data), alignof(T), &data, [&] { SerializeTraits<T>::Transfer(data, *this); });
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t = 0) { Transfer(data, name); }

    // A plain value at the current position of the innermost structure.
    template<class T>
    void TransferBasicData(const T& value)
    {
        T stored = value;
        if (m_SwapBytes)
            SwapEndianBytes(stored);
        WriteBytes(&stored, sizeof(T));
    }
    // Bytes as they are at the current position (a block of scalars in the
    // native byte order).
    void WriteBytes(const void* source, uint64_t size)
    {
        Reservation& top = m_Stack.back();
        std::memcpy(m_Blob.data() + top.offset + top.position, source, static_cast<size_t>(size));
        top.position += size;
    }

    void Align() {}
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersionAtMost(int) const { return false; }
    bool IsOldVersion(int) const { return false; }

    bool Uses64BitOffsets() const { return m_64BitOffsets; }
    bool IsReservationPending() const { return m_ReservationPending; }
    const Reservation& Top() const { return m_Stack.back(); }
    // Where a target of this alignment starts: 16 at the root, at least 8 below.
    uint64_t TargetAlignment(uint64_t alignment) const
    {
        uint64_t least = m_Stack.empty() ? 16 : 8;
        return alignment > least ? alignment : least;
    }
    void AlignPosition(uint64_t alignment);

private:
    void FoldTarget(const OffsetPtrRecord& record, uint64_t alignment, size_t firstInnerField);
    int64_t ReadOffsetValue(uint64_t position) const;

    dynamic_array<uint8_t>& m_Blob;
    [[maybe_unused]] int32_t m_TargetPlatform;
    bool m_ReservationPending = true;
    bool m_FoldDuplicates;
    bool m_64BitOffsets;
    bool m_SwapBytes;
    std::deque<Reservation> m_Stack;
    // Positions of the offset fields written so far (for folding).
    dynamic_array<uint64_t> m_OffsetFields;
};
