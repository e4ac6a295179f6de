/*
 * Draws a run of 1000 identical quads through DrawSpriteNodes and counts the draws that a
 * recording device receives. The queue's nodes point to per-sprite data, which in turn shares one
 * quad mesh, and the run lists the nodes in order. Device, queue and data are locals, so the end
 * of the function detaches them from one another before they are destroyed.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteDrawing.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

// Target: 1,000 small sprites of one run are drawn as one dynamic batch (the
// "draws" counter stays 1).

namespace
{
    const uint32_t kSprites = 1000;

    void DrawSmallSprites(benchmark::State& state)
    {
        RecordingGfxDevice device;
        SetGfxDevice(&device);
        SpriteRenderData quad(kMemSprites);
        quad.GenerateQuadMesh(Rectf(0, 0, 16, 16), Vector2f(0, 0), 100.0f);
        RenderNodeQueue queue;
        queue.Reserve(kSprites);
        queue.SetSize(kSprites);
        std::vector<SpriteNodeData> data(kSprites);
        std::vector<RenderNodeSubMeshPair> run(kSprites);
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            SpriteNodeData& d = data[i];
            // Fields not set below must not hold garbage. The cast to void* avoids the compiler's
            // warning about memset on a class type.
            std::memset(static_cast<void*>(&d), 0, sizeof(d));
            d.mesh = quad.meshData;
            d.renderingData = quad.renderingData;
            d.color = ColorRGBAf(1, 1, 1, 1);
            RenderNode& node = queue.GetNode(i);
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            // Lays the sprites out 40 to a row: i = 85 goes to (5, 2).
            node.worldMatrix.SetTranslate(Vector3f(float(i % 40), float(i / 40), 0));
            node.typeData = &d;
            node.drawCallback = &DrawSpriteNode;
            run[i] = RenderNodeSubMeshPair{ i, 0 };
        }
        const RenderNodePass pass{ (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0) };
        size_t draws = 0;
        for (auto _ : state)
        {
            // The count is taken as a difference, and the recordings are cleared after each pass
            // so that they don't grow with the number of iterations.
            const size_t before = device.Vbo().draws.size();
            DrawSpriteNodes(queue, run.data(), run.size(), &pass, kSpriteBatchingAllowed);
            draws = device.Vbo().draws.size() - before;
            device.Vbo().chunks.clear();
            device.Vbo().draws.clear();
        }
        state.counters["draws"] = double(draws);
        state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
        // The nodes point into data, which is destroyed before queue, so the queue is emptied
        // first. The global device pointer is then reset because device is a local.
        queue.SetSize(0);
        SetGfxDevice(nullptr);
    }
}

BENCHMARK(DrawSmallSprites);
