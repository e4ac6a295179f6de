/*
 * Times an IMGUI repaint of 100 labels, with a recording device standing in for a real one. One
 * behaviour draws all the labels when the dispatcher repaints. An untimed repaint fills the text
 * generator cache, and the growth of that cache over the timed loop gives the number of new
 * layouts. The device and the text interface are globals, set before the first repaint and cleared
 * at the end.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/Runtime/TextRendering/TextureFontSupport.h"

// Target: a steady repaint of 100 labels makes no new text layouts after the
// first repaint ("newLayouts" stays 0): every label finds its laid-out text in
// the text module's cache.

namespace
{
constexpr int kLabels = 100;

class Labels : public IGUIBehaviour
{
public:
    // The texts run from "Label 0" to "Label 99", all different, so no two labels can share a
    // layout by having equal text. They are built once, which keeps string work out of the
    // repaints.
    explicit Labels(const GUIStyle& style) : m_Style(style)
    {
        for (int i = 0; i < kLabels; ++i)
        {
            const std::string text = "Label " + std::to_string(i);
            m_Contents.emplace_back();
            m_Contents.back().text.assign(text.begin(), text.end());
        }
    }
    bool DoGUI(GUIDisplayState& state, bool) override
    {
        return RunOnGUI(state, controlIDs, [&] {
            for (int i = 0; i < kLabels; ++i)
                GUIDoLabel(state, GUIRect{10.f, 20.f * static_cast<float>(i), 200.f, 18.f}, m_Contents[static_cast<size_t>(i)], m_Style);
            return true;
        });
    }

private:
    // Held by reference: the style must outlive this object.
    const GUIStyle& m_Style;
    std::vector<GUIContentRecord> m_Contents;
};

void RepaintLabels(benchmark::State& state)
{
    StartObjectModel(nullptr, [] { (void)&TextRendering::gFontClass; });
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    static TextRendering::TextRenderingModule text;
    SetTextRenderingInterface(&text);
    // The frame count stays at 0, so to the text code all repaints fall in the same frame.
    TextRendering::SetTextFrameCountSource([] { return 0; });

    auto* font = static_cast<TextRendering::Font*>(Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemFont, kCreateObjectDefault));
    MakeTextureFont(*font);
    GUIStyle style;
    style.font.instanceID = font->GetInstanceID();
    Labels labels(style);
    GUIDispatcher dispatcher;
    dispatcher.Register(&labels);

    dispatcher.RepaintDisplay(0);
    const size_t layouts = TextRendering::GetGeneratorCacheSize();
    for (auto _ : state)
        dispatcher.RepaintDisplay(0);
    state.counters["layouts"] = static_cast<double>(layouts);
    state.counters["newLayouts"] = static_cast<double>(TextRendering::GetGeneratorCacheSize() - layouts);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLabels);

    // Order matters: the labels leave the dispatcher while both exist, cached layouts go before
    // the font they were made with, and the global device pointer is cleared before the local
    // device dies.
    dispatcher.Unregister(&labels);
    TextRendering::ClearGeneratorCache();
    SetTextRenderingInterface(nullptr);
    Object::DestroySingle(font);
    SetGfxDevice(nullptr);
}
} // namespace

BENCHMARK(RepaintLabels);

BENCHMARK_MAIN();
