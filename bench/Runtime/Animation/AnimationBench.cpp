// Animation blobs and values against plain baselines in the same run:
// - reading a 1 MiB float blob array against memcpy of 1 MiB (target: within 2x);
// - accumulating a 200-value array against a plain loop over the same floats,
//   both counting allocations (target: 0 per accumulation);
// - 10,000 binding-key look-ups against std::unordered_map<uint32_t, int>
//   (target: within 2x);
// - a clip's rotation curve of 100,000 keys through the plain reader against
//   memcpy of its stored bytes (target: within 2x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Clip/ClipRecords.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/CountingNew.h"

using namespace animation;

namespace
{
// Benchmarks come in pairs registered separately, one for the engine's code and one for a plain
// baseline, and are compared by their reported rates or allocation counters. Stored bytes are
// built once by the first caller and shared by both members of a pair, so they work on identical
// data. Setup such as serializing, filling tables and making probes happens before the timed loop.
// Both members of a pair report the same number of bytes or items per iteration, so their rates
// compare directly.
const uint32_t kFloats = (1 << 20) / 4;

// One Transfer serves both directions: StoredFloats writes the blob through it and the read
// benchmark loads it back. The count is stored ahead of the values.
struct FloatBlob
{
    uint32_t m_Count = 0;
    OffsetPtr<float> m_Values;
    static const char* GetTypeString() { return "FloatBlob"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobArray(transfer, m_Count, m_Values, "m_Values"); }
};

// Fills the static array on the first call and returns the same reference afterwards. Callers
// fetch it before their loop, so the build isn't timed.
const dynamic_array<uint8_t>& StoredFloats()
{
    static dynamic_array<uint8_t> bytes;
    if (bytes.empty())
    {
        // Owns the blob's float memory, which lasts only for this block. The serialized bytes are
        // a separate copy and outlive it.
        roduziz::memory::ChainedAllocator allocator(kMemAnimation);
        FloatBlob blob;
        ResizeBlobArray(blob.m_Count, blob.m_Values, kFloats, &allocator);
        for (uint32_t i = 0; i < kFloats; ++i)
            blob.m_Values[i] = float(i) * 0.5f;
        WriteValueToBytes(blob, bytes, 0);
    }
    return bytes;
}

void BM_Memcpy1MiB(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredFloats();
    std::vector<uint8_t> out(kFloats * 4);
    for (auto _ : state)
    {
        // The first 4 bytes hold the element count, so the copy starts after them and moves just
        // the 1,048,576 bytes of floats.
        std::memcpy(out.data(), bytes.data() + 4, out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFloats * 4);
}
BENCHMARK(BM_Memcpy1MiB);

void BM_ReadFloatBlobArray1MiB(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredFloats();
    // Room for the floats plus 64 bytes to spare, allocated once so the read benchmark doesn't pay
    // for a heap allocation of this size per pass.
    std::vector<uint8_t> memory(kFloats * 4 + 64);
    for (auto _ : state)
    {
        // Built again in each pass, so every read starts with the whole buffer free. The blob
        // lives inside that buffer and is dropped without a separate free.
        roduziz::memory::InPlaceAllocator allocator(memory.data(), memory.size());
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(0, kMemTempAlloc);
        // Has to be set before Transfer, which takes the memory for m_Values from it.
        SetBlobAllocator(reader, &allocator);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        FloatBlob blob;
        blob.Transfer(reader);
        reader.GetCachedReader().Close();
        benchmark::DoNotOptimize(blob.m_Values.Get());
    }
    // Counts only the floats and leaves out the 4-byte count, as the memcpy benchmark does.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFloats * 4);
}
BENCHMARK(BM_ReadFloatBlobArray1MiB);

// 200 values: 40 positions, 40 rotations, 80 floats, 40 integers.
struct Values200
{
    // Backs all the arrays below, so the struct has no destructor of its own. None of the pointers
    // may be used once the struct is gone.
    roduziz::memory::ChainedAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant;
    ValueArray* accumulator;
    ValueArray* source;
    ValueArrayMask* written;
    ValueArrayMask* mask;
    ValueArrayWeight* weights;

    Values200()
    {
        // Every entry starts as a float and is given its real type in the loop. That must be
        // finished before the arrays and masks are created from this layout.
        constant = CreateValueArrayConstant(kFloatValue, 200, allocator);
        for (uint32_t i = 0; i < 200; ++i)
        {
            const uint32_t type = i < 40 ? kPositionValue : i < 80 ? kQuaternionValue : i < 160 ? kFloatValue : kIntValue;
            // The index stored is the position within the value's own type. Value 100 is a float
            // and the floats start at 80, so it gets 20; value 165 becomes integer 5.
            const uint32_t first = i < 40 ? 0 : i < 80 ? 40 : i < 160 ? 80 : 160;
            constant->m_ValueArray[i] = {i, type, i - first};
        }
        accumulator = CreateValueArray(constant, allocator);
        source = CreateValueArray(constant, allocator);
        written = CreateValueArrayMask(constant, allocator);
        mask = CreateValueArrayMask(constant, allocator);
        weights = CreateValueArrayWeight(constant, allocator);
        SetValueArrayMask(mask, true);
    }
};

void BM_AccumulateValueArray200(benchmark::State& state)
{
    Values200 v;
    // Read after the setup, so the counter shows only what the loop allocates. It is a total over
    // all iterations, not an average.
    const size_t before = gAllocations.load();
    for (auto _ : state)
    {
        // Each pass follows the order of a blend: clear the written mask, accumulate twice at 0.5
        // so the weights add up to 1, then finalize.
        ClearValueArrayMask(v.written);
        AccumulateValueArray(v.accumulator, v.weights, v.written, v.source, v.mask, 0.5f);
        AccumulateValueArray(v.accumulator, v.weights, v.written, v.source, v.mask, 0.5f);
        FinalizeValueArrayBlend(v.accumulator, v.written, v.weights, nullptr);
        benchmark::DoNotOptimize(v.accumulator->m_FloatValues.Get());
    }
    state.counters["allocations"] = double(gAllocations.load() - before);
}
BENCHMARK(BM_AccumulateValueArray200);

void BM_PlainLoop200(benchmark::State& state)
{
    // Four floats for each of the 200 values whatever its type, so the loop works through 800
    // floats.
    std::vector<float> accumulator(200 * 4), source(200 * 4, 1.0f);
    const size_t before = gAllocations.load();
    for (auto _ : state)
    {
        for (size_t i = 0; i < accumulator.size(); ++i)
            accumulator[i] += 0.5f * source[i];
        benchmark::DoNotOptimize(accumulator.data());
    }
    state.counters["allocations"] = double(gAllocations.load() - before);
}
BENCHMARK(BM_PlainLoop200);

const int kKeys = 1000;
const int kLookups = 10000;

// The multiplier is odd, so multiplying modulo 2^32 gives different paths for different indexes: 1
// gives 2654435761 and 2 wraps round to 1013904226.
uint32_t PathOf(int i)
{
    return uint32_t(i) * 2654435761u;
}

void BM_BindingKeyLookups(benchmark::State& state)
{
    GenericBindingKeyTable table(kKeys);
    for (int i = 0; i < kKeys; ++i)
    {
        GenericBindingKey key;
        key.path = PathOf(i);
        key.attribute = 0x1000u + uint32_t(i % 7);
        key.classID = 23;
        table.Insert(key, i);
    }
    std::vector<GenericBindingKey> probes(kLookups);
    for (int i = 0; i < kLookups; ++i)
    {
        // Probes run through indexes 0 to 1,999 five times, but only 0 to 999 were inserted, so
        // 5,000 look-ups hit and 5,000 miss.
        probes[size_t(i)].path = PathOf(i % (kKeys * 2));
        // Uses the wrapped index, as the insertion did. Probe 2,005 stands for key 5 and needs
        // attribute 0x1005; taking 2,005 % 7 would give 0x1003 and turn a hit into a miss.
        probes[size_t(i)].attribute = 0x1000u + uint32_t((i % (kKeys * 2)) % 7);
        probes[size_t(i)].classID = 23;
    }
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const GenericBindingKey& probe : probes)
            sum += table.Find(probe);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_BindingKeyLookups);

void BM_UnorderedMapLookups(benchmark::State& state)
{
    // Keyed by the path alone, so it hashes and compares 32 bits where the engine's table has
    // path, attribute and class to match.
    std::unordered_map<uint32_t, int> table;
    for (int i = 0; i < kKeys; ++i)
        table.emplace(PathOf(i), i);
    std::vector<uint32_t> probes(kLookups);
    for (int i = 0; i < kLookups; ++i)
        probes[size_t(i)] = PathOf(i % (kKeys * 2));
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (uint32_t probe : probes)
        {
            auto found = table.find(probe);
            // A miss adds -1. Summing the results keeps the look-ups from being optimized away.
            sum += found == table.end() ? -1 : found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_UnorderedMapLookups);
} // namespace

// A clip's rotation curve of 100,000 keys read by the plain reader against
// memcpy of the same stored bytes (target: within 2x).
namespace
{
const uint32_t kClipKeys = 100000;

// Built once like StoredFloats. Only the key times are set, rising by 0.01 from 0 to about 1,000;
// the other key fields keep their defaults.
const dynamic_array<uint8_t>& StoredRotationKeys()
{
    static dynamic_array<uint8_t> bytes;
    if (bytes.empty())
    {
        QuaternionCurveElement element;
        std::vector<QuaternionCurve::Keyframe> keys(kClipKeys);
        for (uint32_t i = 0; i < kClipKeys; ++i)
            keys[i].time = float(i) * 0.01f;
        element.curve.SetKeys(keys.data(), keys.size());
        element.path = "root/spine/arm";
        WriteValueToBytes(element, bytes, 0);
    }
    return bytes;
}

void BM_MemcpyClipKeys(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredRotationKeys();
    // Covers the whole stored record, including the path string and whatever else surrounds the
    // keys, because the reader goes through all of it too.
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), bytes.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyClipKeys);

void BM_ReadClipKeys(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredRotationKeys();
    // Kept outside the loop, so from the second pass on the reader fills a curve that already
    // holds 100,000 keys.
    QuaternionCurveElement element;
    for (auto _ : state)
    {
        ReadValueFromBytes(element, bytes, 0);
        benchmark::DoNotOptimize(element.curve.GetKeyCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadClipKeys);
} // namespace
