#pragma once
// The add-on's block: everything of the Mox add-on a console needs to go on
// from a saved moment (both SH-2s, SDRAM, both frame buffers and the video
// registers, the register block with its FIFO, interrupts and DMA request,
// PWM, the bus's alternating wait, and whether the add-on is on). The
// console state record has no room for it, so it travels beside the record
// wherever a whole machine is saved: after the record's payload in a state
// file, after the record in rewind, link play and the app's online state.
//
// Layout (host order, little-endian):
//   0  4  signature "MOXS"
//   4  4  version (kVersion)
//   8  4  block size in bytes (kBlockSize)
//  12  4  checksum of bytes 20.. (consolestate::RollingChecksum, kChecksumSeed)
//  16  4  the game's identity, as the record's (0: none)
//  20  4  flags: bit 0, the add-on is on (the console runs add-on frames)
//  24     the fields, in the order sarnixMoxState.cpp walks them
#include <cstddef>
#include <cstdint>
#include <string>

namespace moxstate
{

inline constexpr uint8_t kSignature[4] = {'M', 'O', 'X', 'S'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kBlockSize = 547145;
inline constexpr uint32_t kChecksumSeed = 0x4D4F5853u;

inline constexpr size_t kVersionOffset = 4;
inline constexpr size_t kSizeOffset = 8;
inline constexpr size_t kChecksumOffset = 12;
inline constexpr size_t kIdentityOffset = 16;
inline constexpr size_t kFlagsOffset = 20;
inline constexpr size_t kFieldsOffset = 24;
inline constexpr uint32_t kFlagOn = 1;

// The checksum a block of `size` bytes should carry.
uint32_t BlockChecksum(const uint8_t* block, size_t size);

// True when `size` bytes are an add-on block of this version, whole and
// undamaged, of the game `identity` (a block or a console that names no game
// cannot be told apart). False with a clause a person can be shown.
bool CheckBlock(const uint8_t* block, size_t size, uint32_t identity, std::string& error);

} // namespace moxstate
