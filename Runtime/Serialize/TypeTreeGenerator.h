/*
 * Lets ordinary transfer code describe a layout instead of moving data. Transfer opens a node,
 * hands the value to SerializeTraits, which can call back for nested fields or end in
 * TransferBasicData for a leaf's size, and then closes the node. The methods here use a value's
 * type and address, not its contents.
 */
#pragma once

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

// Builds the type tree of what a transfer function writes: one node per field.
class TypeTreeGenerator : public TransferBase
{
public:
    TypeTreeGenerator(TypeTree& tree, uint32_t flags);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return true; }
    static constexpr bool ConvertEndianess() { return false; }

    // Byte offsets of fields inside [start, start + size) are recorded.
    void SetObjectMemory(const void* start, uint32_t size)
    {
        // Must be set before the transfer starts, since fields begun earlier get no byte offset.
        m_FirstStart = static_cast<const uint8_t*>(start);
        m_FirstSize = size;
    }

    void BeginTransfer(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, uint32_t metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    // The tree describes the present layout, so the version checks answer in a way that leaves
    // branches for older data untaken.
    bool IsCurrentVersion() const { return true; }
    bool IsVersionAtMost(int) const { return false; }
    bool IsOldVersion(int) const { return false; }
    void Align();
    void SetCurrentByteSize(int32_t size);

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template<class T>
    void TransferBasicData(T&) { SetCurrentByteSize(static_cast<int32_t>(sizeof(T))); }

    template<class Container>
    void TransferSTLStyleArray(Container&, uint32_t metaFlags = 0)
    {
        typedef typename SerializeTraits<Container>::value_type T;
        // This adds the size node first, which makes the element the second child; the reader's
        // skipping depends on that order.
        BeginArrayTransfer("Array", "Array", metaFlags);
        // One default-built element stands for them all, so an empty container still yields its
        // element node.
        T element = T();
        Transfer(element, "data");
        EndArrayTransfer();
    }

    void TransferTypelessData(const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataPayload() { m_TypelessDataPending = false; }

private:
    TypeTree& m_Tree;
    TypeTreeIterator m_Current;
    const uint8_t* m_FirstStart = nullptr;
    uint32_t m_FirstSize = 0;
    int32_t m_NextIndex = 0;
    uint32_t m_Position = 0;
    bool m_TypelessDataPending = false;
};
