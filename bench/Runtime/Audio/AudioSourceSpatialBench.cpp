// The 3D update of playing sources (position, velocity, blend, spread, pan,
// reverb send, Doppler pitch and volume of each channel): 10x the channels
// within 12x the time (a ratio of one run), and nothing allocated per update.
#include <benchmark/benchmark.h>

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/CountingNew.h"
#include "Runtime/Threads/Thread.h"

namespace
{
using namespace audiotest;

struct Scene
{
    Scene(AudioWorld& world, int sources)
    {
        // The tests' record of every kit call would be most of what is measured.
        SoundKit::SetCallLog(world.Kit(), nullptr, nullptr);
        AudioClip* clip = world.MakeClip(world.WriteTone("bench.wav", 0.5f));
        objects.push_back(&CreateGameObject("ear", "Transform", "AudioListener", nullptr));
        for (int i = 0; i < sources; ++i)
        {
            GameObject& go = CreateGameObject("source", "Transform", nullptr);
            go.GetTransform().SetPosition(Vector3f(float(i % 17), 0.0f, float(i / 17)));
            AudioSource* source = static_cast<AudioSource*>(AddComponent(go, TypeOf<AudioSource>()));
            source->m_SpatialBlendCurve.GetKey(0).value = 1.0f;
            source->m_Loop = true;
            source->SetClip(clip);
            source->Play();
            this->sources.push_back(source);
            objects.push_back(&go);
        }
        world.manager->Update();
    }
    ~Scene()
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
    }
    std::vector<GameObject*> objects;
    std::vector<AudioSource*> sources;
};

double TimeUpdates(Scene& scene, int updates)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < updates; ++i)
        for (AudioSource* source : scene.sources)
            source->Update3DAll();
    return testsupport::SecondsSince(start);
}

void Update3DTenTimesTheChannels(benchmark::State& state)
{
    std::vector<double> ratios;
    size_t allocations = 0;
    for (auto _ : state)
    {
        double small = 0, large = 0;
        {
            AudioWorld world([](AudioManager& m) { m.m_VirtualVoiceCount = 1024; });
            Scene scene(world, 20);
            TimeUpdates(scene, 10);
            small = TimeUpdates(scene, 500);
        }
        {
            AudioWorld world([](AudioManager& m) { m.m_VirtualVoiceCount = 1024; });
            Scene scene(world, 200);
            TimeUpdates(scene, 10);
            // The kit's mixer thread allocates on its own; the update is the main thread's.
            gAllocationFilter = [] { return Thread::CurrentThreadIsMainThread(); };
            const size_t before = gAllocations.load();
            large = TimeUpdates(scene, 500);
            allocations = gAllocations.load() - before;
            gAllocationFilter = nullptr;
        }
        ratios.push_back(large / small);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["allocations"] = double(allocations);  // over 500 updates of 200 sources
}
BENCHMARK(Update3DTenTimesTheChannels)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
