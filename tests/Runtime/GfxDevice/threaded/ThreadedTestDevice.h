#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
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
    // Set before the commands that should meet a lost device are sent.
    bool lost = false;

    bool IsValidState() override { return !lost; }

    // Programs are made from their source text on the device's own thread.
    struct Program : GpuProgram
    {
        std::string source;
        pthread_t madeOn;
    };
    int programsDestroyed = 0;
    GpuProgram* CreateGpuProgram(int, const char* source, GpuProgramCreationRequest&) override
    {
        Program* program = new Program();
        program->source = source;
        program->madeOn = pthread_self();
        return program;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        ++programsDestroyed;
        delete program;
    }

    // Compute: programs are their code; what reaches the device is kept.
    std::vector<std::vector<uint8_t>*> computePrograms;
    std::vector<uint8_t> computeData;
    size_t computeOffset = 0;
    void* dispatched = nullptr;
    int dispatchSize[3] = {};
    int computeDestroyed = 0;
    void* CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        computePrograms.push_back(new std::vector<uint8_t>(code, code + size));
        return computePrograms.back();
    }
    void DestroyComputeProgram(void*& program) override
    {
        ++computeDestroyed;
        delete static_cast<std::vector<uint8_t>*>(program);
        program = nullptr;
    }
    void SetComputeBufferData(uint32_t, const void* data, size_t size, size_t offset) override
    {
        computeData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        computeOffset = offset;
    }
    void GetComputeBufferData(uint32_t id, void* destination, size_t size, size_t) override { std::memset(destination, int(id), size); }
    void DispatchComputeProgram(void* program, int x, int y, int z) override
    {
        dispatched = program;
        dispatchSize[0] = x;
        dispatchSize[1] = y;
        dispatchSize[2] = z;
    }
    RecordingDynamicVBO& Dynamic() { return static_cast<RecordingDynamicVBO&>(GetDynamicVBO()); }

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
    // Cube and volume uploads count into the same hash, with their shape.
    std::vector<int> uploadShapes;
    void UploadTextureCube(uint32_t id, const uint8_t* data, size_t size, int faceSize, int, int, int, uint32_t flags, int colorSpace) override
    {
        uploadShapes.push_back(faceSize);
        UploadTexture2D(id, 6, data, size, 0, 0, 0, 0, flags, colorSpace);
    }
    void UploadTexture3D(uint32_t id, const uint8_t* data, size_t size, int, int, int depth, int, int, uint32_t flags) override
    {
        uploadShapes.push_back(depth);
        UploadTexture2D(id, 3, data, size, 0, 0, 0, 0, flags, 0);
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

// Draw i of a run: its stream and range counts cycle through shapes that put
// every alignment hole and size in play; every range byte and the channel
// mask tell the draw apart.
struct NumberedDraws
{
    static constexpr int kShapes[][2] = { { 1, 1 }, { 0, 1 }, { 4, 3 }, { 2, 0 }, { 3, 40 }, { 1, 2 }, { 0, 0 } };

    static std::vector<DrawBuffersRange> Ranges(int draw, int count)
    {
        auto ranges = std::vector<DrawBuffersRange>(size_t(count));
        for (int r = 0; r < count; ++r)
        {
            int32_t words[sizeof(DrawBuffersRange) / 4];
            for (size_t w = 0; w < std::size(words); ++w)
                words[w] = draw * 1000 + r * 10 + int32_t(w);
            std::memcpy(&ranges[size_t(r)], words, sizeof(words));
        }
        return ranges;
    }

    static void Send(GfxDeviceClient& client, int first, int count)
    {
        VertexStreamSource streams[kMaxVertexStreams] = {};
        for (int i = first; i < first + count; ++i)
        {
            const int* shape = kShapes[size_t(i) % std::size(kShapes)];
            auto ranges = Ranges(i, shape[1]);
            client.DrawBuffers(nullptr, streams, shape[0], ranges.data(), shape[1], nullptr, uint32_t(i));
        }
    }

    // The device's draws from `at` on are draws first .. first + count - 1.
    static void Expect(const RecordingGfxDevice& device, size_t at, int first, int count)
    {
        ASSERT_GE(device.drawCalls.size(), at + size_t(count));
        for (int i = 0; i < count; ++i)
        {
            const auto& call = device.drawCalls[at + size_t(i)];
            const int draw = first + i;
            const int* shape = kShapes[size_t(draw) % std::size(kShapes)];
            ASSERT_EQ(call.channelMask, uint32_t(draw)) << i;
            ASSERT_EQ(call.streamCount, shape[0]) << draw;
            auto ranges = Ranges(draw, shape[1]);
            ASSERT_EQ(call.ranges.size(), ranges.size()) << draw;
            ASSERT_TRUE(ranges.empty() || std::memcmp(call.ranges.data(), ranges.data(), ranges.size() * sizeof(DrawBuffersRange)) == 0) << draw;
        }
    }
};
