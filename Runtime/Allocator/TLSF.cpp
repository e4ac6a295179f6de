/*
 * Manages one caller-supplied memory region with a two-level segregated fit: free blocks sit in
 * lists by size class, and two levels of bitmaps find a non-empty list without a scan. tlsf_create
 * puts the Control at the start of the region and turns the rest into one free block. An
 * allocation takes a block off its list, cuts off what it does not need and marks it used; a free
 * merges the block with free neighbours before listing it again. Two free blocks therefore never
 * stay side by side. No lock is taken, so the caller must serialise calls on one region.
 */
#include "Runtime/Allocator/TLSF.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
const int kAlignSizeLog2 = 3;
const size_t kAlignSize = size_t(1) << kAlignSizeLog2;
const int kSlIndexCountLog2 = 5;
const int kSlIndexCount = 1 << kSlIndexCountLog2;
const int kFlIndexMax = 32;
const int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
const int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
const size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

// prevPhysBlock is only valid while the previous block is free (it then lies
// in that block's last word); size carries the two status bits.
struct BlockHeader
{
    BlockHeader* prevPhysBlock;
    size_t size;
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

const size_t kFreeBit = 1;
const size_t kPrevFreeBit = 2;
// A used block costs only its size word: the list links lie in the user space of free blocks, and
// prevPhysBlock lies in the block before.
const size_t kBlockOverhead = sizeof(size_t);
const size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 24 bytes, enough for the two list links and, in the last word, the next block's prevPhysBlock
// once this block is free.
const size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
const size_t kBlockSizeMax = size_t(1) << kFlIndexMax;

struct Control
{
    // Ends every free list in place of null, so that links can be written without a test. The head
    // of an empty list points to it.
    BlockHeader blockNull;
    unsigned flBitmap;
    unsigned slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

const size_t kPoolOverhead = 2 * kBlockOverhead;

inline int Fls(size_t value) { return value ? 63 - __builtin_clzll(value) : -1; }
inline int Ffs(unsigned value) { return value ? __builtin_ctz(value) : -1; }

inline size_t BlockSize(const BlockHeader* block) { return block->size & ~(kFreeBit | kPrevFreeBit); }
// The status bits are kept, so the new size must leave them clear, as multiples of 8 do.
inline void BlockSetSize(BlockHeader* block, size_t size) { block->size = size | (block->size & (kFreeBit | kPrevFreeBit)); }
inline bool BlockIsFree(const BlockHeader* block) { return (block->size & kFreeBit) != 0; }
inline void BlockSetFree(BlockHeader* block) { block->size |= kFreeBit; }
inline void BlockSetUsed(BlockHeader* block) { block->size &= ~kFreeBit; }
inline bool BlockIsPrevFree(const BlockHeader* block) { return (block->size & kPrevFreeBit) != 0; }
inline void BlockSetPrevFree(BlockHeader* block) { block->size |= kPrevFreeBit; }
inline void BlockSetPrevUsed(BlockHeader* block) { block->size &= ~kPrevFreeBit; }

inline BlockHeader* BlockFromPtr(const void* ptr)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset);
}
inline void* BlockToPtr(const BlockHeader* block)
{
    return const_cast<char*>(reinterpret_cast<const char*>(block)) + kBlockStartOffset;
}
inline BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}
inline BlockHeader* BlockPrev(const BlockHeader* block) { return block->prevPhysBlock; }
inline BlockHeader* BlockNext(const BlockHeader* block)
{
    return OffsetToBlock(BlockToPtr(block), static_cast<ptrdiff_t>(BlockSize(block) - kBlockOverhead));
}
// The back pointer is written into the last word of this block's user space, so that word must no
// longer hold a caller's data.
inline BlockHeader* BlockLinkNext(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    next->prevPhysBlock = block;
    return next;
}
inline void BlockMarkAsFree(BlockHeader* block)
{
    BlockHeader* next = BlockLinkNext(block);
    BlockSetPrevFree(next);
    BlockSetFree(block);
}
inline void BlockMarkAsUsed(BlockHeader* block)
{
    BlockSetPrevUsed(BlockNext(block));
    BlockSetUsed(block);
}

inline size_t AlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
inline size_t AlignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
inline void* AlignPtr(const void* ptr, size_t align)
{
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(ptr) + (align - 1)) & ~(uintptr_t)(align - 1));
}

// 0 for requests that cannot be served.
inline size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    // Rounding up can itself reach the limit, hence the second test. With an alignment of 8, a
    // request for 1 byte becomes 24 and one for 100 becomes 104.
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

inline void MappingInsert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = static_cast<int>(size) / static_cast<int>(kSmallBlockSize / kSlIndexCount);
    }
    else
    {
        // The top bit selects the row and the five bits below it the list. For 1000 the top bit is
        // 9, 1000 >> 4 is 62, and clearing its leading bit leaves list 30; the row is 9 - 7 = 2.
        // That list holds sizes 992 to 1007.
        fl = Fls(size);
        sl = static_cast<int>(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl -= kFlIndexShift - 1;
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up to the next list so that any block found there is large enough.
inline void MappingSearch(size_t size, int* fli, int* sli)
{
    // A search for 1000 adds 15 and looks in list 31 of row 2, which starts at 1008. List 30 is
    // passed over because it may hold a block of only 992 bytes. Below 256 each list holds a
    // single multiple of 8, so no rounding is needed.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (Fls(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fli, sli);
}

BlockHeader* SearchSuitableBlock(Control* control, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    // Masks off the lists that are too small. If none is left in this row, any block in a higher
    // row is large enough, so the lowest non-empty row and its lowest list give the closest fit.
    unsigned slMap = control->slBitmap[fl] & (~0U << sl);
    if (slMap == 0)
    {
        unsigned flMap = fl + 1 < 32 ? control->flBitmap & (~0U << (fl + 1)) : 0;
        if (flMap == 0)
            return nullptr;
        fl = Ffs(flMap);
        *fli = fl;
        slMap = control->slBitmap[fl];
    }
    sl = Ffs(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        // The bitmaps must match the lists: a bit left set for an empty list would make the search
        // return blockNull.
        if (next == &control->blockNull)
        {
            control->slBitmap[fl] &= ~(1U << sl);
            if (control->slBitmap[fl] == 0)
                control->flBitmap &= ~(1U << fl);
        }
    }
}

void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &control->blockNull;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->flBitmap |= 1U << fl;
    control->slBitmap[fl] |= 1U << sl;
}

void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

bool BlockCanSplit(const BlockHeader* block, size_t size)
{
    // What is left after the split needs its own size word and at least 24 bytes, together the 32
    // of a BlockHeader.
    return BlockSize(block) >= sizeof(BlockHeader) + size;
}

BlockHeader* BlockSplit(BlockHeader* block, size_t size)
{
    // The new header starts 8 bytes before the end of the kept part, since its prevPhysBlock
    // shares that last word. Splitting a block of 200 at 64 leaves 200 - 72 = 128 bytes for the
    // remainder.
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), static_cast<ptrdiff_t>(size - kBlockOverhead));
    size_t remainSize = BlockSize(block) - (size + kBlockOverhead);
    // The status bits kept here are leftover memory contents. BlockMarkAsFree settles the free bit
    // below, and the caller must set or clear the previous-free bit.
    BlockSetSize(remaining, remainSize);
    BlockSetSize(block, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* block)
{
    // The absorbed block's size word becomes usable space too. Adding a multiple of 8 leaves the
    // status bits of prev as they were.
    prev->size += BlockSize(block) + kBlockOverhead;
    BlockLinkNext(prev);
    return prev;
}

BlockHeader* BlockMergePrev(Control* control, BlockHeader* block)
{
    if (BlockIsPrevFree(block))
    {
        BlockHeader* prev = BlockPrev(block);
        BlockRemove(control, prev);
        block = BlockAbsorb(prev, block);
    }
    return block;
}

BlockHeader* BlockMergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    if (BlockIsFree(next))
    {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

void BlockTrimFree(Control* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        BlockHeader* remaining = BlockSplit(block, size);
        BlockLinkNext(block);
        BlockSetPrevFree(remaining);
        BlockInsert(control, remaining);
    }
}

// Unlike in BlockTrimFree, the block was in use, so the block after it may be free. The cut-off
// tail is merged with it to keep free blocks from lying side by side.
void BlockTrimUsed(Control* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        BlockHeader* remaining = BlockSplit(block, size);
        BlockSetPrevUsed(remaining);
        remaining = BlockMergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

BlockHeader* BlockTrimFreeLeading(Control* control, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = block;
    if (BlockCanSplit(block, size))
    {
        // The size is the distance to the wanted user address. Splitting 8 bytes earlier leaves
        // room for the second block's size word: a gap of 80 gives a front block of 72 bytes and a
        // second block whose user space starts exactly 80 bytes on.
        remaining = BlockSplit(block, size - kBlockOverhead);
        BlockSetPrevFree(remaining);
        BlockLinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

BlockHeader* BlockLocateFree(Control* control, size_t size)
{
    int fl = 0, sl = 0;
    BlockHeader* block = nullptr;
    if (size != 0)
    {
        MappingSearch(size, &fl, &sl);
        // Rounding up in MappingSearch can carry a size just under 4 GiB into a row past the last
        // one, which must not be used as an index.
        if (fl < kFlIndexCount)
            block = SearchSuitableBlock(control, &fl, &sl);
    }
    if (block != nullptr && block != &control->blockNull)
    {
        RemoveFreeBlock(control, block, fl, sl);
        return block;
    }
    return nullptr;
}

void* BlockPrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    // Trimming comes before marking: BlockMarkAsUsed clears the previous-free bit of whatever
    // block then follows, which is the remainder if one was cut off.
    BlockTrimFree(control, block, size);
    BlockMarkAsUsed(block);
    return BlockToPtr(block);
}

void ControlConstruct(Control* control)
{
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        control->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            control->blocks[i][j] = &control->blockNull;
    }
}

void AddPool(Control* control, void* memory, size_t bytes)
{
    // The two words held back are the first block's size word and that of the sentinel at the end.
    size_t poolBytes = AlignDown(bytes - kPoolOverhead, kAlignSize);
    if (poolBytes > kBlockSizeMax)
        poolBytes = AlignDown(kBlockSizeMax - kAlignSize, kAlignSize);
    // The first block's prevPhysBlock field lies before the pool and is never
    // used, because its previous-free bit stays clear.
    BlockHeader* block = OffsetToBlock(memory, -static_cast<ptrdiff_t>(kBlockOverhead));
    block->size = 0;
    BlockSetSize(block, poolBytes);
    BlockSetFree(block);
    BlockSetPrevUsed(block);
    BlockInsert(control, block);

    // A zero-sized sentinel ends the pool.
    BlockHeader* next = BlockLinkNext(block);
    // The sentinel is never free, so BlockMergeNext stops at it and does not run past the region.
    next->size = 0;
    BlockSetUsed(next);
    BlockSetPrevFree(next);
}
}

const size_t kTlsfMinimumRegion = sizeof(Control) + kPoolOverhead + kBlockSizeMin;
static_assert(sizeof(Control) + kPoolOverhead + kBlockSizeMin == 6576, "TLSF control and minimum pool");

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    // The start must be 8-aligned, because the Control and the block addresses after it inherit
    // their alignment from it.
    if (bytes < kTlsfMinimumRegion || (reinterpret_cast<uintptr_t>(memory) & (kAlignSize - 1)) != 0)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(kTlsfMinimumRegion));
        return nullptr;
    }
    Control* control = static_cast<Control*>(memory);
    ControlConstruct(control);
    AddPool(control, static_cast<char*>(memory) + sizeof(Control), bytes - sizeof(Control));
    return control;
}

// Nothing to release: the Control and the blocks all lie in the caller's memory.
void tlsf_destroy(tlsf_t)
{
}

void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    if (alignment < kAlignSize)
        alignment = kAlignSize;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    // Room for a free block in front of the aligned start when one must be cut off.
    const size_t gapMinimum = sizeof(BlockHeader);
    // For 100 bytes at alignment 64, adjust is 104; adding 64 and 32 gives 200, which rounds to
    // 256. Wherever the block starts, an aligned 104 bytes then fit behind a usable gap.
    size_t sizeWithGap = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
    size_t alignedSize = alignment > kAlignSize ? sizeWithGap : adjust;
    if (alignedSize == 0)
        return nullptr;

    BlockHeader* block = BlockLocateFree(control, alignedSize);
    if (block != nullptr)
    {
        void* ptr = BlockToPtr(block);
        void* aligned = AlignPtr(ptr, alignment);
        size_t gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        // A gap below 32 bytes cannot become a block of its own, so the start moves to a later
        // aligned address. With alignment 64 and a gap of 16, the start moves on by 64 and the gap
        // becomes 80.
        if (gap != 0 && gap < gapMinimum)
        {
            size_t gapRemain = gapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPtr(static_cast<char*>(aligned) + offset, alignment);
            gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        }
        if (gap != 0)
            block = BlockTrimFreeLeading(control, block, gap);
    }
    return BlockPrepareUsed(control, block, adjust);
}

void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (ptr == nullptr)
        return;
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = BlockFromPtr(ptr);
    if (BlockIsFree(block))
        return;
    BlockMarkAsFree(block);
    // The previous block is merged first, and the result is the header that then absorbs the next
    // one. Only the final block is listed, as its size decides the list.
    block = BlockMergePrev(control, block);
    block = BlockMergeNext(control, block);
    BlockInsert(control, block);
}

void* tlsf_realloc_aligned(tlsf_t tlsf, void* ptr, size_t alignment, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    if (ptr != nullptr && size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (ptr == nullptr)
        return tlsf_memalign(tlsf, alignment, size);

    BlockHeader* block = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(block);
    size_t current = BlockSize(block);
    // Joining two blocks also gains the size word between them: 64 and 128 make 200.
    size_t combined = current + BlockSize(next) + kBlockOverhead;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;

    bool aligned = (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0;
    // Moves the block when its address does not suit the alignment, or when it must grow and the
    // next block is in use or too small. If no new block is found, the old one stays valid and
    // null is returned.
    if (!aligned || (adjust > current && (!BlockIsFree(next) || adjust > combined)))
    {
        void* moved = tlsf_memalign(tlsf, alignment, size);
        if (moved != nullptr)
        {
            memcpy(moved, ptr, current < size ? current : size);
            tlsf_free(tlsf, ptr);
        }
        return moved;
    }
    if (adjust > current)
    {
        BlockMergeNext(control, block);
        // The block after the absorbed one still has its previous-free bit set; this clears it, or
        // a later free there would merge with memory in use.
        BlockMarkAsUsed(block);
    }
    // Returns the unused tail, both after a shrink and after absorbing more than was needed.
    BlockTrimUsed(control, block, adjust);
    return ptr;
}

size_t tlsf_block_size(const void* ptr)
{
    return ptr != nullptr ? BlockSize(BlockFromPtr(ptr)) : 0;
}

bool tlsf_block_is_used(const void* ptr)
{
    return !BlockIsFree(BlockFromPtr(ptr));
}
