// Unpaced frames of our cartridges shaped like real programs, through the C
// interface with sound on, real time being 60 frames a second:
// - polygons: the add-on, both SH-2s filling polygons through DMA and the
//   division unit, the slave mixing PWM, the 68000 playing FM and PSG music
//   on the Z80 (13.6-13.9 with the demo at 143-144);
// - shaded: the same load with its spans shaded, every pixel computed and
//   stored a byte at a time, as games fill (mox_polygons_shaded; target: 15
//   times real time; reaches 14.0-14.5 with the demo at 143-144, 0.098-0.101
//   of its rate, where the code before ran 13.5-13.6 in the same runs; 9.9
//   million instructions a frame. Not met: the store loops take 10 % (a span
//   is 9 bytes, its first and last passes interpreted around the run), the
//   forwarded busy waits' checks 9.5 % (about 4,600 a frame, one at nearly
//   every slice start of each processor, 205 instructions each) and their
//   proofs 6 % (the slave's wait is recorded anew after its PWM refills,
//   about 210 a frame: the register it polls reads each sample back and the
//   recorded steps hold it), the add-on layer's composition 6.5 % and the
//   console's line under it 14 %, the 68000 11 %, the Z80 6.6 %, the sound
//   4 %);
// - loops: both SH-2s in tight loops of code in SDRAM and in the slave's
//   cache data array that they rewrite between runs (by DMA, by the other
//   processor, by stores), a new buffer shown every frame (mox_loops; target:
//   15; reaches 17.4-17.5, 0.12 of the demo's rate);
// - demo: the demo cartridge, the yardstick the others are held against (the
//   real programs run about three times fewer frames a second than it);
// - music: a music player keeping the Z80 and the FM chip busy every line,
//   DAC samples from two banks between FM writes on all six channels, the
//   68000 drawing its own frames (music_busy; target: 100);
// - linescroll: an H-interrupt on every line rewriting the next line's
//   H-scroll, a column's V-scroll and four colours, over line and column
//   scroll, the window and 80 sprites (video_linescroll_busy; target: 100);
// - platform: a game's main loop waiting for the V-blank on the status port
//   and sending its tables by DMA itself, both planes and the window line-
//   and column-scrolled, 80 sprites (video_platform; target: 100);
// - shadow: the same loop with shadow/highlight on, both planes, a window
//   band and 80 sprites, operators among them (video_shadow_busy; target:
//   100).
// - base/...: every other base-console cartridge of ours, each held to 100 too.
// Where the base console stands (one core, a machine under a load of 5 to 8,
// demo 147 in the same run): music 58; of the others scroll 104, crowd 106,
// the rest 142 to 276. base/music and stream (one core, a load of 17 to 19,
// demo 140-141 in the same run): 99-100 and 113-114, where 71 and 88 before
// their 68000's waits were charged at once (the V-blank wait on the status
// port closed by a word branch, a DBF to itself), with music at 58-60 in that
// run. The video cartridges (one core, a load of 14 to 18, demo 160-162 in
// the same runs): platform 99.5-103, linescroll 107-110, operators 98-100,
// shadow 93, line scroll 75. Not met, and why (callgrind, 300 frames): music,
// against the demo's 486 million instructions before the renderer's pattern
// rows were kept decoded, is 1.67 (the Z80 12 %, the FM's frame 18 %, the 68000
// 21 %, the video 41 %); base/music 1.29, stream 1.08. 100 from a demo at 160
// leaves a cartridge 1.6 times the demo's time; against the demo's 402 million
// now (its video 42 %, the 68000 44 %) line scroll is 1.69 (677 million, 2.1 by
// the clock; the 68000 with its port writes 42 %, an H-interrupt every line,
// the video 49 %: two column-scrolled planes of random tiles, about 17
// instructions a tile and 12 a column pair, the window and 80 sprites every
// line), shadow 1.52 (611, 1.73 by the clock; video 72 %), operators 1.53 (615,
// 1.64; its 68000 30 %, most of it polling work RAM), platform 1.35 (542, 1.61)
// and linescroll 1.31 (524, 1.50). A tile or sprite row is a load of its
// decoded pixels and a mask, a plane tile's V flip and layer mask one lookup by
// its name's top bits; what is left on shadow and operators is the plane walks
// (20 %), the pixel states stepped two a table lookup (5 %, two thirds of it
// the high tiles' lifts, a third the operator sprites), the high tiles kept apart
// by a priority test that random names mispredict (a list filled without the
// branch was 10 % slower), and the colours (9 %, 11 % by the clock: the frame's
// stores). Stepping the states by a byte shuffle would need SSSE3 in every pass
// of the shadow/highlight line, the whole line built twice for a choice at run
// time. On music no one part is half of the frame: the FM renders about 117
// instructions a channel's sample, its four operators in one loop whose state
// stays in memory, in runs of three samples on average (a write every line
// splits them; the calls' own work is 16 % of the FM), the Z80 runs about 50
// instructions for each of its own and never waits, and the 68000 computes its
// frames. By the clock a frame costs more than its instructions say where the
// sound runs (base/music plays at 100).
// Each round runs kFramesPerRound frames the plain way (the reference: every
// busy wait interpreted, every DMA unit through the bus handlers, every store
// loop's pass interpreted, every SH-2 fetch decoded, every Z80 access to its
// RAM through the callbacks, the FM rendered before every write) and as many
// the product's way (busy waits skipped, DMA in blocks, store loops as runs,
// decoded words kept, the Z80's RAM direct, the FM's samples batched a
// frame), alternately on the same console: both give the same frames.
// "x_real_time" and "reference_x_real_time" are their rates over 60 frames
// a second, "speedup" the middle of the per-round ratios of the reference's
// time to the product's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/sarnix/LoadCartridge.h"
#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/bus/memSH2.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{

using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

constexpr int kFramesPerRound = 60;

double roundSeconds(bool fast)
{
    SarnixConsole& console = EmuHost().Console();
    console.setBusyWaitSkip(fast);
    console.setDmaBlockMoves(fast);
    console.setZ80RamDirect(fast);
    console.sound.setFmBatched(fast);
    const uint32_t active = console.mox.activeCpu;
    for (SH2Cpu* cpu : {&console.mox.master, &console.mox.slave})
    {
        cSH2_SetStoreLoops(cpu, fast);
        cSH2_SetDecodedWords(cpu, fast);
    }
    MemSH2SetActiveCPU(console.mox.cpuRecords[active]); // as the frame left it
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kFramesPerRound; ++i)
        EmuRunFrameUnpaced();
    return SecondsSince(start);
}

void BM_RealProgram(benchmark::State& state, const char* path)
{
    if (!sarnixbench::LoadCartridge(state, path, true)) return;
    for (int i = 0; i < 60; ++i)
        EmuRunFrameUnpaced(); // past the start-up: the add-on is drawing, the music playing
    std::vector<double> speedups;
    double seconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state)
    {
        const double reference = roundSeconds(false);
        const double product = roundSeconds(true);
        speedups.push_back(reference / product);
        seconds += product;
        referenceSeconds += reference;
    }
    const double frames = double(state.iterations()) * kFramesPerRound;
    if (seconds > 0) state.counters["x_real_time"] = frames / seconds / 60.0;
    if (referenceSeconds > 0) state.counters["reference_x_real_time"] = frames / referenceSeconds / 60.0;
    state.counters["speedup"] = testsupport::MedianOf(speedups);
}
struct Program
{
    const char* name;
    const char* rom;
    double minSeconds;
};
constexpr Program kPrograms[] = {
    {"polygons", VR_BENCH_ROM_DIR "/mox/mox_polygons.bin", 2.0},
    {"shaded", VR_BENCH_ROM_DIR "/mox/mox_polygons_shaded.bin", 2.0},
    {"loops", VR_BENCH_ROM_DIR "/mox/mox_loops.bin", 2.0},
    {"demo", VR_BENCH_ROM_DIR "/demo/demo.bin", 1.0},
    {"music", VR_BENCH_ROM_DIR "/sound/music_busy.bin", 1.0},
    {"linescroll", VR_BENCH_ROM_DIR "/video/video_linescroll_busy.bin", 1.0},
    {"platform", VR_BENCH_ROM_DIR "/video/video_platform.bin", 1.0},
    {"shadow", VR_BENCH_ROM_DIR "/video/video_shadow_busy.bin", 1.0},
    // The other base-console cartridges, each held to 100 as well.
    {"base/music", VR_BENCH_ROM_DIR "/sound/music.bin", 0.5},
    {"base/stream", VR_BENCH_ROM_DIR "/sound/stream.bin", 0.5},
    {"base/sound", VR_BENCH_ROM_DIR "/sound/sound.bin", 0.5},
    {"base/driver", VR_BENCH_ROM_DIR "/sound/driver.bin", 0.5},
    {"base/cols32", VR_BENCH_ROM_DIR "/video/video_cols32.bin", 0.5},
    {"base/columns", VR_BENCH_ROM_DIR "/video/video_columns.bin", 0.5},
    {"base/crowd", VR_BENCH_ROM_DIR "/video/video_crowd.bin", 0.5},
    {"base/dma", VR_BENCH_ROM_DIR "/video/video_dma.bin", 0.5},
    {"base/eeprom", VR_BENCH_ROM_DIR "/video/video_eeprom.bin", 0.5},
    {"base/interrupts", VR_BENCH_ROM_DIR "/video/video_interrupts.bin", 0.5},
    {"base/lines224", VR_BENCH_ROM_DIR "/video/video_lines224.bin", 0.5},
    {"base/lines240", VR_BENCH_ROM_DIR "/video/video_lines240.bin", 0.5},
    {"base/linescroll", VR_BENCH_ROM_DIR "/video/video_linescroll.bin", 0.5},
    {"base/lit", VR_BENCH_ROM_DIR "/video/video_lit.bin", 0.5},
    {"base/operators", VR_BENCH_ROM_DIR "/video/video_operators.bin", 0.5},
    {"base/planes", VR_BENCH_ROM_DIR "/video/video_planes.bin", 0.5},
    {"base/scroll", VR_BENCH_ROM_DIR "/video/video_scroll.bin", 0.5},
    {"base/shadow", VR_BENCH_ROM_DIR "/video/video_shadow.bin", 0.5},
    {"base/sprites", VR_BENCH_ROM_DIR "/video/video_sprites.bin", 0.5},
    {"base/window", VR_BENCH_ROM_DIR "/video/video_window.bin", 0.5},
};

const bool kRegistered = []
{
    for (const Program& p : kPrograms)
        benchmark::RegisterBenchmark((std::string("BM_RealProgram/") + p.name).c_str(), BM_RealProgram, p.rom)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(p.minSeconds);
    return true;
}();

} // namespace
