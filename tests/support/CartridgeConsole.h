#pragma once
// A whole console running a cartridge ROM image from the build tree, for
// in-process tests that link sarnix. Header only: test_support itself does not
// depend on the emulator.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarnix/sarnix.h"
#include "tests/support/Files.h"

namespace testsupport
{

// Save memory in the cartridge area: the chip (as ConsoleInitParams::saveChipType),
// the host's storage and the addresses it answers at.
struct SaveMemory
{
    int32_t chipType = 0;
    std::vector<uint8_t>* storage = nullptr;
    int32_t start = 0;
    int32_t end = 0;
};

// `loaded` is false when the image is missing, empty or larger than 4 MiB; the
// console then runs an empty cartridge.
struct CartridgeConsole
{
    explicit CartridgeConsole(const std::string& romPath, int32_t region = kRegionOverseas,
                              const SaveMemory& save = {})
        : CartridgeConsole(readFile(romPath), region, ConsoleInitParams{}, save)
    {
    }

    // A big-endian image made by the test; `params` supplies everything but the
    // buffers and the region.
    CartridgeConsole(const std::vector<uint8_t>& image, int32_t region, ConsoleInitParams params,
                     const SaveMemory& save = {})
        : rom(kVdpRomSize), frame(kFramePixels + 1), sound(48000 / 50 * 2 * 2)
    {
        // Big-endian as assembled; held as host-order words like every cartridge buffer.
        loaded = !image.empty() && image.size() <= rom.size();
        for (size_t i = 0; loaded && i < image.size(); ++i)
            rom[i ^ 1] = image[i];
        params.rom = rom.data();
        params.frameBuffer = frame.data();
        params.soundBuffer = sound.data();
        params.regionCode = region;
        if (save.storage)
        {
            params.saveChipType = save.chipType;
            params.backupMemory = save.storage->data();
            params.backupStart = save.start;
            params.backupEnd = save.end;
            params.romEnd = static_cast<int32_t>(image.size()); // save memory past the image always shows
        }
        console = std::make_unique<SarnixConsole>();
        initialised = console->init(&params) == 1;
    }

    void runFrames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            console->runFrame();
            console->endFrame();
        }
    }

    bool loaded = false;
    bool initialised = false;
    std::vector<uint8_t> rom;
    std::vector<uint32_t> frame;
    std::vector<int16_t> sound;
    std::unique_ptr<SarnixConsole> console;
};

} // namespace testsupport
