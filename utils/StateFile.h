#pragma once
// State files: a 28-byte header, then the console state record compressed with
// LZSS and enciphered with the cartridge's keystream. A state file loads only
// with the cartridge whose key word it carries. Also the older saves: the
// 141,163-byte big-endian image, scrambled with a word the caller supplies.
//
// Every reader checks before it writes: on failure the destination is
// unchanged and `error` says why. The CLoader members of the same names are
// the loader's front to these.
#include <cstdint>
#include <string>

namespace statefile
{

inline constexpr uint32_t kHeaderSize = 28;
inline constexpr uint8_t kSignature[8] = {'V', 'L', 'Q', 'T', 0x28, 0x05, 0x19, 0x79};
inline constexpr uint32_t kVersion = 256;

// Header offsets (little-endian fields).
inline constexpr uint32_t kChecksumOffset = 8;
inline constexpr uint32_t kKeyWordOffset = 12;
inline constexpr uint32_t kPayloadLengthOffset = 16;
inline constexpr uint32_t kPlayTimeOffset = 20;
inline constexpr uint32_t kVersionOffset = 24;

// Rolling checksum of a scrambled payload; 0 (no check) past 100 MiB.
uint32_t PayloadChecksum(const uint8_t* payload, uint64_t length);

// Writes the file through a temporary name and renames it into place, so a
// failed save leaves an earlier file at `path` as it was. The payload is
// decoded again before anything is written: a save never reports success for
// a file that would not load. `region` is the cartridge header's (2 = 50 Hz).
bool Write(const char* path, const uint8_t* record, uint32_t keyWord, int32_t region, std::string& error);

// Reads a state file written with the cartridge of `keyWord` into `record`;
// a record that names another game than `identity` is refused (one that
// names none, from an earlier version, loads as before: the key word is all
// that tells its game).
bool Read(const char* path, uint8_t* record, uint32_t keyWord, uint32_t identity, std::string& error);

// True when the file at `path` (a regular file) starts with the state-file signature letters.
// Such a file is a state file even when it is refused, never an older save.
bool HasSignature(const char* path);

// Reads an older save into `image` (141,163 bytes), unscrambling it with the
// keystream of `word` unless `word` is 0. Only an image with the marks of a
// console's state (consolestate::OldSaveHasMarks, for a cartridge of
// `romLength` bytes) is taken.
bool ReadOldSave(const char* path, uint32_t word, uint32_t romLength, uint8_t* image, std::string& error);

} // namespace statefile
