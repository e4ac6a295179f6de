// Two costs of the host, each against a baseline in the same run, round by
// round (the middle of the per-round ratios):
// - the start of a raw 3 MiB image as sarnix-run makes it: read and checked
//   (ReadGameCartridge), then loaded as it is (EmuLoadRawGame), against the
//   way it started before, packed into a blob in memory only for EmuLoadGame
//   to expand it again ("start_ratio": raw over packed; target well under 0.1);
// - the app's frame on the main thread (the unpaced frame and the picture's
//   copy, what the driver's Update calls) with a rewind buffer of the app's
//   capacity capturing after each frame, in steady state, against the same
//   frame without one ("rewind_ratio"; target within 1.05). "states_kept" and
//   "pictures_kept" are the buffer's own count: one raw state a rewind moment
//   (60 frames) and nothing compressed. A game captures its whole machine,
//   the sound's block (and an add-on game's ("mox") the add-on's) beside the
//   record;
// - a rewind moment's capture of an add-on game's whole machine (the record,
//   the add-on's and the sound's blocks, SarnixConsole::getMachineState) against the
//   capture of the record alone, the base console's capture, on the same
//   console ("capture_ratio"; "sealed_ratio" with the block's checksum, as
//   a state file, link play or the front end takes it), and its restore
//   against the record's ("restore_ratio"), with their times in microseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/RewindBuffer.h"
#include "platform/Wrapper.h"
#include "sarnix/sarnixState.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Files.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"
#include "utils/GameCartridge.h"

namespace
{

using Clock = std::chrono::steady_clock;
using testsupport::MedianOf;
using testsupport::SecondsSince;

constexpr size_t kRawImageBytes = 3u * 1024 * 1024;
constexpr int32_t kAppRewindCapacity = 15;
constexpr int kFramesPerRound = 60;

// The demo cartridge grown to 3 MiB with data that packs about as a game's
// graphics and code do: runs of a few byte values, now and then noise.
std::vector<uint8_t> ThreeMegabyteImage(benchmark::State& state)
{
    std::vector<uint8_t> rom;
    std::string error;
    if (!ReadCartridgeFile(VR_BENCH_ROM_DIR "/demo/demo.bin", rom, error))
    {
        state.SkipWithError(error.c_str());
        return {};
    }
    std::mt19937 rng(3);
    const size_t demo = rom.size();
    rom.resize(kRawImageBytes);
    for (size_t i = demo; i < rom.size(); ++i)
        rom[i] = (i / 4096) % 3 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(rng() % 6 * 0x11);
    return rom;
}

void Configure()
{
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    EmuHost().Loader().SetQuiet(true);
}

void BM_RawImageStart(benchmark::State& state)
{
    const std::vector<uint8_t> image = ThreeMegabyteImage(state);
    if (image.empty()) return;
    testsupport::TempFolder folder("start-bench");
    const std::string path = folder.path("game.bin");
    testsupport::writeFile(path, image);
    Configure();
    std::vector<double> ratios;
    double packedSeconds = 0, rawSeconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point packedStart = Clock::now();
        {
            GameCartridge cartridge;
            std::string error;
            std::vector<uint8_t> blob;
            CartridgePackOptions options;
            const bool read = ReadGameCartridge(path, cartridge, error);
            options.gameName = LoadableGameName(cartridge.name);
            if (!read ||
                !PackCartridge(cartridge.rom.data(), static_cast<uint32_t>(cartridge.rom.size()), options, blob, error) ||
                !EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())))
            {
                state.SkipWithError(("packed start: " + error).c_str());
                return;
            }
        }
        const double packed = SecondsSince(packedStart);
        const Clock::time_point rawStart = Clock::now();
        {
            GameCartridge cartridge;
            std::string error;
            if (!ReadGameCartridge(path, cartridge, error) ||
                !EmuLoadRawGame(cartridge.rom.data(), static_cast<int32_t>(cartridge.rom.size()), 0,
                                LoadableGameName(cartridge.name).c_str()))
            {
                state.SkipWithError(("raw start: " + error).c_str());
                return;
            }
        }
        const double raw = SecondsSince(rawStart);
        ratios.push_back(raw / packed);
        packedSeconds += packed;
        rawSeconds += raw;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["packed_ms"] = 1000 * packedSeconds / rounds;
    state.counters["raw_ms"] = 1000 * rawSeconds / rounds;
    state.counters["start_ratio"] = MedianOf(ratios);
    EmuShutdown();
}
BENCHMARK(BM_RawImageStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void AppFrame(std::vector<uint8_t>& rgb)
{
    EmuRunFrameUnpaced();
    EmuCopyFrameRGB24(rgb.data(), kFrameWidth);
}

void BM_AppFrameWithRewind(benchmark::State& state, const char* cartridge)
{
    std::vector<uint8_t> rom;
    std::string error;
    if (!ReadCartridgeFile(VR_BENCH_ROM_DIR + std::string(cartridge), rom, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    Configure();
    if (!EmuLoadRawGame(rom.data(), static_cast<int32_t>(rom.size()), 0, nullptr))
    {
        state.SkipWithError("the cartridge was refused");
        return;
    }
    EmuSetSoundEnabled(0);
    // A buffer of its own, captured as the host captures after each frame, so
    // that both ways run in one process; full before timing starts (steady
    // play recycles its nodes).
    RewindBuffer rewind(&EmuHost().Console(), kAppRewindCapacity);
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    for (int i = 0; i < 60 * (kAppRewindCapacity + 2); ++i)
    {
        AppFrame(rgb);
        rewind.Capture(EmuHost().GetFrameBuffer());
    }
    std::vector<double> ratios;
    for (auto _ : state)
    {
        const Clock::time_point offStart = Clock::now();
        for (int i = 0; i < kFramesPerRound; ++i) AppFrame(rgb);
        const double off = SecondsSince(offStart);
        const Clock::time_point onStart = Clock::now();
        for (int i = 0; i < kFramesPerRound; ++i)
        {
            AppFrame(rgb);
            rewind.Capture(EmuHost().GetFrameBuffer());
        }
        ratios.push_back(SecondsSince(onStart) / off);
    }
    state.counters["rewind_ratio"] = MedianOf(ratios);
    state.counters["states_kept"] = static_cast<double>(rewind.StatesKept());
    state.counters["pictures_kept"] = static_cast<double>(rewind.PicturesKept());
    EmuShutdown();
}
BENCHMARK_CAPTURE(BM_AppFrameWithRewind, demo, "/demo/demo.bin")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AppFrameWithRewind, scroll, "/video/video_scroll.bin")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AppFrameWithRewind, mox, "/mox/mox_layers.bin")->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AddOnStateCapture(benchmark::State& state)
{
    std::vector<uint8_t> rom;
    std::string error;
    if (!ReadCartridgeFile(VR_BENCH_ROM_DIR "/mox/mox_layers.bin", rom, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    Configure();
    if (!EmuLoadRawGame(rom.data(), static_cast<int32_t>(rom.size()), 0, nullptr))
    {
        state.SkipWithError("the cartridge was refused");
        return;
    }
    EmuSetSoundEnabled(0);
    for (int i = 0; i < 300; ++i) EmuRunFrameUnpaced();
    SarnixConsole& console = EmuHost().Console();
    std::vector<uint8_t> record(consolestate::kRecordSize), machine(console.machineStateSize());
    constexpr int kCaptures = 20;
    std::vector<double> captureRatios, sealedRatios, restoreRatios;
    double recordSeconds = 0, machineSeconds = 0, recordRestore = 0, machineRestore = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kCaptures; ++i) console.getState(record.data());
        const double base = SecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kCaptures; ++i) console.getMachineState(machine.data(), false); // as rewind captures
        const double whole = SecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kCaptures; ++i) console.getMachineState(machine.data());
        const double sealed = SecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kCaptures; ++i) console.setState(record.data());
        const double baseRestore = SecondsSince(start);
        start = Clock::now();
        SarnixConsole::MachineStateParts parts;
        SarnixConsole::machineStateParts(machine.data(), machine.size(), parts);
        for (int i = 0; i < kCaptures; ++i) console.setMachineState(parts.record, parts.moxBlock, parts.soundBlock); // as rewind restores
        const double wholeRestore = SecondsSince(start);
        captureRatios.push_back(whole / base);
        sealedRatios.push_back(sealed / base);
        restoreRatios.push_back(wholeRestore / baseRestore);
        recordSeconds += base;
        machineSeconds += whole;
        recordRestore += baseRestore;
        machineRestore += wholeRestore;
    }
    const double captures = static_cast<double>(state.iterations()) * kCaptures;
    state.counters["record_us"] = 1e6 * recordSeconds / captures;
    state.counters["machine_us"] = 1e6 * machineSeconds / captures;
    state.counters["capture_ratio"] = MedianOf(captureRatios);
    state.counters["sealed_ratio"] = MedianOf(sealedRatios);
    state.counters["record_restore_us"] = 1e6 * recordRestore / captures;
    state.counters["machine_restore_us"] = 1e6 * machineRestore / captures;
    state.counters["restore_ratio"] = MedianOf(restoreRatios);
    EmuShutdown();
}
BENCHMARK(BM_AddOnStateCapture)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
