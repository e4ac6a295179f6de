#pragma once

#include <cstdint>

// xorshift128.
struct Rand
{
    uint32_t x, y, z, w;

    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // [0, 1) from the low 23 bits.
    float GetFloat() { return float(Next() & 0x7FFFFF) * (1.0f / 8388608.0f); }
};

// Four generators side by side, lane k seeded with seed + 367·k.
struct Rand4
{
    uint32_t x[4], y[4], z[4], w[4];

    explicit Rand4(uint32_t seed = 0) { SetSeed(seed); }
    void SetSeed(uint32_t seed);
    // One step of every lane; out receives the four results.
    void Next(uint32_t out[4]);
};

// Seeded with the calendar time at start-up.
Rand& GetGlobalRand();
