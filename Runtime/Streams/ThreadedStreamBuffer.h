#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class Semaphore;

// A byte stream from exactly one writer thread to one reader thread. Both
// sides perform the same sequence of reads and writes (same sizes and
// alignments), so they wrap at the same items. Neither side locks: each spins,
// then sleeps on its own semaphore until the other side moves.
class alignas(64) ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
        kModeCustom = 4
    };

    ThreadedStreamBuffer();
    ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabel label = kMemUtility);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    void Create(Mode mode, uint32_t size, MemLabel label = kMemUtility);
    void CreateReadOnly(const void* data, uint32_t size);
    void Destroy();
    virtual void Reset();
    void ResetGrowable();

    uint32_t GetAllocatedSize() const;
    MemLabel GetLabel() const { return m_Label; }
    const void* GetBuffer() const { return m_Reader.buffer; }
    Mode GetMode() const { return m_Mode; }
    uint32_t GetBufferSize() const { return m_Writer.bufferSize; }
    void SetSpinCount(uint32_t n) { m_SpinCount = n; }
    void SetBlockSize(uint32_t n) { m_BlockSize = n; }
    double GetReaderWaitSeconds() const { return m_ReaderWaitSeconds; }
    double GetWriterWaitSeconds() const { return m_WriterWaitSeconds; }
    void ResetWaitSeconds() { m_ReaderWaitSeconds = m_WriterWaitSeconds = 0; }

    // Writer side. GetWritePointer reserves `size` bytes (rounded up to 4) and
    // returns where they go; null when the item can never fit the ring (an
    // error, logged; the reader skips the same item).
    // Inline: a draw reserves several pieces, and the call would cost more
    // than the common case of room left before the limit.
    __attribute__((always_inline)) void* GetWritePointer(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = m_Writer.position;
        if (alignment > 4)
            start = (start + alignment - 1) & ~(alignment - 1);
        uint32_t end = start + ((size + 3) & ~3u);
        if (end > m_Writer.limit && !HandleWriteOverflow(start, end))
            return nullptr;
        m_Writer.position = end;
        return m_Writer.buffer + start;
    }
    template<class T> void WriteValue(const T& value)
    {
        if (void* p = GetWritePointer(sizeof(T), alignof(T)))
            std::memcpy(p, &value, sizeof(T));
    }
    void WriteData(const void* data, uint32_t size, uint32_t alignment = 4)
    {
        if (void* p = GetWritePointer(size, alignment))
            std::memcpy(p, data, size);
    }
    // `size` bytes at the write position when they fit before the writable
    // limit as they are (no wait, no wrap, no growth); else null and
    // nothing reserved.
    void* TryWritePointer(uint32_t size)
    {
        const uint32_t start = m_Writer.position;
        if (size > m_Writer.limit - start)
            return nullptr;
        m_Writer.position = start + size;
        return m_Writer.buffer + start;
    }
    void WriteSubmitData();
    // Where the next write starts within the ring.
    uint32_t GetWriteOffset() const { return m_Writer.position; }
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment = 4, uint32_t step = 4096);

    // Reader side, mirroring the writer.
    const void* GetReadPointer(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = m_Reader.position;
        if (alignment > 4)
            start = (start + alignment - 1) & ~(alignment - 1);
        uint32_t end = start + ((size + 3) & ~3u);
        if (end > m_Reader.limit && !HandleReadOverflow(start, end))
            return nullptr;
        m_Reader.position = end;
        return m_Reader.buffer + start;
    }
    template<class T> T ReadValue()
    {
        T value{};
        if (const void* p = GetReadPointer(sizeof(T), alignof(T)))
            std::memcpy(&value, p, sizeof(T));
        return value;
    }
    void ReadData(void* destination, uint32_t size, uint32_t alignment = 4)
    {
        if (const void* p = GetReadPointer(size, alignment))
            std::memcpy(destination, p, size);
    }
    void ReadReleaseData();
    uint32_t GetReadOffset() const { return m_Reader.position; }
    // A null destination consumes the payload without copying.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment = 4, uint32_t step = 4096);

    // Wake the other side if it sleeps; the stream itself only wakes it once
    // it has enough to do (see the .cpp).
    void SendWriteSignal() { WakeReader(true); }
    void SendReadSignal() { WakeWriter(true); }

protected:
    virtual void HandleCustomOverflow(uint32_t& start, uint32_t& end);
    bool HandleWriteOverflow(uint32_t& start, uint32_t& end);
    bool HandleReadOverflow(uint32_t& start, uint32_t& end);

    struct alignas(64) Side
    {
        uint32_t position;
        uint32_t limit;
        uint32_t wrapBase;
        uint32_t bufferSize;
        char* buffer;
        // Reader only: bytes the writer is sure to publish after the current
        // item (the rest of a streamed payload); a sleeping reader waits for
        // them too. Kept on the reader's own line: it changes every step.
        uint32_t readAhead;
    };

    Mode m_Mode;
    char* m_Buffer;
    uint32_t m_AllocatedSize;
    ReadWriteSpinLock m_SpinLock;
    uint32_t m_BlockSize;
    uint32_t m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    std::atomic<int32_t> m_WriterWaiting;
    std::atomic<int32_t> m_ReaderWaiting;
    // Running positions a sleeping side waits for: the reader's release
    // position that frees enough room, the writer's publish position that
    // completes the reader's item.
    std::atomic<uint32_t> m_WriterWakeAt;
    std::atomic<uint32_t> m_ReaderWakeAt;
    double m_ReaderWaitSeconds;
    double m_WriterWaitSeconds;
    MemLabel m_Label;
    // The sleeping side issues the barrier for both (see the .cpp).
    bool m_SleeperBarrier;
    alignas(64) std::atomic<uint32_t> m_PublishedReadPosition;
    alignas(64) std::atomic<uint32_t> m_PublishedWritePosition;
    Side m_Reader;
    Side m_Writer;

private:
    void SetDefaults();
    void ClearPositions();
    void Publish(std::atomic<uint32_t>& published, uint32_t value);
    static bool ItemFits(uint32_t size, uint32_t bufferSize);
    static void WrapToStart(Side& side, uint32_t& start, uint32_t& end);
    // The spinning of one wait: at most the spin count of passes and at most
    // a short time, whichever ends first (a pass's pause instruction costs
    // from a few to tens of nanoseconds depending on the processor).
    struct Spin
    {
        uint32_t passes = 0;
        uint64_t sleepAt = 0;
    };
    // One pass of a wait: spin, or sleep once the spinning is used up.
    void WaitPass(Spin& spin, bool writer, uint32_t wakeAt);
    void WakeReader(bool always);
    void WakeWriter(bool always);
    bool ReaderHasEnough() const;
    bool WriterHasEnough() const;
    bool ReadAheadPublished(uint32_t seen, uint32_t end) const;
    // Sleeps on `own` after making sure the other side is awake; returns the
    // seconds spent asleep.
    void Sleep(bool writer, double& waitSeconds);
};

// Nanoseconds of a monotonic tick count (the platform's timebase).
uint64_t TicksToNanoseconds(uint64_t ticks);
uint64_t GetMonotonicTicks();
