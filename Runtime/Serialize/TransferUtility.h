/*
 * Runs one value's Transfer code against whichever transfer object it is given, so a single
 * description of the fields yields a type tree, bytes or a filled value. TransferRoot is the
 * common entry: the functions that generate a tree, write bytes and read bytes each build a
 * transfer, pass it there and, for bytes, judge the outcome from its state. ValueReadTarget offers
 * the same entry through virtual calls, one per reader type.
 */
#pragma once
// One value through one transfer kind, wrapped in the root node "Base" whose
// type name is the value's type, plus the byte-array helpers built on it.
#include <type_traits>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"

template<class T, class TransferFunction>
void TransferRoot(T& data, TransferFunction& transfer)
{
    const char* typeName = SerializeTraits<T>::GetTypeString();
    // The tree generator and the tree reader need the root node opened and closed around the
    // fields; other transfers get the fields directly, without a root.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer("Base", typeName, &data, 0);
        SerializeTraits<T>::Transfer(data, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        transfer.BeginTransfer("Base", typeName, nullptr, true);
        SerializeTraits<T>::Transfer(data, transfer);
        transfer.EndTransfer();
    }
    else
        SerializeTraits<T>::Transfer(data, transfer);
}

template<class T>
void GenerateTypeTreeOf(T& data, TypeTree& tree, uint32_t flags)
{
    // A fresh tree holds just its root node, so nothing of an earlier layout survives.
    tree = TypeTree(kMemTypeTree);
    TypeTreeGenerator generator(tree, flags);
    generator.SetObjectMemory(&data, sizeof(T));
    TransferRoot(data, generator);
}

// The array holds exactly the value's bytes; kSwapEndianess writes the other byte order.
template<class T>
bool WriteValueToBytes(T& data, dynamic_array<uint8_t>& out, uint32_t flags, PersistentReferenceMapper* mapper = nullptr)
{
    out.clear();
    MemoryCacheWriter cache(out);
    BinaryStreamWriter writer;
    writer.SetReferenceMapper(mapper);
    writer.Init(flags).Open(&cache);
    TransferRoot(data, writer);
    size_t end = writer.GetCachedWriter().GetPosition();
    // Finish has to run before out.size() is compared, and the left-to-right order of &&
    // guarantees it; end was taken before Finish.
    return writer.GetCachedWriter().Finish() && end == out.size() && !writer.HasFailed();
}

// False when the bytes ended early (what was missing reads as zeros), were
// not all consumed, or the transfer failed.
template<class T>
bool ReadValueFromBytes(T& data, const dynamic_array<uint8_t>& in, uint32_t flags, PersistentReferenceMapper* mapper = nullptr)
{
    MemoryCacheReader cache(in);
    size_t end;
    bool outOfBounds;
    if (flags & kSwapEndianess)
    {
        SwappedBinaryStreamReader reader(flags, kMemTempAlloc);
        reader.SetReferenceMapper(mapper);
        reader.GetCachedReader().Open(&cache, 0, in.size());
        TransferRoot(data, reader);
        // Both conditions are sampled before Close, which then gives the end position compared
        // with the input size.
        outOfBounds = reader.GetCachedReader().IsOutOfBounds() || reader.HasFailed();
        end = reader.GetCachedReader().Close();
    }
    else
    {
        BinaryStreamReader reader(flags, kMemTempAlloc);
        reader.SetReferenceMapper(mapper);
        reader.GetCachedReader().Open(&cache, 0, in.size());
        TransferRoot(data, reader);
        outOfBounds = reader.GetCachedReader().IsOutOfBounds() || reader.HasFailed();
        end = reader.GetCachedReader().Close();
    }
    // With 12 bytes given and 8 consumed, end is 8 and the result is false, though data has
    // already been written to.
    return !outOfBounds && end == in.size();
}

// Adapts any serialisable value to what SerializedFile::ReadObject needs.
template<class T>
class ValueReadTarget : public SerializedObjectTarget
{
public:
    explicit ValueReadTarget(T& value) : m_Value(value) {}
    void GenerateTypeTree(TypeTree& tree, uint32_t flags) override
    {
        // A default-built T describes the layout, so the target value is not touched before the
        // read.
        T current = T();
        GenerateTypeTreeOf(current, tree, flags);
    }
    void TransferCheckedRead(TypeTreeReader& transfer) override { TransferRoot(m_Value, transfer); }
    void TransferRead(BinaryStreamReader& transfer) override { TransferRoot(m_Value, transfer); }
    void TransferReadSwapped(SwappedBinaryStreamReader& transfer) override { TransferRoot(m_Value, transfer); }
    void SetIsPersistent(bool persistent) override { m_Persistent = persistent; }
    void SetHideFlags(uint32_t flags) override { m_HideFlags = flags; }
    MemLabel GetMemoryLabel() const override { return kMemTempAlloc; }
    bool IsScriptBehaviour() const override { return false; }
    const char* GetClassName() const override { return SerializeTraits<T>::GetTypeString(); }

    bool m_Persistent = false;
    uint32_t m_HideFlags = 0;

private:
    // Held by reference: the value must outlive this target.
    T& m_Value;
};
