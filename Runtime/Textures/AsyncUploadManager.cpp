/*
 * Moves each queued texture command from the pending queue to a read slot with ring space, then to
 * the upload queue, the device and back to the pool. AsyncResourceUpload drives this in passes: it
 * collects finished reads, uploads within the time slice, resizes the ring if no command is using
 * it, then starts new reads, so what one pass reads a later one uploads. m_QueueLock guards the
 * pool and the pending queue, which requesters share with the device's thread; slots, ring and
 * upload queue belong to the pass. Completion shows as a changed counter in the command, which is
 * recycled rather than deleted while the manager lives.
 */
#include "Runtime/Textures/AsyncUploadManager.h"

#include <algorithm>
#include <chrono>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/Textures/Texture.h"

// ---- Ring buffer ----

AsyncUploadRingBuffer::AsyncUploadRingBuffer(uint32_t capacity) : m_Capacity(capacity)
{
    m_Data = static_cast<uint8_t*>(AllocateMemory(capacity, 16, kMemTexture));
    // With no memory the ring stays usable as an object: capacity is 0 and Allocate answers null.
    if (!m_Data)
        m_Capacity = 0;
}

AsyncUploadRingBuffer::~AsyncUploadRingBuffer()
{
    if (m_Data)
        FreeMemory(m_Data, kMemTexture);
}

// A block is never split over the end of the ring. Live bytes run from m_Read to m_Write, or, once
// wrapped, from m_Read to m_WrapPoint and then from 0 to m_Write.
uint8_t* AsyncUploadRingBuffer::Allocate(uint32_t n)
{
    uint32_t start = m_Write, free = 0;
    bool wrap = false;
    // One byte is held back here, so a later block cannot end exactly at m_Read: read 32 and write
    // 16 leave 15 bytes.
    if (m_Wrapped)
        free = m_Read > m_Write ? m_Read - m_Write - 1 : 0;
    else if (m_Write >= m_Read)
    {
        // The front is tried only when the tail is too short. With capacity 64, read 32 and write
        // 56, a request for 16 finds 8 bytes at the tail and 32 at the front, so it goes to offset
        // 0.
        const uint32_t front = m_Read == m_Write ? m_Capacity : m_Read;
        if (m_Capacity - m_Write < n && front >= n)
        {
            wrap = true;
            start = 0;
            free = front;
        }
        else
            free = m_Capacity - m_Write;
    }
    if (free < n || !m_Data)
        return nullptr;
    if (wrap)
    {
        if (m_Read == m_Write)
            m_Read = 0; // an empty ring simply starts over at the front
        else if (m_Write != 0)
        {
            // Marks where live data ends at the tail, so Release knows when to follow to the
            // front; the bytes after it stay unused until then.
            m_WrapPoint = m_Write;
            ++m_Wrapped;
        }
        m_Write = 0;
    }
    m_Write = start + n;
    return m_Data + start;
}

// Advances m_Read by a byte count alone, so callers must pass the size they allocated. The count
// is clamped to the live bytes of the current stretch.
void AsyncUploadRingBuffer::Release(uint32_t n)
{
    uint32_t available = m_Wrapped ? (m_WrapPoint > m_Read ? m_WrapPoint - m_Read : 0) : (m_Write > m_Read ? m_Write - m_Read : 0);
    // The tail stretch is used up, so reading continues at the front. With m_WrapPoint 56 and
    // write 16, a release of 16 at read 56 moves read to 0, then to 16, and the ring is empty.
    if (m_Wrapped && available == 0 && m_Write != 0)
    {
        m_Read = 0;
        --m_Wrapped;
        available = m_Write;
    }
    m_Read += std::min(n, available);
}

// ---- Manager ----

AsyncUploadManager::AsyncUploadManager()
{
    for (int i = 0; i < kReadSlots; ++i)
        m_Pool.push_back(new AsyncUploadCommand());
}

AsyncUploadManager::~AsyncUploadManager()
{
    // The reads write into ring memory, so they must end before the ring and the commands are
    // freed.
    for (int i = 0; i < kReadSlots; ++i)
        if (m_Slots[i].status == AsyncReadCommand::kInFlight)
            AsyncReadWaitDone(&m_Slots[i]);
    for (auto* list : { &m_Pool, &m_Pending, &m_Uploads })
        for (AsyncUploadCommand* c : *list)
            delete c;
    // A command sits in one list, slot or parked place at a time, so nothing is deleted twice
    // here.
    for (AsyncUploadCommand* c : m_SlotCommands)
        delete c;
    delete m_Parked;
    delete m_Ring;
}

AsyncUploadCommand* AsyncUploadManager::GetCommand()
{
    AsyncUploadCommand* command = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_QueueLock);
        if (!m_Pool.empty())
        {
            command = m_Pool.front();
            m_Pool.pop_front();
        }
    }
    if (!command)
        command = new AsyncUploadCommand();
    // The counter survives the reset. Restarting it at 1 would make a requester that still holds
    // an older number take its finished upload for a pending one.
    const uint32_t counter = command->completionCounter ? command->completionCounter : 1;
    *command = AsyncUploadCommand();
    command->completionCounter = counter;
    return command;
}

uint32_t AsyncUploadManager::QueueUpload(AsyncUploadCommand* command)
{
    // Taken before the command is visible to the device's thread. Read after the push, it could
    // already be the advanced value, and IsDone would then report false for a finished upload.
    const uint32_t noted = command->completionCounter;
    {
        std::lock_guard<std::mutex> guard(m_QueueLock);
        m_Pending.push_back(command);
    }
    m_QueuedCount.fetch_add(1);
    return noted;
}

AsyncUploadCommand* AsyncUploadManager::NextPending()
{
    std::lock_guard<std::mutex> guard(m_QueueLock);
    if (m_Pending.empty())
        return nullptr;
    AsyncUploadCommand* c = m_Pending.front();
    m_Pending.pop_front();
    return c;
}

// Ends a command's use, whether it was uploaded, failed to read or was refused, so a passed
// counter means finished and not necessarily loaded.
void AsyncUploadManager::Complete(AsyncUploadCommand* command)
{
    if (m_Ring)
        m_Ring->Release(command->ringBytes);
    command->ringBytes = 0;
    ++m_CompletedCount;
    // Zero is skipped, which leaves it free for "no upload" in GetPendingUpload: 0xFFFFFFFF is
    // followed by 1.
    const uint32_t next = command->completionCounter + 1;
    // Released for a requester watching it from another thread.
    std::atomic_ref<uint32_t>(command->completionCounter).store(next != 0 ? next : 1, std::memory_order_release);
    // Pooling comes last: from here another thread may take the command and reset it, so it must
    // not be touched again.
    std::lock_guard<std::mutex> guard(m_QueueLock);
    m_Pool.push_back(command);
}

void AsyncUploadManager::ReleaseCommand(AsyncUploadCommand*, uint32_t)
{
    // Commands return to the pool when they finish; the requester only forgets them.
}

// Collects reads strictly in slot order and stops at the first one still in flight, even if later
// ones are done. That keeps uploads in the order the reads were started.
void AsyncUploadManager::ProcessReads()
{
    for (int examined = 0; examined < kReadSlots; ++examined)
    {
        AsyncReadCommand& slot = m_Slots[m_OldestReadSlot];
        AsyncUploadCommand* command = m_SlotCommands[m_OldestReadSlot];
        if (slot.status == AsyncReadCommand::kDone && command)
        {
            if ((command->packedSettings & kAsyncConvert) && !command->conversionDone)
            {
                ConvertAsyncUploadImages(*command);
                command->conversionDone = true;
            }
            m_Uploads.push_back(command);
        }
        else if (slot.status == AsyncReadCommand::kFailed && command)
        {
            ConsolePrintf("async texture load: failed to load %s from %s\n", command->name.c_str(), command->filePath.c_str());
            Complete(command);
        }
        else
            return;
        // StartReads takes a slot only when its status is back to kNotSubmitted and it holds no
        // command.
        slot.status = AsyncReadCommand::kNotSubmitted;
        slot.buffer = nullptr;
        slot.size = 0;
        m_SlotCommands[m_OldestReadSlot] = nullptr;
        m_OldestReadSlot = (m_OldestReadSlot + 1) % kReadSlots;
    }
}

// Answers false only when the ring has no room, and the caller then parks the command. A refused
// command answers true, since it is finished and the queue can move on.
bool AsyncUploadManager::StartRead(AsyncUploadCommand* command, AsyncReadCommand& slot)
{
    // One block holds the read images, then set A, then set B, each followed by room for one
    // pixel. Reading 100 bytes at 4 per pixel puts A at 104; 200 bytes of A at 2 per pixel put B
    // at 306.
    const int64_t readBytes = command->imageSize * command->imageCount;
    int64_t total = readBytes + TextureFormatBytesPerPixel(command->textureFormat);
    const int64_t firstPart = total;
    int64_t secondPart = total;
    if (command->packedSettings & kAsyncConvert)
    {
        total += command->convertedA.imageSize * command->convertedA.imageCount + TextureFormatBytesPerPixel(command->convertedA.format);
        secondPart = total;
        total += command->convertedB.imageSize * command->convertedB.imageCount + TextureFormatBytesPerPixel(command->convertedB.format);
    }
    // Rounding up to a multiple of four keeps each block's start in the ring a multiple of four
    // too: 358 becomes 360.
    total = (total + 3) & ~int64_t(3);
    if (total >= 0x7FFFFFFF || readBytes < 0)
    {
        ConsolePrintf("async texture load: failed to load %s from %s\n", command->name.c_str(), command->filePath.c_str());
        // Counted as started too, or the manager would never be idle again.
        ++m_StartedCount;
        Complete(command);
        return true;
    }
    // Remembered for ResizeRing, which can enlarge the ring once the started commands have
    // completed.
    if (total >= m_RingSize)
        m_RequiredRingSize = std::max(m_RequiredRingSize, int(total));
    uint8_t* space = m_Ring ? m_Ring->Allocate(uint32_t(total)) : nullptr;
    if (!space)
        return false;
    command->ringBytes = uint32_t(total);
    command->data = space;
    if (command->packedSettings & kAsyncConvert)
    {
        command->convertedA.data = space + firstPart;
        command->convertedB.data = space + secondPart;
    }
    // The slot must be filled in completely before AsyncReadRequest hands it over.
    slot.buffer = space;
    slot.size = uint64_t(readBytes);
    slot.offset = uint64_t(command->fileOffset);
    slot.path = command->filePath;
    slot.kind = AsyncReadCommand::kRead;
    m_SlotCommands[m_NextReadSlot] = command;
    ++m_StartedCount;
    AsyncReadRequest(&slot);
    return true;
}

void AsyncUploadManager::StartReads()
{
    if (!m_Ring)
        return;
    // The parked command goes ahead of the queue, so smaller commands behind it cannot overtake it
    // and starve it of space.
    AsyncUploadCommand* command = m_Parked ? m_Parked : NextPending();
    while (command)
    {
        AsyncReadCommand& slot = m_Slots[m_NextReadSlot];
        // With all slots in use, the next slot is also the oldest one, which stays occupied until
        // ProcessReads clears it.
        if (slot.status != AsyncReadCommand::kNotSubmitted || m_SlotCommands[m_NextReadSlot] || !StartRead(command, slot))
        {
            m_Parked = command;
            return;
        }
        // A refused command took no slot: the reads stay in slot order.
        if (m_SlotCommands[m_NextReadSlot] == command)
            m_NextReadSlot = (m_NextReadSlot + 1) % kReadSlots;
        m_Parked = nullptr;
        command = NextPending();
    }
}

void AsyncUploadManager::ResizeRing(int bufferSizeMB)
{
    // Started but uncompleted commands hold pointers into the ring, so it may be replaced only
    // when there are none.
    if (m_StartedCount != m_CompletedCount)
        return;
    int expected = m_StartedCount;
    // Equal counts mean nothing is waiting, parked commands included, so the ring is given back.
    // The exchange fails if a requester has just counted another command, so that count is not
    // lost by the reset.
    if (m_QueuedCount.compare_exchange_strong(expected, 0))
    {
        delete m_Ring;
        m_Ring = nullptr;
        m_RingSize = m_RequiredRingSize = 0;
        m_StartedCount = m_CompletedCount = 0;
        return;
    }
    // The larger of the two sizes wins: 4 MB is 4194304 bytes, so a command that asked for 6000000
    // decides. While work remains the ring only grows.
    const int64_t wanted = std::max<int64_t>(m_RequiredRingSize, int64_t(std::max(bufferSizeMB, 0)) << 20);
    m_RequiredRingSize = int(std::min<int64_t>(wanted, 0x40000000));
    if (m_Ring && m_RequiredRingSize <= m_RingSize)
        return;
    delete m_Ring;
    // A buffer size of 0 thus begins with 16 bytes; the first larger command records its need, and
    // a following pass builds a ring for it.
    m_RingSize = std::max(m_RequiredRingSize, 16);
    m_PeakRingSize = std::max(m_PeakRingSize, m_RingSize);
    m_Ring = new AsyncUploadRingBuffer(NextPowerOfTwo(uint32_t(m_RingSize)));
}

bool AsyncUploadManager::Upload(GfxDevice& device, AsyncUploadCommand& c)
{
    GLTextureSettings settings;
    // Bits of packedSettings from the lowest: mip count 8, aniso 6, dimension 4, usage mode 4,
    // filter 3, wrap 2, color space 2, then the three flags. For example, 0x800401 gives filter 2,
    // aniso 4 and one mip.
    settings.m_FilterMode = int((c.packedSettings >> 22) & 0x7);
    settings.m_Aniso = int((c.packedSettings >> 8) & 0x3F);
    settings.m_MipBias = c.mipBias;
    settings.m_WrapMode = int((c.packedSettings >> 25) & 0x3);
    const bool hasMips = (c.packedSettings & kAsyncHasMipMaps) != 0;
    const int mipCount = std::max(c.MipCount(), 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (c.Dimension())
    {
    case kTexDim2D:
    {
        const bool convert = (c.packedSettings & kAsyncConvert) != 0;
        const AsyncConvertedImages& main = c.UsageMode() == 6 ? c.convertedB : c.convertedA;
        // Converted images take precedence, then replacementData, then the bytes read into the
        // ring.
        const uint8_t* data = convert ? main.data : (c.replacementData ? c.replacementData : c.data);
        const int width = convert ? main.width : c.width, height = convert ? main.height : c.height;
        const int format = convert ? main.format : c.textureFormat;
        const uint64_t size = uint64_t(convert ? main.imageSize : c.imageSize);
        device.DeleteTexture(c.textureID);
        UploadTexture2DData({ c.textureID, data, size, width, height, mipCount, format, uint32_t(c.uploadFlags), c.UsageMode(),
            c.ColorSpace(), 0, &device });
        // The last argument is true only for unconverted images with a side that is not a power of
        // two, such as 100 by 64.
        settings.Apply(device, c.textureID, kTexDim2D, hasMips, c.ColorSpace(), 2,
            !convert && (!IsPowerOfTwo(uint32_t(width)) || !IsPowerOfTwo(uint32_t(height))));
        if (c.packedSettings & kAsyncSecondTexture)
        {
            const AsyncConvertedImages& second = c.convertedB;
            // Without conversion both textures get the same pixels; with it the second always
            // takes set B.
            const uint8_t* secondData = convert ? second.data : data;
            const int sw = convert ? second.width : width, sh = convert ? second.height : height;
            device.DeleteTexture(c.secondTextureID);
            UploadTexture2DData({ c.secondTextureID, secondData, uint64_t(convert ? second.imageSize : int64_t(size)), sw, sh, mipCount,
                convert ? second.format : format, uint32_t(c.uploadFlags), c.UsageMode(), c.ColorSpace(), 0, &device });
            settings.Apply(device, c.secondTextureID, kTexDim2D, hasMips, c.ColorSpace(), 2, false);
        }
        return true;
    }
    case kTexDim3D:
        // A dimension the device lacks is skipped and still answers true, so no error is logged;
        // the array cases below do the same.
        if (caps.has3DTexture)
        {
            device.UploadTexture3D(c.textureID, c.data, size_t(c.imageSize), c.width, c.height, c.depth, c.textureFormat, mipCount,
                uint32_t(c.uploadFlags));
            settings.Apply(device, c.textureID, kTexDim3D, hasMips, c.ColorSpace(), 2, false);
        }
        return true;
    case kTexDimCube:
        device.UploadTextureCube(c.textureID, c.replacementData ? c.replacementData : c.data, size_t(c.imageSize), c.faceSize, c.width,
            c.textureFormat, mipCount, uint32_t(c.uploadFlags), c.ColorSpace());
        settings.Apply(device, c.textureID, kTexDimCube, hasMips, c.ColorSpace(), 2, false);
        return true;
    case kTexDim2DArray:
        if (caps.has2DArrayTexture)
        {
            device.UploadTexture2DArray(c.textureID, c.data, size_t(c.arrayDataSize), c.width, c.height, c.depth, c.textureFormat,
                mipCount, uint32_t(c.uploadFlags), c.ColorSpace());
            settings.Apply(device, c.textureID, kTexDim2DArray, hasMips, c.ColorSpace(), 2, false);
        }
        return true;
    case kTexDimCubeArray:
        if (caps.hasCubeArrayTexture)
        {
            device.UploadTextureCubeArray(c.textureID, c.data, size_t(c.arrayDataSize), c.faceSize, c.width, c.cubeCount,
                c.textureFormat, mipCount, uint32_t(c.uploadFlags), c.ColorSpace());
            settings.Apply(device, c.textureID, kTexDimCubeArray, hasMips, c.ColorSpace(), 2, false);
        }
        return true;
    default:
        // An unknown dimension is logged by the caller, which completes the command all the same.
        return false;
    }
}

void AsyncUploadManager::AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureID)
{
    // The clock starts before ProcessReads, so time spent converting images counts against the
    // slice.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(std::max(timeSliceMs, 0));
    ProcessReads();
    // Time is checked between commands, so one large upload can overrun the slice. A slice of 0
    // uploads nothing but still collects and starts reads.
    while (std::chrono::steady_clock::now() - start < limit && !m_Uploads.empty())
    {
        AsyncUploadCommand* command = m_Uploads.front();
        m_Uploads.pop_front();
        if (!Upload(device, *command))
            DebugLogMessage("AsyncResourceUpload failed.", 0, "", 0, kLogModeError);
        if (command->replacementData)
            FreeMemory(command->replacementData, kMemTexture);
        command->replacementData = nullptr;
        if (!command->name.empty())
            device.SetTextureName(command->textureID, command->name.c_str());
        // Copied because the command may belong to another requester once Complete returns it to
        // the pool.
        const uint32_t id = command->textureID;
        Complete(command);
        if (id == stopTextureID && stopTextureID != 0)
            break;
    }
    // Comes after the uploads, whose completions may have freed the ring for replacement, and
    // before StartReads, which needs a ring to start anything.
    ResizeRing(bufferSizeMB);
    StartReads();
}

void AsyncUploadManager::WaitFor(GfxDevice& device, uint32_t stopTextureID, AsyncUploadCommand* command, uint32_t noted, int bufferSizeMB)
{
    while (!IsDone(command, noted))
    {
        AsyncResourceUpload(device, 2, bufferSizeMB, stopTextureID);
        if (IsDone(command, noted))
            break;
        // Reads are collected oldest first, so nothing moves on until this one ends; blocking on
        // it avoids spinning through empty passes.
        AsyncReadCommand& oldest = m_Slots[m_OldestReadSlot];
        if (oldest.status == AsyncReadCommand::kInFlight)
            AsyncReadWaitDone(&oldest);
    }
}

std::pair<AsyncUploadCommand*, uint32_t> AsyncUploadManager::GetPendingUpload(const Object& object) const
{
    if (!object.Is<Texture>())
        return { nullptr, 0 };
    const Texture& texture = static_cast<const Texture&>(object);
    if (texture.GetPendingUpload() == nullptr)
        return { nullptr, 0 };
    return { texture.GetPendingUpload(), texture.GetPendingUploadFence() };
}

AsyncUploadManager& GetAsyncUploadManager()
{
    static AsyncUploadManager manager;
    return manager;
}

namespace
{
// Every program that has textures has this file: the device's own upload
// entries find the manager without the device layer knowing textures.
[[maybe_unused]] const bool kUploadHookInstalled = [] {
    SetAsyncResourceUploadHooks(
        [](GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureID) {
            GetAsyncUploadManager().AsyncResourceUpload(device, timeSliceMs, bufferSizeMB, stopTextureID);
        },
        [](GfxDevice& device, uint32_t textureID, void* command, uint32_t noted, int bufferSizeMB) {
            // The device layer passes the command as an untyped pointer, which must be one
            // obtained from GetCommand.
            GetAsyncUploadManager().WaitFor(device, textureID, static_cast<AsyncUploadCommand*>(command), noted, bufferSizeMB);
        });
    return true;
}();

// A loaded texture is integrated only once its streamed upload finished (its
// main-thread awake would otherwise block on it).
bool GetTextureUploadFence(Object& object, UploadFence& fence)
{
    const auto [command, noted] = GetAsyncUploadManager().GetPendingUpload(object);
    if (command == nullptr)
        return false;
    // The fence is the command's address and the noted counter. The address stays valid after
    // completion because the command goes back to the pool, and reuse keeps the counter moving on
    // from the noted value.
    fence.words[0] = uint64_t(reinterpret_cast<uintptr_t>(command));
    fence.words[1] = noted;
    return true;
}

bool TextureUploadFenceHasPassed(const UploadFence& fence)
{
    // Without a device no pass ever runs: waiting would never end.
    if (GetGfxDevice() == nullptr)
        return true;
    const auto* command = reinterpret_cast<const AsyncUploadCommand*>(uintptr_t(fence.words[0]));
    return GetAsyncUploadManager().IsDone(command, uint32_t(fence.words[1]));
}

const UploadFenceHooks kTextureUploadFenceHooks = { &GetTextureUploadFence, &TextureUploadFenceHasPassed };
[[maybe_unused]] const bool kUploadFenceHooksInstalled = [] {
    SetUploadFenceHooks(&kTextureUploadFenceHooks);
    return true;
}();
} // namespace
