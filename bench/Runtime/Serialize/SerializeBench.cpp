// Sequential cached reads against plain memcpy, and type-tree-driven reading
// of many small objects against a hand-written reader of the same layout.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
// 16 MiB, or 16,777,216 bytes. It is a multiple of 8, 4096 and 65536, so the loops that step by
// those sizes end exactly at the end of the data.
const size_t kBytes = 16 << 20;

dynamic_array<uint8_t>& Data()
{
    static dynamic_array<uint8_t> data;
    if (data.empty())
    {
        data.resize_uninitialized(kBytes);
        // The resize leaves the bytes unset, so this loop must write each one. The product is cut
        // to its low byte: index 9 gives 279 - 256 = 23.
        for (size_t i = 0; i < kBytes; ++i)
            data[i] = static_cast<uint8_t>(i * 31);
    }
    return data;
}

void BM_Memcpy(benchmark::State& state)
{
    dynamic_array<uint8_t>& data = Data();
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state)
    {
        std::memcpy(out.data(), data.data(), kBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_Memcpy);

void BM_CachedReaderBulk(benchmark::State& state)
{
    dynamic_array<uint8_t>& data = Data();
    std::vector<uint8_t> out(kBytes);
    // Must divide kBytes, otherwise the last ReadBulk would write past the end of the output. A
    // piece of 4096 makes 4096 reads per iteration, and 65536 makes 256.
    const size_t piece = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        // Cache and reader are made anew in each iteration, so opening and closing are timed as
        // well, spread over 16 MiB.
        MemoryCacheReader cache(data);
        CachedReader reader;
        reader.Open(&cache, 0, kBytes);
        for (size_t at = 0; at < kBytes; at += piece)
            reader.ReadBulk(out.data() + at, piece);
        reader.Close();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_CachedReaderBulk)->Arg(4096)->Arg(65536);

// Small values through the inline fast path.
void BM_CachedReaderValues(benchmark::State& state)
{
    dynamic_array<uint8_t>& data = Data();
    for (auto _ : state)
    {
        MemoryCacheReader cache(data);
        CachedReader reader;
        reader.Open(&cache, 0, kBytes);
        uint64_t sum = 0;
        // Reads 2,097,152 values per iteration. The sum may wrap, which is well defined for
        // unsigned integers; it exists only to make use of the values.
        for (size_t at = 0; at < kBytes; at += 8)
        {
            uint64_t v;
            reader.ReadValue(&v, 8);
            sum += v;
        }
        reader.Close();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_CachedReaderValues);

void BM_MemcpyValues(benchmark::State& state)
{
    dynamic_array<uint8_t>& data = Data();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (size_t at = 0; at < kBytes; at += 8)
        {
            uint64_t v;
            std::memcpy(&v, data.data() + at, 8);
            // Forces each value to be produced by itself, so the compiler cannot turn the loop
            // into wide vector loads that a value-by-value reader could not match.
            benchmark::DoNotOptimize(v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyValues);

// A record of mixed field sizes. The fields a to d take 4 + 4 + 2 + 1 = 11 bytes, the alignment
// pads them to 12, and e brings the record to 20.
struct Small
{
    int32_t a = 0;
    float b = 0;
    int16_t c = 0;
    uint8_t d = 0;
    int64_t e = 0;
    static const char* GetTypeString() { return "Small"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& t)
    {
        // The order of these calls is the stored layout. BM_HandReadSmallObjects repeats it by
        // hand, so the two must change together.
        t.Transfer(a, "a");
        t.Transfer(b, "b");
        t.Transfer(c, "c");
        t.Transfer(d, "d");
        t.Align();
        t.Transfer(e, "e");
    }
};

const size_t kObjects = 100000;

struct SmallObjects
{
    dynamic_array<uint8_t> bytes;
    std::vector<size_t> starts;
    size_t size = 0;
    TypeTree tree;
    SmallObjects()
    {
        Small s;
        GenerateTypeTreeOf(s, tree, 0);
        dynamic_array<uint8_t> one;
        for (size_t i = 0; i < kObjects; ++i)
        {
            s.a = int32_t(i);
            s.b = float(i) * 0.5f;
            // The narrow fields wrap as i grows: 40000 is stored in c as -25536, and 300 in d as
            // 44.
            s.c = int16_t(i);
            s.d = uint8_t(i);
            s.e = int64_t(i) << 20;
            WriteValueToBytes(s, one, 0);
            starts.push_back(bytes.size());
            // The last record's length serves for all of them, which holds because Small has only
            // fields of fixed size.
            size = one.size();
            for (uint8_t byte : one)
                bytes.push_back(byte);
        }
    }
};

SmallObjects& Objects()
{
    static SmallObjects objects;
    return objects;
}

void BM_TypeTreeReadSmallObjects(benchmark::State& state)
{
    SmallObjects& objects = Objects();
    // One cache serves the whole run here, while a reader is built for every object, so the cost
    // of starting a read counts in full.
    MemoryCacheReader cache(objects.bytes);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t start : objects.starts)
        {
            Small s;
            TypeTreeReader reader(objects.tree.Root(), &cache, start, objects.size, 0, kMemTempAlloc);
            TransferRoot(s, reader);
            // b is read but left out of the sum, as in the hand-written reader, so both loops do
            // the same arithmetic.
            sum += s.a + s.c + s.d + s.e;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_TypeTreeReadSmallObjects);

// The same layout read by hand: what the type tree spares a class's author.
void BM_HandReadSmallObjects(benchmark::State& state)
{
    SmallObjects& objects = Objects();
    MemoryCacheReader cache(objects.bytes);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t start : objects.starts)
        {
            Small s;
            CachedReader reader;
            reader.Open(&cache, start, objects.size);
            reader.ReadValue(&s.a, 4);
            reader.ReadValue(&s.b, 4);
            reader.ReadValue(&s.c, 2);
            reader.ReadValue(&s.d, 1);
            // Skips the padding byte after d, from offset 11 to 12. Without it e would be read one
            // byte early. Records start at multiples of 20, so the result is the same whether the
            // position is counted from the record or from the whole buffer.
            reader.Align4();
            reader.ReadValue(&s.e, 8);
            reader.Close();
            sum += s.a + s.c + s.d + s.e;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_HandReadSmallObjects);
}
