/*
 * Reads stored values straight into fields and arrays. SerializeTraits and the Transfer methods
 * here call each other until TransferBasicData takes the bytes from the cached reader and, in the
 * swapped kind, reverses them. Field names are ignored, so the stored order and sizes have to
 * match the current layout exactly. The cached reader is set up through GetCachedReader before the
 * first transfer.
 */
#pragma once

#include <cstring>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

// Reads data written with exactly the current layout, in field order; the
// swapped kind reverses the bytes of every multi-byte value.
template<class Derived, bool kSwap>
class StreamedBinaryRead : public TransferBase
{
public:
    StreamedBinaryRead() = default;
    StreamedBinaryRead(uint32_t flags, MemLabel label)
    {
        m_Flags = flags;
        m_Label = label;
    }
    Derived& Self() { return static_cast<Derived&>(*this); }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    static constexpr bool ConvertEndianess() { return kSwap; }

    CachedReader& GetCachedReader() { return m_Cache; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0) { SerializeTraits<T>::Transfer(data, Self()); }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = 0) { SerializeTraits<T>::Transfer(data, Self()); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any stored byte but 0 would be an invalid bool in memory.
            uint8_t b;
            m_Cache.ReadValue(&b, 1);
            data = b != 0;
        }
        else
        {
            m_Cache.ReadValue(&data, sizeof(T));
            if constexpr (kSwap)
                SwapEndianBytes(data);
        }
    }

    void ReadDirect(void* destination, size_t size) { m_Cache.ReadBulk(destination, size); }
    void Align() { m_Cache.Align4(); }
    void SetVersion(int) {}
    // Branches for older layouts in a transfer function stay off, since the data has the current
    // one.
    bool IsCurrentVersion() const { return true; }
    bool IsVersionAtMost(int) const { return false; }
    bool IsOldVersion(int) const { return false; }

    // A stored count larger than the bytes left is corruption: the reader
    // reports it and the container stays empty.
    bool CheckCount(uint32_t count, size_t minimumElementSize)
    {
        // The product is taken in 64 bits: in 32 bits, 0x40000001 elements of 4 bytes would wrap
        // to 4 and pass.
        return m_Cache.CheckRemaining(static_cast<uint64_t>(count) * minimumElementSize);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = 0)
    {
        typedef SerializeTraits<Container> Traits;
        typedef typename Traits::value_type T;
        int32_t size = 0;
        TransferBasicData(size);
        // A negative size becomes a huge count, -1 turning into 4294967295, which the check then
        // weighs against the bytes left.
        uint32_t count = static_cast<uint32_t>(size);
        if (!CheckCount(count, MinimumStoredSize<T>()))
            count = 0;
        // Runs for a count of 0 too, so old elements don't survive in a reused container.
        Traits::Resize(data, count);
        if (count == 0)
            return;
        T* elements = Traits::Data(data);
        // Bulk reading needs stored bytes identical to those in memory. A swapped uint8_t array
        // qualifies and a swapped uint16_t array doesn't; bool goes one by one so that
        // TransferBasicData can normalise it.
        if constexpr (SerializeTraits<T>::kIsBasic && (!kSwap || sizeof(T) == 1) && !std::is_same_v<T, bool>)
        {
            m_Cache.ReadBulk(elements, count * sizeof(T));
        }
        else
        {
            for (uint32_t i = 0; i < count; ++i)
                Transfer(elements[i], "data");
        }
    }

    // 32-bit count, the bytes (skipped without destination), then alignment.
    void TransferTypelessDataHeader(uint32_t& byteCount)
    {
        TransferBasicData(byteCount);
        if (!m_Cache.CheckRemaining(byteCount))
            byteCount = 0;
    }
    void TransferTypelessDataPayload(uint32_t byteCount, void* destination)
    {
        if (byteCount == 0)
            return;
        if (destination)
            m_Cache.ReadBulk(destination, byteCount);
        else
            m_Cache.Skip(byteCount);
        // After 5 bytes read from a multiple of 4, this moves 3 further. A count of 0 returns
        // earlier without it, as the 4-byte count itself keeps an aligned position aligned.
        Align();
    }

private:
    CachedReader m_Cache;
};

// A class of its own rather than an alias, because SerializedFile.h forward-declares it as a
// class.
class BinaryStreamReader : public StreamedBinaryRead<BinaryStreamReader, false>
{
public:
    using StreamedBinaryRead::StreamedBinaryRead;
};

class SwappedBinaryStreamReader : public StreamedBinaryRead<SwappedBinaryStreamReader, true>
{
public:
    using StreamedBinaryRead::StreamedBinaryRead;
};
