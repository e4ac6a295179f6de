#pragma once
// Cartridge files that every program refuses with the one cartridge check
// (CheckCartridgeImage): the loaders (ReadGameCartridge, so sarnix-run and
// kavrim-play) and the packer, each with the clause its one line carries.
// Made from the built demo and add-on cartridges, so the test depends on
// rom_demo and rom_mox_packed; tests link utils.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "utils/CartridgePacker.h"

namespace testsupport
{
struct RefusedCartridge
{
    std::string file;   // a file name for the case (its extension says raw image or blob)
    std::vector<uint8_t> bytes;
    std::string reason; // what the refusal says after "PATH: "
};

inline std::vector<uint8_t> PackedForTest(const std::vector<uint8_t>& rom)
{
    CartridgePackOptions options;
    options.gameName = "REFUSED";
    std::vector<uint8_t> blob;
    std::string error;
    // The packer itself takes any image: the refusals are the check's, not the packer's.
    if (!PackCartridge(rom.data(), uint32_t(rom.size()), options, blob, error)) return {};
    return blob;
}

// An add-on cartridge as the add-on's own format lays it out, under a system
// name that is not this project's, whose add-on header names no program.
inline std::vector<uint8_t> AddOnCartridgeUnderAnotherName()
{
    std::vector<uint8_t> rom = readFile(builtCartridge("mox", "mox_packed"));
    if (rom.size() < 0x400) return rom;
    const std::string system = "ANOTHER SYSTEM  ";
    std::copy(system.begin(), system.end(), rom.begin() + 0x100);
    for (size_t at = 0x3DC; at < 0x3E0; ++at) rom[at] = 0;
    return rom;
}

// An add-on cartridge no check of the file can tell: its console header does
// not name the add-on and its start-up code switches the add-on on without
// comparing the add-on's identification first; its add-on header names no
// program, so the add-on refuses it once the game starts it. Empty when the
// built cartridge's start-up code is not as expected.
inline std::vector<uint8_t> AddOnCartridgeOnlyTheEmulatorRefuses()
{
    std::vector<uint8_t> rom = readFile(builtCartridge("mox", "mox_packed"));
    if (rom.size() < 0x400) return {};
    const std::string console = "DRAVONA KAVRIM  ";
    std::copy(console.begin(), console.end(), rom.begin() + 0x100);
    for (size_t at = 0x3DC; at < 0x3E0; ++at) rom[at] = 0;
    // cmp.l #id, 0xA130EC and the branch taken when it differs become no-operations.
    const uint8_t compare[] = {0x0C, 0xB9, 0x4D, 0x41, 0x52, 0x53, 0x00, 0xA1, 0x30, 0xEC};
    const auto at = std::search(rom.begin() + 0x3F0, rom.end(), std::begin(compare), std::end(compare));
    if (at == rom.end() || rom.end() - at < 14 || at[10] != 0x66) return {};
    const size_t length = 10 + (at[11] == 0 ? 4 : 2);
    for (size_t i = 0; i < length; i += 2) at[long(i)] = 0x4E, at[long(i) + 1] = 0x71;
    return rom;
}

inline std::vector<RefusedCartridge> RefusedCartridges()
{
    const std::vector<uint8_t> demo = readFile(builtCartridge("demo", "demo"));
    std::vector<uint8_t> outside = demo;
    outside[4] = 0x00, outside[5] = 0x01, outside[6] = 0x00, outside[7] = 0x00; // 0x10000, past its 2 KiB or so
    const std::vector<uint8_t> addOn = AddOnCartridgeUnderAnotherName();
    return {
        {"one-byte.bin", {0x4E}, "not a cartridge: it is too short to hold the 68000's vector table (1 of 256 bytes)"},
        {"zeros.bin", std::vector<uint8_t>(64 * 1024), "not a cartridge: its reset vector (0x0) points into the vector table or the header"},
        {"outside.bin", outside, "not a cartridge: its reset vector (0x10000) points outside the image"},
        {"addon.bin", addOn, "it is laid out for the add-on, but the add-on's header names no program (length 0)"},
        {"addon.blob", PackedForTest(addOn), "it is laid out for the add-on, but the add-on's header names no program (length 0)"},
    };
}
} // namespace testsupport
