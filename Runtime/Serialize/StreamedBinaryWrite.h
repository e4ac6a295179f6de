/*
 * Turns an object's fields into a byte stream: Transfer hands each field to its SerializeTraits,
 * and the basic values and arrays end up as bytes in the CachedWriter. Init has to run first,
 * because it resets the flags, the target and the failure state and returns the writer that the
 * caller opens. Field names and per-field flags are ignored, so the order of the calls alone gives
 * the stream its layout.
 */
#pragma once

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

// Writes fields in order; with transfer flag kSwapEndianess every multi-byte
// value is written in the other byte order.
class BinaryStreamWriter : public TransferBase
{
public:
    BinaryStreamWriter() = default;
    // Stores the flags and the build target (-2 when none); the caller opens
    // the returned writer on its backing.
    CachedWriter& Init(uint32_t flags, int32_t buildTarget = -2)
    {
        m_Flags = flags;
        m_BuildTarget = buildTarget;
        m_UserData = nullptr;
        m_Failed = false;
        return m_Cache;
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }

    CachedWriter& GetCachedWriter() { return m_Cache; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0) { SerializeTraits<T>::Transfer(data, *this); }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = 0) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A bool takes one byte, 0 or 1, whatever sizeof(bool) is.
            uint8_t b = data ? 1 : 0;
            m_Cache.WriteValue(&b, 1);
        }
        else if (ConvertEndianess())
        {
            // Swaps a copy, so the object being written keeps its own value.
            T swapped = data;
            SwapEndianBytes(swapped);
            m_Cache.WriteValue(&swapped, sizeof(T));
        }
        else
            m_Cache.WriteValue(&data, sizeof(T));
    }

    void Align() { m_Cache.Align4(); }
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersionAtMost(int) const { return false; }
    bool IsOldVersion(int) const { return false; }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = 0)
    {
        typedef SerializeTraits<Container> Traits;
        typedef typename Traits::value_type T;
        int32_t size = static_cast<int32_t>(data.size());
        TransferBasicData(size);
        // An empty container is just its count of 0; Data is not asked for a pointer.
        if (size == 0)
            return;
        T* elements = Traits::Data(data);
        if constexpr (SerializeTraits<T>::kIsBasic && !std::is_same_v<T, bool>)
        {
            // Elements already in the right order go out as one block, and single bytes have no
            // order to swap. bool is left out because each one has to pass through the 0 or 1
            // conversion above.
            if (!ConvertEndianess() || sizeof(T) == 1)
                return m_Cache.WriteLarge(elements, static_cast<size_t>(size) * sizeof(T));
        }
        for (int32_t i = 0; i < size; ++i)
            Transfer(elements[i], "data");
    }

    void TransferTypelessDataHeader(uint32_t byteCount) { TransferBasicData(byteCount); }
    void TransferTypelessDataPayload(uint32_t byteCount, const void* source)
    {
        // With no bytes there is no padding either: the stream goes on right after the header.
        if (byteCount == 0)
            return;
        m_Cache.WriteLarge(source, byteCount);
        Align();
    }

private:
    CachedWriter m_Cache;
    int32_t m_BuildTarget = -2;
};
