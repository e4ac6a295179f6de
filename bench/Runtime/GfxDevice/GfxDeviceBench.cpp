// Batching of small meshes, instance matrix writing against a plain copy, and
// lookups of published vertex declarations and built-in names (which must not
// allocate).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/CountingNew.h"

namespace
{
// A mesh with a cube's counts but no real shape: all vertex bytes are zero. Two channels of three
// floats, at offsets 0 and 12, make the 24-byte stride.
BatchMesh MakeCube()
{
    BatchMesh m;
    m.layout.channels[0] = { 0, 0, kChannelFormatFloat, 3 };
    m.layout.channels[1] = { 0, 12, kChannelFormatFloat, 3 };
    m.stride = 24;
    m.vertexCount = 24;
    m.vertexData.assign(24 * 24, 0);
    // The 36 indices wrap at the vertex count, so each stays in 0 to 23; index 30 refers to vertex
    // 6.
    for (int i = 0; i < 36; ++i)
        m.indices.push_back(uint16_t(i % 24));
    m.subMeshes.push_back({ 0, 36, kPrimitiveTriangles, 0, 24, 0, 0 });
    return m;
}

void BM_BatchThousandSmallMeshes(benchmark::State& state)
{
    CreateJobSystem();
    BatchMesh cube = MakeCube();
    std::vector<BatchNode> nodes(1000);
    std::vector<BatchPair> pairs(1000);
    for (uint32_t i = 0; i < 1000; ++i)
    {
        nodes[i].worldMatrix.SetTranslate(Vector3f(float(i), 0, 0));
        nodes[i].mesh = &cube;
        pairs[i] = { i, 0 };
    }
    size_t draws = 0;
    for (auto _ : state)
    {
        // A new device each round, so recorded draws don't add up over the rounds and the counter
        // describes the last one.
        RecordingGfxDevice device;
        DrawMeshNodeBatch(device, nodes.data(), pairs.data(), 1000, 3, true);
        draws = device.Vbo().draws.size() + device.drawCalls.size();
    }
    state.counters["draws"] = double(draws);
    // Merged, the meshes have 1,000 x 24 = 24,000 vertices, which 16-bit indices can still
    // address. Going over two draws is reported as an error, not just as a slower time.
    if (draws > 2)
        state.SkipWithError("1,000 small meshes took more than 2 draws");
    DestroyJobSystem();
}
BENCHMARK(BM_BatchThousandSmallMeshes)->Unit(benchmark::kMillisecond);

const int kInstances = 10000;
// Must divide kInstances evenly: the loops step by it and process a full batch each time, so a
// remainder would run past the end of the nodes. Here it makes ten batches.
const int kPerBatch = 1000;

void BM_WriteInstanceMatrices(benchmark::State& state)
{
    InstancingLayout layout;
    layout.maxInstances = kPerBatch;
    layout.hasObjectToWorld = 1;
    layout.propertyCount = 1;
    // One 4 x 4 float matrix, the same 64 bytes that BM_PlainMatrixCopy copies per node.
    layout.bytesPerInstance = 64;
    std::vector<RenderNode> nodes(kInstances);
    std::vector<InstanceItem> items(kInstances);
    for (uint32_t i = 0; i < uint32_t(kInstances); ++i)
    {
        nodes[i].worldMatrix.SetTranslate(Vector3f(float(i), 1, 2));
        items[i] = { i, 0 };
    }
    ShaderPropertySheet* sheet = CreateInstanceSheet(layout, kPerBatch);
    for (auto _ : state)
    {
        // Every batch is written into the same sheet, so a round overwrites it ten times.
        for (int f = 0; f < kInstances; f += kPerBatch)
            FillInstanceValues(layout, *sheet, 0, items.data() + f, kPerBatch, nodes.data());
        benchmark::DoNotOptimize(sheet->GetValueBytes());
    }
    sheet->Release();
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_WriteInstanceMatrices);

// The reference: the same matrices copied out of the same nodes.
void BM_PlainMatrixCopy(benchmark::State& state)
{
    std::vector<RenderNode> nodes(kInstances);
    for (int i = 0; i < kInstances; ++i)
        nodes[size_t(i)].worldMatrix.SetTranslate(Vector3f(float(i), 1, 2));
    // One batch long and overwritten by each batch, like the instance sheet, so both benchmarks
    // write over a similar amount of memory.
    std::vector<Matrix4x4f> out(kPerBatch);
    for (auto _ : state)
    {
        for (int f = 0; f < kInstances; f += kPerBatch)
            for (int j = 0; j < kPerBatch; ++j)
                std::memcpy(out[size_t(j)].m_Data, nodes[size_t(f + j)].worldMatrix.m_Data, 64);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlainMatrixCopy);

void BM_PublishedLookups(benchmark::State& state)
{
    RecordingDeclarationCache cache;
    std::vector<VertexChannelLayout> layouts(64);
    for (size_t i = 0; i < layouts.size(); ++i)
    {
        layouts[i].channels[0] = { 0, 0, 0, 3 };
        // The offset runs from 12 to 75, which makes the 64 layouts distinct, so each needs its
        // own declaration in the cache.
        layouts[i].channels[3] = { 0, uint8_t(12 + i), 0, 2 };
        cache.GetVertexDeclaration(layouts[i]);
    }
    // Publishing after all layouts have been requested means the timed lookups find published
    // declarations.
    cache.PublishPending();
    int slot = 0;
    // A first lookup before the baseline is read, so any one-time set-up of the name tables isn't
    // counted as an allocation of the loop.
    FindBuiltinVector("_ProjectionParams", slot);
    const size_t before = gAllocations.load();
    for (auto _ : state)
    {
        for (const VertexChannelLayout& l : layouts)
            benchmark::DoNotOptimize(cache.GetVertexDeclaration(l));
        benchmark::DoNotOptimize(FindBuiltinVector("voror_LightColor", slot));
        benchmark::DoNotOptimize(FindBuiltinMatrix("voror_MatrixVP", slot));
    }
    const size_t allocations = gAllocations.load() - before;
    state.counters["allocations"] = double(allocations);
    // A single allocation over all rounds is enough to fail the benchmark.
    if (allocations)
        state.SkipWithError("published lookups allocated");
}
BENCHMARK(BM_PublishedLookups);
} // namespace
