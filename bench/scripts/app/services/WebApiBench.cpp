// A web API list answer of 100 cloud slot records read as the client reads
// it (the envelope, the array cut out and wrapped, the records made) against
// RapidJSON parsing the same text into a document. Target: within 2x.
// Garbage is collected outside the timed part, as the player does once a frame.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/ScriptDomainScope.h"

namespace
{
constexpr int kRecords = 100;

std::string ListAnswer()
{
    std::string text = R"({"status": 200, "code": 0, "message": "", "data": [)";
    for (int i = 0; i < kRecords; ++i)
    {
        if (i) text += ", ";
        text += R"({"id": "slot-record-)" + std::to_string(i) + R"(", "slot": )" + std::to_string(i % 3) +
                R"(, "time": "2026-12-18T06:00:00Z", "label": "Level )" + std::to_string(i) +
                R"(", "digest": "0123456789abcdef0123456789abcdef", "url": "https://storage.example/)" + std::to_string(i) + "\"}";
    }
    return text + "]}";
}

struct WebApiScriptSide
{
    testsupport::ScriptDomainScope domain{"web-api-bench"};
    ScriptRuntime::Class* status = nullptr;
    ScriptRuntime::Class* wrapper = nullptr;
    WebApiScriptSide()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        ScriptRuntime::Image* app = domain.Open(Kavrim::kAppAssembly);
        status = ScriptRuntime::FindClass(app, Kavrim::kAppNamespace, "StatusEnvelope");
        wrapper = ScriptRuntime::FindClass(app, Kavrim::kAppNamespace, "CloudSlotArray");
    }
};

void BM_ReadListAnswer(benchmark::State& state)
{
    const WebApiScriptSide side;
    const std::string answer = ListAnswer();
    std::string wrapped;
    int64_t made = 0;
    for (auto _ : state)
    {
        ScriptRuntime::Object* envelope = Kavrim::ReadRecordText(answer, side.status);
        Kavrim::ExtractArrayObject(answer, "data", wrapped);
        auto* list = static_cast<Kavrim::RecordArrayWrapper*>(Kavrim::ReadRecordText(wrapped, side.wrapper));
        benchmark::DoNotOptimize(envelope);
        made += ScriptRuntime::GetArrayLength(list->records);
        if ((state.iterations() & 63) == 0)
        {
            state.PauseTiming();
            ScriptRuntime::CollectGarbage();
            state.ResumeTiming();
        }
    }
    if (made != int64_t(state.iterations()) * kRecords) state.SkipWithError("records missing");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer.size()));
}
BENCHMARK(BM_ReadListAnswer);

// Where the time goes: one parse of the answer into the app's JSON tree.
void BM_JsonKitTree(benchmark::State& state)
{
    const std::string answer = ListAnswer();
    for (auto _ : state)
    {
        JsonKit::Value tree;
        benchmark::DoNotOptimize(JsonKit::Parse(answer, tree));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer.size()));
}
BENCHMARK(BM_JsonKitTree);

void BM_RapidJsonDocument(benchmark::State& state)
{
    const std::string answer = ListAnswer();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(answer.c_str(), answer.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer.size()));
}
BENCHMARK(BM_RapidJsonDocument);
} // namespace

BENCHMARK_MAIN();
