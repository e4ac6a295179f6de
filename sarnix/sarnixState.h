#pragma once
// Layout of the console state record and of the older save image. The record
// is what state files, rewind and link play move around as an opaque block, so
// its size and the place of every block are fixed for good.
#include <cstddef>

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
// Four bytes that getState leaves as they are (zero in every buffer we allocate).
inline constexpr size_t kReservedOffset = 140616;

// The older save image: read only, big-endian fields.
inline constexpr size_t kOldSaveSize = 141163;

} // namespace consolestate
