#pragma once
// State files: a 28-byte header, then the console state record compressed with
// LZSS and enciphered with the cartridge's keystream. A state file loads only
// with the cartridge whose key word it carries. Also the older saves: the
// 141,163-byte big-endian image, scrambled with a word the caller supplies.
//
// Version 256 holds the record alone (a game on the console by itself).
// Version 257, written for a game that carries the Mox add-on, follows the
// record's payload with the add-on's part: its length m (uint32), the
// checksum of its m bytes (uint32, as the payload's), then m bytes of the
// add-on's block (sarnix/sarnixMoxState.h) compressed with LZSS and
// enciphered with the keystream started afresh; the block inside carries a
// checksum of its own. The header's checksum covers the record's payload;
// files written before checksums (0: no check) load as they did, and a
// version 257 file is always checked.
//
// Every reader checks before it writes: on failure the destination is
// unchanged and `error` says why. The CLoader members of the same names are
// the loader's front to these.
#include <cstdint>
#include <string>
#include <vector>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixState.h"
#include "utils/Lzss.h"

namespace statefile
{

inline constexpr uint32_t kHeaderSize = 28;
inline constexpr uint8_t kSignature[8] = {'V', 'L', 'Q', 'T', 0x28, 0x05, 0x19, 0x79};
inline constexpr uint32_t kVersion = 256;
inline constexpr uint32_t kVersionWithAddOn = 257;
inline constexpr uint32_t kAddOnPartHeaderSize = 8;

// Header offsets (little-endian fields).
inline constexpr uint32_t kChecksumOffset = 8;
inline constexpr uint32_t kKeyWordOffset = 12;
inline constexpr uint32_t kPayloadLengthOffset = 16;
inline constexpr uint32_t kPlayTimeOffset = 20;
inline constexpr uint32_t kVersionOffset = 24;

// Rolling checksum of a scrambled payload; 0 (no check) past 100 MiB.
uint32_t PayloadChecksum(const uint8_t* payload, uint64_t length);

// The largest file a reader takes: header, record and add-on part at their
// worst compression.
inline constexpr uint64_t kMaxFileSize =
    uint64_t{kHeaderSize} + consolestate::kRecordSize + kAddOnPartHeaderSize + LzssWorstCase(static_cast<uint32_t>(moxstate::kBlockSize));

// Writes the file through a temporary name and renames it into place, so a
// failed save leaves an earlier file at `path` as it was. The payload is
// decoded again before anything is written: a save never reports success for
// a file that would not load. `region` is the cartridge header's (2 = 50 Hz).
// Only a regular file or a new name is written: a folder, a device, a named
// pipe or a symbolic link at `path` is refused and left as it is.
// `addOn`: the add-on's block to keep beside the record (a version 257
// file), or null. On failure errno holds the system's error number when the
// system refused (a full disk, a read-only folder), else 0.
bool Write(const char* path, const uint8_t* record, const uint8_t* addOn, uint32_t keyWord, int32_t region,
           std::string& error);
inline bool Write(const char* path, const uint8_t* record, uint32_t keyWord, int32_t region, std::string& error)
{
    return Write(path, record, nullptr, keyWord, region, error);
}

// Reads a state file written with the cartridge of `keyWord` into `record`;
// a record that names another game than `identity` is refused (one that
// names none, from an earlier version, loads as before: the key word is all
// that tells its game).
// `addOn` receives the file's add-on block, checked whole (moxstate::CheckBlock),
// or is emptied when the file has none; with a null `addOn` a file that has
// one is refused (nothing is half loaded).
bool Read(const char* path, uint8_t* record, std::vector<uint8_t>* addOn, uint32_t keyWord, uint32_t identity,
          std::string& error);
inline bool Read(const char* path, uint8_t* record, uint32_t keyWord, uint32_t identity, std::string& error)
{
    return Read(path, record, nullptr, keyWord, identity, error);
}

// True when the file at `path` (a regular file) starts with the state-file signature letters.
// Such a file is a state file even when it is refused, never an older save.
bool HasSignature(const char* path);

// Reads an older save into `image` (141,163 bytes), unscrambling it with the
// keystream of `word` unless `word` is 0. Only an image with the marks of a
// console's state (consolestate::OldSaveHasMarks, for a cartridge of
// `romLength` bytes) is taken.
bool ReadOldSave(const char* path, uint32_t word, uint32_t romLength, uint8_t* image, std::string& error);

} // namespace statefile
