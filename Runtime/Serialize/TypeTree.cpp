/*
 * Keeps a serialized layout as a flat pre-order list of nodes, where position and level alone say
 * whose child a node is, and converts it to and from its stored forms. Type and name texts are
 * held as offsets, either into the tree's own buffer or, with the top bit set, into the common
 * strings. Iterators pair a tree pointer with an index and find relatives by comparing levels.
 * Because AddChild only appends, a subtree must be finished before its parent's next child is
 * added; the legacy parser does so by recursion, while the blob parser checks the levels before
 * Assign.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>
#include <vector>
#include "Runtime/Core/ConstantString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

namespace
{
TypeTreeField NewNode(uint8_t level)
{
    TypeTreeField f;
    f.version = 1;
    f.level = level;
    f.typeFlags = 0;
    f.typeStrOffset = 0;
    f.nameStrOffset = 0;
    f.byteSize = -1;
    f.index = -1;
    f.metaFlag = 0;
    return f;
}

// Stored common-string offsets resolved once: lookups by offset happen for
// every field a type-tree reader visits.
const char* CommonStringAtStoredOffset(uint32_t offset)
{
    static const std::vector<const char*> table = [] {
        std::vector<const char*> t(CommonString::kStoredSize + 1);
        for (uint32_t o = 0; o <= CommonString::kStoredSize; ++o)
            t[o] = CommonString::FromStoredOffset(o);
        return t;
    }();
    return offset < table.size() ? table[offset] : nullptr;
}

// The common block's table, whether or not the static initialisers ran.
const CommonString::Table* CommonTable()
{
    if (const CommonString::Table* table = CommonString::GetTable())
        return table;
    static CommonString::Table* own = CommonString::CreateTable();
    return own;
}
}

TypeTree::TypeTree(MemLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    m_Nodes.push_back(NewNode(0));
}

void TypeTree::CopyFrom(const TypeTree& other)
{
    m_Nodes = other.m_Nodes;
    m_StringBuffer = other.m_StringBuffer;
    m_ByteOffsets = other.m_ByteOffsets;
}

TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    // The node goes to the end of the list, so the parent must be the last node or one of its
    // ancestors. With levels 0, 1, 2, adding under the root gives 0, 1, 2, 1; adding under node 1
    // after that would make the new node a child of node 3.
    m_Nodes.push_back(NewNode(static_cast<uint8_t>(parent.GetNode().level + 1)));
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

uint32_t TypeTree::StringOffset(const char* text)
{
    // Common strings take no space in the tree's buffer; the marker bit makes GetString look in
    // the shared table. One without a stored offset falls through and is kept like any other text.
    if (const char* common = CommonString::Find(CommonTable(), text))
    {
        uint32_t stored = CommonString::GetStoredOffset(common);
        if (stored != CommonString::kInvalidOffset)
            return stored | CommonString::kStoredOffsetBit;
    }
    size_t length = std::strlen(text);
    size_t at = 0;
    // Walks the packed texts to reuse an equal one, so a repeated name is stored once. The step of
    // n + 1 passes the terminator: with "ab" and "cde" stored, the candidates start at 0 and 3.
    while (at < m_StringBuffer.size())
    {
        const char* s = m_StringBuffer.data() + at;
        size_t n = strnlen(s, m_StringBuffer.size() - at);
        if (n == length && std::memcmp(s, text, n) == 0)
            return static_cast<uint32_t>(at);
        at += n + 1;
    }
    at = m_StringBuffer.size();
    if (m_StringBuffer.capacity() < at + length + 1)
        m_StringBuffer.reserve(std::max(2 * m_StringBuffer.capacity(), at + length + 1));
    m_StringBuffer.resize_uninitialized(at + length + 1);
    std::memcpy(m_StringBuffer.data() + at, text, length + 1);
    return static_cast<uint32_t>(at);
}

void TypeTree::SetType(const TypeTreeIterator& it, const char* text)
{
    uint32_t offset = StringOffset(text);
    m_Nodes[it.GetIndex()].typeStrOffset = offset;
}

void TypeTree::SetName(const TypeTreeIterator& it, const char* text)
{
    uint32_t offset = StringOffset(text);
    m_Nodes[it.GetIndex()].nameStrOffset = offset;
}

void TypeTree::SetByteOffset(const TypeTreeIterator& it, int32_t offset)
{
    size_t index = it.GetIndex();
    // Nodes skipped over get -1, the value ByteOffset also returns past the end: setting index 3
    // in an empty array leaves three such entries before it.
    if (m_ByteOffsets.size() < index + 1)
        m_ByteOffsets.resize_initialized(index + 1, -1);
    m_ByteOffsets[index] = offset;
}

const char* const* TypeTree::CommonStringsByStoredOffset()
{
    static_assert(kCommonStringTableSize == CommonString::kStoredSize + 1, "one entry per stored offset");
    static const char* table[kCommonStringTableSize];
    // GetString keeps the returned pointer in a static, so it pays for this loop once. Null
    // entries become empty texts, which callers can compare without a check.
    for (uint32_t o = 0; o < kCommonStringTableSize; ++o)
    {
        const char* text = CommonStringAtStoredOffset(o);
        table[o] = text ? text : "";
    }
    return table;
}

void TypeTree::Assign(const TypeTreeField* nodes, size_t count, const char* strings, size_t stringSize)
{
    m_Nodes.assign(nodes, nodes + count);
    m_StringBuffer.assign(strings, strings + stringSize);
    // Stored buffers need not end in a NUL; with one, every offset inside names a terminated text.
    if (!m_StringBuffer.empty() && m_StringBuffer.back() != 0)
        m_StringBuffer.push_back(0);
    // Byte offsets are matched to nodes by index, so those of the old nodes would describe the
    // wrong ones.
    m_ByteOffsets.clear();
}

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const dynamic_array<TypeTreeField>& nodes = m_Tree->Nodes();
    if (m_Index + 1 < nodes.size() && nodes[m_Index + 1].level == nodes[m_Index].level + 1)
        return TypeTreeIterator(m_Tree, m_Index + 1);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    const dynamic_array<TypeTreeField>& nodes = m_Tree->Nodes();
    uint8_t level = nodes[m_Index].level;
    for (size_t i = m_Index + 1; i < nodes.size(); ++i)
    {
        // Deeper nodes are descendants and are passed over; a shallower one ends the parent's
        // list. For levels 0, 1, 2, 2, 1, Next of node 1 is node 4, and Next of node 3 is null.
        if (nodes[i].level > level)
            continue;
        if (nodes[i].level == level)
            return TypeTreeIterator(m_Tree, i);
        break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator next = it.Next(); !next.IsNull(); next = next.Next())
        it = next;
    return it;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const dynamic_array<TypeTreeField>& nodes = m_Tree->Nodes();
    uint8_t level = nodes[m_Index].level;
    // The nearest earlier node one level up is the parent, since earlier siblings and their
    // subtrees are no shallower than this node. The root finds none.
    for (size_t i = m_Index; i-- > 0;)
        if (nodes[i].level + 1 == level)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

int32_t TypeTreeIterator::ByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->ByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::FindByPath(const char* path) const
{
    const char* dot = std::strchr(path, '.');
    size_t length = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
    for (TypeTreeIterator child = FirstChild(); !child.IsNull(); child = child.Next())
    {
        const char* name = child.Name();
        // The length test stops a longer name from matching: for "a.b" the first part has length
        // 1, so a child named "ab" is passed over.
        if (std::strlen(name) == length && std::memcmp(name, path, length) == 0)
            return dot ? child.FindByPath(dot + 1) : child;
    }
    return TypeTreeIterator();
}

bool TypeTreeIterator::IsSameLayout(const TypeTreeIterator& other) const
{
    const TypeTreeField& a = GetNode();
    const TypeTreeField& b = other.GetNode();
    // Of the meta flags only the align bit is compared, as alignment affects where later bytes
    // lie. Differences in index or typeFlags do not count.
    if (a.byteSize != b.byteSize || a.version != b.version || std::strcmp(Name(), other.Name()) != 0 ||
        std::strcmp(Type(), other.Type()) != 0 || ((a.metaFlag ^ b.metaFlag) & kMetaFlagAlign))
        return false;
    TypeTreeIterator x = FirstChild();
    TypeTreeIterator y = other.FirstChild();
    for (; !x.IsNull() && !y.IsNull(); x = x.Next(), y = y.Next())
        if (!x.IsSameLayout(y))
            return false;
    return x.IsNull() && y.IsNull();
}

namespace
{
// Reads the recursive form: a node's two texts, its numbers and a child count, then the children
// themselves. The cursor is the caller's own and stays where reading stopped, even on failure.
class LegacyReader
{
public:
    LegacyReader(const uint8_t*& cursor, const uint8_t* end, int version, bool swap)
        : m_Cursor(cursor), m_End(end), m_Version(version), m_Swap(swap) {}

    bool ReadNode(TypeTree& tree, const TypeTreeIterator& it, int depth)
    {
        const char* type;
        const char* name;
        int32_t byteSize, index = -1, typeFlags, version, metaFlags = 0, childCount;
        if (!Text(type) || !Text(name) || !Int(byteSize))
            return false;
        // Version 3 stores neither the index nor the meta flags, which then keep -1 and 0; version
        // 2 has one extra integer before the index, read only to step over it.
        if (m_Version != 3)
        {
            int32_t skipped;
            if (m_Version == 2 && !Int(skipped))
                return false;
            if (!Int(index))
                return false;
        }
        if (!Int(typeFlags) || !Int(version))
            return false;
        if (m_Version != 3 && !Int(metaFlags))
            return false;
        if (!Int(childCount))
            return false;

        if (std::strcmp(type, "SInt32") == 0)
            type = "int";
        else if (std::strcmp(type, "UInt32") == 0)
            type = "unsigned int";
        tree.SetType(it, type);
        tree.SetName(it, name);
        // This reference must not be used once the loop below calls AddChild, which can move the
        // nodes in memory.
        TypeTreeField& node = tree.Node(it);
        node.byteSize = byteSize;
        node.index = index;
        node.typeFlags = static_cast<uint8_t>(typeFlags);
        node.version = static_cast<int16_t>(version);
        node.metaFlag = static_cast<uint32_t>(metaFlags);

        // The cast turns a negative count into a huge one, so -1 becomes 4294967295 and is refused
        // too. The depth limit bounds the recursion: a node at depth 49 may exist but may not have
        // children.
        if (static_cast<uint32_t>(childCount) > 5000 || (depth + 1 >= 50 && childCount > 0))
        {
            DebugLogMessage("Fatal error while reading file. Header is invalid!", 0, "", 0, kLogModeError);
            return false;
        }
        for (int32_t i = 0; i < childCount; ++i)
        {
            TypeTreeIterator child = tree.AddChild(it);
            if (!ReadNode(tree, child, depth + 1))
                return false;
        }
        return true;
    }

private:
    bool Text(const char*& out)
    {
        // The text returned points into the input, so the input must stay alive until SetType and
        // SetName have stored it.
        const void* nul = m_Cursor < m_End ? std::memchr(m_Cursor, 0, static_cast<size_t>(m_End - m_Cursor)) : nullptr;
        if (!nul)
            return false;
        out = reinterpret_cast<const char*>(m_Cursor);
        m_Cursor = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }
    bool Int(int32_t& out)
    {
        if (m_End - m_Cursor < 4)
            return false;
        std::memcpy(&out, m_Cursor, 4);
        if (m_Swap)
            SwapEndianBytes(out);
        m_Cursor += 4;
        return true;
    }

    const uint8_t*& m_Cursor;
    const uint8_t* m_End;
    int m_Version;
    bool m_Swap;
};
}

bool ParseTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int version, bool swapBytes)
{
    if (cursor > end)
        return false;
    if (version == 10 || version > 11)
    {
        if (end - cursor < 8)
            return false;
        uint32_t count, stringSize;
        std::memcpy(&count, cursor, 4);
        std::memcpy(&stringSize, cursor + 4, 4);
        if (swapBytes)
        {
            SwapEndianBytes(count);
            SwapEndianBytes(stringSize);
        }
        // 64-bit arithmetic: 8 + 24 N + S cannot wrap for 32-bit N and S.
        uint64_t needed = 8 + 24ull * count + stringSize;
        // Two nodes with 10 bytes of names need 8 + 48 + 10 = 66 bytes. Testing this before the
        // node array is sized keeps a wrong count from asking for memory the input cannot fill.
        if (needed > static_cast<uint64_t>(end - cursor) || count == 0)
            return false;
        const uint8_t* nodeBytes = cursor + 8;
        dynamic_array<TypeTreeField> nodes(kMemTempAlloc);
        nodes.resize_uninitialized(count);
        std::memcpy(nodes.data(), nodeBytes, 24ull * count);
        if (swapBytes)
            for (TypeTreeField& f : nodes)
            {
                SwapEndianBytes(f.version);
                SwapEndianBytes(f.typeStrOffset);
                SwapEndianBytes(f.nameStrOffset);
                SwapEndianBytes(f.byteSize);
                SwapEndianBytes(f.index);
                SwapEndianBytes(f.metaFlag);
            }
        // Iteration relies on the root being level 0 and no node skipping a level.
        if (nodes[0].level != 0)
            return false;
        // Levels 0, 1, 3 fail because 3 exceeds 1 + 1, and a second 0 fails because a tree has one
        // root.
        for (size_t i = 1; i < count; ++i)
            if (nodes[i].level == 0 || nodes[i].level > nodes[i - 1].level + 1)
                return false;
        tree.Assign(nodes.data(), count, reinterpret_cast<const char*>(nodeBytes + 24ull * count), stringSize);
        cursor += needed;
        return true;
    }
    // This branch adds to what the tree holds, so it expects one fresh from its constructor; the
    // blob branch replaces the contents and moves the cursor only on success.
    LegacyReader reader(cursor, end, version, swapBytes);
    return reader.ReadNode(tree, tree.Root(), 0);
}

void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& out, bool swapBytes)
{
    const dynamic_array<TypeTreeField>& nodes = tree.Nodes();
    const dynamic_array<char>& strings = tree.StringBuffer();
    uint32_t header[2] = {static_cast<uint32_t>(nodes.size()), static_cast<uint32_t>(strings.size())};
    size_t at = out.size();
    out.resize_uninitialized(at + 8 + 24 * nodes.size() + strings.size());
    uint8_t* p = out.data() + at;
    for (uint32_t& h : header)
    {
        if (swapBytes)
            SwapEndianBytes(h);
    }
    std::memcpy(p, header, 8);
    p += 8;
    // Each node is copied by value, so swapping changes the output and leaves the tree in native
    // order.
    for (TypeTreeField f : nodes)
    {
        if (swapBytes)
        {
            SwapEndianBytes(f.version);
            SwapEndianBytes(f.typeStrOffset);
            SwapEndianBytes(f.nameStrOffset);
            SwapEndianBytes(f.byteSize);
            SwapEndianBytes(f.index);
            SwapEndianBytes(f.metaFlag);
        }
        std::memcpy(p, &f, 24);
        p += 24;
    }
    if (!strings.empty())
        std::memcpy(p, strings.data(), strings.size());
}
