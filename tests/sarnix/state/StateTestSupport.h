#pragma once
// Consoles for the state-record tests: one running a cartridge ROM built under
// build/cartridges, and the hash of what a frame produced.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sarnix/sarnix.h"
#include "sarnix/sarnixState.h"

namespace statetest
{

inline uint64_t fnv1a(const void* data, size_t size, uint64_t h = 0xCBF29CE484222325ull)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// A console with a raw 68000 ROM image from the build tree (big-endian as
// assembled; held as host-order words like every cartridge buffer).
struct CartridgeConsole
{
    explicit CartridgeConsole(const std::string& romPath, int32_t region = kRegionOverseas)
        : rom(4 * 1024 * 1024), frame(kFramePixels + 1), sound(48000 / 50 * 2 * 2)
    {
        std::ifstream in(romPath, std::ios::binary);
        const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        loaded = !image.empty() && image.size() <= rom.size();
        for (size_t i = 0; loaded && i < image.size(); ++i)
            rom[i ^ 1] = image[i];
        ConsoleInitParams params;
        params.rom = rom.data();
        params.frameBuffer = frame.data();
        params.soundBuffer = sound.data();
        params.regionCode = region;
        console = std::make_unique<SarnixConsole>();
        console->init(&params);
    }

    void runFrames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            console->runFrame();
            console->endFrame();
        }
    }

    // Picture and samples of the frame just run.
    uint64_t frameHash() const
    {
        const uint64_t h = fnv1a(console->getFrameBuffer(), sizeof(uint32_t) * kFramePixels);
        return fnv1a(sound.data(), sizeof(int16_t) * 2 * static_cast<size_t>(console->sound.samplesPerFrame),
                     h);
    }

    std::vector<uint8_t> capture() const
    {
        std::vector<uint8_t> record(consolestate::kRecordSize);
        console->getState(record.data());
        return record;
    }

    bool loaded = false;
    std::vector<uint8_t> rom;
    std::vector<uint32_t> frame;
    std::vector<int16_t> sound;
    std::unique_ptr<SarnixConsole> console;
};

inline std::string cartridgePath(const std::string& name)
{
    return name == "demo" ? std::string(VR_BINARY_DIR "/cartridges/demo/demo.bin")
                          : std::string(VR_BINARY_DIR "/cartridges/video/") + name + ".bin";
}

inline const std::vector<std::string>& resumeCartridges()
{
    static const std::vector<std::string> names = {
        "demo",      "video_planes",     "video_columns", "video_sprites", "video_window",
        "video_dma", "video_interrupts", "video_cols32",  "video_shadow",  "video_eeprom"};
    return names;
}

} // namespace statetest
