// A dynamic font's glyph requests: the first renders every glyph; a repeated
// one renders none and should cost at most 5% of the first.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/TextRendering/Font.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// The attribute keeps the compiler from dropping this otherwise unused pointer, and the pointer
// makes the linker keep the font class's definition.
[[gnu::used]] ModuleClassRegistrar* const kFontClassRegistrar = &TextRendering::gFontClass;

const std::u16string kText = u"The quick brown fox jumps over the lazy dog. 0123456789 THE QUICK BROWN FOX!";

// Starts the object model and installs the device on the first call only, then makes a new font on
// each call. The caller destroys the font with Object::DestroySingle.
TextRendering::Font* MakeFont()
{
    // Static because SetGfxDevice is given its address, which must stay valid through both
    // benchmarks.
    static RecordingGfxDevice device;
    static bool started = false;
    if (!started)
    {
        started = true;
        RunStaticInitializers();
        StartObjectModel();
        SetGfxDevice(&device);
    }
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemFont, kCreateObjectDefault));
    TextRendering::FontImpl& f = font->GetImpl();
    f.m_ConvertCase = TextRendering::kFontConvertCaseDynamic;
    f.m_FontSize = 16;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    // If the file cannot be opened, the two iterators compare equal at once and the font data is
    // left empty, with no error raised here.
    f.m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    f.m_FontNames.push_back(core::string("DejaVu Sans", kMemFont));
    // Called after the fields are filled in, so that it finds the font data, size and name in
    // place.
    font->Awake(kAwakeCreated);
    return font;
}

void BM_GlyphFirstRequest(benchmark::State& state)
{
    TextRendering::Font* font = MakeFont();
    size_t rendered = 0;
    for (auto _ : state)
    {
        // Emptying the cache is kept out of the timing; it makes each pass a first request again.
        state.PauseTiming();
        font->ResetCachedTexture();
        const size_t before = font->GetImpl().GetRenderedGlyphCount();
        state.ResumeTiming();
        font->GetImpl().RequestCharactersInTexture(kText.data(), kText.size(), 16, 0, 1.f, 1);
        // Overwritten on each pass, so the counter shows the glyphs of the last request and not a
        // total.
        rendered = font->GetImpl().GetRenderedGlyphCount() - before;
    }
    state.counters["glyphs rendered"] = double(rendered);
    Object::DestroySingle(font);
}
BENCHMARK(BM_GlyphFirstRequest);

void BM_GlyphRepeatedRequest(benchmark::State& state)
{
    TextRendering::Font* font = MakeFont();
    // The warm-up request renders the glyphs; the count taken after it leaves only what the
    // repeated requests add.
    font->GetImpl().RequestCharactersInTexture(kText.data(), kText.size(), 16, 0, 1.f, 1);
    const size_t before = font->GetImpl().GetRenderedGlyphCount();
    // The warm-up used frame 1, so the loop goes on from 2 and each request carries a new frame
    // number.
    int32_t frame = 2;
    for (auto _ : state)
        font->GetImpl().RequestCharactersInTexture(kText.data(), kText.size(), 16, 0, 1.f, frame++);
    state.counters["glyphs rendered"] = double(font->GetImpl().GetRenderedGlyphCount() - before);
    Object::DestroySingle(font);
}
BENCHMARK(BM_GlyphRepeatedRequest);
} // namespace
