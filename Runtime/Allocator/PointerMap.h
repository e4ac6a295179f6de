#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// One bit per 16-byte granule marks the start of a live block, in a four-level
// table per 4 GiB half of the address space. Lets an allocator answer "is this
// one of my blocks?" without reading the memory behind a pointer. Not locked:
// the owner serialises access.
//
// A 64-bit Linux process spreads its heap over many halves: the break heap
// lies just above the program (0x55.. or 0x56..), while glibc's per-thread
// arenas (64 MiB each), its mapped large blocks, thread stacks and the
// graphics driver's mappings grow down from below the stack (0x7F..), a new
// half every 4 GiB of mappings; a sanitizer's heap keeps a half for each size
// class (some thirty). Its user addresses are below 2^47 (2^48 on
// some machines), so a directory of 2^16 halves, in pages of 256 made on first
// use, finds any half's tree in two steps; only an address beyond (a mapping
// asked for there on a machine with a larger address space) takes a record
// on a list. The directory itself is made with the first block, so that the
// map stays small where the memory manager places its allocators.
class PointerMap
{
public:
    // Halves the directory covers: every address below 2^48.
    static const uint32_t kDirectoryHalves = 1u << 16;

    // Covers 8 KiB: sixteen words (address bits 9-12) of 32 granule bits (bits 4-8).
    struct LeafNode
    {
        uint64_t bits[16];
        size_t count;
    };

    PointerMap();
    ~PointerMap();
    PointerMap(const PointerMap&) = delete;
    PointerMap& operator=(const PointerMap&) = delete;

    // False when a table node could not be allocated (the pointer is not marked).
    bool Insert(const void* ptr)
    {
        if (LeafNode* leaf = CachedLeafOf(ptr))
        {
            SetBit(leaf, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)));
            return true;
        }
        return InsertWalking(ptr);
    }
    // True when the pointer was marked (and is no longer).
    bool Remove(const void* ptr)
    {
        LeafNode* leaf = CachedLeafOf(ptr);
        if (leaf == nullptr)
            return RemoveWalking(ptr);
        uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
        uint64_t& word = leaf->bits[WordIndex(low)];
        uint64_t bit = BitOf(low);
        if ((word & bit) == 0)
            return false;
        word &= ~bit;
        if (--leaf->count == 0)
            KeepEmptiedLeaf(reinterpret_cast<uintptr_t>(ptr) >> 13);
        return true;
    }
    bool Contains(const void* ptr) const
    {
        const LeafNode* leaf = CachedLeafOf(ptr);
        if (leaf == nullptr)
            return ContainsWalking(ptr);
        uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
        return (leaf->bits[WordIndex(low)] & BitOf(low)) != 0;
    }

    // Bytes held by the table nodes and the directory; when nothing is
    // marked, at most the directory, the paths of two emptied leaves kept in
    // place (with their halves' pages) and one spare node per level. Readable
    // from any thread.
    size_t GetNodeBytes() const { return m_NodeBytes.load(std::memory_order_relaxed); }
    // Address halves in use beyond the directory (at or above 2^48).
    int GetExtraRegionCount() const { return m_ExtraRegionCount; }

private:
    static unsigned WordIndex(uint32_t low) { return (low >> 9) & 15; }
    static uint64_t BitOf(uint32_t low) { return uint64_t(1) << ((low >> 4) & 31); }
    // The leaf of a 16-aligned pointer when it is one of those last reached, else null.
    LeafNode* CachedLeafOf(const void* ptr) const
    {
        uint64_t address = reinterpret_cast<uintptr_t>(ptr);
        if ((address & 15) != 0)
            return nullptr;
        uint64_t key = address >> 13;
        for (const CachedLeaf& cached : m_CachedLeaves)
        {
            if (cached.key == key && cached.leaf != nullptr)
                return cached.leaf;
        }
        return nullptr;
    }
    void RememberLeaf(LeafNode* leaf, uint64_t key) const
    {
        m_CachedLeaves[1] = m_CachedLeaves[0];
        m_CachedLeaves[0] = CachedLeaf{leaf, key};
    }
    bool InsertWalking(const void* ptr);
    bool RemoveWalking(const void* ptr);
    bool ContainsWalking(const void* ptr) const;
    void KeepEmptiedLeaf(uint64_t leafAddress);
    void AddNodeBytes(ptrdiff_t delta) { m_NodeBytes.store(m_NodeBytes.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed); }

    static const int kPageBits = 8;
    static const uint32_t kPageRoots = 1u << kPageBits;
    // The roots of 256 neighbouring halves.
    struct RootPage
    {
        void* roots[kPageRoots];
    };
    // A half beyond the directory.
    struct ExtraRoot
    {
        uint32_t upper32;
        void* root;
        ExtraRoot* next;
    };

    // The slot of a half's root (null inside when it has no tree), or null
    // when no page or record is kept for the half.
    void** FindRoot(uint32_t upper32) const;
    // The same, making the half's page or record; null when it cannot be allocated.
    void** TakeRoot(uint32_t upper32);
    // After a half's root was cleared: its page goes when no half in it has a
    // tree left, its record at once.
    void ForgetRoot(uint32_t upper32);
    void FreeTree(void* node, int level);
    void* NewNode(int level);
    void ReleaseNode(void* node, int level);
    void ReleaseEmptyLeaf(uint64_t address);
    void* FindLeaf(uint64_t address) const;
    static void SetBit(LeafNode* leaf, uint32_t low)
    {
        uint64_t& word = leaf->bits[WordIndex(low)];
        uint64_t bit = BitOf(low);
        if ((word & bit) == 0)
        {
            word |= bit;
            ++leaf->count;
        }
    }
    static const uint32_t kDirectoryPages = kDirectoryHalves / kPageRoots;
    RootPage** m_Directory; // kDirectoryPages pages, null until the first block
    ExtraRoot* m_ExtraRoots;
    int m_ExtraRegionCount;
    // Written under the owner's lock, read from anywhere.
    std::atomic<size_t> m_NodeBytes;
    void* m_SpareNodes[4];
    // Emptied leaves kept in place (address >> 13, newest first; kNoLeaf when unused).
    static const uint64_t kNoLeaf = ~uint64_t(0);
    static const int kKeptLeaves = 2;
    uint64_t m_KeptLeaves[kKeptLeaves];
    struct CachedLeaf
    {
        LeafNode* leaf;
        uint64_t key; // address >> 13
    };
    mutable CachedLeaf m_CachedLeaves[2];
};
