/*
 * Grows a type tree from paired calls: BeginTransfer adds a node under the current one, or fills
 * the root, and makes it current, while EndTransfer steps back to the parent. Sizes and alignment
 * marks travel upward as nodes close, so a parent's size is complete only once its children have
 * ended. A leaf must therefore set its size before it closes.
 */
#include "Runtime/Serialize/TypeTreeGenerator.h"

TypeTreeGenerator::TypeTreeGenerator(TypeTree& tree, uint32_t flags) : m_Tree(tree)
{
    m_Flags = flags;
}

void TypeTreeGenerator::BeginTransfer(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags)
{
    TypeTreeIterator node;
    uint32_t flags;
    if (m_Current.IsNull())
    {
        node = m_Tree.Root();
        flags = metaFlags;
    }
    else
    {
        // Children inherit their parent's flags, but not where the parent
        // aligns: that belongs to the parent's own end alone.
        uint32_t inherited = m_Tree.Node(m_Current).metaFlag & ~(kMetaFlagAlign | kMetaFlagChildAligns);
        node = m_Tree.AddChild(m_Current);
        flags = metaFlags | inherited;
    }
    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);
    TypeTreeField& field = m_Tree.Node(node);
    field.metaFlag = flags & ~kMetaFlagChildAligns;
    field.byteSize = 0;
    // A flagged node gets -1 without using up a number, so the indices of the others stay
    // consecutive.
    if ((field.metaFlag & kMetaFlagNoIndex) && (m_Flags & kNoIndexForFlaggedNodes))
        field.index = -1;
    else
        field.index = m_NextIndex++;
    if (fieldAddress && m_FirstStart)
    {
        uint32_t offset = static_cast<uint32_t>(static_cast<const uint8_t*>(fieldAddress) - m_FirstStart);
        if (offset < m_FirstSize)
            m_Tree.SetByteOffset(node, static_cast<int32_t>(offset));
    }
    m_Current = node;
}

void TypeTreeGenerator::EndTransfer()
{
    TypeTreeIterator closed = m_Current;
    m_Current = closed.Parent();
    if (m_Current.IsNull())
        return;
    const TypeTreeField& child = m_Tree.Node(closed);
    TypeTreeField& parent = m_Tree.Node(m_Current);
    // -1 means variable and sticks: children of 4 and 8 bytes give 12, but one child of -1 keeps
    // the parent at -1 whatever follows. Padding is not added in, so the flag below has to travel
    // up as well.
    parent.byteSize = (parent.byteSize == -1 || child.byteSize == -1) ? -1 : parent.byteSize + child.byteSize;
    if (child.metaFlag & kMetaFlagChildAligns)
        parent.metaFlag |= kMetaFlagChildAligns;
}

void TypeTreeGenerator::BeginArrayTransfer(const char* name, const char* typeName, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.Node(m_Current).typeFlags = 1;
    BeginTransfer("size", "int", nullptr, 0);
    SetCurrentByteSize(4);
    EndTransfer();
}

void TypeTreeGenerator::EndArrayTransfer()
{
    // Replaces the sum of count and element before closing; otherwise the parent would take the
    // array for a fixed-size field.
    m_Tree.Node(m_Current).byteSize = -1;
    EndTransfer();
}

void TypeTreeGenerator::SetVersion(int version)
{
    m_Tree.Node(m_Current).version = static_cast<int16_t>(version);
}

void TypeTreeGenerator::SetCurrentByteSize(int32_t size)
{
    m_Tree.Node(m_Current).byteSize = size;
    m_Position += static_cast<uint32_t>(size);
}

void TypeTreeGenerator::Align()
{
    m_Position = (m_Position + 3u) & ~3u;
    if (m_Current.IsNull())
        return;
    TypeTreeIterator child = m_Current.FirstChild();
    if (child.IsNull())
        return;
    // The mark goes to the child added last, so this must run while that child's parent is
    // current.
    m_Tree.Node(child.Last()).metaFlag |= kMetaFlagAlign;
    m_Tree.Node(m_Current).metaFlag |= kMetaFlagChildAligns;
}

void TypeTreeGenerator::TransferTypelessData(const char* name, uint32_t metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", metaFlags);
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    m_TypelessDataPending = true;
    EndArrayTransfer();
    // Runs after the array has closed, so the array node is marked and not its data child.
    Align();
}
