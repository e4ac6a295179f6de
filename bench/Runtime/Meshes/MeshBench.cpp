#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/GenericDynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

// Targets:
// - editing a mesh nobody else holds copies nothing ("copies" stays 0), while
//   the same edit with a reader holding the data copies once per edit;
// - a same-format channel copy runs within 1.5x memcpy of the same bytes;
// - steady frames of dynamic geometry create no device buffers after the
//   first frame ("buffersAfterFirstFrame" stays 0).

namespace
{
Mesh* MakeMesh(uint32_t vertices)
{
    StartObjectModel();
    Mesh* m = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> p(vertices, Vector3f(1, 2, 3));
    m->SetVertices(p.data(), vertices);
    m->SetNormals(p.data(), vertices);
    return m;
}

void EditMesh(benchmark::State& state, bool shared)
{
    const uint32_t n = 10000;
    Mesh* m = MakeMesh(n);
    std::vector<Vector3f> p(n, Vector3f(4, 5, 6));
    int64_t copies = 0;
    for (auto _ : state)
    {
        SharedMeshData* reader = shared ? m->AcquireSharedMeshData() : nullptr;
        const SharedMeshData* before = &m->GetSharedMeshData();
        m->SetVertices(p.data(), n);
        copies += &m->GetSharedMeshData() != before ? 1 : 0;
        if (reader)
            reader->Release();
    }
    state.counters["copies"] = double(copies);
    Object::DestroySingle(m);
}
void BM_EditUnsharedMesh(benchmark::State& state) { EditMesh(state, false); }
void BM_EditSharedMesh(benchmark::State& state) { EditMesh(state, true); }
BENCHMARK(BM_EditUnsharedMesh);
BENCHMARK(BM_EditSharedMesh);

struct ChannelCopy
{
    VertexData source, destination;
    explicit ChannelCopy(uint32_t n)
    {
        source.Resize(n, 1u << kChannelVertex, 0, kSingleStreamArrangement, kDefaultChannelFormats);
        destination.Resize(n, 1u << kChannelVertex, 0, kSingleStreamArrangement, kDefaultChannelFormats);
        std::memset(source.GetData(), 0x3F, size_t(source.GetDataSize()));
    }
};

void BM_CopySameFormatChannel(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    ChannelCopy c(n);
    for (auto _ : state)
    {
        CopyChannels(n, 1u << kChannelVertex, c.source, c.destination);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 12);
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    ChannelCopy c(n);
    for (auto _ : state)
    {
        std::memcpy(c.destination.GetData(), c.source.GetData(), size_t(n) * 12);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 12);
}
BENCHMARK(BM_CopySameFormatChannel)->Arg(4096)->Arg(65535);
BENCHMARK(BM_MemcpySameBytes)->Arg(4096)->Arg(65535);

void DynamicFrames(benchmark::State& state, int usage)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(device, usage, usage == GenericDynamicVBO::kSharedBuffers ? 0x100000 : 0,
        usage == GenericDynamicVBO::kSharedBuffers ? 0x10000 : 0);
    uint32_t frame = 0;
    auto runFrame = [&] {
        vbo.NewFrame(frame++);
        // A frame of immediate-mode quads, a batch and a trail, each of its own size.
        const uint32_t sizes[3][2] = { { 400, 0 }, { 1200, 1800 }, { 96, 282 } };
        for (const auto& s : sizes)
        {
            DynamicVBOChunkHandle h;
            int topology = s[1] == 0 ? kPrimitiveQuads : kPrimitiveTriangles;
            if (!vbo.MapChunk(24, s[0], s[1], topology, h))
                continue;
            std::memset(h.vertexPtr, 0, size_t(s[0]) * 24);
            if (s[1])
                std::fill(h.indexPtr, h.indexPtr + s[1], uint16_t(0));
            vbo.UnmapChunk(h, s[0], s[1]);
            vbo.DrawChunk(h, 1, 1, nullptr, nullptr, 0);
        }
        device.drawCalls.clear();
    };
    // Buffer-per-chunk mode settles one frame later: from its second frame on,
    // every chunk of a frame moves one buffer along.
    runFrame();
    if (usage != GenericDynamicVBO::kSharedBuffers)
        runFrame();
    size_t before = size_t(std::count(device.calls.begin(), device.calls.end(), "CreateBuffer"));
    for (auto _ : state)
        runFrame();
    state.counters["buffersAfterFirstFrame"] =
        double(size_t(std::count(device.calls.begin(), device.calls.end(), "CreateBuffer")) - before);
}
void BM_DynamicFramesSharedBuffers(benchmark::State& state) { DynamicFrames(state, GenericDynamicVBO::kSharedBuffers); }
void BM_DynamicFramesBufferPerChunk(benchmark::State& state) { DynamicFrames(state, GenericDynamicVBO::kBufferPerChunk); }
BENCHMARK(BM_DynamicFramesSharedBuffers);
BENCHMARK(BM_DynamicFramesBufferPerChunk);
} // namespace
