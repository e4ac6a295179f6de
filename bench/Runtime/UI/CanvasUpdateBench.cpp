/*
 * Times a canvas frame in which nothing has changed and reports how many regenerations and
 * allocations it caused. Scene builds the canvas and runs one full update first, so the baselines
 * taken after it leave out the setup work.
 */
#include <benchmark/benchmark.h>

#include "tests/Runtime/UI/CanvasTestSupport.h"
#include "tests/support/CountingNew.h"

// Target: a frame of an unchanged canvas (200 renderers) regenerates nothing
// and allocates nothing; the counters say so next to the time.

namespace
{
struct Scene
{
    GameObject* root = nullptr;
    UI::Canvas* canvas = nullptr;
    Material* material = nullptr;

    Scene()
    {
        StartObjectModel();
        UI::CanvasManager::Create();
        material = Material::CreateMaterial(nullptr, 0);
        root = &MakeUIObject(nullptr);
        root->SetSelfActiveInternal(false);
        canvas = &AddCanvas(*root, UI::kRenderModeOverlay);
        // A grid of 20 columns and 10 rows with a step of 12 for quads of 10: i = 47 goes to (84,
        // 24).
        for (int i = 0; i < 200; ++i)
            AddRendererObject(root->GetTransform(), MakeQuadMesh(float(i % 20) * 12, float(i / 20) * 12, 10, 10), material);
        root->Activate();
        UI::GetCanvasManager().UpdateCanvases();
        // Waits for the first batches, so that their work does not fall into the measured frames.
        canvas->WaitForBatches();
    }
};

void BM_UnchangedCanvasFrame(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count.
    static Scene scene;
    const uint32_t regenerations = scene.canvas->GetRegenerationCount();
    const size_t allocations = gAllocations.load();
    for (auto _ : state)
    {
        UI::GetCanvasManager().UpdateCanvasRectTransforms();
        UI::GetCanvasManager().UpdateCanvases();
    }
    // Read before the counters are filled in, since adding an entry to state.counters can itself
    // allocate.
    const double allocated = double(gAllocations.load() - allocations);
    state.counters["regenerations"] = double(scene.canvas->GetRegenerationCount() - regenerations);
    state.counters["allocations"] = allocated;
}
BENCHMARK(BM_UnchangedCanvasFrame);
}
