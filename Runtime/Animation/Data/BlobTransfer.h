#pragma once

// How the building blocks of animation blobs move through every transfer kind:
// offset pointers (stored as their target's fields in place) and blob arrays
// (an element count beside an offset pointer to the elements; stored as
// "vector"). Records, element blocks and roots are taken from the allocator the
// blob's owner puts in the transfer's user data; nothing is given back piece by
// piece. Memory that cannot be had fails the transfer (one error) and leaves
// the member as it was.
//
// A record states its fields once:
//
//   template<class TransferFunction> void Transfer(TransferFunction& transfer)
//   {
//       transfer.Transfer(m_ID, "m_ID");
//       animation::TransferBlobArray(transfer, m_Count, m_Values, "m_Values");
//   }

#include <algorithm>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Data/MathElements.h"
#include "Runtime/Animation/Data/OffsetPtr.h"
#include "Runtime/Animation/Memory/AnimationAllocator.h"
#include "Runtime/Serialize/BlobSerializer.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace animation
{
// The allocator a blob's transfer takes its memory from.
inline void SetBlobAllocator(TransferBase& transfer, roduziz::memory::Allocator* allocator) { transfer.m_UserData = allocator; }
inline roduziz::memory::Allocator* GetBlobAllocator(const TransferBase& transfer)
{
    return static_cast<roduziz::memory::Allocator*>(transfer.m_UserData);
}

// Points an empty member at a new record with its defaults; returns the target,
// null when memory could not be had.
template<class T>
T* CreateIfNull(OffsetPtr<T>& member, roduziz::memory::Allocator* allocator)
{
    if (T* target = member.Get())
        return target;
    void* memory = allocator ? allocator->Allocate(sizeof(T), alignof(T)) : nullptr;
    if (!memory)
        return nullptr;
    T* target = new (memory) T();
    member.Set(target);
    return target;
}

// Gives the array `newCount` new elements (zeros, defaults, null offsets); 0
// empties it. The old element storage stays in the allocator. False (array
// left empty) when memory could not be had. A caller that overwrites every
// element at once may leave plain elements uninitialised.
template<class T>
bool ResizeBlobArray(uint32_t& count, OffsetPtr<T>& data, uint32_t newCount, roduziz::memory::Allocator* allocator, bool initialize = true)
{
    count = 0;
    data.Set(nullptr);
    if (newCount == 0)
        return true;
    void* memory = allocator ? allocator->Allocate(static_cast<size_t>(newCount) * sizeof(T), alignof(T)) : nullptr;
    if (!memory)
        return false;
    T* elements = static_cast<T*>(memory);
    if (initialize || !std::is_trivially_copyable_v<T>)
        for (uint32_t i = 0; i < newCount; ++i)
            new (elements + i) T();
    count = newCount;
    data.Set(elements);
    return true;
}

namespace blob_detail
{
constexpr const char* kOutOfMemory = "Not enough memory for the animation data being transferred";
// No stored byte stands for more than this many bytes of blob memory (an
// empty array's 4 stored bytes are 16 in memory; a one-byte record behind an
// offset pointer is 16 with its pointer and padding).
constexpr uint64_t kBlobBytesPerStoredByte = 16;

template<class T>
constexpr bool kIsMathElement = std::is_same_v<T, float3> || std::is_same_v<T, float4> || std::is_same_v<T, Vector2f>;

template<class T>
constexpr uint32_t ElementMetaFlags() { return kIsMathElement<T> ? kMathVectorMetaFlag : 0; }

// The fewest stored bytes one element takes, to bound stored counts.
template<class T>
constexpr size_t StoredElementSize()
{
    if constexpr (SerializeTraits<T>::kIsBasic)
        return sizeof(T);
    else if constexpr (std::is_same_v<T, float3>)
        return 12;
    else if constexpr (kIsMathElement<T>)
        return sizeof(T);
    else
        return 1;
}

// Elements whose stored bytes are their bytes in memory (in the native order).
template<class T>
constexpr bool kStoredAsInMemory = (SerializeTraits<T>::kIsBasic && !std::is_same_v<T, bool>) || std::is_same_v<T, float4> || std::is_same_v<T, Vector2f>;

template<class TransferFunction>
constexpr bool kIsBlobLayout = std::is_same_v<TransferFunction, BlobSerializer> || std::is_same_v<TransferFunction, BlobSize>;

template<class T, class TransferFunction>
bool ResizeOrFail(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, uint32_t newCount, bool initialize = true)
{
    if (ResizeBlobArray(count, data, newCount, GetBlobAllocator(transfer), initialize))
        return true;
    transfer.MarkFailed(kOutOfMemory);
    return false;
}

template<class T, class TransferFunction>
void TransferOffsetPtr(OffsetPtr<T>& member, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        T target = T();
        transfer.Transfer(target, "data");
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Blob records hold no object references.
    }
    else if constexpr (std::is_same_v<TransferFunction, BlobSize>)
        transfer.AddOffsetPtr();
    else if constexpr (std::is_same_v<TransferFunction, BlobSerializer>)
    {
        T* target = member.Get();
        transfer.TransferOffsetPtr(target != nullptr, transfer.TargetAlignment(alignof(T)), [&] { transfer.Transfer(*target, "data"); });
    }
    else
    {
        // Every reading and writing kind first makes sure there is a target.
        if (transfer.HasFailed())
            return;
        T* target = CreateIfNull(member, GetBlobAllocator(transfer));
        if (!target)
            return transfer.MarkFailed(kOutOfMemory);
        transfer.Transfer(*target, "data");
    }
}

template<class TransferFunction>
bool FitsStoredBytes(TransferFunction& transfer, uint64_t size)
{
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.IsOutOfBounds())
        return false;
    const uint64_t position = reader.GetPosition();
    const uint64_t end = reader.GetRangeEnd();
    const uint64_t left = end > position ? end - position : 0;
    return size <= left * kBlobBytesPerStoredByte;
}
} // namespace blob_detail

// A blob array member: stored as "vector" with the element count and the
// elements in place.
template<class T, class TransferFunction>
void TransferBlobArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    using namespace blob_detail;
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        transfer.BeginTransfer(name, "vector", &count, 0);
        transfer.BeginArrayTransfer("Array", "Array", 0);
        T element = T();
        transfer.Transfer(element, "data", ElementMetaFlags<T>());
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
    }
    else if constexpr (std::is_same_v<TransferFunction, BlobSize>)
    {
        transfer.Transfer(count);
        transfer.AddOffsetPtr();
    }
    else if constexpr (std::is_same_v<TransferFunction, BlobSerializer>)
    {
        T* elements = data.Get();
        uint32_t n = elements ? count : 0;
        transfer.Transfer(n);
        transfer.TransferOffsetPtr(n != 0, alignof(T), [&] {
            transfer.ReserveAligned(static_cast<uint64_t>(n) * sizeof(T), elements, alignof(T));
            if ((SerializeTraits<T>::kIsBasic || kIsMathElement<T>) && !transfer.ConvertEndianess())
                transfer.WriteBytes(elements, static_cast<uint64_t>(n) * sizeof(T));
            else
                for (uint32_t i = 0; i < n; ++i)
                    transfer.Transfer(elements[i], "data");
            transfer.EndReservation();
        });
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        ConversionFunction converter = nullptr;
        int found = transfer.BeginTransfer(name, "vector", &converter, false);
        if (found == TypeTreeReader::kNotFound)
            return;
        int32_t size = 0;
        if (found > 0 && !transfer.HasFailed() && transfer.BeginArrayTransfer("Array", "Array", size))
        {
            uint32_t n = static_cast<uint32_t>(size);
            if (!transfer.CheckCount(n, StoredElementSize<T>()))
                n = 0;
            if (ResizeOrFail(transfer, count, data, n) && n > 0)
                transfer.TransferElements(data.Get(), n);
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t size = 0;
        transfer.TransferBasicData(size);
        if (transfer.HasFailed())
            return;
        uint32_t n = static_cast<uint32_t>(size);
        if (!transfer.CheckCount(n, StoredElementSize<T>()))
            n = 0;
        // A block read fills every element (zeros past the end of the data).
        constexpr bool kBlockRead = kStoredAsInMemory<T> && (!TransferFunction::ConvertEndianess() || sizeof(T) == 1);
        if (!ResizeOrFail(transfer, count, data, n, !kBlockRead) || n == 0)
            return;
        T* elements = data.Get();
        if constexpr (kBlockRead)
            transfer.ReadDirect(elements, static_cast<size_t>(n) * sizeof(T));
        else
            for (uint32_t i = 0; i < n; ++i)
            {
                // Past the end of the data every element would read as a new
                // default record: the array keeps those the data held, so a
                // damaged count makes no more records than there are bytes.
                if (transfer.GetCachedReader().IsOutOfBounds())
                {
                    count = i;
                    break;
                }
                transfer.Transfer(elements[i], "data");
            }
    }
    else
    {
        static_assert(std::is_same_v<TransferFunction, BinaryStreamWriter>, "a transfer kind blob arrays do not know");
        if (transfer.HasFailed())
            return;
        T* elements = data.Get();
        int32_t size = elements ? static_cast<int32_t>(count) : 0;
        transfer.TransferBasicData(size);
        if constexpr (kStoredAsInMemory<T>)
        {
            if (!transfer.ConvertEndianess() || sizeof(T) == 1)
                return transfer.GetCachedWriter().WriteLarge(elements, static_cast<size_t>(static_cast<uint32_t>(size)) * sizeof(T));
        }
        for (uint32_t i = 0; i < static_cast<uint32_t>(size); ++i)
            transfer.Transfer(elements[i], "data");
    }
}

// The blob an owner record holds through an ordinary pointer, stored as the
// blob's size in bytes followed by the root record. Reading into an owner
// without a root reserves the stored size in the owner's chained allocator (when
// the rest of the stored data could describe that much) and creates the root
// there with its defaults before its fields are read, so a root absent from
// stored data reads as defaults.
template<class Root, class TransferFunction>
void TransferBlobRoot(TransferFunction& transfer, uint32_t& size, Root*& root, const char* sizeName, const char* rootName,
    roduziz::memory::ChainedAllocator& allocator)
{
    static_assert(!blob_detail::kIsBlobLayout<TransferFunction>, "an owner's record is not part of a blob");
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        transfer.Transfer(size, sizeName);
        Root current = Root();
        transfer.Transfer(current, rootName);
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
    }
    else
    {
        transfer.Transfer(size, sizeName);
        if (transfer.HasFailed())
            return;
        if (!root)
        {
            if constexpr (TransferFunction::IsReading())
            {
                if (blob_detail::FitsStoredBytes(transfer, size))
                    allocator.Reserve(size);
            }
            else
                allocator.Reserve(size);
            void* memory = allocator.Allocate(sizeof(Root), alignof(Root));
            if (!memory)
                return transfer.MarkFailed(blob_detail::kOutOfMemory);
            root = new (memory) Root();
        }
        void* previous = transfer.m_UserData;
        SetBlobAllocator(transfer, &allocator);
        transfer.Transfer(*root, rootName);
        transfer.m_UserData = previous;
    }
}
} // namespace animation

template<class T>
struct SerializeTraits<animation::OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(animation::OffsetPtr<T>& member, TransferFunction& transfer) { animation::blob_detail::TransferOffsetPtr(member, transfer); }
};
