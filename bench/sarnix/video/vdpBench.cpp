// Lines rendered per second for busy scenes: both planes filled with random
// patterns and scrolled per line, and 80 sprites. The busy scene has 16x16
// sprites and one plane cell in eight of high priority; the heavy one 32x32
// sprites (ten a line) and one cell in four, so every pass runs in earnest.
// Budget: at 20x real time a frame has 1/1200 s, video should stay well
// under a quarter of it (224 lines in about 208 microseconds).
#include <benchmark/benchmark.h>

#include <random>

#include "tests/sarnix/video/vdpHarness.h"

namespace
{

void buildScene(bool shadow, bool heavy)
{
    using vdptest::Harness;
    std::mt19937 rng(7);
    Harness::standardMode(true);
    if (shadow) Harness::reg(12, 0x89);
    Harness::reg(11, 0x03); // per-line H-scroll
    for (int i = 0; i < 64; ++i)
        Harness::writeCram(i, uint16_t(rng() & 0xEEE));
    // 256 patterns of random pixels, a quarter of them transparent.
    std::vector<uint16_t> words(256 * 16);
    for (auto& w : words)
    {
        w = uint16_t(rng());
        if ((rng() & 3) == 0) w = 0;
    }
    Harness::writeVram(0x0000, words);
    // Planes A and B: random patterns, palettes, flips; one cell in four high priority.
    for (uint32_t base : {0xC000u, 0xE000u})
    {
        std::vector<uint16_t> names(64 * 32);
        for (auto& n : names)
            n = uint16_t((rng() & 0xFF) | (rng() & 0x7800) | ((rng() & (heavy ? 3 : 7)) == 0 ? 0x8000 : 0));
        Harness::writeVram(base, names);
    }
    std::vector<uint16_t> hscroll(240 * 2);
    for (size_t i = 0; i < hscroll.size(); ++i)
        hscroll[i] = uint16_t(i * 3 + (i & 1) * 17);
    Harness::writeVram(0xDC00, hscroll);
    Harness::writeVsram(0, 13);
    Harness::writeVsram(1, 200);
    // 80 sprites, 4x4 cells, spread over the picture, linked in order.
    std::vector<uint16_t> table;
    for (int i = 0; i < 80; ++i)
    {
        const int size = heavy ? 32 : 16;
        int x = int(rng() % (320 + size)) - size, y = int(rng() % (224 + size)) - size;
        table.push_back(uint16_t(y + 128));
        table.push_back(uint16_t((heavy ? 0x0F00 : 0x0500) | (i + 1 < 80 ? i + 1 : 0)));
        table.push_back(uint16_t((rng() & 0xE000) | (rng() & 0x1800) | (rng() & 0xF0)));
        table.push_back(uint16_t(x + 128));
    }
    Harness::writeVram(0xD800, table);
}

void renderLines(benchmark::State& state, bool shadow, bool heavy)
{
    vdptest::Harness h;
    buildScene(shadow, heavy);
    vdpBeginFrame();
    int64_t lines = 0;
    for (auto _ : state)
    {
        vdpBeginFrame(); // marks the sprite cache for a rebuild, as every real frame does
        for (int line = 0; line < h.vdp->visibleLines; ++line)
        {
            h.vdp->currentLine = line;
            vdpRenderLine();
        }
        lines += h.vdp->visibleLines;
        benchmark::DoNotOptimize(h.frame.data());
    }
    state.SetItemsProcessed(lines);
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

void BM_VdpBusyScene(benchmark::State& state)
{
    renderLines(state, false, false);
}
void BM_VdpBusySceneShadow(benchmark::State& state)
{
    renderLines(state, true, false);
}
void BM_VdpHeavyScene(benchmark::State& state)
{
    renderLines(state, false, true);
}

BENCHMARK(BM_VdpBusyScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VdpBusySceneShadow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VdpHeavyScene)->Unit(benchmark::kMicrosecond);

} // namespace
