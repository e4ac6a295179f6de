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

// The rolling checksum state files and the add-on's block carry: a change of
// any one byte changes it.
uint32_t RollingChecksum(const uint8_t* data, size_t length, uint32_t seed);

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
