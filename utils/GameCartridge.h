#pragma once
// A person's cartridge file as the app takes it: a cartridge blob or a raw
// 68000 ROM image, checked before anything runs it.
#include <cstdint>
#include <string>
#include <vector>

struct GameCartridge
{
    std::vector<uint8_t> rom;  // the ROM image, 68000 byte order (the file itself when it is raw)
    std::vector<uint8_t> blob; // the cartridge blob when the file is one; empty for a raw image
    std::string name;          // the game's name (see ReadGameCartridge)
    bool packed = false;       // the file was a blob

    // The file as it was read: the blob, or the raw image.
    const std::vector<uint8_t>& File() const { return packed ? blob : rom; }
};

// Reads and checks the file, the one check every program makes of a
// cartridge it is given: a regular file, readable, not empty, at most the
// 4 MiB cartridge buffer; a blob must be accepted by the loader; the ROM must
// pass CheckCartridgeImage (which the host repeats on everything it loads). A
// raw image is not packed: the host takes it as it is (EmuLoadRawGame). The
// name is the console header's, else the blob's, else the file's own name
// without its extension. False with one sentence in `error` that begins with
// the path.
bool ReadGameCartridge(const std::string& path, GameCartridge& out, std::string& error);

// `name` cut to what a blob header holds.
std::string LoadableGameName(const std::string& name);

// The name a raw image read from the file `path` is loaded under, by every
// program that loads one (sarnix-run, the app): the name ReadGameCartridge
// gives it (its console header's, else the file's own without its
// extension), cut by LoadableGameName. Link play takes two consoles for one
// game only when their names agree.
std::string RawGameName(const uint8_t* rom, size_t size, const std::string& path);
