#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/RendererSceneTable.h"

// Target: filling 20,000 render nodes takes no heap allocation per node: the
// node array is reserved once and node memory comes in pages of 32 KiB (the
// "pages" counter stays a small fraction of the node count).

namespace
{
    const int kNodes = 20000;

    class NodeBenchRenderer : public BaseRenderer
    {
    public:
        NodeBenchRenderer() : BaseRenderer(2) {}
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 2; }
        int32_t GetMaterialID(int) const override { return 0; }
    };
}

static void BM_FillRenderNodes(benchmark::State& state)
{
    std::vector<NodeBenchRenderer> renderers(kNodes);
    std::vector<RendererSceneEntry> entries(kNodes);
    std::vector<int32_t> visible(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        entries[size_t(i)].renderer = &renderers[size_t(i)];
        visible[size_t(i)] = i;
    }
    RenderNodeBuildInput input;
    input.sources[1] = entries.data();
    input.lists[1] = VisibleRendererList{ visible.data(), kNodes };
    size_t pages = 0;
    for (auto _ : state)
    {
        RenderNodeQueue queue;
        BuildRenderNodes(queue, input, kBuildNodesFillLightProbes);
        pages = queue.GetMemory().GetPageCount();
        benchmark::DoNotOptimize(queue.GetSize());
    }
    state.counters["nodes"] = kNodes;
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_FillRenderNodes)->Unit(benchmark::kMicrosecond);
