#pragma once
// Layout of the console state record and of the older save image. The record
// is what state files, rewind and link play move around as an opaque block, so
// its size and the place of every block are fixed for good.
#include <cstddef>
#include <cstdint>
#include <string>

namespace consolestate
{

inline constexpr size_t kRecordSize = 140620;

inline constexpr size_t kM68kOffset = 0;
inline constexpr size_t kZ80Offset = 168;
inline constexpr size_t kVdpOffset = 272;
inline constexpr size_t kSoundOffset = 66268;
inline constexpr size_t kBusOffset = 66820;
inline constexpr size_t kWorkRamOffset = 66884;
inline constexpr size_t kZ80RamOffset = 132420;
inline constexpr size_t kFrameCounterOffset = 140612;
// The bus block's reserved words carry the two controller ports (each: data
// latch, control, TH level, six-button pulse count, the lines since the
// count was cleared as a 16-bit word), its byte 62 a mark that they do.
// Records of earlier versions left these bytes clear: their ports load as
// reset, as they always did.
inline constexpr size_t kPortsOffset = kBusOffset + 36;
inline constexpr size_t kPortBytes = 6;
inline constexpr size_t kPortsMarkOffset = kBusOffset + 62;
inline constexpr uint8_t kPortsMark = 1;
// The record's last four bytes name the game that made it (its identity,
// utils/GameIdentity.h), so that a state travelling as a file, over link play
// or online is never loaded into another game. 0 names none: records of
// earlier versions, which left these bytes clear, and consoles given no
// identity.
inline constexpr size_t kGameIdentityOffset = 140616;

// The game a record names (0: none) and whether it may load into the game
// `identity` (a record or a console that names none cannot be told apart).
uint32_t RecordGameIdentity(const uint8_t* record);
bool RecordFitsGame(const uint8_t* record, uint32_t identity);

// The rolling checksum state files of versions 256 and 257 and the add-on's
// block carry: a change of any one byte changes it, but two opposite flips
// of one bit 32 bytes apart (or any multiple of that) cancel. Kept to check
// what was written with it.
uint32_t RollingChecksum(const uint8_t* data, size_t length, uint32_t seed);

// CRC-32C (the Castagnoli polynomial, reflected, initial and final value all
// ones): every error of up to three bits and every burst of up to 32 bits in
// a file of state's size changes it. `crc` continues an earlier call's result
// (0 to start).
uint32_t Crc32c(const uint8_t* data, size_t length, uint32_t crc = 0);

// A block that travels beside the record (the add-on's, the sound's): its
// signature, then version, size, checksum and game identity as
// little-endian words at offsets 4, 8, 12 and 16, its fields from `fieldsAt`.
struct BlockForm
{
    const uint8_t* signature; // four bytes
    uint32_t version;
    size_t size, fieldsAt;
    uint32_t (*checksum)(const uint8_t* block, size_t size);
    const char* part; // "the add-on's part"
    const char* kind; // "an add-on state"
};
// True when `size` bytes are such a block, whole and undamaged, of the game
// `identity` (a block or a console that names no game cannot be told apart).
// False with a clause a person can be shown.
bool CheckBlock(const BlockForm& form, const uint8_t* block, size_t size, uint32_t identity, std::string& error);
// Writes such a block's signature, version, size and the game's identity.
void WriteBlockHead(const BlockForm& form, uint8_t* block, uint32_t identity);

// The older save image: read only, big-endian fields.
inline constexpr size_t kOldSaveSize = 141163;

// True when an older save image has the marks of a state captured from a
// running console: a 68000 status register with no bit the processor lacks,
// an interrupt level of 0 to 7 and a program counter at an even address past
// the vector table and the console's header (0x200), inside the cartridge's
// `romLength` bytes when it points into the cartridge area. Random bytes and
// a cleared file have none of them. False with the reason.
bool OldSaveHasMarks(const uint8_t* image, uint32_t romLength, std::string& reason);

} // namespace consolestate
