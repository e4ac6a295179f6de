#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <malloc.h>
#include <random>
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// Targets (ratios within one run):
// - lookup by instance ID at least as fast as std::unordered_map<int, Object*>::find;
// - creating and destroying game objects with three components within 2x the
//   same number of plain new/delete of equally sized objects.
// A first pass mostly measures the system handing the process fresh pages
// (seconds on a loaded virtual machine, where every page fault is slow): the
// ratio benchmarks make one untimed pass before their first timed one.
//
// The system heap hands freed memory back to the kernel once the top of the
// heap passes a threshold it raises by itself after some large frees; whether
// a run gets there depends on what ran before, and with it whether every
// iteration faults its pages in afresh (several times slower on a virtual
// machine). Fixed thresholds keep the memory of one iteration for the next in
// every benchmark here, so the ratios compare the work, not the page faults.
namespace
{
    const bool kHeapThresholdsFixed = [] {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        return true;
    }();
}

namespace
{
    template<class Pass>
    void WarmUpOnce(bool& warm, Pass& pass)
    {
        if (!warm)
            pass();
        warm = true;
    }
}

// The mesh class is registered by its own module.
[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gMeshClass, &gRendererClasses };

namespace
{
    const int kObjects = 100000;

    struct Population
    {
        std::vector<Object*> objects;
        std::unordered_map<int, Object*> plainMap;
        std::vector<int32_t> order;

        Population()
        {
            StartObjectModel();
            for (int i = 0; i < kObjects; ++i)
            {
                Object* o = Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault);
                objects.push_back(o);
                plainMap.emplace(o->GetInstanceID(), o);
                order.push_back(o->GetInstanceID());
            }
            std::shuffle(order.begin(), order.end(), std::mt19937(12345));
        }
    };
    Population& GetPopulation()
    {
        static Population population;
        return population;
    }
}

static void BM_LookupByInstanceID(benchmark::State& state)
{
    Population& p = GetPopulation();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Object::IDToPointer(p.order[i]));
        i = (i + 1) % p.order.size();
    }
}
BENCHMARK(BM_LookupByInstanceID);

static void BM_LookupUnorderedMap(benchmark::State& state)
{
    Population& p = GetPopulation();
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = p.plainMap.find(p.order[i]);
        benchmark::DoNotOptimize(it);
        i = (i + 1) % p.order.size();
    }
}
BENCHMARK(BM_LookupUnorderedMap);

static void BM_CreateDestroyGameObjects(benchmark::State& state)
{
    StartObjectModel();
    std::vector<GameObject*> made(kObjects);
    auto pass = [&] {
        for (int i = 0; i < kObjects; ++i)
        {
            GameObject& go = CreateGameObject("", nullptr);
            AddComponent(go, TypeOf<Transform>());
            AddComponent(go, TypeOf<MeshFilter>());
            AddComponent(go, TypeOf<MeshRenderer>());
            made[i] = &go;
        }
        for (GameObject* go : made)
            DestroyObjectChecked(go);
    };
    static bool warm = false;
    WarmUpOnce(warm, pass);
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_CreateDestroyGameObjects)->Unit(benchmark::kMillisecond);

namespace
{
    // Exactly N bytes, the vtable pointer included, like the objects it stands for.
    template<size_t N>
    struct Sized
    {
        char bytes[N - sizeof(void*)];
        virtual ~Sized() {}
    };
    template<class... T>
    constexpr bool kSameSizes = ((sizeof(Sized<sizeof(T)>) == sizeof(T)) && ...);
    static_assert(kSameSizes<GameObject, Transform, MeshFilter, MeshRenderer>, "the plain objects are as large as the ones they stand for");
}

static void BM_PlainNewDelete(benchmark::State& state)
{
    std::vector<Sized<sizeof(GameObject)>*> a(kObjects);
    std::vector<Sized<sizeof(Transform)>*> b(kObjects);
    std::vector<Sized<sizeof(MeshFilter)>*> c(kObjects);
    std::vector<Sized<sizeof(MeshRenderer)>*> d(kObjects);
    auto pass = [&] {
        for (int i = 0; i < kObjects; ++i)
        {
            a[i] = new Sized<sizeof(GameObject)>();
            b[i] = new Sized<sizeof(Transform)>();
            c[i] = new Sized<sizeof(MeshFilter)>();
            d[i] = new Sized<sizeof(MeshRenderer)>();
            benchmark::DoNotOptimize(a[i]);
        }
        for (int i = 0; i < kObjects; ++i)
        {
            delete d[i];
            delete c[i];
            delete b[i];
            delete a[i];
        }
    };
    static bool warm = false;
    WarmUpOnce(warm, pass);
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainNewDelete)->Unit(benchmark::kMillisecond);

// Context for the ratio above: the allocations alone (the plain side's blocks
// through the object label, zeroed like constructed objects, and the
// single-entry hierarchy a renderer's transform needs), and production with
// registration and destruction of plain objects.
static void BM_AllocationsOnly(benchmark::State& state)
{
    StartObjectModel();
    const size_t sizes[] = {sizeof(GameObject), sizeof(Transform), sizeof(MeshFilter), sizeof(MeshRenderer)};
    const size_t kBlocks = std::size(sizes);
    std::vector<void*> blocks(kBlocks * kObjects);
    std::vector<TransformHierarchy*> hierarchies(kObjects);
    auto pass = [&] {
        for (int i = 0; i < kObjects; ++i)
        {
            for (size_t k = 0; k < kBlocks; ++k)
            {
                blocks[kBlocks * i + k] = AllocateMemory(sizes[k], 16, kMemBaseObject);
                memset(blocks[kBlocks * i + k], 0, sizes[k]);
            }
            hierarchies[i] = TransformHierarchy::Create(1);
        }
        for (int i = 0; i < kObjects; ++i)
        {
            TransformHierarchy::Destroy(hierarchies[i]);
            for (size_t k = kBlocks; k-- > 0;)
                FreeMemory(blocks[kBlocks * i + k], kMemBaseObject);
        }
    };
    static bool warm = false;
    WarmUpOnce(warm, pass);
    for (auto _ : state)
        pass();
}
BENCHMARK(BM_AllocationsOnly)->Unit(benchmark::kMillisecond);

static void BM_ProduceDestroyObjects(benchmark::State& state)
{
    StartObjectModel();
    std::vector<Object*> objects(4 * kObjects);
    for (auto _ : state)
    {
        for (Object*& o : objects)
            o = Object::Produce(TypeOf<MeshFilter>(), 0, kMemBaseObject, kCreateObjectDefault);
        for (Object* o : objects)
            Object::DestroySingle(o);
    }
}
BENCHMARK(BM_ProduceDestroyObjects)->Unit(benchmark::kMillisecond);
