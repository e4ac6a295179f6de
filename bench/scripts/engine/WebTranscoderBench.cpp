// WWWTranscoder's escaping against its input size, and WWW.UnEscapeURL with
// nothing to decode:
//   URL encode and decode at 1 KiB and 10 KiB (target: 10x input, at most 12x time),
//   the script-facing forms over byte arrays likewise;
//   UnEscapeURL of a plain URL (target: no object made per call), next to a
//   bare search of the text for '%' and '+'.
#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/Export/EngineCallRegistry.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/ScriptDomainScope.h"

namespace
{
struct EngineDomain
{
    testsupport::ScriptDomainScope domain{"web bench"};
    EngineDomain()
    {
        RegisterScriptInternalCalls();
        RegisterEngineApiModule();
        domain.Open("VororEngine.dll");
    }
};

std::string Input(size_t size)
{
    static const std::string kPiece = "name=caf\xC3\xA9 & co/%+x~";
    std::string s;
    while (s.size() < size)
        s += kPiece;
    s.resize(size);
    return s;
}

std::string Encoded(size_t size)
{
    std::string out;
    VororEngine::WWWTranscoder::EncodeBytes(Input(size), '%', '+', VororEngine::WWWTranscoder::kUrlForbidden, false, out);
    return out;
}

void BM_URLEncodeBytes(benchmark::State& state)
{
    const std::string input = Input(size_t(state.range(0)));
    std::string out;
    for (auto _ : state)
    {
        VororEngine::WWWTranscoder::EncodeBytes(input, '%', '+', VororEngine::WWWTranscoder::kUrlForbidden, false, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_URLEncodeBytes)->Arg(1024)->Arg(10240);

void BM_URLDecodeBytes(benchmark::State& state)
{
    const std::string input = Encoded(size_t(state.range(0)));
    std::string out;
    for (auto _ : state)
    {
        VororEngine::WWWTranscoder::DecodeBytes(input, '%', '+', out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_URLDecodeBytes)->Arg(1024)->Arg(10240);

ScriptRuntime::Array* RootedBytes(const std::string& bytes)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(ScriptRuntime::ArrayData(a)));
    ScriptRuntime::NewGCHandle(a, ScriptRuntime::kHandleStrong);
    return a;
}

// The arrays each call makes are collected between iterations, outside the timing.
template <class Call> void MeasureScriptForm(benchmark::State& state, size_t inputSize, Call call)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(call());
        state.PauseTiming();
        ScriptRuntime::SafePoint();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputSize));
}

void BM_URLEncodeScript(benchmark::State& state)
{
    const EngineDomain engine;
    ScriptRuntime::Array* input = RootedBytes(Input(size_t(state.range(0))));
    MeasureScriptForm(state, size_t(state.range(0)), [&] { return VororEngine::WWWTranscoder::URLEncode(input); });
}
BENCHMARK(BM_URLEncodeScript)->Arg(1024)->Arg(10240);

void BM_URLDecodeScript(benchmark::State& state)
{
    const EngineDomain engine;
    const std::string encoded = Encoded(size_t(state.range(0)));
    ScriptRuntime::Array* input = RootedBytes(encoded);
    MeasureScriptForm(state, encoded.size(), [&] { return VororEngine::WWWTranscoder::Decode(input, '%', '+'); });
}
BENCHMARK(BM_URLDecodeScript)->Arg(1024)->Arg(10240);

void BM_UnEscapeURLNothingToDecode(benchmark::State& state)
{
    const EngineDomain engine;
    ScriptRuntime::String* url = ScriptRuntime::NewString("http://example.com/a/long/path/without/escapes/index.html?x=1");
    ScriptRuntime::NewGCHandle(url, ScriptRuntime::kHandleStrong);
    VororEngine::WWW::UnEscapeURL(url); // the shared UTF-8 encoding exists from here on
    const size_t before = ScriptRuntime::GetHeapStats().liveObjects;
    for (auto _ : state)
        benchmark::DoNotOptimize(VororEngine::WWW::UnEscapeURL(url));
    state.counters["objects_per_call"] = benchmark::Counter(double(ScriptRuntime::GetHeapStats().liveObjects - before) / double(state.iterations()));
}
BENCHMARK(BM_UnEscapeURLNothingToDecode);

void BM_PlainSearchBaseline(benchmark::State& state)
{
    const EngineDomain engine;
    ScriptRuntime::String* url = ScriptRuntime::NewString("http://example.com/a/long/path/without/escapes/index.html?x=1");
    ScriptRuntime::NewGCHandle(url, ScriptRuntime::kHandleStrong);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptRuntime::StringView(url).find_first_of(u"%+"));
}
BENCHMARK(BM_PlainSearchBaseline);
} // namespace
