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
static_assert(sizeof(Level1Node) == 1032 && sizeof(Level3Node) == 264 && sizeof(PointerMap::LeafNode) == 136,
    "node sizes are part of the book-keeping figures");

const int kLeafLevel = 3;
const size_t kNodeSizes[4] = {sizeof(Level1Node), sizeof(Level2Node), sizeof(Level3Node), sizeof(PointerMap::LeafNode)};

inline unsigned ChildIndex(uint32_t low, int level)
{
    switch (level)
    {
        case 0: return (low >> 25) & 127;
        case 1: return (low >> 18) & 127;
        default: return (low >> 13) & 31;
    }
}

inline void*& ChildSlot(void* node, int level, uint32_t low)
{
    return level < 2 ? static_cast<Level1Node*>(node)->child[ChildIndex(low, level)]
                     : static_cast<Level3Node*>(node)->child[ChildIndex(low, level)];
}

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
    : m_ExtraRegions(nullptr)
    , m_ExtraRegionCount(0)
    , m_NodeBytes(0)
{
    for (uint64_t& kept : m_KeptLeaves)
        kept = kNoLeaf;
    for (CachedLeaf& cached : m_CachedLeaves)
        cached = CachedLeaf{nullptr, 0};
    for (void*& spare : m_SpareNodes)
        spare = nullptr;
    for (Region& region : m_Regions)
        region = Region{0, nullptr, nullptr};
}

PointerMap::~PointerMap()
{
    for (void* spare : m_SpareNodes)
        free(spare);
    for (Region& region : m_Regions)
        FreeTree(region.root, 0);
    while (m_ExtraRegions != nullptr)
    {
        Region* next = m_ExtraRegions->next;
        FreeTree(m_ExtraRegions->root, 0);
        free(m_ExtraRegions);
        m_ExtraRegions = next;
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
    if (node != nullptr)
        AddNodeBytes(static_cast<ptrdiff_t>(kNodeSizes[level]));
    return node;
}

void PointerMap::ReleaseNode(void* node, int level)
{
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

// Region 0 always serves the lowest 4 GiB; the others are claimed by the first
// pointer of their upper half.
PointerMap::Region* PointerMap::FindRegion(uint32_t upper32) const
{
    if (upper32 == 0)
        return const_cast<Region*>(&m_Regions[0]);
    for (int i = 1; i < kFixedRegions; ++i)
    {
        if (m_Regions[i].root != nullptr && m_Regions[i].upper32 == upper32)
            return const_cast<Region*>(&m_Regions[i]);
    }
    for (Region* region = m_ExtraRegions; region != nullptr; region = region->next)
    {
        if (region->upper32 == upper32)
            return region;
    }
    return nullptr;
}

PointerMap::Region* PointerMap::TakeRegion(uint32_t upper32)
{
    Region* region = FindRegion(upper32);
    if (region != nullptr)
        return region;
    for (int i = 1; i < kFixedRegions; ++i)
    {
        if (m_Regions[i].root == nullptr)
        {
            m_Regions[i].upper32 = upper32;
            return &m_Regions[i];
        }
    }
    region = static_cast<Region*>(CallocChecked(1, sizeof(Region)));
    if (region == nullptr)
        return nullptr;
    region->upper32 = upper32;
    region->next = m_ExtraRegions;
    m_ExtraRegions = region;
    AddNodeBytes(static_cast<ptrdiff_t>(sizeof(Region)));
    ++m_ExtraRegionCount;
    return region;
}

bool PointerMap::InsertWalking(const void* ptr)
{
    uint64_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address & 15) != 0)
        return false;
    uint32_t low = static_cast<uint32_t>(address);
    Region* region = TakeRegion(static_cast<uint32_t>(address >> 32));
    if (region == nullptr)
        return false;

    // Create the missing nodes first so that a failure leaves no empty node behind.
    void* path[4];
    bool created[4] = {false, false, false, false};
    void** slot = &region->root;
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
                    if (!created[undo])
                        break;
                    if (undo == 0)
                    {
                        region->root = nullptr;
                    }
                    else
                    {
                        ChildSlot(path[undo - 1], undo - 1, low) = nullptr;
                        --NodeCount(path[undo - 1], undo - 1);
                    }
                    ReleaseNode(path[undo], undo);
                }
                if (region->root == nullptr)
                    ReleaseRegion(region);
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
    for (uint64_t kept : m_KeptLeaves)
    {
        if (kept == leafAddress)
            return;
    }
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
    Region* region = FindRegion(static_cast<uint32_t>(address >> 32));
    if (region == nullptr || region->root == nullptr)
        return;
    void* path[4];
    void* node = region->root;
    for (int level = 0; level <= kLeafLevel; ++level)
    {
        if (node == nullptr)
            return;
        path[level] = node;
        if (level < kLeafLevel)
            node = ChildSlot(node, level, low);
    }
    if (NodeCount(path[kLeafLevel], kLeafLevel) != 0)
        return;
    for (int level = kLeafLevel; level >= 0; --level)
    {
        if (level < kLeafLevel && --NodeCount(path[level], level) != 0)
            break;
        ReleaseNode(path[level], level);
        if (level == 0)
            ReleaseRegion(region);
        else
            ChildSlot(path[level - 1], level - 1, low) = nullptr;
    }
}

// An emptied region frees its upper half for another; extra records go away.
void PointerMap::ReleaseRegion(Region* region)
{
    region->root = nullptr;
    for (Region** link = &m_ExtraRegions; *link != nullptr; link = &(*link)->next)
    {
        if (*link == region)
        {
            *link = region->next;
            free(region);
            AddNodeBytes(-static_cast<ptrdiff_t>(sizeof(Region)));
            --m_ExtraRegionCount;
            return;
        }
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
    const Region* region = FindRegion(static_cast<uint32_t>(address >> 32));
    if (region == nullptr)
        return nullptr;
    uint32_t low = static_cast<uint32_t>(address);
    void* node = region->root;
    for (int level = 0; level < kLeafLevel && node != nullptr; ++level)
        node = ChildSlot(node, level, low);
    if (node != nullptr)
        RememberLeaf(static_cast<LeafNode*>(node), address >> 13);
    return node;
}
