/*
 * Serves short-lived allocations by advancing one packed state word per block with
 * compare-and-swap; m_Mutex is taken to switch blocks or to touch m_OverflowMap. A 16-byte Tag in
 * front of each user pointer records size, origin, padding and frame slot, and Deallocate checks
 * it before changing any counter. Requests that no block can serve go to kMemTempOverflow, and
 * m_CurrentBlock at -1 sends them straight there. FrameMaintenance has to run once per frame,
 * because it alone advances the slot by which old allocations are detected.
 */
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const uint64_t kOverflowBit = uint64_t(1) << 8;

// Alignment must be a power of two. The result lies 16 to alignment + 15 bytes past raw, so a Tag
// fits in front: raw 0x1000 with alignment 64 gives 0x1040, raw 0x1001 with alignment 16 gives
// 0x1020.
char* UserBlock(char* raw, size_t alignment)
{
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + alignment + 15) & ~(uintptr_t)(alignment - 1));
}

// Source takes bits 0 to 8, distance 9 to 31, magic 32 to 59 and frame 60 to 63. Nothing is
// masked, so each value has to fit its width.
uint64_t MakeTag(uint64_t source, size_t distance, uint32_t magic, int frame)
{
    return source | (static_cast<uint64_t>(distance) << 9) | (static_cast<uint64_t>(magic) << 32) | (static_cast<uint64_t>(frame) << 60);
}
uint32_t TagMagic(uint64_t bits) { return static_cast<uint32_t>((bits >> 32) & 0xFFFFFFF); }
int TagFrame(uint64_t bits) { return static_cast<int>(bits >> 60); }
size_t TagDistance(uint64_t bits) { return static_cast<size_t>((bits >> 9) & 0x7FFFFF); }
}

// m_MaxBlocks becomes 0 when calloc fails or maxBlocks exceeds 256, the number of indices that fit
// in a tag's low eight bits; each request then overflows. Its initializer reads m_Blocks, which
// must stay declared before it.
ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(static_cast<Block*>(calloc(static_cast<size_t>(maxBlocks), sizeof(Block))))
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowAllocations(0)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(m_Blocks != nullptr && maxBlocks <= 256 ? maxBlocks : 0)
    , m_FrameIndex(0)
{
    for (std::atomic<int>& count : m_FrameAllocations)
        count.store(0);
    Mutex::AutoLock lock(m_Mutex);
    AcquireBlockLocked();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        free(m_Blocks[i].memory);
    free(m_Blocks);
}

// Reset a block when, at this instant, nothing lives in it.
bool ThreadsafeLinearAllocator::ResetIfEmpty(int index)
{
    // Acquire pairs with the decrement in Deallocate, so writes by releasing threads come before
    // any reuse of the block.
    uint64_t state = m_Blocks[index].state.load(std::memory_order_acquire);
    return LiveCount(state) == 0 && m_Blocks[index].state.compare_exchange_strong(state, 0, std::memory_order_acq_rel);
}

// The caller holds m_Mutex. Emptied blocks are preferred to new memory; the current one is skipped
// because Allocate has just found it full. On failure m_CurrentBlock is left as it was.
bool ThreadsafeLinearAllocator::AcquireBlockLocked()
{
    int current = m_CurrentBlock.load(std::memory_order_relaxed);
    int count = m_BlockCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        if (i != current && ResetIfEmpty(i))
        {
            m_CurrentBlock.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(malloc(static_cast<size_t>(m_BlockSize)));
    if (memory == nullptr)
        return false;
    // Memory and state must be set before the two release stores below, since FindBlock and
    // Allocate read the entry without the lock.
    m_Blocks[count].memory = memory;
    m_Blocks[count].state.store(0, std::memory_order_relaxed);
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

void* ThreadsafeLinearAllocator::FinishBlock(char* raw, size_t size, size_t alignment, uint64_t source)
{
    char* user = UserBlock(raw, alignment);
    // Read once, so that the slot named in the tag is also the slot counted, even if
    // FrameMaintenance moves on meanwhile.
    int frame = m_FrameIndex.load(std::memory_order_relaxed);
    Tag tag = {size, MakeTag(source, static_cast<size_t>(user - raw), kLiveMagic, frame)};
    memcpy(user - sizeof(Tag), &tag, sizeof(Tag));
    m_FrameAllocations[frame].fetch_add(1, std::memory_order_relaxed);
    return user;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need, size_t size, size_t alignment)
{
    char* raw = static_cast<char*>(AllocateMemory(need, 16, kMemTempOverflow, kAllocateOptionNone, "", __LINE__));
    if (raw == nullptr)
        return nullptr;
    // The map holds the user pointer, the address Deallocate will be given. A block it cannot take
    // is returned at once, as its release would later be rejected.
    bool remembered;
    {
        Mutex::AutoLock lock(m_Mutex);
        remembered = m_OverflowMap.Insert(UserBlock(raw, alignment));
    }
    if (!remembered)
    {
        FreeMemory(raw, kMemTempOverflow);
        return nullptr;
    }
    m_OverflowAllocations.fetch_add(1, std::memory_order_relaxed);
    return FinishBlock(raw, size, alignment, kOverflowBit);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    // Keeps the sum below from wrapping: at alignment 16, a size of SIZE_MAX - 20 would give a
    // need of 10.
    if (size > SIZE_MAX - alignment - 15)
        return nullptr;
    // Covers the worst padding. What stays below the block size fits any freshly reset block, so
    // switching blocks in the loop makes progress.
    size_t need = size + alignment + 15;
    if (need >= static_cast<size_t>(m_BlockSize) || (alignment + 15) > 0x7FFFFF)
        return AllocateOverflow(need, size, alignment);

    for (;;)
    {
        int index = m_CurrentBlock.load(std::memory_order_acquire);
        if (index < 0)
            return AllocateOverflow(need, size, alignment);
        Block& block = m_Blocks[index];
        uint64_t state = block.state.load(std::memory_order_relaxed);
        // A failed swap reloads state, so the limit is checked anew. On success state keeps the
        // old value, whose used bytes are this request's offset: size 100 at alignment 16 needs
        // 131 bytes, so in an empty block the first request starts at 0 and the next at 131.
        while (UsedBytes(state) + need <= static_cast<size_t>(m_BlockSize))
        {
            if (block.state.compare_exchange_weak(state, state + kOneLive + need, std::memory_order_acq_rel, std::memory_order_relaxed))
                return FinishBlock(block.memory + UsedBytes(state), size, alignment, static_cast<uint64_t>(index));
        }
        // The block is full: move on to another one, once, under the lock.
        bool exhausted = false;
        {
            Mutex::AutoLock lock(m_Mutex);
            // Another thread may have switched blocks while this one waited for the lock; the
            // index then differs and the loop simply retries.
            if (m_CurrentBlock.load(std::memory_order_relaxed) == index && !AcquireBlockLocked())
            {
                int expected = index;
                exhausted = m_CurrentBlock.compare_exchange_strong(expected, -1);
            }
        }
        if (exhausted)
            return AllocateOverflow(need, size, alignment);
    }
}

// Tests the address range only, not whether an allocation starts there.
int ThreadsafeLinearAllocator::FindBlock(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (p >= m_Blocks[i].memory + sizeof(Tag) && p < m_Blocks[i].memory + m_BlockSize)
            return i;
    }
    return -1;
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    int index = FindBlock(ptr);
    bool overflow = false;
    if (index < 0)
    {
        // Removal doubles as the ownership test: a second release of an overflow block finds no
        // entry, so its tag is not read from memory already given back.
        Mutex::AutoLock lock(m_Mutex);
        overflow = m_OverflowMap.Remove(ptr);
    }
    Tag tag;
    if (index >= 0 || overflow)
        memcpy(&tag, static_cast<char*>(ptr) - sizeof(Tag), sizeof(Tag));
    bool valid = (index >= 0 || overflow) && TagMagic(tag.bits) == kLiveMagic &&
        (overflow ? (tag.bits & kOverflowBit) != 0 : (tag.bits & 0x1FF) == static_cast<uint64_t>(index));
    if (!valid)
    {
        LogError("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", __LINE__);
        return;
    }
    // The freed mark must be written before the live count drops, because another thread may then
    // reset the block and hand these bytes out again. Frame and distance are kept for the steps
    // below.
    tag.bits = (tag.bits & ~(uint64_t(0xFFFFFFF) << 32)) | (static_cast<uint64_t>(kFreedMagic) << 32);
    memcpy(static_cast<char*>(ptr) - sizeof(Tag), &tag, sizeof(Tag));
    ReleaseFromFrame(TagFrame(tag.bits));

    if (overflow)
    {
        FreeMemory(static_cast<char*>(ptr) - TagDistance(tag.bits), kMemTempOverflow);
        m_OverflowAllocations.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    uint64_t previous = m_Blocks[index].state.fetch_sub(kOneLive, std::memory_order_acq_rel);
    if (LiveCount(previous) == 1 && m_CurrentBlock.load(std::memory_order_acquire) < 0)
    {
        // Every block was busy: the emptied one takes new requests again.
        Mutex::AutoLock lock(m_Mutex);
        // Checked again under the lock: another release may have installed a block, or a thread
        // still holding this index may have allocated from it.
        if (m_CurrentBlock.load(std::memory_order_relaxed) < 0 && ResetIfEmpty(index))
            m_CurrentBlock.store(index, std::memory_order_release);
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    Deallocate(ptr);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (alignment < 16)
        alignment = 16;
    // A shrink in place leaves the tag alone: 100 bytes reduced to 40 still report 100.
    size_t oldSize = GetPtrSize(ptr);
    if (oldSize >= size && IsAligned(ptr, alignment))
        return ptr;
    return MoveToNewBlock(ptr, oldSize, size, alignment);
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr)
{
    if (FindBlock(ptr) >= 0)
        return true;
    if (m_OverflowAllocations.load(std::memory_order_relaxed) <= 0)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return m_OverflowMap.Contains(ptr);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr)
{
    if (!Contains(ptr))
        return 0;
    uint64_t size;
    memcpy(&size, static_cast<const char*>(ptr) - sizeof(Tag), sizeof(size));
    return static_cast<size_t>(size);
}

size_t ThreadsafeLinearAllocator::GetBlockUsedBytes(int block) const
{
    return UsedBytes(m_Blocks[block].state.load(std::memory_order_acquire));
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    // Space returns by whole blocks, so released bytes count while a neighbour lives: three bumps
    // of 131 with two released still add 393.
    size_t sum = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        uint64_t state = m_Blocks[i].state.load(std::memory_order_relaxed);
        if (LiveCount(state) != 0)
            sum += UsedBytes(state);
    }
    return sum;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_BlockSize) * static_cast<size_t>(m_BlockCount.load(std::memory_order_acquire));
}

int ThreadsafeLinearAllocator::GetNumberOfAllocations() const
{
    int sum = m_OverflowAllocations.load(std::memory_order_relaxed);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        sum += static_cast<int>(LiveCount(m_Blocks[i].state.load(std::memory_order_relaxed)));
    return sum;
}

// A slot that was already reported as too old has been emptied; its late
// releases must not drive it below zero and hide newer allocations.
void ThreadsafeLinearAllocator::ReleaseFromFrame(int frame)
{
    std::atomic<int>& slot = m_FrameAllocations[frame];
    int count = slot.load(std::memory_order_relaxed);
    while (count > 0 && !slot.compare_exchange_weak(count, count - 1, std::memory_order_relaxed))
    {
    }
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The slot being entered was last current four calls ago: allocations from slot 0 are checked
    // when the index goes from 3 back to 0. It is cleared before the index is published, so new
    // allocations count from zero.
    int next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % kFrameSlots;
    if (m_FrameAllocations[next].exchange(0, std::memory_order_relaxed) != 0)
        LogFormat(kLogModeWarning, __LINE__, "%s", "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak");
    m_FrameIndex.store(next, std::memory_order_relaxed);
    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (LiveCount(m_Blocks[i].state.load(std::memory_order_acquire)) != 0)
        {
            LogWarning("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", __LINE__);
            return;
        }
    }
}
