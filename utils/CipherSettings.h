#pragma once
// The built-in keys of the cartridge and state-file cipher, kept in one place.
// Blobs and state files written with one set of values load only with the same
// set, so changing any of them makes every existing blob unreadable.
#include <cstdint>

namespace cipher
{

// Mixed into the cartridge key word to seed the keystream.
inline constexpr uint32_t kSeedMix = 0x6C1E93B5u;

// The keystream's 32-bit state steps as a linear congruential generator.
inline constexpr uint32_t kStepMultiplier = 0x2C9277B5u;
inline constexpr uint32_t kStepIncrement = 0xAC564B05u;

// Small fixed byte table that the state's top bits select from.
inline constexpr uint8_t kByteTable[16] = {0x3A, 0xC5, 0x17, 0x8E, 0x61, 0xF2, 0x0B, 0xD4,
                                           0x99, 0x26, 0x7F, 0xB0, 0x4D, 0xE8, 0x52, 0x1C};

// The state file stores the key word with every byte XORed with this.
inline constexpr uint8_t kStateFileKeyByte = 0xA5;

} // namespace cipher
