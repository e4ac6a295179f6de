// Room codes: an unsigned 32-bit number (a host's IPv4 address in network
// byte order) written in base 36 over one fixed alphabet, most significant
// symbol first. The lobby's codes and the status popup's invitation code are
// the same encoding; a joining player types what the host shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Kavrim
{
inline constexpr std::string_view kRoomCodeAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
static_assert(kRoomCodeAlphabet.size() == 36);

// 0 is the alphabet's first symbol; 2^32 - 1 takes seven symbols.
std::u16string EncodeRoomCode(uint32_t value);
// Case-insensitive. A symbol outside the alphabet, an empty code or a value
// past 32 bits gives 0, the value that names no host: a mistyped code must
// never wrap into another machine's address.
uint32_t DecodeRoomCode(std::u16string_view code);
} // namespace Kavrim
