// Square-wave and noise generator rendered straight at the output rate.
#include "sarnix/sound/PSG.h"

#include "sarnix/EmuAssert.h"

const int32_t psgVolumeTable[16] = {10922, 8675, 6891, 5473, 4348, 3453, 2743, 2179,
                                    1731,  1374, 1092, 867,  689,  547,  434,  0};

namespace {

constexpr const char* kSource = "sarnix/sound/PSG";
constexpr int kNoise = 3;

void putLE32(uint8_t* p, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t getLE32(const uint8_t* p)
{
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The generator's sample from the sum of its levels times their amplitudes, a
// quarter of its 16-bit value.
int32_t mixSum(int32_t s)
{
    int v;
    if (s > 0x7FFFFFF) v = 0x7FFF;
    else if (s < -0x7FFFFFF) v = -0x7FFF;
    else v = s / 4096;
    return v >> 2;
}

}  // namespace

void PSG::init(int clockHz, int rateHz)
{
    EMU_ASSERT(rateHz > 0, kSource, "sampleRate > 0");
    fraction = 0;
    step = static_cast<int32_t>(static_cast<int64_t>(clockHz) * 256 / rateHz);
    clock = clockHz;
    rate = rateHz;
    for (int i = 0; i < 8; ++i) regs[i] = (i & 1) ? 15 : 1;
    for (int i = 0; i < 4; ++i) {
        amp[i] = 0;
        counter[i] = 0;
        level[i] = 4096;
    }
    latch = 0;
    lfsr = 0x8000;
    noiseToggle = 1;
    enabled = 1;
}

void PSG::write(int value)
{
    int index;
    if (value & 0x80) {
        index = (value >> 4) & 7;
        latch = index;
        regs[index] = (regs[index] & 0x3F0) | (value & 0xF);
    } else {
        index = latch;
        if ((index & 1) == 0 && index < 6) regs[index] = (regs[index] & 0xF) | ((value & 0x3F) << 4);
        else regs[index] = value & 0xF;
    }
    if (index == 6) {
        lfsr = 0x8000;
        counter[kNoise] = 16 << (regs[6] & 3);
        return;
    }
    if (index & 1) amp[index >> 1] = psgVolumeTable[regs[index] & 0xF];
}

void PSG::update(int32_t* accL, int32_t* accR, int first, int count)
{
    if (count < 1 || !enabled) return;
    EMU_ASSERT(accL != nullptr && accR != nullptr, kSource, "bufL!=NULL && bufR!=NULL");
    const int noiseRate = regs[6] & 3;
    const bool white = (regs[6] & 4) != 0;
    // The generator runs on a copy in locals: stores into the int32
    // accumulators would otherwise make every field be reloaded each sample.
    PSG g = *this;
    // A tone of period zero holds full level from the run's first sample on.
    for (int ch = 0; ch < 3; ++ch)
        if (g.regs[ch * 2] == 0) g.level[ch] = 4096;
    // The amplitudes hold over the run: the sum follows each level's change, and
    // the sample is worked out again only then.
    int32_t sum = g.level[0] * g.amp[0] + g.level[1] * g.amp[1] + g.level[2] * g.amp[2] +
                  g.level[kNoise] * g.amp[kNoise];
    int32_t out = mixSum(sum);
    for (int i = first; i < first + count; ++i) {
        int a = g.fraction + g.step;
        int ticks = a >> 12;
        g.fraction = a & 0xFFF;
        int shift = 0;
        bool flipped = false;
        for (int ch = 0; ch < 3; ++ch) {
            int period = g.regs[ch * 2];
            g.counter[ch] -= ticks;
            if (period == 0) {
                g.counter[ch] = 0;
                if (ch == 2 && noiseRate == 3) shift = 1;
            } else if (g.counter[ch] <= 0) {
                g.level[ch] = -g.level[ch];
                sum += 2 * g.level[ch] * g.amp[ch];
                flipped = true;
                // Advance by whole periods; flipping once however many passed.
                if (g.counter[ch] < 1) g.counter[ch] += ((1 - g.counter[ch] + period - 1) / period) * period;
                if (ch == 2 && noiseRate == 3) {
                    shift = g.noiseToggle;
                    g.noiseToggle ^= 1;
                }
            }
        }
        if (noiseRate != 3) {
            g.counter[kNoise] -= ticks;
            if (g.counter[kNoise] <= 0) {
                shift = g.noiseToggle;
                g.noiseToggle ^= 1;
                g.counter[kNoise] += 16 << noiseRate;
            }
        }
        if (shift) {
            int feedback = (g.lfsr & 1) ^ (white ? ((g.lfsr >> 3) & 1) : 0);
            g.lfsr = (feedback << 15) | (g.lfsr >> 1);
            const int32_t level = 4096 * (g.lfsr & 1);
            sum += (level - g.level[kNoise]) * g.amp[kNoise];
            g.level[kNoise] = level;
            flipped = true;
        }
        if (flipped) out = mixSum(sum);
        accL[i] += out;
        accR[i] += out;
    }
    *this = g;
}

void PSG::getState(uint8_t* dst) const
{
    EMU_ASSERT(dst != nullptr, kSource, "state!=NULL");
    for (int i = 0; i < 8; ++i) putLE32(dst + 4 * i, regs[i]);
    putLE32(dst + 32, lfsr);
    putLE32(dst + 36, latch);
}

void PSG::setState(const uint8_t* src)
{
    EMU_ASSERT(src != nullptr, kSource, "state!=NULL");
    // State files are outside input: keep each field within the bits it holds.
    for (int i = 0; i < 8; ++i) regs[i] = getLE32(src + 4 * i) & ((i & 1) || i == 6 ? 0xF : 0x3FF);
    lfsr = getLE32(src + 32) & 0xFFFF;
    latch = getLE32(src + 36) & 7;
    for (int ch = 0; ch < 4; ++ch) amp[ch] = psgVolumeTable[regs[ch * 2 + 1] & 0xF];
    counter[kNoise] = 16 << (regs[6] & 3);
}
