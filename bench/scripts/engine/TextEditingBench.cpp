// The text editor's word moves over texts of 1,000 and 10,000 words (linear:
// 10x the text within 12x the time), and an unchanged TextGenerator.Populate
// against the settings comparison alone (within 2x, no engine call).
#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/Export/EngineCallRegistry.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineFonts.h"
#include "scripts/engine/EngineGUI.h"
#include "tests/support/EngineCallDouble.h"

using namespace VororEngine;

namespace
{
// Each benchmark run opens its own script domain here and shuts it down at the end, which lets the
// library call the same function again with a fresh one. The word-move benchmark drives a real
// TextEditor across a generated text and back. The Populate pair shares one body and replaces
// three engine calls with doubles, two of which count their calls, so the run shows whether the
// engine was reached.
void OpenEngineApi(const char* name)
{
    RegisterScriptInternalCalls();
    RegisterEngineApiModule();
    ScriptRuntime::CreateRootDomain(name);
    ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
}

// Works only after OpenEngineApi, since it searches an image that is already loaded.
ScriptRuntime::Class* EngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

void BM_WordMovesAcrossTheText(benchmark::State& state)
{
    OpenEngineApi("TextEditingBench");
    std::string text;
    // Seven words make 37 characters: six of "word " and one "don't," with a line break. So 1,000
    // words give 5,284 characters and 10,000 give 52,856. The apostrophe, comma and break give the
    // word moves more than spaces to cross.
    for (int64_t i = 0; i < state.range(0); ++i)
        text += i % 7 == 6 ? "don't,\n" : "word ";
    auto* editor = static_cast<TextEditor*>(ScriptRuntime::NewObject(EngineClass("TextEditor")));
    editor->Constructor();
    const uint32_t keep = ScriptRuntime::NewGCHandle(editor, ScriptRuntime::kHandleStrong);
    editor->set_text(ScriptRuntime::NewString(text.c_str()));
    // The byte count serves as the last cursor index because the text is plain ASCII, one
    // character per byte.
    const int32_t n = int32_t(text.size());
    for (auto _ : state)
    {
        // Cursor and selection both go back to 0, so each round starts at the front with nothing
        // selected.
        editor->set_cursorIndex(0);
        editor->set_selectIndex(0);
        // Each move has to advance the cursor, and the last one has to land on n, or the loop
        // would not end. The way back needs the same down to 0.
        while (editor->get_cursorIndex() < n)
            editor->MoveToStartOfNextWord();
        while (editor->get_cursorIndex() > 0)
            editor->MoveWordLeft();
        benchmark::DoNotOptimize(editor->get_cursorIndex());
    }
    state.SetItemsProcessed(state.iterations() * n);
    ScriptRuntime::FreeGCHandle(keep);
    ScriptRuntime::Shutdown();
}
BENCHMARK(BM_WordMovesAcrossTheText)->Arg(1000)->Arg(10000);

int64_t g_EngineCalls = 0;
// Only its address matters: it gives the font a non-null native pointer without a real font behind
// it.
char g_FontRecord[16];
void BenchInit(ScriptRuntime::Object*) {}
// The parameters must match the engine call this stands in for, as the script side calls it
// through that signature. It reports success with error 0.
bool BenchPopulate(ScriptRuntime::Object*, ScriptRuntime::String*, ScriptRuntime::Object*, Color*, int32_t, float, float, int32_t, bool, bool,
    int32_t, int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool, bool, uint32_t* error)
{
    ++g_EngineCalls;
    *error = 0;
    return true;
}
bool BenchDynamic(ScriptRuntime::Object*)
{
    ++g_EngineCalls;
    return true;
}

TextGenerationSettings BenchSettings(Font* font)
{
    // Value initialisation zeroes every field not set below, so the comparison reads no stray
    // values.
    TextGenerationSettings s{};
    s.font = font;
    s.color = Color{ 1, 1, 1, 1 };
    s.fontSize = 14;
    s.lineSpacing = 1;
    s.scaleFactor = 1;
    s.generationExtents = Vector2{ 160, 30 };
    s.pivot = Vector2{ 0.5f, 0.5f };
    return s;
}

// Populate (true) or the settings comparison it makes (false).
void RunUnchangedPopulate(benchmark::State& state, bool populate)
{
    OpenEngineApi("PopulateBench");
    // The doubles go in after the engine's own calls are registered and before the generator is
    // constructed and first populated.
    ScriptRuntime::AddInternalCall("VororEngine.TextGenerator::Init", EngineDouble::Double<&BenchInit>());
    ScriptRuntime::AddInternalCall("VororEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", EngineDouble::Double<&BenchPopulate>());
    ScriptRuntime::AddInternalCall("VororEngine.Font::get_dynamic", EngineDouble::Double<&BenchDynamic>());
    auto* generator = static_cast<TextGenerator*>(ScriptRuntime::NewObject(EngineClass("TextGenerator")));
    generator->Constructor();
    auto* font = static_cast<Font*>(ScriptRuntime::NewObject(EngineClass("Font")));
    font->m_CachedPtr = g_FontRecord;
    const uint32_t keep = ScriptRuntime::NewGCHandle(generator, ScriptRuntime::kHandleStrong);
    const uint32_t keepFont = ScriptRuntime::NewGCHandle(font, ScriptRuntime::kHandleStrong);
    ScriptRuntime::String* text = ScriptRuntime::NewString("Score: 12,345");
    const TextGenerationSettings settings = BenchSettings(font);
    // This first call stores the text and settings, so the timed ones find nothing changed. The
    // counter is cleared after it to leave its engine calls out.
    generator->Populate(text, settings);
    g_EngineCalls = 0;
    for (auto _ : state)
    {
        if (populate)
            benchmark::DoNotOptimize(generator->Populate(text, settings));
        else
            benchmark::DoNotOptimize(generator->m_LastSettings.Equals(settings));
    }
    // A total for the whole run, not a rate, so a single engine call in the loop would show.
    state.counters["engineCalls"] = double(g_EngineCalls);
    ScriptRuntime::FreeGCHandle(keep);
    ScriptRuntime::FreeGCHandle(keepFont);
    ScriptRuntime::Shutdown();
}
void BM_SettingsComparison(benchmark::State& state) { RunUnchangedPopulate(state, false); }
void BM_UnchangedPopulate(benchmark::State& state) { RunUnchangedPopulate(state, true); }
BENCHMARK(BM_SettingsComparison);
BENCHMARK(BM_UnchangedPopulate);
} // namespace
