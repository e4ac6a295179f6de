#pragma once
// Loads a raw ROM image through the C interface the way the front end does
// (packed first), with no audio device; a refusal ends the benchmark.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace sarnixbench
{

inline bool LoadCartridge(benchmark::State& state, const std::string& path, bool sound)
{
    std::vector<uint8_t> rom;
    std::vector<uint8_t> blob;
    std::string error;
    if (!ReadCartridgeFile(path, rom, error) ||
        !PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), {}, blob, error))
    {
        state.SkipWithError(error.c_str());
        return false;
    }
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    if (!EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())))
    {
        state.SkipWithError("the cartridge was refused");
        return false;
    }
    EmuSetSoundEnabled(sound ? 1 : 0);
    return true;
}

} // namespace sarnixbench
