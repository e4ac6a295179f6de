#pragma once

#include <atomic>
#include <memory>

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

// The recording device with what the threaded tests look at: presents,
// uploaded bytes and state creations.
class ThreadedTestDevice : public RecordingGfxDevice
{
public:
    std::atomic<int> presents{ 0 };
    uint64_t uploadHash = 1469598103934665603ull;
    uint64_t uploadBytes = 0;
    int uploads = 0;
    int blendCreates = 0;
    // Outlives the device: counts buffers deleted on it.
    int* deletedBuffers = nullptr;

    void DeleteBuffer(GfxBuffer* buffer) override
    {
        if (deletedBuffers)
            ++*deletedBuffers;
        RecordingGfxDevice::DeleteBuffer(buffer);
    }

    void PresentFrameBackEnd() override
    {
        RecordingGfxDevice::PresentFrameBackEnd();
        presents.fetch_add(1, std::memory_order_release);
    }
    void UploadTexture2D(uint32_t, int, const uint8_t* data, size_t size, int, int, int, int, uint32_t, int) override
    {
        ++uploads;
        for (size_t i = 0; i < size; ++i)
            uploadHash = (uploadHash ^ data[i]) * 1099511628211ull;
        uploadBytes += size;
    }
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override
    {
        ++blendCreates;
        return reinterpret_cast<DeviceBlendState*>(&blendCreates);
    }
};

inline uint64_t HashBytes(uint64_t hash, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// A client in front of a fresh test device (which the client's worker owns).
struct ClientWithDevice
{
    explicit ClientWithDevice(bool threaded, uint32_t queueSize = gfxcmd::kQueueSize)
        : client(new GfxDeviceClient(threaded, threaded ? 1u : 0u, queueSize)), device(new ThreadedTestDevice())
    {
        client->AttachRealDevice(device);
    }
    std::unique_ptr<GfxDeviceClient> client;
    ThreadedTestDevice* device;
};
