/*
 * Keeps a set of 16-byte-aligned addresses as bits in sparse trees: the upper 32 address bits
 * choose a root, the lower 32 lead through three inner levels to a leaf. Inserting builds the
 * missing nodes, removing clears a bit, and lookups reach the leaf through FindLeaf. Emptied
 * memory is held back in two stages: a leaf first waits in place in m_KeptLeaves, and a node taken
 * out of its tree may then wait in m_SpareNodes. A leaf's presence therefore proves nothing about
 * membership; its bit does.
 */
#include "Runtime/Allocator/PointerMap.h"

#include <cstdlib>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Levels indexed by address bits 25-31, 18-24, 13-17; a leaf covers 8 KiB:
// sixteen words (bits 9-12) of 32 granule bits (bits 4-8).
template<int N>
struct InnerNode
{
    void* child[N];
    size_t count;
};
typedef InnerNode<128> Level1Node;
typedef InnerNode<128> Level2Node;
typedef InnerNode<32> Level3Node;
// 1032 is 128 eight-byte pointers plus an eight-byte count, and 264 is 32 pointers plus the count,
// so this builds only where pointers and size_t have 64 bits.
static_assert(sizeof(Level1Node) == 1032 && sizeof(Level3Node) == 264 && sizeof(PointerMap::LeafNode) == 136,
    "node sizes are part of the book-keeping figures");

const int kLeafLevel = 3;
const size_t kNodeSizes[4] = {sizeof(Level1Node), sizeof(Level2Node), sizeof(Level3Node), sizeof(PointerMap::LeafNode)};

// For low = 0x12345678 the indices at levels 0, 1 and 2 are 9, 13 and 2. The low 13 bits play no
// part, as they select a bit inside the leaf.
inline unsigned ChildIndex(uint32_t low, int level)
{
    switch (level)
    {
        case 0: return (low >> 25) & 127;
        case 1: return (low >> 18) & 127;
        default: return (low >> 13) & 31;
    }
}

// Returns a reference so that callers can link or clear a child as well as follow it. Valid for
// levels 0 to 2, because a leaf has no children.
inline void*& ChildSlot(void* node, int level, uint32_t low)
{
    return level < 2 ? static_cast<Level1Node*>(node)->child[ChildIndex(low, level)]
                     : static_cast<Level3Node*>(node)->child[ChildIndex(low, level)];
}

// In an inner node the count is the number of linked children, in a leaf the number of set bits. A
// node may be released only at zero.
inline size_t& NodeCount(void* node, int level)
{
    if (level < 2)
        return static_cast<Level1Node*>(node)->count;
    if (level == 2)
        return static_cast<Level3Node*>(node)->count;
    return static_cast<PointerMap::LeafNode*>(node)->count;
}

inline int ChildCapacity(int level)
{
    return level < 2 ? 128 : 32;
}
}

PointerMap::PointerMap()
    : m_Directory(nullptr)
    , m_ExtraRoots(nullptr)
    , m_ExtraRegionCount(0)
    , m_NodeBytes(0)
{
    // Kept leaves are stored as address >> 13, where 0 is a real value (the first 8 KiB), so a
    // free entry needs its own marker.
    for (uint64_t& kept : m_KeptLeaves)
        kept = kNoLeaf;
    for (CachedLeaf& cached : m_CachedLeaves)
        cached = CachedLeaf{nullptr, 0};
    for (void*& spare : m_SpareNodes)
        spare = nullptr;
}

PointerMap::~PointerMap()
{
    // Spare nodes hang in no tree, so the walk below would not reach them.
    for (void* spare : m_SpareNodes)
        free(spare);
    for (uint32_t i = 0; m_Directory != nullptr && i < kDirectoryPages; ++i)
    {
        RootPage* page = m_Directory[i];
        if (page == nullptr)
            continue;
        for (void* root : page->roots)
            FreeTree(root, 0);
        free(page);
    }
    free(m_Directory);
    while (m_ExtraRoots != nullptr)
    {
        ExtraRoot* next = m_ExtraRoots->next;
        FreeTree(m_ExtraRoots->root, 0);
        free(m_ExtraRoots);
        m_ExtraRoots = next;
    }
}

// An emptied node is all zeros again (no children, no bits, count 0), so one
// per level is kept for the next block instead of going back to the system:
// a block taken and released in a loop would otherwise build and free a
// whole path of nodes every time.
void* PointerMap::NewNode(int level)
{
    void* node = m_SpareNodes[level];
    if (node != nullptr)
    {
        m_SpareNodes[level] = nullptr;
        return node;
    }
    node = CallocChecked(1, kNodeSizes[level]);
    // Only fresh system memory is added to the figure. A spare node was never subtracted, so
    // reusing it changes nothing.
    if (node != nullptr)
        AddNodeBytes(static_cast<ptrdiff_t>(kNodeSizes[level]));
    return node;
}

// The node must already be all zeros, because NewNode hands a spare out again without clearing it.
void PointerMap::ReleaseNode(void* node, int level)
{
    // A cached pointer to this leaf has to go first: the node may be freed or come back covering
    // other addresses.
    for (CachedLeaf& cached : m_CachedLeaves)
    {
        if (cached.leaf == node)
            cached.leaf = nullptr;
    }
    if (m_SpareNodes[level] == nullptr)
    {
        m_SpareNodes[level] = node;
        return;
    }
    free(node);
    AddNodeBytes(-static_cast<ptrdiff_t>(kNodeSizes[level]));
}

// Frees whatever is linked without looking at counts, so leaves kept while empty go too. The byte
// figure is left alone, which suits only the destructor.
void PointerMap::FreeTree(void* node, int level)
{
    if (node == nullptr)
        return;
    if (level < kLeafLevel)
    {
        for (int i = 0; i < ChildCapacity(level); ++i)
            FreeTree(level < 2 ? static_cast<Level1Node*>(node)->child[i] : static_cast<Level3Node*>(node)->child[i], level + 1);
    }
    free(node);
}

// A non-null result is the place of the root, not proof of a tree: *root may still be null when
// only another half on the same page is in use.
void** PointerMap::FindRoot(uint32_t upper32) const
{
    if (upper32 < kDirectoryHalves)
    {
        RootPage* page = m_Directory != nullptr ? m_Directory[upper32 >> kPageBits] : nullptr;
        return page != nullptr ? &page->roots[upper32 & (kPageRoots - 1)] : nullptr;
    }
    for (ExtraRoot* extra = m_ExtraRoots; extra != nullptr; extra = extra->next)
    {
        if (extra->upper32 == upper32)
            return &extra->root;
    }
    return nullptr;
}

// May return a slot that holds null. The caller must then link a node there or call ForgetRoot, or
// the empty entry stays behind.
void** PointerMap::TakeRoot(uint32_t upper32)
{
    if (void** root = FindRoot(upper32))
        return root;
    if (upper32 < kDirectoryHalves)
    {
        if (m_Directory == nullptr)
        {
            m_Directory = static_cast<RootPage**>(CallocChecked(kDirectoryPages, sizeof(RootPage*)));
            if (m_Directory == nullptr)
                return nullptr;
            AddNodeBytes(static_cast<ptrdiff_t>(kDirectoryPages * sizeof(RootPage*)));
        }
        // FindRoot returned null, so this page does not exist yet and the assignment cannot drop a
        // live one.
        RootPage*& page = m_Directory[upper32 >> kPageBits];
        page = static_cast<RootPage*>(CallocChecked(1, sizeof(RootPage)));
        if (page == nullptr)
            return nullptr;
        AddNodeBytes(static_cast<ptrdiff_t>(sizeof(RootPage)));
        return &page->roots[upper32 & (kPageRoots - 1)];
    }
    ExtraRoot* extra = static_cast<ExtraRoot*>(CallocChecked(1, sizeof(ExtraRoot)));
    if (extra == nullptr)
        return nullptr;
    extra->upper32 = upper32;
    extra->next = m_ExtraRoots;
    m_ExtraRoots = extra;
    AddNodeBytes(static_cast<ptrdiff_t>(sizeof(ExtraRoot)));
    ++m_ExtraRegionCount;
    return &extra->root;
}

// Expects the caller to have nulled the root already; a root that still has a tree is left in
// place. The directory itself stays until the destructor.
void PointerMap::ForgetRoot(uint32_t upper32)
{
    if (upper32 < kDirectoryHalves)
    {
        if (m_Directory == nullptr)
            return;
        RootPage*& page = m_Directory[upper32 >> kPageBits];
        if (page == nullptr)
            return;
        // A whole half emptied is rare: the page's other halves are simply looked at.
        for (void* root : page->roots)
        {
            if (root != nullptr)
                return;
        }
        free(page);
        page = nullptr;
        AddNodeBytes(-static_cast<ptrdiff_t>(sizeof(RootPage)));
        return;
    }
    // Walking the links rather than the entries lets the first entry be unlinked the same way as a
    // later one.
    for (ExtraRoot** link = &m_ExtraRoots; *link != nullptr; link = &(*link)->next)
    {
        ExtraRoot* extra = *link;
        if (extra->upper32 == upper32 && extra->root == nullptr)
        {
            *link = extra->next;
            free(extra);
            AddNodeBytes(-static_cast<ptrdiff_t>(sizeof(ExtraRoot)));
            --m_ExtraRegionCount;
            return;
        }
    }
}

bool PointerMap::InsertWalking(const void* ptr)
{
    uint64_t address = reinterpret_cast<uintptr_t>(ptr);
    // One bit stands for 16 bytes, so 0x1008 would otherwise be taken for 0x1000.
    if ((address & 15) != 0)
        return false;
    uint32_t low = static_cast<uint32_t>(address);
    const uint32_t upper32 = static_cast<uint32_t>(address >> 32);
    void** root = TakeRoot(upper32);
    if (root == nullptr)
        return false;

    // Create the missing nodes first so that a failure leaves no empty node behind.
    void* path[4];
    bool created[4] = {false, false, false, false};
    void** slot = root;
    for (int level = 0; level <= kLeafLevel; ++level)
    {
        if (*slot == nullptr)
        {
            void* node = NewNode(level);
            if (node == nullptr)
            {
                // Undo what this call created, deepest first.
                for (int undo = level - 1; undo >= 0; --undo)
                {
                    // A new node has no children, so everything below the first created level was
                    // created too, and the first older node ends the undo. If the leaf fails after
                    // only level 2 was made, level 2 is unlinked from its level 1 parent and the
                    // loop stops there.
                    if (!created[undo])
                        break;
                    if (undo == 0)
                    {
                        *root = nullptr;
                    }
                    else
                    {
                        ChildSlot(path[undo - 1], undo - 1, low) = nullptr;
                        --NodeCount(path[undo - 1], undo - 1);
                    }
                    ReleaseNode(path[undo], undo);
                }
                // TakeRoot may have added the page or list entry just for this call.
                if (*root == nullptr)
                    ForgetRoot(upper32);
                return false;
            }
            *slot = node;
            created[level] = true;
            if (level > 0)
                ++NodeCount(path[level - 1], level - 1);
        }
        path[level] = *slot;
        if (level < kLeafLevel)
            slot = &ChildSlot(path[level], level, low);
    }

    LeafNode* leaf = static_cast<LeafNode*>(path[kLeafLevel]);
    RememberLeaf(leaf, address >> 13);
    SetBit(leaf, low);
    return true;
}

bool PointerMap::RemoveWalking(const void* ptr)
{
    uint64_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address & 15) != 0)
        return false;
    uint32_t low = static_cast<uint32_t>(address);
    LeafNode* leaf = static_cast<LeafNode*>(FindLeaf(address));
    if (leaf == nullptr)
        return false;
    uint64_t bit = BitOf(low);
    uint64_t& word = leaf->bits[WordIndex(low)];
    // An address that is not in the set must not lower the count, or the leaf could be released
    // while other bits are still set.
    if ((word & bit) == 0)
        return false;
    word &= ~bit;
    if (--leaf->count == 0)
        KeepEmptiedLeaf(address >> 13);
    return true;
}

// The two most recently emptied leaves stay in place, so that blocks taken
// and released in a loop do not rebuild their paths each time; a third one
// sends the oldest away if it is still empty.
void PointerMap::KeepEmptiedLeaf(uint64_t leafAddress)
{
    // A listed leaf may have been refilled and emptied again. Listing it twice would push out
    // another leaf for nothing.
    for (uint64_t kept : m_KeptLeaves)
    {
        if (kept == leafAddress)
            return;
    }
    // With A and B kept, emptying C leaves C and A, and B is handed to ReleaseEmptyLeaf. Shifting
    // its number left by 13 restores the leaf's base address.
    uint64_t oldest = m_KeptLeaves[kKeptLeaves - 1];
    for (int i = kKeptLeaves - 1; i > 0; --i)
        m_KeptLeaves[i] = m_KeptLeaves[i - 1];
    m_KeptLeaves[0] = leafAddress;
    if (oldest != kNoLeaf)
        ReleaseEmptyLeaf(oldest << 13);
}

// Frees the leaf of this address when it is empty, then every parent that
// this leaves empty.
void PointerMap::ReleaseEmptyLeaf(uint64_t address)
{
    uint32_t low = static_cast<uint32_t>(address);
    const uint32_t upper32 = static_cast<uint32_t>(address >> 32);
    void** root = FindRoot(upper32);
    if (root == nullptr || *root == nullptr)
        return;
    void* path[4];
    void* node = *root;
    for (int level = 0; level <= kLeafLevel; ++level)
    {
        if (node == nullptr)
            return;
        path[level] = node;
        if (level < kLeafLevel)
            node = ChildSlot(node, level, low);
    }
    // The leaf may have gained blocks again since it was listed, and then it must stay.
    if (NodeCount(path[kLeafLevel], kLeafLevel) != 0)
        return;
    for (int level = kLeafLevel; level >= 0; --level)
    {
        // The child below was just unlinked, so each parent loses one. A level 2 node with three
        // children drops to two and ends the climb; at zero it is released as well and the climb
        // goes on.
        if (level < kLeafLevel && --NodeCount(path[level], level) != 0)
            break;
        ReleaseNode(path[level], level);
        if (level == 0)
        {
            *root = nullptr;
            ForgetRoot(upper32);
        }
        else
            ChildSlot(path[level - 1], level - 1, low) = nullptr;
    }
}

bool PointerMap::ContainsWalking(const void* ptr) const
{
    uint64_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address & 15) != 0)
        return false;
    const LeafNode* leaf = static_cast<const LeafNode*>(FindLeaf(address));
    if (leaf == nullptr)
        return false;
    uint32_t low = static_cast<uint32_t>(address);
    return (leaf->bits[WordIndex(low)] & BitOf(low)) != 0;
}

// The leaf covering an address, or null, for callers that missed the cached
// leaves; the leaf found is remembered, since neighbouring blocks share it.
void* PointerMap::FindLeaf(uint64_t address) const
{
    void** root = FindRoot(static_cast<uint32_t>(address >> 32));
    if (root == nullptr)
        return nullptr;
    uint32_t low = static_cast<uint32_t>(address);
    void* node = *root;
    // Stops early at a missing node, which is then returned as null. The leaf found may have no
    // bits set, so callers still test the bit.
    for (int level = 0; level < kLeafLevel && node != nullptr; ++level)
        node = ChildSlot(node, level, low);
    if (node != nullptr)
        RememberLeaf(static_cast<LeafNode*>(node), address >> 13);
    return node;
}
