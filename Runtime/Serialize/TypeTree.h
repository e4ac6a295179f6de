#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"

// Meta flags of type-tree nodes and transfer calls.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 1,
    kMetaFlagNoIndex = 0x10,
    kTreatIntegerValueAsBoolean = 0x100,
    kMetaFlagAlign = 0x4000,
    kMetaFlagChildAligns = 0x8000,
    kOwningReference = 0x40,
    // A field that animation curves must never write.
    kDontAnimate = 0x800000,
};

// Transfer option bits that this layer tests.
enum TransferInstructionFlags : uint32_t
{
    kSerializeFileReferences = 0x1,        // references go through the file's tables
    kNoIndexForFlaggedNodes = 0x20,
    kSwapEndianess = 0x200,
    kBuiltinResourcesFile = 0x1000000,
    kThreadedLoad = 0x800000,
};

// One node in the stored 24-byte form (also its layout in memory).
struct TypeTreeField
{
    int16_t version;
    uint8_t level;
    uint8_t typeFlags; // 1: an array whose children are "size" and the element
    uint32_t typeStrOffset;
    uint32_t nameStrOffset;
    int32_t byteSize;
    int32_t index;
    uint32_t metaFlag;
};
static_assert(sizeof(TypeTreeField) == 24, "type-tree nodes are stored as 24 bytes");

class TypeTree;

class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }
    const TypeTreeField& GetNode() const;
    const char* Type() const;
    const char* Name() const;
    TypeTreeIterator FirstChild() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Last() const;
    TypeTreeIterator Parent() const;
    int32_t ByteOffset() const;
    TypeTreeIterator FindByPath(const char* path) const;
    bool IsSameLayout(const TypeTreeIterator& other) const;
    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && (m_Tree == nullptr || m_Index == o.m_Index); }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Index = 0;
};

// A class's serialized layout: nodes in pre-order plus the tree's own names.
class TypeTree
{
public:
    explicit TypeTree(MemLabel label = kMemTypeTree);

    void CopyFrom(const TypeTree& other);
    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);
    void SetType(const TypeTreeIterator& it, const char* text);
    void SetName(const TypeTreeIterator& it, const char* text);
    void SetByteOffset(const TypeTreeIterator& it, int32_t offset);
    TypeTreeField& Node(const TypeTreeIterator& it) { return m_Nodes[it.GetIndex()]; }

    const dynamic_array<TypeTreeField>& Nodes() const { return m_Nodes; }
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& ByteOffsets() const { return m_ByteOffsets; }
    // Text of a string offset, "" for one that names nothing.
    const char* GetString(uint32_t offset) const
    {
        if (offset & 0x80000000u)
        {
            static const char* const* table = CommonStringsByStoredOffset();
            offset &= 0x7FFFFFFFu;
            return offset < kCommonStringTableSize ? table[offset] : "";
        }
        return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
    }

    // Replaces the contents with stored nodes and names (blob form).
    void Assign(const TypeTreeField* nodes, size_t count, const char* strings, size_t stringSize);

private:
    // Indexed by stored offset; "" where no common string starts.
    enum { kCommonStringTableSize = 1058 + 1 };
    static const char* const* CommonStringsByStoredOffset();
    uint32_t StringOffset(const char* text);

    dynamic_array<TypeTreeField> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

inline const TypeTreeField& TypeTreeIterator::GetNode() const
{
    return m_Tree->Nodes()[m_Index];
}

inline const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(GetNode().typeStrOffset);
}

inline const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(GetNode().nameStrOffset);
}

// Reads one stored tree at `cursor` (not past `end`), in the blob form for
// format versions 10 and from 12 on, else in the recursive legacy form.
bool ParseTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int version, bool swapBytes);
// The inverse of the blob form (the form every file we write uses).
void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& out, bool swapBytes);
