/*
 * Holds two separate measurements. The sort pair times std::sort on DepthItem records with
 * DepthItemLess and on their bare 64-bit keys, both made by MakeItems. The cube benchmark runs the
 * forward loop over 1,000 nodes whose callbacks issue one device draw per call, so the recorded
 * draws show how well the loop batches them.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "tests/Runtime/Camera/RenderLoops/LoopScene.h"

// Targets: 1,000 identical cubes drawn through the forward loop in at most 20
// draw calls (the "drawCalls" counter), and sorting 10,000 draw keys within
// 3 x std::sort of as many 64-bit keys (compare the two sort runs).

namespace
{
// Starts from a fixed seed, so repeated calls with the same n return the same items; the two sort
// runs rely on this to sort equal keys.
std::vector<DepthItem> MakeItems(size_t n)
{
    std::vector<DepthItem> items(n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        // Two generator steps make one key: the first fills the top byte with 0 to 3, the second
        // gives bits 32 to 41 and the low byte. If high % 4 is 2 and the second value is
        // 0x05000003, the key is 0x0200000300000005.
        seed = seed * 1664525u + 1013904223u;
        const uint64_t high = seed;
        seed = seed * 1664525u + 1013904223u;
        // Few materials and subshaders, many depths: keys repeat in their high bits.
        items[i] = { (high % 4) << 56 | uint64_t(seed % 1024) << 32 | (seed >> 24), uint32_t(i), 0, nullptr, int32_t(seed % 3) };
    }
    return items;
}

void SortDrawKeys(benchmark::State& state)
{
    const std::vector<DepthItem> source = MakeItems(10000);
    for (auto _ : state)
    {
        // Sorting works in place, so each pass needs a fresh unsorted copy; without it later
        // passes would sort sorted data. The copy is part of the measured time, here and in the
        // plain run.
        std::vector<DepthItem> items = source;
        std::sort(items.begin(), items.end(), &DepthItemLess);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(SortDrawKeys);

void SortPlain64BitKeys(benchmark::State& state)
{
    std::vector<uint64_t> source;
    for (const DepthItem& item : MakeItems(10000))
        source.push_back(item.sortKey);
    for (auto _ : state)
    {
        std::vector<uint64_t> keys = source;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(SortPlain64BitKeys);

// One device draw per batch call, as a merged dynamic batch would make.
void DrawBatchOnce(const RenderNodeQueue&, const RenderNodeSubMeshPair*, size_t, const void*, uint32_t)
{
    // The range is fixed and the arguments are ignored, so a batch of one pair and a batch of
    // hundreds each record a single draw.
    const DrawBuffersRange range{ kPrimitiveTriangles, 0, 36, 0, 0, 24, 1, 0 };
    GetGfxDevice()->DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, 1);
}

void DrawOnce(const RenderNodeQueue& queue, uint32_t node, const void* pass, int subMesh)
{
    // Wraps the node as a batch of one. The pair lives on the stack, so the callee may use it only
    // during the call.
    const RenderNodeSubMeshPair pair{ node, subMesh };
    DrawBatchOnce(queue, &pair, 1, pass, 0);
}

void ThousandIdenticalCubes(benchmark::State& state)
{
    looptest::Start();
    ShaderFX::SetSubProgramDeviceFactory(&looptest::AnyProgram);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    Shader* shader = looptest::MakeShader("Bench/Cube", nullptr, { { "ForwardBase" } });
    {
        looptest::Scene scene;
        Material* material = scene.MakeMaterial(shader);
        for (int i = 0; i < 1000; ++i)
        {
            // Fills rows of 32 at depth 10; node 999 lands at (7, 31).
            const uint32_t index = scene.AddNode({ material }, Vector3f(float(i % 32), float(i / 32), 10));
            RenderNode& node = scene.scene->queue.GetNode(index);
            node.drawCallback = &DrawOnce;
            node.batchDrawCallback = &DrawBatchOnce;
        }
        scene.Finish();
        ComponentOnObject<Camera> camera;
        CullingResults results;
        size_t draws = 0;
        for (auto _ : state)
        {
            // Cleared per pass, so the counter reports one frame's draws and not a running total.
            device.drawCalls.clear();
            RenderLoopHolder holder;
            // Context creation and release sit inside the timed loop and count towards the result.
            CreateRenderLoopContext(*camera.component, *scene.scene, holder);
            ExecuteRenderLoop(holder, kRenderPathForward, results, nullptr, false);
            ReleaseRenderLoopContext(holder);
            draws = device.drawCalls.size();
        }
        state.counters["drawCalls"] = double(draws);
    }
    Object::DestroySingle(shader);
    SetGfxDevice(nullptr);
    ShaderFX::SetSubProgramDeviceFactory(nullptr);
}
BENCHMARK(ThousandIdenticalCubes);
} // namespace
