// JSON of 10^4 script objects against RapidJSON's DOM alone on the same texts:
// the engine's writing and reading should stay within twice the DOM's time.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Serialization/JsonSerialization.h"
#include "tests/Runtime/Scripting/Serialization/SerializationScripts.h"

namespace
{
namespace SR = ScriptRuntime;
using SerializationScripts::Example;
using SerializationScripts::Inner;

constexpr int kObjects = 10000;

ScriptingClassPtr ExampleClass() { return Scripting::FindClass("SerializationTests.dll", "SerTests", "Example"); }

// The script objects and their JSON texts, kept at matching indices: texts[i] was written from
// objects[i]. The reading benchmark relies on that pairing.
struct Objects
{
    std::vector<uint32_t> handles; // keeps the objects alive across safe points
    std::vector<Example*> objects;
    std::vector<std::string> texts;

    Objects()
    {
        SerializationScripts::StartSerializationScripting();
        ScriptingClassPtr inner = Scripting::FindClass("SerializationTests.dll", "SerTests", "Inner");
        for (int i = 0; i < kObjects; ++i)
        {
            auto* e = reinterpret_cast<Example*>(SR::NewObject(ExampleClass()));
            e->a = i;
            e->b = reinterpret_cast<Inner*>(SR::NewObject(inner));
            // The values depend on i, so the texts differ. Object 3 holds a = 3, b.x = -3 and c =
            // 0, 3, 6, up to 21. The largest element, 9999 * 7 = 69,993, fits an int32_t.
            e->b->x = -i;
            e->c = SR::NewArray(SR::FindCorlibClass("System", "Int32"), 8);
            for (int k = 0; k < 8; ++k)
                SR::ArrayAt<int32_t>(e->c, k) = i * k;
            // The raw pointers in the objects vector do not keep anything alive by themselves.
            // This strong handle does so for e and, through its fields, for b and c. The handles
            // are not freed, so the objects last as long as the process.
            handles.push_back(SR::NewGCHandle(e, SR::kHandleStrong));
            objects.push_back(e);
            std::string text;
            ManagedSerialization::ToJson(e, ExampleClass(), nullptr, false, text);
            texts.push_back(text);
        }
    }
};

// The first caller pays for building all the objects, so each benchmark takes the reference before
// its timed loop.
Objects& Data()
{
    static Objects data;
    return data;
}

void BM_ScriptObjectsToJson(benchmark::State& state)
{
    Objects& d = Data();
    std::string text;
    for (auto _ : state)
        for (Example* e : d.objects)
        {
            ManagedSerialization::ToJson(e, ExampleClass(), nullptr, false, text);
            benchmark::DoNotOptimize(text.data());
        }
}
BENCHMARK(BM_ScriptObjectsToJson)->Unit(benchmark::kMillisecond);

void BM_ScriptObjectsFromJson(benchmark::State& state)
{
    Objects& d = Data();
    // Each object is overwritten from the text it produced itself, so its values end as they began
    // and the writing benchmark can run before or after this one.
    for (auto _ : state)
        for (int i = 0; i < kObjects; ++i)
            ManagedSerialization::FromJsonOverwrite(d.texts[size_t(i)].data(), d.texts[size_t(i)].size(), d.objects[size_t(i)], ExampleClass(), nullptr);
}
BENCHMARK(BM_ScriptObjectsFromJson)->Unit(benchmark::kMillisecond);

// The baseline: parse each text into a DOM and write the DOM back.
void BM_RapidJsonDomAlone(benchmark::State& state)
{
    Objects& d = Data();
    for (auto _ : state)
        for (const std::string& text : d.texts)
        {
            // The document and buffer are new for each text, so their allocation and release are
            // part of the baseline. One pass both parses and writes; compare it with the sum of
            // the two benchmarks above, not with either alone.
            rapidjson::Document document;
            document.Parse(text.data(), text.size());
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document.Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
        }
}
BENCHMARK(BM_RapidJsonDomAlone)->Unit(benchmark::kMillisecond);
} // namespace
