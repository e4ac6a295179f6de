#pragma once

#include <cstddef>
#include <cstdint>

// One bit per 16-byte granule marks the start of a live block, in a four-level
// table per 4 GiB half of the address space. Lets an allocator answer "is this
// one of my blocks?" without reading the memory behind a pointer. Not locked:
// the owner serialises access.
class PointerMap
{
public:
    static const int kFixedRegions = 5;

    PointerMap();
    ~PointerMap();
    PointerMap(const PointerMap&) = delete;
    PointerMap& operator=(const PointerMap&) = delete;

    // False when a table node could not be allocated (the pointer is not marked).
    bool Insert(const void* ptr);
    // True when the pointer was marked (and is no longer).
    bool Remove(const void* ptr);
    bool Contains(const void* ptr) const;

    // Bytes held by the table nodes; when nothing is marked, at most one path
    // kept in place and one spare node per level.
    size_t GetNodeBytes() const { return m_NodeBytes; }
    // Address halves in use beyond the fixed regions.
    int GetExtraRegionCount() const { return m_ExtraRegionCount; }

private:
    struct Region
    {
        uint32_t upper32;
        void* root;
        Region* next; // extra regions only
    };

    Region* FindRegion(uint32_t upper32) const;
    Region* TakeRegion(uint32_t upper32);
    void FreeTree(void* node, int level);
    void* NewNode(int level);
    void ReleaseNode(void* node, int level);
    void ReleaseEmptyLeaf(uint64_t address);
    void* FindLeaf(uint64_t address) const;
    static void SetBit(void* leaf, uint32_t low);
    void ReleaseRegion(Region* region);

    Region m_Regions[kFixedRegions];
    Region* m_ExtraRegions;
    int m_ExtraRegionCount;
    size_t m_NodeBytes;
    void* m_SpareNodes[4];
    bool m_HasRetainedLeaf;
    uint64_t m_RetainedLeaf; // address >> 13 of the emptied leaf kept in place
    mutable void* m_CachedLeaf;
    mutable uint64_t m_CachedLeafKey;
};
