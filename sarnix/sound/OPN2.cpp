// FM synthesiser: tables, register decoding, sample generation, timers and DAC.
#include "sarnix/sound/OPN2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "sarnix/EmuAssert.h"

namespace {

constexpr const char* kSource = "sarnix/sound/OPN2";
constexpr double kAttUnit = 0.0234375;  // dB per attenuation step
constexpr int kTlSilent = 3328;         // first silent entry of each tlTable half
constexpr int kTlHalf = 12288;
constexpr int kNtscClock = 7670453;

// The per-sample lookups are bound by the latency of these tables, so they
// are kept as small as their values allow: the sine as the index of its row
// of tlTable, the envelope (0 to 4096) in 16 bits. They lie in one object so
// that the sample loop reaches all three from one register, which leaves it
// the registers to hold its LFO rows.
struct SampleTables {
    int32_t tl[2 * kTlHalf];
    uint16_t sin[4096];
    int16_t env[8193];
};
SampleTables sampleTables;
int32_t (&tlTable)[2 * kTlHalf] = sampleTables.tl;
uint16_t (&sinTable)[4096] = sampleTables.sin;
int16_t (&envTable)[8193] = sampleTables.env;
int32_t decayToAttack[4096];
uint32_t frequencyStepTable[2048];
int32_t detuneTable[8][32];
int32_t attackRateTable[96];
int32_t decayRateTable[96];
int32_t sustainLevelTable[16];
const int32_t nullRateTable[32] = {};
constexpr int32_t keyCodeTable[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
constexpr int32_t amsTable[4] = {31, 4, 1, 0};
constexpr int32_t fmsTable[8] = {0, 1, 2, 3, 4, 6, 12, 24};
constexpr int32_t lfoStepTable[8] = {24226, 33843, 36643, 38774, 41878, 58617, 292783, 439479};
int16_t lfoPitchTable[8][1024];
int16_t lfoLevelTable[4][1024];
double tablesRatio = 0.0;  // frequencyRatio the rate-dependent tables were built for
bool constantTablesBuilt = false;

constexpr int32_t detuneBase[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Operator n (1-4, index n-1) lives in slot kOpSlot[n-1]; slots are stored 1, 3, 2, 4.
constexpr int kOpSlot[4] = {0, 2, 1, 3};
// Bit n-1 set when operator n is a carrier of the algorithm.
constexpr int kCarriers[8] = {8, 8, 8, 8, 10, 14, 14, 15};

void buildConstantTables()
{
    if (constantTablesBuilt) return;
    const double r = static_cast<double>(kNtscClock) / 44100.0 / 144.0;
    for (int i = 0; i < 4; ++i) attackRateTable[i] = decayRateTable[i] = 0;
    for (int i = 0; i < 60; ++i) {
        double base = r * (1.0 + (i & 3) * 0.25) * static_cast<double>(1 << (i >> 2)) * (1 << 28);
        attackRateTable[4 + i] = static_cast<int32_t>(base / 399128.0);
        decayRateTable[4 + i] = static_cast<int32_t>(base / 5514396.0);
    }
    for (int i = 64; i < 96; ++i) {
        attackRateTable[i] = attackRateTable[63];
        decayRateTable[i] = decayRateTable[63];
    }
    for (int i = 0; i < 15; ++i)
        sustainLevelTable[i] = ENV_DECAY + static_cast<int32_t>(3 * i / kAttUnit) * 65536;
    sustainLevelTable[15] = ENV_DECAY + 4095 * 65536;
    for (int i = 0; i < 1024; ++i) {
        const int wave =
            static_cast<int16_t>((std::sin(2 * std::numbers::pi * i / 1024) + 1) / 2 * 11.8 / kAttUnit);
        // step + (step * v >> 9) is (step * (512 + v)) >> 9: the multiple of 512 shifts out whole.
        for (int f = 0; f < 8; ++f)
            lfoPitchTable[f][i] = static_cast<int16_t>(512 + ((fmsTable[f] * wave) >> 9));
        for (int a = 0; a < 4; ++a) lfoLevelTable[a][i] = static_cast<int16_t>(wave >> amsTable[a]);
    }

    std::memset(tlTable, 0, sizeof tlTable);
    for (int i = 0; i < kTlSilent; ++i) {
        tlTable[i] = static_cast<int32_t>(268435455.0 / std::pow(10.0, i * kAttUnit / 20));
        tlTable[kTlHalf + i] = -tlTable[i];
    }
    sinTable[0] = sinTable[2048] = kTlSilent;
    for (int i = 1; i <= 1024; ++i) {
        int j = static_cast<int>(20 * std::log10(1 / std::sin(2 * std::numbers::pi * i / 4096)) / kAttUnit);
        if (j > kTlSilent - 1) j = kTlSilent;
        sinTable[i] = sinTable[2048 - i] = static_cast<uint16_t>(j);
        sinTable[2048 + i] = sinTable[4096 - i] = static_cast<uint16_t>(kTlHalf + j);
    }
    for (int i = 0; i < 4096; ++i) {
        envTable[i] = static_cast<int16_t>(std::pow((4095 - i) / 4096.0, 8) * 4096);
        envTable[4096 + i] = static_cast<int16_t>(i);
    }
    envTable[8192] = 4095;
    for (int i = 0, j = 4095; i < 4096; ++i) {
        while (j != 0 && envTable[j] < i) --j;
        decayToAttack[i] = j * 65536;
    }
    constantTablesBuilt = true;
}

void buildRateTables(double ratio)
{
    for (int i = 0; i < 2048; ++i) frequencyStepTable[i] = static_cast<uint32_t>(i * ratio * 4096 * 0.5);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 32; ++k) {
            detuneTable[r][k] = static_cast<int32_t>(detuneBase[r][k] * ratio * 32);
            detuneTable[r + 4][k] = -detuneTable[r][k];
        }
    tablesRatio = ratio;
}

inline void markChannel(OPN2Channel& ch) { ch.slots[0].frequencyStep = -1; }

void keyOn(OPN2Slot& s)
{
    if (s.envPhase != ENV_RELEASE) return;
    s.phase = 0;
    s.envCounter = decayToAttack[envTable[s.envCounter >> 16]] & s.envMask;
    s.envMask = -1;
    s.envStep = s.stepAttack;
    s.envLimit = ENV_DECAY;
    s.envPhase = ENV_ATTACK;
}

void keyOff(OPN2Slot& s)
{
    if (s.envPhase == ENV_RELEASE) return;
    if (s.envCounter < ENV_DECAY) s.envCounter = envTable[s.envCounter >> 16] * 65536 + ENV_DECAY;
    s.envStep = s.stepRelease;
    s.envLimit = ENV_END;
    s.envPhase = ENV_RELEASE;
}

void decodeOperator(OPN2& chip, int part, int address, int value)
{
    int chIndex = address & 3;
    if (chIndex == 3) return;
    OPN2Channel& ch = chip.channels[chIndex + 3 * part];
    OPN2Slot& s = ch.slots[(address >> 2) & 3];
    switch (address & 0xF0) {
    case 0x30:
        s.mul = (value & 0xF) ? 2 * (value & 0xF) : 1;
        s.p_DT = detuneTable[(value >> 4) & 7];
        markChannel(ch);
        break;
    case 0x40:
        s.tl = value & 0x7F;
        s.tll = s.tl * 32;
        break;
    case 0x50:
        s.ksrShift = 3 - (value >> 6);
        markChannel(ch);
        s.p_AR = (value & 0x1F) ? attackRateTable + 2 * (value & 0x1F) : nullRateTable;
        s.stepAttack = s.p_AR[s.ksr];
        if (s.envPhase == ENV_ATTACK) s.envStep = s.stepAttack;
        break;
    case 0x60:
        s.amOn = value & 0x80;
        s.amMask = s.amOn ? -1 : 0;
        s.p_DR = (value & 0x1F) ? decayRateTable + 2 * (value & 0x1F) : nullRateTable;
        s.stepDecay = s.p_DR[s.ksr];
        if (s.envPhase == ENV_DECAY_PHASE) s.envStep = s.stepDecay;
        break;
    case 0x70:
        s.p_SR = (value & 0x1F) ? decayRateTable + 2 * (value & 0x1F) : nullRateTable;
        s.stepSustain = s.p_SR[s.ksr];
        if (s.envPhase == ENV_SUSTAIN && s.envCounter < ENV_END) s.envStep = s.stepSustain;
        break;
    case 0x80:
        s.sll = sustainLevelTable[value >> 4];
        s.p_RR = decayRateTable + 4 * (value & 0xF) + 2;
        s.stepRelease = s.p_RR[s.ksr];
        if (s.envPhase == ENV_RELEASE && s.envCounter < ENV_END) s.envStep = s.stepRelease;
        break;
    default:  // 0x90-0x9F: stored only
        break;
    }
}

void setFrequency(OPN2Channel& ch, int index, int fnum, int block)
{
    ch.fnum[index] = fnum;
    ch.block[index] = block;
    ch.keyCode[index] = keyCodeTable[fnum >> 7] | (block << 2);
    markChannel(ch);
}

void decodeChannel(OPN2& chip, int part, int address, int value)
{
    int chIndex = address & 3;
    if (chIndex == 3 || address > 0xB6) return;
    OPN2Channel& ch = chip.channels[chIndex + 3 * part];
    switch (address & 0xFC) {
    case 0xA0: setFrequency(ch, 0, (ch.fnum[0] & 0x700) | value, ch.block[0]); break;
    case 0xA4: setFrequency(ch, 0, (ch.fnum[0] & 0xFF) | ((value & 7) << 8), (value >> 3) & 7); break;
    case 0xA8:
    case 0xAC: {
        if (part != 0) break;
        OPN2Channel& ch3 = chip.channels[2];
        int index = chIndex + 1;
        if ((address & 0xFC) == 0xA8)
            setFrequency(ch3, index, (ch3.fnum[index] & 0x700) | value, ch3.block[index]);
        else
            setFrequency(ch3, index, (ch3.fnum[index] & 0xFF) | ((value & 7) << 8), (value >> 3) & 7);
        break;
    }
    case 0xB0:
        if ((value & 7) != ch.algorithm) {
            ch.algorithm = value & 7;
            for (OPN2Slot& s : ch.slots) s.envMask = 0;
        }
        ch.feedbackShift = 9 - ((value >> 3) & 7);
        break;
    case 0xB4:
        ch.lfoLevel = lfoLevelTable[(value >> 4) & 3];
        ch.lfoPitch = lfoPitchTable[value & 7];
        ch.leftMask = -((value >> 7) & 1);
        ch.rightMask = -((value >> 6) & 1);
        break;
    default: break;
    }
}

// Timers count down by timerBase per sample. An overflow sets its flag once per
// step; a period shorter than one step is reloaded until the count is positive
// again, so the count cannot run away below zero.
bool stepTimer(int32_t& count, int32_t period, int64_t delta)
{
    int64_t left = count - delta;
    if (left > 0) {
        count = static_cast<int32_t>(left);
        return false;
    }
    left += period;
    if (left <= 0) left = period > 0 ? left + ((-left) / period + 1) * static_cast<int64_t>(period) : 0;
    count = static_cast<int32_t>(left);
    return true;
}

void putRegs(OPN2& chip, int address, int value);

void globalWrite(OPN2& chip, int address, int value)
{
    switch (address) {
    case 0x22:
        if (value & 8) {
            chip.lfoStep = lfoStepTable[value & 7];
        } else {
            chip.lfoStep = 0;
            chip.lfoCounter = 0;
        }
        break;
    case 0x24:
    case 0x25: {
        if (address == 0x24) chip.timerAValue = (chip.timerAValue & 3) | (value << 2);
        else chip.timerAValue = (chip.timerAValue & 0x3FC) | (value & 3);
        int32_t period = (1024 - chip.timerAValue) * 4096;
        if (period != chip.timerAPeriod) chip.timerAPeriod = chip.timerACount = period;
        break;
    }
    case 0x26: {
        chip.timerBValue = value;
        int32_t period = (256 - value) * 65536;
        if (period != chip.timerBPeriod) chip.timerBPeriod = chip.timerBCount = period;
        break;
    }
    case 0x27:
        if ((value ^ chip.mode) & 0x40) markChannel(chip.channels[2]);
        chip.status &= (value >> 2) & ~(value >> 4);
        chip.mode = value;
        break;
    case 0x28: {
        int chIndex = value & 3;
        if (chIndex == 3) break;
        if (value & 4) chIndex += 3;
        OPN2Channel& ch = chip.channels[chIndex];
        for (int n = 0; n < 4; ++n) {
            OPN2Slot& s = ch.slots[kOpSlot[n]];
            if (value & (0x10 << n)) keyOn(s);
            else keyOff(s);
        }
        break;
    }
    case 0x2B: chip.dacEnable = value & 0x80; break;
    default: break;
    }
}

void dataWrite(OPN2& chip, int part, int value)
{
    int address = chip.addrLatch[part];
    if (part == 0 && address == 0x2A) {
        chip.dacData = value * 128 - 0x4000;
        if (chip.dacCount < chip.dacCapacity) {
            EMU_ASSERT(chip.pDacBuffer != nullptr, kSource, "pDacBuffer!=NULL");
            chip.pDacBuffer[chip.dacCount++] = chip.dacData;
        }
        return;
    }
    if (address < 0x30) {
        if (part == 0) {
            chip.regs[0][address] = static_cast<uint8_t>(value);
            globalWrite(chip, address, value);
        }
        return;
    }
    if (chip.regs[part][address] == value) return;
    putRegs(chip, part * 256 + address, value);
}

// Stores and decodes an operator or channel register (index = part * 256 + address).
void putRegs(OPN2& chip, int index, int value)
{
    int part = index >> 8;
    int address = index & 0xFF;
    chip.regs[part][address] = static_cast<uint8_t>(value);
    if (address < 0xA0) decodeOperator(chip, part, address, value);
    else decodeChannel(chip, part, address, value);
}

// Part II of the reset and state replays: only changed operator/channel registers.
void replayPartII(OPN2& chip, int address, int value)
{
    chip.addrLatch[1] = address;
    if (address >= 0x30 && chip.regs[1][address] != value) putRegs(chip, 256 + address, value);
}

// Unsigned throughout: the index needs no sign extension on the dependent chain
// of lookups that bounds the sample loop (attenuations are never negative).
// The row is added in 64 bits, so the index needs no zero extension either.
inline int32_t sinAt(uint32_t phase, uint64_t att) { return tlTable[sinTable[(phase >> 14) & 0xFFF] + att]; }

[[gnu::always_inline]] inline void advanceEnvelope(OPN2Slot& s)
{
    s.envCounter += s.envStep;
    if (s.envCounter < s.envLimit) return;
    switch (s.envPhase) {
    case ENV_ATTACK:
        s.envCounter = ENV_DECAY;
        s.envStep = s.stepDecay;
        s.envLimit = s.sll;
        s.envPhase = ENV_DECAY_PHASE;
        break;
    case ENV_DECAY_PHASE:
        s.envCounter = s.sll;
        s.envStep = s.stepSustain;
        s.envLimit = ENV_END;
        s.envPhase = ENV_SUSTAIN;
        break;
    default:
        s.envCounter = ENV_END;
        s.envStep = 0;
        s.envLimit = ENV_END + 1;
        break;
    }
}

// One operator's sample: its phase before the step and its attenuation. `pm` is
// 512 plus the LFO's pitch term, so the step and its modulation are one product
// and need no test for a zero term; `am` is the LFO's level term of the channel.
// Without PM the step is the product's value at 512. AM is kAmNone where the
// operator's level term is zero, kAmOn where it is the channel's whole.
enum AmUse { kAmNone, kAmOn, kAmMasked };
template <bool PM, AmUse AM>
[[gnu::always_inline]] inline void advanceOperator(OPN2Slot& s, int64_t pm, int32_t am, uint32_t& in,
                                                   uint64_t& att)
{
    in = static_cast<uint32_t>(s.phase);
    const uint32_t step =
        PM ? static_cast<uint32_t>((s.frequencyStep * pm) >> 9) : static_cast<uint32_t>(s.frequencyStep);
    s.phase = static_cast<int32_t>(in + step);
    att = static_cast<uint32_t>(envTable[static_cast<uint32_t>(s.envCounter) >> 16] + s.tll);
    if (AM == kAmOn) att += static_cast<uint32_t>(am);
    if (AM == kAmMasked) att += static_cast<uint32_t>(am & s.amMask);
    advanceEnvelope(s);
}

// Which operators take the LFO's level term: none, operator 4 alone (the
// carrier of every algorithm, where a voice's tremolo most often sits), or
// any of them by their AM bits.
constexpr int kAmNoOperator = 0, kAmFourth = 8, kAmAny = 15;
template <int AMOPS>
constexpr AmUse amUse(int n)
{
    return AMOPS == kAmAny ? kAmMasked : ((AMOPS >> n) & 1) ? kAmOn : kAmNone;
}

// One channel over `count` samples. `lfo` holds the LFO wave positions of the run
// where a term needs them; only the terms the channel takes are evaluated.
template <int ALG, bool PM, int AMOPS, bool BOTH>
[[gnu::always_inline]] inline void renderChannel(OPN2Channel& ch, int32_t* accL, int32_t* accR, int count,
                                                 const uint16_t* lfo)
{
    OPN2Slot* op[4] = {&ch.slots[0], &ch.slots[2], &ch.slots[1], &ch.slots[3]};  // operators 1-4
    const int32_t leftMask = ch.leftMask, rightMask = ch.rightMask;
    const int fbShift = ch.feedbackShift;
    const int16_t* const lfoPitch = ch.lfoPitch;
    const int16_t* const lfoLevel = ch.lfoLevel;
    // Feedback in locals: the accumulator stores would otherwise send it
    // through memory on the chain that carries from sample to sample.
    int32_t fb0 = ch.op1Out[0], fb1 = ch.op1Out[1];
    int32_t o = ch.out;
    for (int i = 0; i < count; ++i) {
        const int64_t pm = PM ? lfoPitch[lfo[i]] : 512;
        const int32_t am = AMOPS != kAmNoOperator ? lfoLevel[lfo[i]] : 0;
        // The operators in order, each one's sine as soon as its inputs are known:
        // every modulator is a lower operator (or operator 1's last output), and
        // the values in flight then fit in registers.
        auto add = [](uint32_t& in, int32_t x) { in += static_cast<uint32_t>(x); };
        uint32_t in;
        uint64_t att;
        advanceOperator<PM, amUse<AMOPS>(0)>(*op[0], pm, am, in, att);
        // Operator 1 feeds itself; its contribution is last sample's output.
        add(in, (fb0 + fb1) >> fbShift);
        const int32_t p = fb0;
        fb1 = p;
        fb0 = sinAt(in, att);
        advanceOperator<PM, amUse<AMOPS>(1)>(*op[1], pm, am, in, att);
        if constexpr (ALG == 0 || (ALG >= 3 && ALG <= 6)) add(in, p);
        const int32_t s2 = sinAt(in, att);
        advanceOperator<PM, amUse<AMOPS>(2)>(*op[2], pm, am, in, att);
        if constexpr (ALG == 0 || ALG == 2) add(in, s2);
        if constexpr (ALG == 1) add(in, p + s2);
        if constexpr (ALG == 5) add(in, p);
        const int32_t s3 = sinAt(in, att);
        advanceOperator<PM, amUse<AMOPS>(3)>(*op[3], pm, am, in, att);
        if constexpr (ALG == 0 || ALG == 1 || ALG == 4) add(in, s3);
        if constexpr (ALG == 2) add(in, p + s3);
        if constexpr (ALG == 3) add(in, s2 + s3);
        if constexpr (ALG == 5) add(in, p);
        // A sine is within +-(2^28 - 1): the sum of the four fits 32 bits, and
        // only three or more carriers can reach the clamp (three from below only).
        int32_t out = sinAt(in, att);
        if constexpr (ALG >= 4) out += s2;
        if constexpr (ALG >= 5) out += s3;
        if constexpr (ALG == 7) out += p;
        o = out >> 15;
        if constexpr (ALG == 7)
            if (o > 0x5FFF) o = 0x5FFF;
        if constexpr (ALG >= 5)
            if (o < -0x5FFF) o = -0x5FFF;
        // Both sides on, as nearly every channel plays: no masks to hold.
        accL[i] += BOTH ? o : o & leftMask;
        accR[i] += BOTH ? o : o & rightMask;
    }
    ch.op1Out[0] = fb0;
    ch.op1Out[1] = fb1;
    ch.out = o;
}

template <bool PM, int AMOPS, bool BOTH>
void renderChannelPan(OPN2Channel& ch, int32_t* accL, int32_t* accR, int count, const uint16_t* lfo)
{
    switch (ch.algorithm & 7) {
    case 0: renderChannel<0, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    case 1: renderChannel<1, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    case 2: renderChannel<2, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    case 3: renderChannel<3, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    case 4: renderChannel<4, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    case 5: renderChannel<5, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    case 6: renderChannel<6, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    default: renderChannel<7, PM, AMOPS, BOTH>(ch, accL, accR, count, lfo); break;
    }
}

template <bool PM, int AMOPS>
void renderChannelLfo(OPN2Channel& ch, int32_t* accL, int32_t* accR, int count, const uint16_t* lfo)
{
    if ((ch.leftMask & ch.rightMask) == -1) renderChannelPan<PM, AMOPS, true>(ch, accL, accR, count, lfo);
    else renderChannelPan<PM, AMOPS, false>(ch, accL, accR, count, lfo);
}

template <bool PM>
void renderChannelAm(OPN2Channel& ch, int32_t* accL, int32_t* accR, int count, const uint16_t* lfo, int amOps)
{
    if (amOps == kAmNoOperator) renderChannelLfo<PM, kAmNoOperator>(ch, accL, accR, count, PM ? lfo : nullptr);
    else if (amOps == kAmFourth) renderChannelLfo<PM, kAmFourth>(ch, accL, accR, count, lfo);
    else renderChannelLfo<PM, kAmAny>(ch, accL, accR, count, lfo);
}

// What render() and the single-channel entry points share, inlined into
// render(), whose runs before every write are a few samples long. Sensitivity
// 0 makes a term's rows constant (512 for the pitch, 0 for the level).
inline void renderOne(OPN2Channel& ch, int32_t* accL, int32_t* accR, int count, const uint16_t* lfo)
{
    int amOps = kAmNoOperator;
    if (lfo && ch.lfoLevel != lfoLevelTable[0]) {
        // The masks are 0 or all ones: bit n - 1 for operator n.
        amOps = (ch.slots[kOpSlot[0]].amMask & 1) | (ch.slots[kOpSlot[1]].amMask & 2) |
                (ch.slots[kOpSlot[2]].amMask & 4) | (ch.slots[kOpSlot[3]].amMask & 8);
        if (amOps != kAmNoOperator && amOps != kAmFourth) amOps = kAmAny;
    }
    if (lfo && ch.lfoPitch != lfoPitchTable[0]) renderChannelAm<true>(ch, accL, accR, count, lfo, amOps);
    else renderChannelAm<false>(ch, accL, accR, count, lfo, amOps);
}

inline bool silent(const OPN2Channel& ch)
{
    // Operator 4 is a carrier in every algorithm, and a sounding channel's most often.
    if (ch.slots[kOpSlot[3]].envCounter != ENV_END) return false;
    int carriers = kCarriers[ch.algorithm & 7];
    for (int n = 0; n < 3; ++n)
        if ((carriers & (1 << n)) && ch.slots[kOpSlot[n]].envCounter != ENV_END) return false;
    return true;
}

inline void lfoWaves(OPN2& chip, uint16_t* positions, int count)
{
    for (int i = 0; i < count; ++i) {
        chip.lfoCounter += static_cast<uint32_t>(chip.lfoStep);
        positions[i] = static_cast<uint16_t>((chip.lfoCounter >> 18) & 1023);
    }
}

inline void prepare(OPN2& chip, int channel)
{
    if (chip.channels[channel].slots[0].frequencyStep == -1) update_FrequencyStep_Slot(chip, channel);
}

}  // namespace

OPN2::~OPN2() { delete[] pDacBuffer; }

void OPN2::init(int clockHz, int rateHz)
{
    EMU_ASSERT(clockHz != 0 && rateHz != 0, kSource, "0");
    double ratio = static_cast<double>(clockHz) / rateHz / 144.0;
    if (initialised && clock == clockHz && rate == rateHz) {
        if (tablesRatio != ratio) buildRateTables(ratio);
        dacCount = 0;
        reset();
        return;
    }
    clock = clockHz;
    rate = rateHz;
    frequencyRatio = ratio;
    timerBase = static_cast<int32_t>(frequencyRatio * 4096);
    buildConstantTables();
    buildRateTables(ratio);
    delete[] pDacBuffer;
    dacCapacity = 2 * (rateHz / 50);
    pDacBuffer = new int32_t[dacCapacity > 0 ? dacCapacity : 1]();
    dacCount = 0;
    reset();
    initialised = 1;
}

void OPN2::reset()
{
    buildConstantTables();
    addrLatch[0] = addrLatch[1] = 0;
    status = 0;
    lfoCounter = 0;
    lfoStep = 0;
    timerAValue = timerAPeriod = timerACount = 0;
    timerBValue = timerBPeriod = timerBCount = 0;
    mode = 0;
    dacEnable = 0;
    dacData = 0;
    for (int n = 0; n < 4; ++n) inPhase[n] = inAtt[n] = 0;
    for (OPN2Channel& ch : channels) {
        ch = OPN2Channel{};
        ch.leftMask = ch.rightMask = -1;
        ch.feedbackShift = 31;
        for (OPN2Slot& s : ch.slots) {
            s.envPhase = ENV_RELEASE;
            s.envCounter = ENV_END;
            s.envMask = 0;
            s.p_DT = s.p_AR = s.p_DR = s.p_SR = s.p_RR = s.p_unused = nullRateTable;
        }
    }
    std::memset(regs, 0xFF, sizeof regs);
    for (int a = 0xB2; a >= 0x22; --a) {
        addrLatch[0] = a;
        dataWrite(*this, 0, 0);
        replayPartII(*this, a, 0);
    }
    for (int a = 0xB6; a >= 0xB4; --a) {
        addrLatch[0] = a;
        dataWrite(*this, 0, 0xC0);
        replayPartII(*this, a, 0xC0);
    }
    addrLatch[0] = 0x2A;
    dataWrite(*this, 0, 0x80);
    dacCount = 0;
    if (pDacBuffer) std::memset(pDacBuffer, 0, sizeof(int32_t) * dacCapacity);
}

void OPN2::write(int port, int value)
{
    port &= 3;
    value &= 0xFF;
    int part = port >> 1;
    if ((port & 1) == 0) addrLatch[part] = value;
    else dataWrite(*this, part, value);
}

void OPN2::writeSeen(int port, int value)
{
    port &= 3;
    value &= 0xFF;
    const int part = port >> 1;
    if ((port & 1) == 0) {
        addrLatch[part] = value;
        return;
    }
    const int address = addrLatch[part];
    if (address >= 0x30) {
        regs[part][address] = static_cast<uint8_t>(value);
    } else if (part == 0 && address == 0x28) {
        regs[0][address] = static_cast<uint8_t>(value);
    } else {
        dataWrite(*this, part, value);
    }
}

void OPN2::takeChannels(const OPN2& renderer)
{
    std::memcpy(channels, renderer.channels, sizeof channels);
    lfoStep = renderer.lfoStep;
}

// Part II's addresses below 0x30 are never stored (they stay 0xFF), so the
// record keeps there what the processors can see of the chip beyond its
// registers: the ports' address latches (a driver writes the DAC's address
// once and its data many times) and, behind a mark, the timers' counts and
// status, so that rewind and link play, which move the record alone, go on
// with the timers where they stood. Records made before hold 0xFF there: the
// latches every load left before, and no mark.
constexpr int kLatchSlot = OPN2_STATE_KEPT_FIRST;
constexpr int kTimersMarkSlot = 258;
constexpr int kTimerASlot = 260;
constexpr int kTimerBSlot = 264;
constexpr int kStatusSlot = 268;
constexpr uint8_t kTimersMark = 1;
static_assert(kStatusSlot < OPN2_STATE_KEPT_END);

void OPN2::getState(uint8_t* dst) const
{
    EMU_ASSERT(dst != nullptr, kSource, "state!=NULL");
    std::memcpy(dst, regs, sizeof regs);
    dst[kLatchSlot] = static_cast<uint8_t>(addrLatch[0]);
    dst[kLatchSlot + 1] = static_cast<uint8_t>(addrLatch[1]);
    dst[kTimersMarkSlot] = kTimersMark;
    std::memcpy(dst + kTimerASlot, &timerACount, sizeof timerACount);
    std::memcpy(dst + kTimerBSlot, &timerBCount, sizeof timerBCount);
    dst[kStatusSlot] = static_cast<uint8_t>(status);
}

void OPN2::setState(const uint8_t* src)
{
    EMU_ASSERT(src != nullptr, kSource, "state!=NULL");
    reset();
    for (int i = 0; i < 256; ++i) {
        // 0x2A is never stored, so the record holds no DAC sample to replay.
        if (i == 0x2A) continue;
        addrLatch[0] = i;
        dataWrite(*this, 0, src[i]);
        replayPartII(*this, i, src[256 + i]);
    }
    addrLatch[0] = src[kLatchSlot];
    addrLatch[1] = src[kLatchSlot + 1];
    if (src[kTimersMarkSlot] != kTimersMark) return;
    // Held to what the replayed periods allow, as a running chip keeps them.
    int32_t count;
    std::memcpy(&count, src + kTimerASlot, sizeof count);
    timerACount = std::clamp(count, 0, std::max(timerAPeriod, 0));
    std::memcpy(&count, src + kTimerBSlot, sizeof count);
    timerBCount = std::clamp(count, 0, std::max(timerBPeriod, 0));
    status = src[kStatusSlot] & 3;
}

void update_FrequencyStep_Slot(OPN2& chip, int channel)
{
    OPN2Channel& ch = chip.channels[channel];
    static constexpr int kSpecialIndex[4] = {2, 3, 1, 0};  // frequency index of operators 1-4
    const bool special = channel == 2 && (chip.mode & 0x40);
    for (int n = 0; n < 4; ++n) {
        OPN2Slot& s = ch.slots[kOpSlot[n]];
        EMU_ASSERT(s.p_DT != nullptr, kSource, "Op->p_DT!=NULL && Op!=NULL");
        int idx = special ? kSpecialIndex[n] : 0;
        int32_t f = static_cast<int32_t>(frequencyStepTable[ch.fnum[idx] & 0x7FF] >> (7 - (ch.block[idx] & 7)));
        int k = ch.keyCode[idx] & 31;
        s.frequencyStep = (f + s.p_DT[k]) * s.mul;
        int r = k >> s.ksrShift;
        if (r != s.ksr) {
            s.ksr = r;
            s.stepAttack = s.p_AR[r];
            s.stepDecay = s.p_DR[r];
            s.stepSustain = s.p_SR[r];
            s.stepRelease = s.p_RR[r];
            switch (s.envPhase) {
            case ENV_ATTACK: s.envStep = s.stepAttack; break;
            case ENV_DECAY_PHASE: s.envStep = s.stepDecay; break;
            case ENV_SUSTAIN:
                if (s.envCounter < ENV_END) s.envStep = s.stepSustain;
                break;
            default:
                if (s.envCounter < ENV_END) s.envStep = s.stepRelease;
                break;
            }
        }
    }
}

void OPN2::stepLfo(uint16_t* positions, int count) { lfoWaves(*this, positions, count); }

void OPN2::prepareChannel(int channel) { prepare(*this, channel); }

namespace {

// Samples the channel sounds on for at least from here: no position before
// this many samples on finds it silent (INT32_MAX where none of its carriers'
// envelopes can run out). A carrier falls silent on the step that takes its
// sustain or release to the end; from the attack or the decay it needs one
// step more at least.
int32_t audibleFor(const OPN2Channel& ch)
{
    const int carriers = kCarriers[ch.algorithm & 7];
    int64_t longest = 0;
    for (int n = 0; n < 4; ++n) {
        const OPN2Slot& s = ch.slots[kOpSlot[n]];
        if (!(carriers & (1 << n)) || s.envCounter == ENV_END) continue;
        if (s.envStep <= 0) return INT32_MAX;
        int64_t steps = (static_cast<int64_t>(s.envLimit) - s.envCounter + s.envStep - 1) / s.envStep;
        steps = std::max<int64_t>(steps, 1);
        if (s.envPhase < ENV_SUSTAIN) ++steps;
        longest = std::max(longest, steps);
    }
    return static_cast<int32_t>(std::min<int64_t>(longest, INT32_MAX));
}

// audibleFor(ch) >= samples, without its divisions: a carrier that cannot
// end within the samples keeps the channel sounding through them.
bool audibleThrough(const OPN2Channel& ch, int samples)
{
    const int carriers = kCarriers[ch.algorithm & 7];
    for (int n = 0; n < 4; ++n) {
        const OPN2Slot& s = ch.slots[kOpSlot[n]];
        if (!(carriers & (1 << n)) || s.envCounter == ENV_END) continue;
        if (s.envStep <= 0) return true;
        // Its steps are at least m = samples less the extra step: ceil(x / step) >= m
        // holds where m <= 1 (a carrier takes one step at least) or x > (m - 1) * step.
        const int m = samples - (s.envPhase < ENV_SUSTAIN ? 1 : 0);
        if (m <= 1 || static_cast<int64_t>(s.envLimit) - s.envCounter > static_cast<int64_t>(m - 1) * s.envStep)
            return true;
    }
    return false;
}

}  // namespace

void OPN2::renderChannelRun(int channel, int32_t* accL, int32_t* accR, int from, int to, const int32_t* callStarts,
                            int callStartCount, const uint16_t* lfo)
{
    OPN2Channel& ch = channels[channel];
    for (int pos = from; pos < to;) {
        // Silent, it stays so until a write reaches it.
        if (silent(ch)) return;
        int end = to;
        if (!audibleThrough(ch, to - pos)) {
            const int64_t audibleTo = static_cast<int64_t>(pos) + audibleFor(ch);
            if (audibleTo < to) {
                const int32_t* const last = callStarts + callStartCount;
                const int32_t* next = std::lower_bound(callStarts, last, audibleTo);
                if (next != last && *next < to) end = *next;
            }
        }
        renderOne(ch, accL + pos, accR + pos, end - pos, lfo ? lfo + pos : nullptr);
        pos = end;
    }
}

void OPN2::render(int32_t* accL, int32_t* accR, int first, int count)
{
    if (count <= 0) return;
    for (int c = 0; c < 6; ++c) prepare(*this, c);
    const int channelCount = dacEnable ? 5 : 6;
    uint16_t lfo[OPN2_RENDER_CHUNK];
    for (int done = 0; done < count;) {
        int n = count - done < OPN2_RENDER_CHUNK ? count - done : OPN2_RENDER_CHUNK;
        if (lfoStep != 0) lfoWaves(*this, lfo, n);
        for (int c = 0; c < channelCount; ++c) {
            if (silent(channels[c])) continue;
            renderOne(channels[c], accL + first + done, accR + first + done, n, lfoStep != 0 ? lfo : nullptr);
        }
        done += n;
    }
}

int OPN2::writeReach(int port, int value) const
{
    port &= 3;
    value &= 0xFF;
    if ((port & 1) == 0) return 0;
    const int part = port >> 1;
    const int address = addrLatch[part];
    if (address < 0x30) {
        if (part != 0) return 0;
        switch (address) {
        case 0x22: return OPN2_ALL_CHANNELS;
        case 0x27: return 1 << 2;  // channel 3's own frequencies
        case 0x28: {
            const int chIndex = value & 3;
            return chIndex == 3 ? 0 : 1 << (chIndex + ((value & 4) ? 3 : 0));
        }
        case 0x2B: return 1 << 5;
        default: return 0;  // the timers and the DAC's sample: none of the channels' own samples
        }
    }
    const int chIndex = address & 3;
    if (regs[part][address] == value || chIndex == 3) return 0;
    if (address < 0xA0) return 1 << (chIndex + 3 * part);
    if (address > 0xB6) return 0;
    if ((address & 0xF8) == 0xA8) return part == 0 ? 1 << 2 : 0;
    return 1 << (chIndex + 3 * part);
}

bool OPN2::stepTimers(int samples)
{
    int64_t d = static_cast<int64_t>(timerBase) * samples;
    bool keyed = false;
    if ((mode & 1) && stepTimer(timerACount, timerAPeriod, d)) {
        status |= (mode >> 2) & 1;
        if (mode & 0x80) {
            csmKeyOn();
            keyed = true;
        }
    }
    if ((mode & 2) && stepTimer(timerBCount, timerBPeriod, d)) status |= (mode >> 2) & 2;
    return keyed;
}

void OPN2::copyFrom(const OPN2& other)
{
    int32_t* const buffer = pDacBuffer;
    const int32_t count = dacCount, capacity = dacCapacity;
    *this = other;
    pDacBuffer = buffer;
    dacCount = count;
    dacCapacity = capacity;
}

void OPN2::csmKeyOn()
{
    for (OPN2Slot& s : channels[2].slots) keyOn(s);
}

void updateDAC(OPN2& chip, int32_t* accL, int32_t* accR, int count)
{
    int queued = chip.dacCount;
    chip.dacCount = 0;
    if (chip.dacEnable == 0 || queued == 0 || count <= 0) return;
    EMU_ASSERT(chip.pDacBuffer != nullptr, kSource, "pDacBuffer!=NULL");
    const int32_t leftMask = chip.channels[5].leftMask, rightMask = chip.channels[5].rightMask;
    const int32_t* const queue = chip.pDacBuffer;
    int64_t step = static_cast<int64_t>(queued) * 65536 / count;
    int64_t position = 0;
    int index = 0;
    // Each queued sample's two sides, worked out once for the stretch it covers.
    int32_t left = (queue[0] & leftMask) >> 1, right = (queue[0] & rightMask) >> 1;
    for (int j = 0; j < count; ++j) {
        accL[j] += left;
        accR[j] += right;
        position += step;
        if (position >= 65536) {
            position -= 65536;
            if (index + 1 < queued) {
                const int32_t v = queue[++index];
                left = (v & leftMask) >> 1;
                right = (v & rightMask) >> 1;
            }
        }
    }
}
