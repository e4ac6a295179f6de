#pragma once
// The console headers real programs carry, built into our own demo cartridge:
// a ROM end (0x1A4) of 0x000FFFFF whatever the image's size, an end past the
// image, the window's last byte (what our own cartridges state), 0, the exact
// end, odd and uneven image sizes, RAM fields written E0FF0000-E0FFFFFF and
// checksums of 0 or wrong. The program is the demo's and the padding is what
// erased ROM holds, so every shape plays the demo's frames. Tests depend on
// rom_demo and link utils (for the packer).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace testsupport
{
struct CartridgeShape
{
    std::string file; // a file name for the case
    std::vector<uint8_t> bytes;
};

namespace shapes
{
inline void PutLong(std::vector<uint8_t>& rom, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) rom[at + i] = uint8_t(value >> (24 - 8 * i));
}

constexpr uint32_t kExact = 0xFFFFFFFFu; // the ROM end: the image's last byte
constexpr uint16_t kKeep = 0xFFFF;       // the checksum word as the demo has it (0)

// The demo padded (or cut) to `size` bytes with `romEnd` in its header.
inline std::vector<uint8_t> Shaped(const std::vector<uint8_t>& demo, size_t size, uint32_t romEnd, uint16_t checksum = kKeep)
{
    std::vector<uint8_t> rom = demo;
    rom.resize(std::max(size, demo.size()), 0xFF);
    rom.resize(size);
    PutLong(rom, 0x1A4, romEnd == kExact ? uint32_t(size - 1) : romEnd);
    if (checksum != kKeep) rom[0x18E] = uint8_t(checksum >> 8), rom[0x18F] = uint8_t(checksum);
    return rom;
}
} // namespace shapes

// Every shape plays the frames of the demo as built.
inline std::vector<CartridgeShape> RealHeaderShapes()
{
    using namespace shapes;
    const std::vector<uint8_t> demo = readFile(builtCartridge("demo", "demo"));
    if (demo.size() < 0x200) return {};
    std::vector<uint8_t> ram = demo;
    PutLong(ram, 0x1A8, 0xE0FF0000);
    PutLong(ram, 0x1AC, 0xE0FFFFFF);
    constexpr size_t kKiB = 1024;
    return {
        {"end-fffff-128k.bin", Shaped(demo, 128 * kKiB, 0x000FFFFF)},
        {"end-fffff-256k.bin", Shaped(demo, 256 * kKiB, 0x000FFFFF)},
        {"end-fffff-384k.bin", Shaped(demo, 384 * kKiB, 0x000FFFFF)},
        {"end-fffff-512k.bin", Shaped(demo, 512 * kKiB, 0x000FFFFF)},
        {"end-past-image.bin", Shaped(demo, 320 * kKiB, 0x0007FFFF)},
        {"end-window.bin", Shaped(demo, demo.size(), 0x003FFFFF)},
        {"end-zero.bin", Shaped(demo, 64 * kKiB, 0)},
        {"end-exact.bin", Shaped(demo, 256 * kKiB, kExact)},
        {"end-exact-uneven.bin", Shaped(demo, 308104, kExact, 0)},
        {"odd-size.bin", Shaped(demo, 100001, kExact)},
        {"ram-e0ff.bin", ram},
        {"checksum-wrong.bin", Shaped(demo, 128 * kKiB, kExact, 0x1234)},
    };
}

// The first 1,000 bytes of a real program: its header's end far beyond them.
// It starts and plays black, as on the console; nothing refuses it.
inline CartridgeShape FirstBytesOfAProgram()
{
    using namespace shapes;
    const std::vector<uint8_t> demo = readFile(builtCartridge("demo", "demo"));
    if (demo.size() < 1000) return {"first-bytes.bin", {}};
    std::vector<uint8_t> head(demo.begin(), demo.begin() + 1000);
    PutLong(head, 0x1A4, 0x000FFFFF);
    return {"first-bytes.bin", head};
}
} // namespace testsupport
