// Unpaced frames per second of the demo cartridge through the C interface.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace
{

bool loadDemo(benchmark::State& state)
{
    std::vector<uint8_t> rom;
    std::vector<uint8_t> blob;
    std::string error;
    if (!ReadCartridgeFile(VR_DEMO_ROM, rom, error) ||
        !PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), {}, blob, error))
    {
        state.SkipWithError(error.c_str());
        return false;
    }
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    if (!EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())))
    {
        state.SkipWithError("the demo cartridge was refused");
        return false;
    }
    EmuSetSoundEnabled(0);
    for (int i = 0; i < 30; ++i)
        EmuRunFrameUnpaced(); // past the start-up
    return true;
}

void BM_DemoFrameUnpaced(benchmark::State& state)
{
    if (!loadDemo(state)) return;
    for (auto _ : state)
        EmuRunFrameUnpaced();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoFrameUnpaced)->Unit(benchmark::kMicrosecond);

} // namespace
