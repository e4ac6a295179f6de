#pragma once
// The sound generators' block: where the FM synthesiser's and the
// square-wave generator's waves stand at a saved moment (each operator's
// phase and envelope and whether it was ever keyed on, each channel's feedback, the LFO, the timers' counts
// and status; each tone's and the noise's counter and level, the fraction of
// a tick). The console state record keeps only the chips' registers, so a
// game continued from it alone sounds otherwise than the run that saved;
// this block travels beside it in state files (utils/StateFile.h), and a
// file without it loads as before, the waves starting from the registers.
//
// Layout (host order, little-endian):
//   0  4  signature "SNDS"
//   4  4  version (kVersion)
//   8  4  block size in bytes (kBlockSize)
//  12  4  CRC-32C of bytes 16.. (consolestate::Crc32c)
//  16  4  the game's identity, as the record's (0: none)
//  20     the fields, in the order sarnixSoundState.cpp walks them
#include <cstddef>
#include <cstdint>
#include <string>

namespace soundstate
{

inline constexpr uint8_t kSignature[4] = {'S', 'N', 'D', 'S'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kBlockSize = 721;

inline constexpr size_t kVersionOffset = 4;
inline constexpr size_t kSizeOffset = 8;
inline constexpr size_t kChecksumOffset = 12;
inline constexpr size_t kIdentityOffset = 16;
inline constexpr size_t kFieldsOffset = 20;

// True when `size` bytes are a sound block of this version, whole and
// undamaged, of the game `identity` (a block or a console that names no game
// cannot be told apart). False with a clause a person can be shown.
bool CheckBlock(const uint8_t* block, size_t size, uint32_t identity, std::string& error);

} // namespace soundstate
