#pragma once

#include <cstdint>
#include <cstring>

// IEEE 754 binary16 in a uint16.
extern uint32_t HalfToFloatTable[65536];
extern uint16_t HalfExponentTable[512];
extern uint16_t HalfBaseTable[256];
extern uint8_t HalfShiftTable[256];

void InitHalfTables();
void InitHalfTruncateTables();

inline float HalfToFloat(uint16_t h)
{
    float f;
    std::memcpy(&f, &HalfToFloatTable[h], sizeof(f));
    return f;
}

// Rounds to nearest, ties away from zero; overflow raises the processor's
// overflow flag and gives infinity.
uint16_t FloatToHalf(float f);
// Rounds toward zero through the base and shift tables.
uint16_t FloatToHalfTruncate(float f);
