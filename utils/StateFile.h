#pragma once
// State files: a 28-byte header, then the console state record compressed with
// LZSS and enciphered with the cartridge's keystream. A state file loads only
// with the cartridge whose key word it carries. Also the older saves: the
// 141,163-byte big-endian image, scrambled with a word the caller supplies.
//
// Version 258, written from now on for every game, follows the record's
// payload with tagged parts, each a tag of four letters, its length m
// (uint32) and m bytes: a block compressed with LZSS and enciphered with the
// keystream started afresh. "MOXS" is the add-on's block
// (sarnix/sarnixMoxState.h), there for a game that carries the add-on;
// "SNDS" the sound generators' block (sarnix/sarnixSoundState.h), where the
// waves stood. Each comes at most once; a tag this version does not know is
// refused. The header's checksum word is the CRC-32C of the whole file but
// the signature (compared as it is) and the word itself (FileChecksum), so
// damage of any few bits or any short burst anywhere is refused.
//
// Files written before still load as they did, with their own check:
// version 256 holds the record alone, version 257 follows its payload with
// the add-on's part (its length, the rolling checksum of its bytes, then the
// block); both carry the payload's rolling checksum (PayloadChecksum), and a
// version 256 file written before checksums carries 0 (no check). Neither
// holds the sound's block: a game continued from one starts its waves from
// the registers, as it always did.
//
// Every reader checks before it writes: on failure the destination is
// unchanged and `error` says why. The CLoader members of the same names are
// the loader's front to these.
#include <cstdint>
#include <string>
#include <vector>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"
#include "utils/Lzss.h"

namespace statefile
{

inline constexpr uint32_t kHeaderSize = 28;
inline constexpr uint8_t kSignature[8] = {'V', 'L', 'Q', 'T', 0x28, 0x05, 0x19, 0x79};
inline constexpr uint32_t kVersion = 256;
inline constexpr uint32_t kVersionWithAddOn = 257;
inline constexpr uint32_t kAddOnPartHeaderSize = 8;
inline constexpr uint32_t kVersionWithParts = 258;
inline constexpr uint32_t kPartHeaderSize = 8;
inline constexpr uint8_t kAddOnTag[4] = {'M', 'O', 'X', 'S'};
inline constexpr uint8_t kSoundTag[4] = {'S', 'N', 'D', 'S'};

// Header offsets (little-endian fields).
inline constexpr uint32_t kChecksumOffset = 8;
inline constexpr uint32_t kKeyWordOffset = 12;
inline constexpr uint32_t kPayloadLengthOffset = 16;
inline constexpr uint32_t kPlayTimeOffset = 20;
inline constexpr uint32_t kVersionOffset = 24;

// Rolling checksum of a scrambled payload (versions 256 and 257); 0 (no
// check) past 100 MiB.
uint32_t PayloadChecksum(const uint8_t* payload, uint64_t length);

// The checksum word of a version 258 file of `length` bytes (at least the
// header's): the CRC-32C of its header after the checksum word, then of
// everything after the header.
uint32_t FileChecksum(const uint8_t* file, size_t length);

// The largest file a reader takes: header, record and parts at their worst
// compression.
inline constexpr uint64_t kMaxFileSize = uint64_t{kHeaderSize} + consolestate::kRecordSize + kPartHeaderSize +
                                         LzssWorstCase(static_cast<uint32_t>(moxstate::kBlockSize)) + kPartHeaderSize +
                                         LzssWorstCase(static_cast<uint32_t>(soundstate::kBlockSize));

// Writes the file through a temporary name and renames it into place, so a
// failed save leaves an earlier file at `path` as it was. The payload is
// decoded again before anything is written: a save never reports success for
// a file that would not load. `region` is the cartridge header's (2 = 50 Hz).
// Only a regular file or a new name is written: a folder, a device, a named
// pipe or a symbolic link at `path` is refused and left as it is.
// `addOn`: the add-on's block to keep beside the record, or null; `sound`:
// the sound generators' block, or null. On failure errno holds the system's
// error number when the system refused (a full disk, a read-only folder),
// else 0.
bool Write(const char* path, const uint8_t* record, const uint8_t* addOn, const uint8_t* sound, uint32_t keyWord,
           int32_t region, std::string& error);
inline bool Write(const char* path, const uint8_t* record, const uint8_t* addOn, uint32_t keyWord, int32_t region,
                  std::string& error)
{
    return Write(path, record, addOn, nullptr, keyWord, region, error);
}
inline bool Write(const char* path, const uint8_t* record, uint32_t keyWord, int32_t region, std::string& error)
{
    return Write(path, record, nullptr, nullptr, keyWord, region, error);
}

// Reads a state file written with the cartridge of `keyWord` into `record`;
// a record that names another game than `identity` is refused (one that
// names none, from an earlier version, loads as before: the key word is all
// that tells its game).
// `addOn` receives the file's add-on block, checked whole (moxstate::CheckBlock),
// or is emptied when the file has none; with a null `addOn` a file that has
// one is refused (nothing is half loaded). `sound` receives the sound
// generators' block, checked whole (soundstate::CheckBlock), or is emptied
// when the file has none; with a null `sound` it is checked and left.
bool Read(const char* path, uint8_t* record, std::vector<uint8_t>* addOn, std::vector<uint8_t>* sound, uint32_t keyWord,
          uint32_t identity, std::string& error);
inline bool Read(const char* path, uint8_t* record, std::vector<uint8_t>* addOn, uint32_t keyWord, uint32_t identity,
                 std::string& error)
{
    return Read(path, record, addOn, nullptr, keyWord, identity, error);
}
inline bool Read(const char* path, uint8_t* record, uint32_t keyWord, uint32_t identity, std::string& error)
{
    return Read(path, record, nullptr, nullptr, keyWord, identity, error);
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
