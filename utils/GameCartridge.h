#pragma once
// A person's cartridge file as the app takes it: a cartridge blob or a raw
// 68000 ROM image, checked before anything runs it.
#include <cstdint>
#include <string>
#include <vector>

struct GameCartridge
{
    std::vector<uint8_t> rom;  // the ROM image, 68000 byte order
    std::vector<uint8_t> blob; // the cartridge blob the front end loads (the file itself when it is one)
    std::string name;          // the game's name (see ReadGameCartridge)
    bool packed = false;       // the file was a blob
};

// Reads and checks the file, the one check every program makes of a
// cartridge it is given: a regular file, readable, not empty, at most the
// 4 MiB cartridge buffer; a blob must be accepted by the loader; the ROM must
// pass CheckCartridgeImage (which the host repeats on every blob it loads). A
// raw image is packed into a blob under the game's name, for `rawRegion` (1
// domestic, 2 PAL, else overseas). The name is the console header's, else the
// blob's, else the file's own name without its extension. False with one
// sentence in `error` that begins with the path.
bool ReadGameCartridge(const std::string& path, GameCartridge& out, std::string& error, int32_t rawRegion = 0);
