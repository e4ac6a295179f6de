/*
 * Times one renderer-update pass after a chosen number of objects have moved, over a scene of
 * 10,000 mesh renderers that is built once and shared by both runs. Each timed iteration moves the
 * chosen transforms, advances the update manager's frame and then updates against the scene table,
 * so the cost of the moves is part of the measured time.
 */
#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

[[gnu::used]] static ModuleClassRegistrar* const kRendererRegistrar = &gRendererClasses;

// Target: updating 100 moved renderers out of 10,000 costs at most 5% of
// updating all 10,000 (compare the two runs' times).

namespace
{
    const int kRenderers = 10000;

    template<class T>
    T* Make()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    std::vector<Renderer*>& Scene()
    {
        static std::vector<Renderer*> renderers;
        if (!renderers.empty())
            return renderers;
        StartObjectModel();
        for (int i = 0; i < kRenderers; ++i)
        {
            GameObject* go = Make<GameObject>();
            Transform* t = Make<Transform>();
            MeshRenderer* r = Make<MeshRenderer>();
            go->AppendComponent(*t);
            go->AppendComponent(*r);
            go->SetSelfActiveInternal(true);
            go->ClearCachedActive();
            t->SetLocalPosition(Vector3f(float(i), 0, 0));
            r->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
            r->RefreshSceneState();
            renderers.push_back(r);
        }
        // Brings the new scene up to date here, so that the first timed pass does not also have to
        // take in 10,000 new renderers.
        GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
        return renderers;
    }

    void UpdateMoved(benchmark::State& state)
    {
        std::vector<Renderer*>& renderers = Scene();
        const int moved = int(state.range(0));
        // Spreads the moved renderers evenly: 10000 / 100 gives a stride of 100 and moves indices
        // 0, 100, up to 9900. The argument must lie between 1 and kRenderers, because 0 would
        // divide by zero and a larger one would give stride 0.
        const int stride = kRenderers / moved;
        float y = 0;
        for (auto _ : state)
        {
            y += 1;
            for (int i = 0; i < moved; ++i)
            {
                Renderer& r = *renderers[size_t(i * stride)];
                r.GetGameObject().GetTransformPtr()->SetLocalPosition(Vector3f(float(i * stride), y, 0));
            }
            GetRendererUpdateManager().AdvanceFrame();
            GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
        }
    }
}

BENCHMARK(UpdateMoved)->Arg(100)->Arg(kRenderers);

BENCHMARK_MAIN();
