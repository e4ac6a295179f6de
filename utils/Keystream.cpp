#include "utils/Keystream.h"

#include "utils/CipherSettings.h"

Keystream::Keystream(uint32_t keyWord) : state_(keyWord ^ cipher::kSeedMix) {}

uint8_t Keystream::next()
{
    state_ = state_ * cipher::kStepMultiplier + cipher::kStepIncrement;
    // The low bits of an LCG are weak; take the byte from the high half only.
    return static_cast<uint8_t>(cipher::kByteTable[state_ >> 28] ^ (state_ >> 16));
}

void Keystream::apply(uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        data[i] ^= next();
}
