// State synchronisation of 10,000 transform views.
// BM_UnchangedDeltaViews: every view packed again against its last state with
// nothing moved; "packets" counts the views whose packer reported a change
// (the ones SendState would send; target 0) and "bits_per_value" the state
// bits per value beyond the message header (target at most 1).
// BM_PackChangedViewsAgainstRawWrites: packing every view in full (each value
// changed) against writing the same ten floats a view straight into a
// BitStream, round by round in one run ("ratio" is the middle of the
// per-round ratios; target at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
constexpr int kViews = 10000;
constexpr int kValuesPerView = 10; // position 3, rotation 4, scale 3

struct Views
{
    NetworkManager* manager = networktest::NewManager();
    std::vector<GameObject*> objects;
    std::vector<std::unique_ptr<NetworkViewRecord>> records;

    explicit Views(int mode)
    {
        for (int i = 0; i < kViews; ++i)
        {
            GameObject* go = &CreateGameObject("View", "Transform", nullptr);
            go->GetTransform().SetLocalPosition(Vector3f(float(i), 1, 2));
            auto record = std::make_unique<NetworkViewRecord>();
            record->gameObject = go;
            record->stateSynchronization = mode;
            record->observed = go->GetTransformPtr();
            record->viewID = NetworkViewID::Scene(0, uint32_t(i % 1000));
            objects.push_back(go);
            records.push_back(std::move(record));
        }
    }
    ~Views()
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        networktest::DeleteManager(manager);
    }
};

void BM_UnchangedDeltaViews(benchmark::State& state)
{
    Views views(kNetworkStateReliableDelta);
    NetKit::BitStream stream;
    const std::vector<uint8_t> none;
    for (auto& record : views.records)
    {
        std::vector<uint8_t> first;
        views.manager->PackState(*record, stream, &first, none, kNetworkStateInitial);
        record->lastState.swap(first);
    }
    // The header alone: a view with nothing observed packs only that.
    NetworkViewRecord empty;
    empty.viewID = NetworkViewID::Scene(0, 1);
    views.manager->PackState(empty, stream, nullptr, none, kNetworkStateUpdate);
    const size_t headerBits = stream.GetNumberOfBitsUsed();
    size_t packets = 0, stateBits = 0;
    for (auto _ : state)
    {
        packets = 0;
        stateBits = 0;
        for (auto& record : views.records)
        {
            std::vector<uint8_t> next;
            if (views.manager->PackState(*record, stream, &next, record->lastState, kNetworkStateUpdate))
                ++packets;
            stateBits += stream.GetNumberOfBitsUsed() - headerBits;
        }
    }
    state.counters["packets"] = double(packets);
    state.counters["bits_per_value"] = double(stateBits) / double(kViews * kValuesPerView);
}

void BM_PackChangedViewsAgainstRawWrites(benchmark::State& state)
{
    Views views(kNetworkStateUnreliable);
    NetKit::BitStream stream;
    const std::vector<uint8_t> none;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        size_t packed = 0;
        for (auto& record : views.records)
            packed += views.manager->PackState(*record, stream, nullptr, none, kNetworkStateUpdate) ? 1 : 0;
        const double packing = testsupport::SecondsSince(start);
        benchmark::DoNotOptimize(packed);
        start = std::chrono::steady_clock::now();
        for (GameObject* go : views.objects)
        {
            const Transform& transform = go->GetTransform();
            const Vector3f position = transform.GetLocalPosition();
            const Quaternionf rotation = transform.GetLocalRotation();
            const Vector3f scale = transform.GetLocalScale();
            stream.Reset();
            for (float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, scale.x, scale.y, scale.z})
                stream.Write(value);
            benchmark::DoNotOptimize(stream.GetData());
        }
        const double raw = testsupport::SecondsSince(start);
        ratios.push_back(packing / raw);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
}
} // namespace

BENCHMARK(BM_UnchangedDeltaViews)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackChangedViewsAgainstRawWrites)->Iterations(10)->Unit(benchmark::kMillisecond);
