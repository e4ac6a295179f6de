#include "Runtime/Streams/ThreadedStreamBuffer.h"

#include <ctime>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
const uint32_t kDefaultBlockSize = 8192;
const uint32_t kDefaultSpinCount = 10000;
const uint32_t kStreamingMarker = 1234;
// Monotonic ticks are nanoseconds (see TicksToNanoseconds).
const uint64_t kMaxSpinNanoseconds = 20000;
const uint32_t kPassesPerClockLook = 64;

inline uint32_t RoundUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}


// Room up to `limit` from a running-total difference read as signed.
inline uint32_t LimitFrom(uint32_t bufferSize, uint32_t runningDifference)
{
    int32_t room = static_cast<int32_t>(runningDifference);
    if (room < 0)
        return 0;
    return static_cast<uint32_t>(room) < bufferSize ? static_cast<uint32_t>(room) : bufferSize;
}
}

// The two sides must never both miss each other: a side publishes its
// position and then looks at the other's waiting flag; a side about to sleep
// raises its flag and then looks at the other's position. Each pair of store
// and load needs a full barrier between them. Publishing happens for every
// item and sleeping rarely, so when the kernel offers process-wide barriers
// the sleeper pays for both sides: its barrier forces one on the other thread
// too, and publishing needs no barrier instruction of its own.
namespace
{
long Membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0, 0);
}

bool RegisterProcessBarrier()
{
    long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    return supported > 0 && (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
        Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

bool ProcessBarrierAvailable()
{
    static const bool available = RegisterProcessBarrier();
    return available;
}
}

uint64_t GetMonotonicTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    // The monotonic clock already counts nanoseconds: a 1/1 timebase.
    const uint64_t numerator = 1;
    const uint64_t denominator = 1;
    return ticks * numerator / denominator;
}

void* ThreadedStreamBuffer::operator new(size_t size)
{
    return AllocateMemory(size, 64, kMemUtility, 0, "", __LINE__);
}

void ThreadedStreamBuffer::operator delete(void* p)
{
    FreeMemory(p, kMemUtility);
}

ThreadedStreamBuffer::ThreadedStreamBuffer()
{
    SetDefaults();
    ClearPositions();
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabel label)
{
    SetDefaults();
    ClearPositions();
    Create(mode, size, label);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

void ThreadedStreamBuffer::SetDefaults()
{
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_AllocatedSize = 0;
    m_BlockSize = kDefaultBlockSize;
    m_SpinCount = kDefaultSpinCount;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
    m_WriterWakeAt.store(0);
    m_ReaderWakeAt.store(0);
    m_Reader.readAhead = m_Writer.readAhead = 0;
    m_ReaderWaitSeconds = 0;
    m_WriterWaitSeconds = 0;
    m_Label = kMemUtility;
    m_SleeperBarrier = false;
    m_Reader.buffer = m_Writer.buffer = nullptr;
    m_Reader.bufferSize = m_Writer.bufferSize = 0;
}

void ThreadedStreamBuffer::ClearPositions()
{
    m_Reader.position = m_Reader.limit = m_Reader.wrapBase = 0;
    m_Writer.position = m_Writer.limit = m_Writer.wrapBase = 0;
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size, MemLabel label)
{
    m_Mode = mode;
    m_Label = label;
    m_Buffer = size > 0 ? static_cast<char*>(AllocateMemory(size, 64, label, 0, "", __LINE__)) : nullptr;
    ClearPositions();
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    m_Reader.bufferSize = m_Writer.bufferSize = size;
    m_Writer.limit = size;
    if (mode == kModeThreaded || mode == kModeCustom)
    {
        m_SleeperBarrier = ProcessBarrierAvailable();
        m_WriterSemaphore = VR_NEW(Semaphore, kMemThread)();
        m_ReaderSemaphore = VR_NEW(Semaphore, kMemThread)();
    }
}

void ThreadedStreamBuffer::CreateReadOnly(const void* data, uint32_t size)
{
    SetDefaults();
    ClearPositions();
    m_Mode = kModeReadOnly;
    m_Reader.buffer = static_cast<char*>(const_cast<void*>(data));
    m_Reader.bufferSize = m_Reader.limit = size;
    m_PublishedWritePosition.store(size);
}

void ThreadedStreamBuffer::Destroy()
{
    if (!m_Reader.buffer && !m_WriterSemaphore)
        return;
    if (m_Mode != kModeReadOnly && m_Buffer)
        FreeMemory(m_Buffer, m_Label);
    m_Buffer = nullptr;
    ClearPositions();
    DeleteWithLabel(m_WriterSemaphore, kMemThread);
    DeleteWithLabel(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = m_ReaderSemaphore = nullptr;
    Reset();
}

void ThreadedStreamBuffer::Reset()
{
    SetDefaults();
}

void ThreadedStreamBuffer::ResetGrowable()
{
    m_Reader.position = m_Reader.wrapBase = m_Reader.limit = 0;
    m_Writer.position = m_Writer.wrapBase = 0;
    m_Writer.limit = m_Writer.bufferSize;
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
}

uint32_t ThreadedStreamBuffer::GetAllocatedSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.position : m_AllocatedSize;
}

void ThreadedStreamBuffer::Publish(std::atomic<uint32_t>& published, uint32_t value)
{
    // The release store orders the item's bytes before the position; without
    // the sleeper's barrier a sequentially consistent store is the full one.
    if (m_SleeperBarrier)
    {
        published.store(value, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    else
    {
        published.store(value, std::memory_order_seq_cst);
    }
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    Publish(m_PublishedWritePosition, m_Writer.wrapBase + m_Writer.position);
    WakeReader(false);
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    // Nothing writes a read-only stream: there is no one to tell.
    if (m_Mode == kModeReadOnly)
        return;
    Publish(m_PublishedReadPosition, m_Reader.wrapBase + m_Reader.position);
    WakeWriter(false);
}

// Waking per item would make a side that waits on a full or empty ring trade
// turns with the other every few kilobytes. A sleeping writer waits for its
// item's room and a quarter of the ring, or for the reader to have read
// everything published (it may stop reading then); a sleeping reader waits
// for its whole item. The sleeper checks the same condition after raising
// its flag, so a move that meets it is never missed.
bool ThreadedStreamBuffer::WriterHasEnough() const
{
    uint32_t read = m_PublishedReadPosition.load(std::memory_order_seq_cst);
    return static_cast<int32_t>(read - m_WriterWakeAt.load(std::memory_order_relaxed)) >= 0 ||
        read == m_PublishedWritePosition.load(std::memory_order_seq_cst);
}

bool ThreadedStreamBuffer::ReaderHasEnough() const
{
    uint32_t written = m_PublishedWritePosition.load(std::memory_order_seq_cst);
    return static_cast<int32_t>(written - m_ReaderWakeAt.load(std::memory_order_relaxed)) >= 0;
}

// A plain look first: the flag is almost always clear, and a failed
// compare-and-swap would still take the cache line from the other side.
void ThreadedStreamBuffer::WakeReader(bool always)
{
    if (m_ReaderWaiting.load(std::memory_order_seq_cst) != 1)
        return;
    if (!always && !ReaderHasEnough())
        return;
    int32_t expected = 1;
    if (m_ReaderWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeWriter(bool always)
{
    if (m_WriterWaiting.load(std::memory_order_seq_cst) != 1)
        return;
    if (!always && !WriterHasEnough())
        return;
    int32_t expected = 1;
    if (m_WriterWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        m_WriterSemaphore->Signal();
}

void ThreadedStreamBuffer::HandleCustomOverflow(uint32_t&, uint32_t&)
{
}

bool ThreadedStreamBuffer::ItemFits(uint32_t size, uint32_t bufferSize)
{
    if (size <= bufferSize)
        return true;
    // Waiting could never make room for it.
    LogFormat(kLogModeError, __LINE__, "ThreadedStreamBuffer: a %u-byte item does not fit the %u-byte buffer", size, bufferSize);
    return false;
}

// The rest of the buffer after the last item is skipped.
void ThreadedStreamBuffer::WrapToStart(Side& side, uint32_t& start, uint32_t& end)
{
    end -= start;
    start = 0;
    side.position = 0;
    side.wrapBase += side.bufferSize;
}

void ThreadedStreamBuffer::WaitPass(Spin& spin, bool writer, uint32_t wakeAt)
{
    if (spin.passes < m_SpinCount)
    {
        // An idle side that spins on keeps a core from the other threads
        // (the other side among them, on a busy machine): past a few
        // microseconds, sleeping is the cheaper wait.
        bool spinOn = true;
        if (spin.passes % kPassesPerClockLook == 0)
        {
            const uint64_t now = GetMonotonicTicks();
            if (spin.passes == 0)
                spin.sleepAt = now + kMaxSpinNanoseconds;
            else
                spinOn = now < spin.sleepAt;
        }
        if (spinOn)
        {
            ++spin.passes;
            CpuRelax();
            return;
        }
    }
    // Once asleep, a side does not spin again within the same wait.
    spin.passes = UINT32_MAX;
    (writer ? m_WriterWakeAt : m_ReaderWakeAt).store(wakeAt, std::memory_order_relaxed);
    if (writer)
        Sleep(true, m_WriterWaitSeconds);
    else
        Sleep(false, m_ReaderWaitSeconds);
}

void ThreadedStreamBuffer::Sleep(bool writer, double& waitSeconds)
{
    std::atomic<int32_t>& waitingFlag = writer ? m_WriterWaiting : m_ReaderWaiting;
    // The flag's raise publishes the wake target stored before it.
    waitingFlag.fetch_add(1, std::memory_order_seq_cst);
    if (m_SleeperBarrier)
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    // The other side may have moved far enough between our last look and
    // raising the flag; then our own semaphore is posted so the wait returns
    // at once.
    if (writer ? WriterHasEnough() : ReaderHasEnough())
        writer ? WakeWriter(true) : WakeReader(true);
    // Never both asleep: wake the other side before sleeping.
    writer ? WakeReader(true) : WakeWriter(true);
    uint64_t before = GetMonotonicTicks();
    (writer ? m_WriterSemaphore : m_ReaderSemaphore)->WaitForSignal();
    uint64_t slept = TicksToNanoseconds(GetMonotonicTicks() - before);
    waitSeconds += static_cast<float>(static_cast<double>(slept) * 1e-9);
}

bool ThreadedStreamBuffer::HandleWriteOverflow(uint32_t& start, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        uint32_t grow = end - start > m_BlockSize ? end - start : m_BlockSize;
        uint32_t newSize = m_Writer.bufferSize + grow;
        if (newSize < end)
            newSize = end;
        m_Buffer = static_cast<char*>(ReallocateMemory(m_Buffer, newSize, 16, m_Label, 0, "", __LINE__));
        m_Writer.bufferSize = m_Reader.bufferSize = newSize;
        m_Writer.buffer = m_Reader.buffer = m_Buffer;
        m_Writer.limit = newSize;
        return true;
    }
    if (m_Mode == kModeCustom)
    {
        HandleCustomOverflow(start, end);
        return true;
    }
    if (m_Mode != kModeThreaded || !ItemFits(end - start, m_Writer.bufferSize))
        return false;
    if (end > m_Writer.bufferSize)
        WrapToStart(m_Writer, start, end);
    uint32_t seen = m_PublishedReadPosition.load(std::memory_order_acquire);
    m_Writer.limit = LimitFrom(m_Writer.bufferSize, m_Reader.bufferSize + seen - m_Writer.wrapBase);
    // Running read position that frees this item, or a quarter of the ring
    // if that is later.
    uint32_t wakeAt = m_Writer.wrapBase + end - m_Writer.bufferSize;
    uint32_t quarter = m_Writer.wrapBase + start - (m_Writer.bufferSize - m_Writer.bufferSize / 4);
    if (static_cast<int32_t>(quarter - wakeAt) > 0)
        wakeAt = quarter;
    Spin spin;
    while (end > m_Writer.limit)
    {
        WaitPass(spin, true, wakeAt);
        seen = m_PublishedReadPosition.load(std::memory_order_acquire);
        m_Writer.limit = LimitFrom(m_Writer.bufferSize, m_Reader.bufferSize + seen - m_Writer.wrapBase);
    }
    return true;
}

bool ThreadedStreamBuffer::HandleReadOverflow(uint32_t& start, uint32_t& end)
{
    if (m_Mode != kModeCustom && !ItemFits(end - start, m_Reader.bufferSize))
        return false;
    if (end > m_Reader.bufferSize && m_Mode != kModeGrowable)
        WrapToStart(m_Reader, start, end);
    Spin spin;
    for (;;)
    {
        uint32_t seen = m_PublishedWritePosition.load(std::memory_order_acquire);
        uint32_t available = seen - m_Reader.wrapBase;
        if (m_Mode == kModeCustom)
        {
            ReadWriteSpinLock::AutoWriteLock lock(m_SpinLock);
            if (m_Reader.buffer != m_Writer.buffer)
                available = m_Reader.bufferSize;
        }
        m_Reader.limit = LimitFrom(m_Reader.bufferSize, available);
        if (end <= m_Reader.limit && (spin.passes == 0 || ReadAheadPublished(seen, end)))
            return true;
        if (!m_ReaderSemaphore)
        {
            // A single-threaded stream has no writer to wait for.
            LogFormat(kLogModeError, __LINE__, "ThreadedStreamBuffer: read past the end of the recorded data");
            return false;
        }
        // A custom stream's reader may be given room without a publish.
        WaitPass(spin, false, m_Mode == kModeCustom ? seen + 1 : m_Reader.wrapBase + end + m_Reader.readAhead);
    }
}

// A reader that has caught up with a streaming writer waits until the
// writer is a stretch ahead before it goes on: reading right behind the
// writer would pull every line out of the writer's cache while it is still
// being written. A writer that waits for room is never kept waiting for it.
bool ThreadedStreamBuffer::ReadAheadPublished(uint32_t seen, uint32_t end) const
{
    if (m_Reader.readAhead == 0 || m_WriterWaiting.load(std::memory_order_relaxed) != 0)
        return true;
    return static_cast<int32_t>(seen - (m_Reader.wrapBase + end + m_Reader.readAhead)) >= 0;
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t step)
{
    WriteValue<uint32_t>(size);
    uint32_t chunkAlignment = alignment > 4 ? alignment : 4;
    const char* bytes = static_cast<const char*>(data);
    for (uint32_t offset = 0; offset < size; offset += step)
    {
        uint32_t length = size - offset < step ? size - offset : step;
        if (void* p = GetWritePointer(RoundUp(length, chunkAlignment), alignment))
            std::memcpy(p, bytes + offset, length);
        WriteValue<uint32_t>(kStreamingMarker);
        WriteSubmitData();
    }
    WriteSubmitData();
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t step)
{
    ReadValue<uint32_t>();
    uint32_t chunkAlignment = alignment > 4 ? alignment : 4;
    char* bytes = static_cast<char*>(destination);
    for (uint32_t offset = 0; offset < size; offset += step)
    {
        uint32_t length = size - offset < step ? size - offset : step;
        // Waking for every chunk would cost more than copying it.
        uint32_t rest = size - offset - length;
        m_Reader.readAhead = rest < m_Reader.bufferSize / 4 ? rest : m_Reader.bufferSize / 4;
        const void* p = GetReadPointer(RoundUp(length, chunkAlignment), alignment);
        m_Reader.readAhead = 0;
        if (p && bytes)
        {
            std::memcpy(bytes + offset, p, length);
        }
        ReadValue<uint32_t>();
        ReadReleaseData();
    }
}
