#pragma once
// Square-wave and noise generator: three tones and one noise channel behind a
// single latch/data port, rendered straight at the host rate (one channel, copied to both sides).
#include <cstdint>

constexpr int PSG_STATE_SIZE = 40;

struct PSG {
    int32_t regs[8];     // tone periods (10 bits) at even indices, attenuations at odd; 6 noise control
    int32_t amp[4];
    int32_t counter[4];  // in ticks of clock / 16
    int32_t level[4];
    int32_t fraction;    // fractional ticks, 12 bits
    int32_t step;        // ticks per sample, 20.12 fixed point
    int32_t latch;
    int32_t lfsr;
    int32_t clock;
    int32_t rate;
    uint8_t noiseToggle;
    uint8_t enabled;

    void init(int clock, int rate);
    void write(int value);
    void update(int32_t* accL, int32_t* accR, int first, int count);
    void getState(uint8_t* dst) const;
    void setState(const uint8_t* src);
};

extern const int32_t psgVolumeTable[16];
