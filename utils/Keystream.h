#pragma once
// The keystream that enciphers the cartridge name, the cartridge body and the
// state-file payload. Enciphering and deciphering are the same XOR; every use
// starts afresh from the cartridge key word.
#include <cstddef>
#include <cstdint>

class Keystream
{
public:
    explicit Keystream(uint32_t keyWord);
    uint8_t next();
    // XORs `length` bytes in place with the next bytes of the stream.
    void apply(uint8_t* data, size_t length);

private:
    uint32_t state_;
};
