// Reading a particle system's stored record (the plain reader, the 22 modules
// and their checks) against reading the same bytes as 4-byte values through
// the cached reader; compare the rows of one run (target: within 3x).
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// Nothing reads this array; the attribute keeps it in the object file all the same, so its
// reference to gParticleSystemClasses still reaches the linker.
[[gnu::used]] static ModuleClassRegistrar* const kRecordRegistrars[] = { &gParticleSystemClasses };

namespace
{
struct StoredSystem
{
    ParticleSystem* system = nullptr;
    dynamic_array<uint8_t> bytes{ kMemTempAlloc };
};

// Builds the record on the first call and shares it between both benchmarks, which therefore work
// on the same bytes. Each calls it ahead of its loop, so the setup is not timed.
StoredSystem& Stored()
{
    static StoredSystem s;
    if (s.system == nullptr)
    {
        StartObjectModel();
        GameObject& go = CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
        s.system = go.QueryComponent<ParticleSystem>();
        s.system->Stop(true);
        WriteObjectToBytes(*s.system, s.bytes, 0, nullptr);
    }
    return s;
}

void BM_ReadParticleSystemRecord(benchmark::State& state)
{
    StoredSystem& s = Stored();
    for (auto _ : state)
    {
        MemoryCacheReader cache(s.bytes);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, s.bytes.size());
        // Reads into the system that wrote the bytes, so the record fits its target and no object
        // has to be created per pass.
        s.system->TransferRead(reader);
        // The reader was opened on the local cache, so it is closed while that cache still exists.
        reader.GetCachedReader().Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}
BENCHMARK(BM_ReadParticleSystemRecord);

void BM_CachedReaderOfRecordBytes(benchmark::State& state)
{
    StoredSystem& s = Stored();
    for (auto _ : state)
    {
        MemoryCacheReader cache(s.bytes);
        CachedReader reader;
        reader.Open(&cache, 0, s.bytes.size());
        uint32_t sum = 0;
        // Stops at the last whole value: a record of 10 bytes would be read at 0 and 4 and its
        // last 2 bytes left, though the byte count below includes them.
        for (size_t at = 0; at + 4 <= s.bytes.size(); at += 4)
        {
            uint32_t v;
            reader.ReadValue(&v, 4);
            sum += v;
        }
        reader.Close();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}
BENCHMARK(BM_CachedReaderOfRecordBytes);
}
