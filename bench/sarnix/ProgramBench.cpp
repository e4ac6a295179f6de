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
// Where the base console stands (one core, a machine under a load of 5 to
// 8, demo 147 in the same run): music 58, line scroll 65, platform 83,
// shadow 76; of the others linescroll 95, operators 82, scroll 104, crowd
// 106, the rest 142 to 276. base/music and stream (one core, a load of 17 to
// 19, demo 140-141 in the same run): 99-100 and 113-114, where 71 and 88
// before their 68000's waits were charged at once (the V-blank wait on the
// status port closed by a word branch, a DBF to itself), with music at 58-60
// in that run. Not met, and why (callgrind, 300 frames, against the demo's
// 486 million instructions): 100 from a demo at 140-147 leaves a cartridge
// 1.40-1.47 times the demo's work; music is 1.67 (the Z80 12 %, the FM's
// frame 18 %, the 68000 21 %, the video 41 %), line scroll 1.78 (video 60 %:
// two column-scrolled planes of random tiles, the window and 80 sprites every
// line; the 68000 32 %, an H-interrupt every line), platform 1.51 (video
// 71 %), shadow 1.67 (video 80 %), operators 1.67, linescroll 1.35;
// base/music is now 1.29 and stream 1.08. The video alone of platform and
// shadow outweighs the demo's whole frame: platform's plane walks decode each
// 8-pixel row of random tiles, flips and priorities for about 50
// instructions (38 % of its frame), shadow pays a state step per high tile
// and a table lookup per pixel (its high tiles are half of each line). The
// plain line's colours, looked up sixteen at a time, cost 21 million
// instructions less on the demo and on platform alike (4 % and 3 %), so
// those ratios hold while both run 2-3 % faster by the clock. On music no one
// part is half of the frame: the FM renders about 117 instructions a
// channel's sample, its four operators in one loop whose state stays in
// memory, in runs of three samples on average (a write every line splits
// them; the calls' own work is 16 % of the FM), the Z80 runs about 50
// instructions for each of its own and never waits, and the 68000 computes
// its frames. By the clock a frame costs more than its instructions say
// where the sound runs (base/music plays at 100). The 68000 (callgrind, 300
// frames): 276 million instructions of line scroll's 860, 176 of music's 807
// and 182 of the demo's 484; its fetch and dispatch about 23 host
// instructions an instruction (71 and 62 million), each handler 13 to 60
// more, a word to a VDP port 60 to 130 with the VDP's own handler (36
// million on line scroll), each line's H-interrupt, four registers saved and
// restored, about 540. Its run keeping its target in hand, a long to the
// VDP's ports tested once and MOVEM's page looked up for the registers it
// names (a stack at the top of memory had sent them one by one) save 6.1 and
// 2.9 million (its part 2.2 % and 1.6 % smaller, the demo's 1.3 %); by the
// clock within the load's spread (three runs alternating with the code
// before, the demo at 144-149: music 54-60 against 57-59, line scroll 63-64
// against 63-64). The yardstick spends 38 % of its frame there, so a cheaper
// 68000 lifts the demo about as much as line scroll (32 %) and more than
// music (22 %): on its own, 100 would need the 68000's part of each cut by
// more than half (149 and 96 million fewer).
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
