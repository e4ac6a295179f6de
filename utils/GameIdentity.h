#pragma once
// A game's identity: the first 32 bits of the SHA-256 of its ROM image in
// 68000 byte order, the short hash that names its folders ("SARNIX DEMO
// dd2809f8"). The console state record carries it, so that a state is told
// apart from another game's wherever it travels (files, link and online play).
#include <cstddef>
#include <cstdint>
#include <string>

// 0 is never an identity: a record that carries 0 names no game.
uint32_t GameIdentity(const uint8_t* rom, size_t size);
// The same for an image held as 16-bit words in host order (the cartridge buffer).
uint32_t GameIdentityOfHostWords(const uint8_t* image, size_t size);
// Eight lower-case hexadecimal digits.
std::string GameIdentityText(uint32_t identity);
