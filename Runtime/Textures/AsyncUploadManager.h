#pragma once

// Streams texture pixels that stay in resource files: queued commands are read
// into a ring buffer by the read thread, converted when the device needs
// another form, and uploaded on the thread that owns the graphics device, a
// bounded number of milliseconds at a time.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "Runtime/Core/String.h"
#include "Runtime/Files/AsyncReadManager.h"

class GfxDevice;
class Object;

// One converted image set of a command (settings bit 29).
struct AsyncConvertedImages
{
    uint8_t* data = nullptr;
    int64_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t width = 0, height = 0;
    int32_t format = 0;
};

enum AsyncUploadSettingsBits : uint32_t
{
    kAsyncConvert = 1u << 29,
    kAsyncSecondTexture = 1u << 30,
    kAsyncHasMipMaps = 1u << 31,
};

struct AsyncUploadCommand
{
    uint32_t textureID = 0;
    uint32_t secondTextureID = 0;
    int64_t imageSize = 0;
    int32_t faceSize = 0;
    int64_t arrayDataSize = 0;
    int32_t imageCount = 1;
    int32_t cubeCount = 0;
    int32_t width = 0, height = 0, depth = 1;
    int32_t uploadFlags = 0;
    float mipBias = 0;
    int32_t textureFormat = 0;
    uint32_t packedSettings = 0;
    uint8_t* data = nullptr;
    uint8_t* replacementData = nullptr;
    AsyncConvertedImages convertedB, convertedA;
    int64_t fileOffset = 0;
    uint32_t completionCounter = 1;
    uint32_t ringBytes = 0;
    bool conversionDone = false;
    core::string filePath;
    core::string name;
    // What the texture hands over when it makes the command.
    int32_t dataWidth = 0, dataHeight = 0;
    int32_t first = 0, second = 0;

    int MipCount() const { return int(packedSettings & 0xFF); }
    int Dimension() const { return int((packedSettings >> 14) & 0xF); }
    int UsageMode() const { return int((packedSettings >> 18) & 0xF); }
    int ColorSpace() const { return int((packedSettings >> 27) & 0x3); }
};

// Staging memory for read bytes: one allocating thread, released in allocation order.
class AsyncUploadRingBuffer
{
public:
    explicit AsyncUploadRingBuffer(uint32_t capacity);
    ~AsyncUploadRingBuffer();
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

    // Null when n bytes are not free; nothing changes then.
    uint8_t* Allocate(uint32_t n);
    void Release(uint32_t n);
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_Read; }
    uint32_t GetWritePosition() const { return m_Write; }
    bool IsWrapped() const { return m_Wrapped != 0; }

private:
    uint8_t* m_Data = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Read = 0, m_Write = 0;
    int m_Wrapped = 0;
    uint32_t m_WrapPoint = 0;
};

class AsyncUploadManager
{
public:
    enum { kReadSlots = 32 };

    AsyncUploadManager();
    ~AsyncUploadManager();

    AsyncUploadCommand* GetCommand();
    // Queues a filled command; the answer is the counter to compare with.
    uint32_t QueueUpload(AsyncUploadCommand* command);
    // Safe from any thread: the device's thread finishes the command.
    bool IsDone(const AsyncUploadCommand* command, uint32_t noted) const
    {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(command->completionCounter)).load(std::memory_order_acquire) != noted;
    }
    // One time-sliced pass on the device's thread; stops after the command of stopTextureID.
    void AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureID);
    // Runs passes on the device's thread until the command is done, each
    // stopping after the command of stopTextureID (the device's SyncAsyncResourceUpload).
    void WaitFor(GfxDevice& device, uint32_t stopTextureID, AsyncUploadCommand* command, uint32_t noted, int bufferSizeMB);
    // The requester is done with its command (it goes back to the pool once finished).
    void ReleaseCommand(AsyncUploadCommand* command, uint32_t noted);
    // The pending upload of a texture as (command, noted counter); (null, 0)
    // for a texture without one and for any other object.
    std::pair<AsyncUploadCommand*, uint32_t> GetPendingUpload(const Object& object) const;

    int GetRingSize() const { return m_RingSize; }
    int GetRequiredRingSize() const { return m_RequiredRingSize; }
    int GetPeakRingSize() const { return m_PeakRingSize; }
    bool HasParkedCommand() const { return m_Parked != nullptr; }
    const AsyncUploadRingBuffer* GetRing() const { return m_Ring; }
    int GetStartedCount() const { return m_StartedCount; }
    int GetCompletedCount() const { return m_CompletedCount; }

private:
    void ProcessReads();
    void StartReads();
    bool StartRead(AsyncUploadCommand* command, AsyncReadCommand& slot);
    void ResizeRing(int bufferSizeMB);
    bool Upload(GfxDevice& device, AsyncUploadCommand& command);
    void Complete(AsyncUploadCommand* command);
    AsyncUploadCommand* NextPending();

    int m_StartedCount = 0, m_CompletedCount = 0;
    std::atomic<int> m_QueuedCount{ 0 };
    int m_RingSize = 0, m_RequiredRingSize = 0;
    int m_OldestReadSlot = 0, m_NextReadSlot = 0;
    int m_PeakRingSize = 0;
    std::mutex m_QueueLock; // producers touch only the pending queue and the pool
    std::deque<AsyncUploadCommand*> m_Pending;
    std::deque<AsyncUploadCommand*> m_Uploads;
    std::deque<AsyncUploadCommand*> m_Pool;
    AsyncUploadCommand* m_Parked = nullptr;
    AsyncReadCommand m_Slots[kReadSlots];
    AsyncUploadCommand* m_SlotCommands[kReadSlots] = {};
    AsyncUploadRingBuffer* m_Ring = nullptr;
};

AsyncUploadManager& GetAsyncUploadManager();
// Converts a command's read data into its converted image sets (settings bit 29).
void ConvertAsyncUploadImages(AsyncUploadCommand& command);
