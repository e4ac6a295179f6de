// Cost of one NTSC frame of sound at 44,100 Hz with all six FM channels and all
// four PSG channels sounding: the per-line budget steps, register writes that
// split the runs as a sound driver would (now and then, or every other line as a
// busy driver streaming samples does, which leaves runs of a few samples), and
// the final mix. The counter "percent_of_frame" is the share of a 16.7 ms frame spent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "sarnix/sound/Soundsystem.h"

namespace {

void fm(Soundsystem& s, int part, int address, int value)
{
    s.writeFM(part * 2, address);
    s.writeFM(part * 2 + 1, value);
}

void setUpBusyChips(Soundsystem& s, bool lfo)
{
    for (int ch = 0; ch < 6; ++ch) {
        int part = ch / 3, c = ch % 3;
        fm(s, part, 0xB0 + c, (ch % 8) | 0x38);  // mixed algorithms, strong feedback
        fm(s, part, 0xB4 + c, 0xC0 | (lfo ? 0x37 : 0));
        for (int op = 0; op < 4; ++op) {
            int off = c + op * 4;
            fm(s, part, 0x30 + off, 0x01 + op);
            fm(s, part, 0x40 + off, op == 3 ? 0 : 0x20);
            fm(s, part, 0x50 + off, 0x1F);
            fm(s, part, 0x60 + off, lfo ? 0x80 : 0);
            fm(s, part, 0x80 + off, 0x0F);
        }
        fm(s, part, 0xA4 + c, 0x22 + ch);
        fm(s, part, 0xA0 + c, 0x69);
        fm(s, 0, 0x28, 0xF0 | (part ? 4 : 0) | c);
    }
    if (lfo) fm(s, 0, 0x22, 0x0B);
    for (int v : {0x8E, 0x0F, 0x90, 0xA5, 0x07, 0xB2, 0xC3, 0x03, 0xD4, 0xE4, 0xF1}) s.writePSG(v);
}

void runFrame(Soundsystem& s, int frame, int linesPerWrite)
{
    for (int line = 0; line < s.scanlines; ++line) {
        s.updateTimers(line);
        if (line % linesPerWrite == 0) {  // a driver touching a frequency and a volume
            fm(s, 0, 0xA0, (frame + line) & 0xFF);
            s.writePSG(0x90 | ((line >> 5) & 7));
        }
    }
    s.mixFrame();
}

void BM_SoundFrame(benchmark::State& state)
{
    std::vector<int16_t> out(2 * 735);
    Soundsystem s;
    s.init(44100, 262, true, out.data());
    setUpBusyChips(s, state.range(0) != 0);
    int frame = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        runFrame(s, frame++, static_cast<int>(state.range(1)));
        benchmark::DoNotOptimize(out.data());
    }
    double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["percent_of_frame"] = perFrame * 60.0 * 100.0;
}

BENCHMARK(BM_SoundFrame)->ArgsProduct({{0, 1}, {32, 2}})->ArgNames({"lfo", "lines_per_write"});

}  // namespace
