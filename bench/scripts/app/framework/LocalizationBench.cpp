// Localization.Get over 1,000 keys against a std::unordered_map lookup of the
// same keys (target: within 2x), and reading a 2,000-row table with the
// CsvReader against splitting it with std::getline (target: within 3x).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/CsvReader.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/ScriptDomainScope.h"

namespace
{
constexpr int kKeys = 1000;
constexpr int kRows = 2000;

// Every row quotes its French cell because that cell contains a comma. Row 5 reads menu.item5,Item
// 5,"Objet, 5",Predmet 5, which is four cells to a reader that honours quotes. The header comes on
// top of the row count.
std::string Table(int rows)
{
    std::string text = "KEY,English,French,Russian\n";
    for (int i = 0; i < rows; ++i)
        text += "menu.item" + std::to_string(i) + ",Item " + std::to_string(i) + ",\"Objet, " + std::to_string(i) + "\",Predmet " +
                std::to_string(i) + "\n";
    return text;
}

// Holds the script objects both script benchmarks read. The domain is the first member, so it
// exists before the constructor body creates anything in it and is destroyed last.
struct LocalizationScriptSide
{
    testsupport::ScriptDomainScope domain{"localization-bench"};
    ScriptRuntime::Array* keys = nullptr; // string[]
    ScriptRuntime::String* table = nullptr;
    ScriptRuntime::String* escape = nullptr;

    LocalizationScriptSide()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        ScriptRuntime::Image* app = domain.Open(Kavrim::kAppAssembly);
        // Run before the statics below are assigned, so that static initialisation cannot come
        // later and replace them.
        ScriptRuntime::RunClassConstructor(ScriptRuntime::FindClass(app, Kavrim::kAppNamespace, "Localization"));
        escape = ScriptRuntime::NewString(Kavrim::kCsvEscape);
        // The handle roots the object for the collector, so its life does not depend on this
        // struct's native pointer.
        ScriptRuntime::NewGCHandle(escape, ScriptRuntime::kHandleStrong);
        const std::string text = Table(kKeys);
        Kavrim::Localization::csvTable = Kavrim::CsvReader::ReadTable(ScriptRuntime::NewString(text.c_str()), false, u',', u'"', escape);
        Kavrim::Localization::columnIndex = 1;
        Kavrim::Localization::currentLanguage = Kavrim::AppLanguage_French;
        keys = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), kKeys);
        // Rooted before the loop fills it, so each new string is reachable through the array while
        // the following ones are allocated.
        ScriptRuntime::NewGCHandle(keys, ScriptRuntime::kHandleStrong);
        for (int i = 0; i < kKeys; ++i)
            ScriptRuntime::ArrayAt<ScriptRuntime::String*>(keys, i) = ScriptRuntime::NewString(("menu.item" + std::to_string(i)).c_str());
        // This larger table stays unparsed text, since parsing it is what the read benchmark
        // times. Lookups use the 1,000-key table above.
        const std::string big = Table(kRows);
        table = ScriptRuntime::NewString(big.c_str());
        ScriptRuntime::NewGCHandle(table, ScriptRuntime::kHandleStrong);
    }
};

void BM_LocalizationGet_UnorderedMap(benchmark::State& state)
{
    std::unordered_map<std::string, std::vector<std::string>> table;
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i)
    {
        keys.push_back("menu.item" + std::to_string(i));
        table[keys.back()] = {"Item", "Objet", "Predmet"};
    }
    for (auto _ : state)
        for (const std::string& key : keys)
        {
            // Hits and misses both yield a pointer without copying text, so the loop measures
            // hashing and comparison only.
            auto it = table.find(key);
            benchmark::DoNotOptimize(it == table.end() ? key.data() : it->second[1].data());
        }
    // One iteration looks up all 1,000 keys, so counting items makes the reported rate one per
    // lookup.
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LocalizationGet_UnorderedMap);

void BM_LocalizationGet_Script(benchmark::State& state)
{
    // Built ahead of the loop, which keeps parsing and key creation out of the timing.
    const LocalizationScriptSide s;
    for (auto _ : state)
        for (int i = 0; i < kKeys; ++i)
            benchmark::DoNotOptimize(Kavrim::Localization::Get(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(s.keys, i)));
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LocalizationGet_Script);

void BM_ReadTable_Getline(benchmark::State& state)
{
    const std::string text = Table(kRows);
    for (auto _ : state)
    {
        // The stream copies the whole text, and that copy is part of the measured time.
        std::istringstream in(text);
        std::string line;
        std::unordered_map<std::string, std::vector<std::string>> rows;
        while (std::getline(in, line))
        {
            std::vector<std::string> cells;
            std::istringstream cellsIn(line);
            std::string cell;
            // Splits at every comma, quoted or not, so row 5 becomes five cells here, with "Objet
            // and 5" apart. It is a plain cost baseline, not an equal parse.
            while (std::getline(cellsIn, cell, ','))
                cells.push_back(cell);
            // Copied rather than moved, so the stored row keeps its key as first cell. A line
            // without cells would go under the empty key.
            std::string key = cells.empty() ? std::string() : cells.front();
            rows[key] = std::move(cells);
        }
        // The header is stored like any row, giving 2,001 entries.
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_ReadTable_Getline);

void BM_ReadTable_Script(benchmark::State& state)
{
    const LocalizationScriptSide s;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Kavrim::CsvReader::ReadTable(s.table, false, u',', u'"', s.escape));
        // Each pass leaves a parsed table that nothing here keeps. The input text and escape
        // string survive the collection through their strong handles.
        state.PauseTiming();
        ScriptRuntime::CollectGarbage(); // the engine's once-a-frame collection, outside the timing
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadTable_Script);
} // namespace
