// Sound system, PSG and FM chip: line budgets, lazy rendering, register effects,
// timers, DAC and the pitch of generated tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sarnix/sound/Soundsystem.h"
#include "tests/support/Sound.h"

namespace {

using testsupport::estimateFrequency;

constexpr int kNtscPsgClock = 3579545;
constexpr int kNtscFmClock = 7670453;

struct Sound {
    explicit Sound(int rate = 44100, bool ntsc = true)
    {
        int lines = ntsc ? 262 : 313;
        out.assign(2 * 1000, 0);
        sys = std::make_unique<Soundsystem>();
        sys->init(rate, lines, ntsc, out.data());
    }
    void runLines(int from, int to)
    {
        for (int line = from; line < to; ++line) sys->updateTimers(line);
    }
    // Runs whole frames and collects the left channel of all of them.
    std::vector<double> frames(int n)
    {
        std::vector<double> all;
        for (int f = 0; f < n; ++f) {
            runLines(0, sys->scanlines);
            sys->mixFrame();
            for (int i = 0; i < sys->samplesPerFrame; ++i) all.push_back(out[2 * i]);
        }
        return all;
    }
    void fm(int part, int address, int value)
    {
        sys->writeFM(part * 2, address);
        sys->writeFM(part * 2 + 1, value);
    }
    std::vector<int16_t> out;
    std::unique_ptr<Soundsystem> sys;
};

// --- line budgets -----------------------------------------------------------

struct LineCase {
    int rate;
    bool ntsc;
    int perFrame;
    int handedOut;
};

class LineTableTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTableTest, LinesHandOutTheFrameAndTheMixFillsTheRest)
{
    const LineCase& tc = GetParam();
    Sound s(tc.rate, tc.ntsc);
    EXPECT_EQ(s.sys->samplesPerFrame, tc.perFrame);
    int sum = std::accumulate(s.sys->lineTable, s.sys->lineTable + s.sys->scanlines, 0);
    EXPECT_EQ(sum, tc.handedOut);
    s.sys->writePSG(0x90);  // tone 0 loud, period 1: every sample non-zero
    s.runLines(0, s.sys->scanlines);
    EXPECT_EQ(s.sys->duePos, tc.handedOut);
    s.sys->mixFrame();
    EXPECT_EQ(s.sys->duePos, 0);
    for (int i = 0; i < tc.perFrame; ++i) ASSERT_NE(s.out[2 * i], 0) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, LineTableTest,
                         ::testing::Values(LineCase{44100, true, 735, 735}, LineCase{44100, false, 882, 882},
                                           LineCase{11025, true, 183, 182}, LineCase{11025, false, 220, 220},
                                           LineCase{48000, true, 800, 800}));

TEST(LineTable, ExtrasGoEarlyInTheFrame)
{
    Sound ntsc(44100, true);
    const int32_t* t = ntsc.sys->lineTable;
    EXPECT_EQ(t[0], 2);
    EXPECT_EQ(t[1], 3);
    for (int line = 226; line < 262; ++line) EXPECT_EQ(t[line], 2) << line;
    Sound fast(48000, true);
    const int pattern[4] = {3, 4, 4, 4};
    for (int line = 0; line < 19; ++line) EXPECT_EQ(fast.sys->lineTable[line], pattern[line % 4]) << line;
    for (int line = 19; line < 262; ++line) EXPECT_EQ(fast.sys->lineTable[line], 3) << line;
    Sound slowPal(11025, false);
    int empty = 0;
    for (int line = 0; line < 313; ++line) empty += slowPal.sys->lineTable[line] == 0;
    EXPECT_GT(empty, 50);
}

TEST(Soundsystem, LastLineAcceptedBeyondIsAnAssertion)
{
    Sound s;
    s.sys->updateTimers(312);
    EXPECT_DEATH(s.sys->updateTimers(313), "scanline < SCANLINES_PAL");
}

// --- lazy rendering -----------------------------------------------------------

TEST(Soundsystem, WritesRenderUpToTheDueLineOnce)
{
    Sound s;
    s.sys->setFmBatched(false);  // batched, the FM renders when the frame is mixed
    s.runLines(0, 1);
    s.fm(0, 0x30, 1);
    EXPECT_EQ(s.sys->fmPos, s.sys->lineTable[0]);
    s.fm(0, 0x40, 1);  // same line: nothing more to render
    EXPECT_EQ(s.sys->fmPos, s.sys->lineTable[0]);
    s.runLines(1, 3);
    s.sys->writePSG(0x9F);
    EXPECT_EQ(s.sys->psgPos, s.sys->lineTable[0] + s.sys->lineTable[1] + s.sys->lineTable[2]);
    EXPECT_EQ(s.sys->fmPos, s.sys->lineTable[0]);
}

TEST(Soundsystem, WriteDuringLineZeroIsHeardFromLineOne)
{
    Sound s;
    s.sys->writePSG(0x80);  // tone 0, period 0 after the data byte: constant level
    s.sys->writePSG(0x00);
    s.runLines(0, 1);
    s.sys->writePSG(0x90);  // full volume from here on
    s.runLines(1, s.sys->scanlines);
    s.sys->mixFrame();
    const int line0 = s.sys->lineTable[0];
    for (int i = 0; i < line0; ++i) EXPECT_EQ(s.out[2 * i], 0) << i;
    EXPECT_EQ(s.out[2 * line0], 2730);
}

TEST(Soundsystem, MixClampsToSixteenBits)
{
    Sound s;
    s.sys->accL[0] = 40000;
    s.sys->accR[0] = -40000;
    s.sys->accL[1] = 32767;
    s.sys->accR[1] = -32768;
    s.runLines(0, s.sys->scanlines);
    s.sys->mixFrame();
    EXPECT_EQ(s.out[0], 32767);
    EXPECT_EQ(s.out[1], -32768);
    EXPECT_EQ(s.out[2], 32767);
    EXPECT_EQ(s.out[3], -32768);
}

TEST(Soundsystem, MutedFramesStaySilentAndDoNotAccumulate)
{
    Sound s;
    s.sys->writePSG(0x90);
    s.sys->setMute(1);
    for (int f = 0; f < 3; ++f) {
        s.sys->accL[5] += 30000;  // what the add-on's PWM would add
        s.runLines(0, s.sys->scanlines);
        s.sys->mixFrame();
    }
    for (int i = 0; i < 2 * s.sys->samplesPerFrame; ++i) ASSERT_EQ(s.out[i], 0);
    EXPECT_EQ(s.sys->accL[5], 0);
}

TEST(Soundsystem, StateRoundTripsBothChips)
{
    Sound a;
    a.sys->writePSG(0x8F);
    a.sys->writePSG(0x3F);
    a.fm(1, 0xA4, 0x22);
    uint8_t state[SOUND_STATE_SIZE];
    a.sys->getState(state);
    EXPECT_EQ(state[0] | (state[1] << 8), 0x3FF);
    EXPECT_EQ(state[PSG_STATE_SIZE + 256 + 0xA4], 0x22);
    Sound b;
    b.sys->setState(state);
    EXPECT_EQ(b.sys->psg.regs[0], 0x3FF);
    EXPECT_EQ(b.sys->fm.channels[3].block[0], 4);
    EXPECT_EQ(b.sys->fm.channels[3].fnum[0], 0x200);
}

// --- PSG -----------------------------------------------------------------------

TEST(PSG, LatchAndDataBytes)
{
    PSG p{};
    p.init(kNtscPsgClock, 44100);
    EXPECT_EQ(p.step, 20779);
    p.write(0x8F);
    p.write(0x3F);
    EXPECT_EQ(p.regs[0], 0x3FF);
    p.write(0x01);
    EXPECT_EQ(p.regs[0], 0x01F);
    p.write(0x90);
    EXPECT_EQ(p.amp[0], 10922);
    p.write(0x9F);
    EXPECT_EQ(p.amp[0], 0);
}

TEST(PSG, NoiseControlRestartsTheShiftRegister)
{
    PSG p{};
    p.init(kNtscPsgClock, 44100);
    p.write(0xE6);  // white, rate 2
    std::vector<int32_t> l(100), r(100);
    p.update(l.data(), r.data(), 0, 100);
    EXPECT_NE(p.lfsr, 0x8000);
    p.write(0x05);  // data byte after the latch: white, rate 1
    EXPECT_EQ(p.regs[6], 5);
    EXPECT_EQ(p.lfsr, 0x8000);
    EXPECT_EQ(p.counter[3], 32);
}

TEST(PSG, PeriodicNoiseRepeatsEvery16Shifts)
{
    PSG p{};
    p.init(kNtscPsgClock, 44100);
    p.write(0xE0);  // periodic, rate 0
    std::vector<int> seen;
    std::vector<int32_t> l(1), r(1);
    for (int i = 0; i < 4000 && seen.size() < 33; ++i) {
        int before = p.lfsr;
        p.update(l.data(), r.data(), 0, 1);
        if (p.lfsr != before) seen.push_back(p.lfsr);
    }
    ASSERT_EQ(seen.size(), 33u);
    EXPECT_EQ(seen[0], seen[16]);
    EXPECT_EQ(seen[16], seen[32]);
    EXPECT_EQ(seen[15], 0x8000);
}

TEST(PSG, WhiteNoiseTapsBitThree)
{
    PSG p{};
    p.init(kNtscPsgClock, 44100);
    p.write(0xE4);  // white, rate 0
    std::vector<int32_t> l(1), r(1);
    int shifts = 0;
    bool repeatedAt16 = true;
    int first = -1;
    for (int i = 0; i < 4000 && shifts < 17; ++i) {
        int before = p.lfsr;
        p.update(l.data(), r.data(), 0, 1);
        if (p.lfsr != before) {
            if (++shifts == 1) first = p.lfsr;
            if (shifts == 17) repeatedAt16 = p.lfsr == first;
        }
    }
    EXPECT_FALSE(repeatedAt16);
}

TEST(PSG, PeriodZeroIsConstantFullLevel)
{
    PSG p{};
    p.init(kNtscPsgClock, 44100);
    p.write(0x80);
    p.write(0x00);
    p.write(0x90);
    std::vector<int32_t> l(50), r(50);
    p.update(l.data(), r.data(), 0, 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(l[i], 2730);
        EXPECT_EQ(r[i], 2730);
    }
}

// All four channels over runs of a few samples, and of up to a few hundred,
// with a write between runs: a volume, a period (to zero and back), the noise
// control. The samples' hash is pinned.
struct PsgMixCase {
    int noise;  // noise control byte
    int longestRun;
    uint32_t hash;
};

class PsgMixTest : public ::testing::TestWithParam<PsgMixCase> {};

TEST_P(PsgMixTest, SamplesAsPinned)
{
    PSG p{};
    p.init(kNtscPsgClock, 44100);
    for (int v : {0x8E, 0x0F, 0x90, 0xA5, 0x07, 0xB2, 0xC3, 0x01, 0xD4, 0xF1}) p.write(v);
    p.write(GetParam().noise);
    constexpr int kWrites[] = {0x93, 0xA0, 0x00, 0x81, 0x0F, 0xB8, 0xC0, 0x00, 0xD0, 0xFF, 0xF6, 0xC9, 0x02, 0xE6, 0x90};
    const int samples = 4000 * (1 + GetParam().longestRun / 100);
    std::vector<int32_t> l(samples), r(samples);
    int at = 0, run = 0;
    for (int k = 0; at < samples; ++k) {
        const int n = std::min(samples - at, 1 + (run++ * 7) % GetParam().longestRun);
        p.update(l.data(), r.data(), at, n);
        at += n;
        if (k % 9 == 8) p.write(kWrites[(k / 9) % std::size(kWrites)]);
    }
    ASSERT_EQ(l, r);
    uint32_t hash = 2166136261u;
    for (int32_t v : l) hash = (hash ^ static_cast<uint32_t>(v)) * 16777619u;
    EXPECT_EQ(hash, GetParam().hash) << std::hex << GetParam().noise;
}

INSTANTIATE_TEST_SUITE_P(Noise, PsgMixTest,
                         ::testing::Values(PsgMixCase{0xE4, 11, 314967206u}, PsgMixCase{0xE7, 11, 2259382295u},
                                           PsgMixCase{0xE1, 11, 2719224039u}, PsgMixCase{0xE3, 11, 2137745205u},
                                           PsgMixCase{0xE4, 293, 3421658296u}, PsgMixCase{0xE7, 293, 891425220u},
                                           PsgMixCase{0xE1, 293, 2025606970u}, PsgMixCase{0xE3, 293, 56528070u}));

class PsgToneTest : public ::testing::TestWithParam<int> {};

TEST_P(PsgToneTest, ToneFrequencyFollowsPeriod)
{
    const int period = GetParam();
    PSG p{};
    p.init(kNtscPsgClock, 44100);
    p.write(0xC0 | (period & 0xF));  // tone 2
    p.write(period >> 4);
    p.write(0xD0);
    const int n = 44100;
    std::vector<int32_t> l(n), r(n);
    p.update(l.data(), r.data(), 0, n);
    std::vector<double> samples(l.begin(), l.end());
    double expected = kNtscPsgClock / (32.0 * period);
    EXPECT_NEAR(estimateFrequency(samples, 44100), expected, expected * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Periods, PsgToneTest, ::testing::Values(254, 100, 1000, 40));

// --- FM --------------------------------------------------------------------------

struct Fm {
    explicit Fm(int rate = 44100)
    {
        chip = std::make_unique<OPN2>();
        chip->init(kNtscFmClock, rate);
    }
    void w(int part, int address, int value)
    {
        chip->write(part * 2, address);
        chip->write(part * 2 + 1, value);
    }
    // A single sine on channel `ch` (0-5): algorithm 7, operator 4 only audible.
    void sine(int ch, int fnum, int block)
    {
        int part = ch / 3, c = ch % 3;
        w(part, 0xB0 + c, 7);
        for (int op = 0; op < 4; ++op) {
            int off = c + op * 4;
            w(part, 0x30 + off, 0x01);               // MUL 1
            w(part, 0x40 + off, op == 3 ? 0 : 127);  // only operator 4 loud
            w(part, 0x50 + off, 0x1F);               // fastest attack
            w(part, 0x60 + off, 0);
            w(part, 0x70 + off, 0);
            w(part, 0x80 + off, 0x0F);
        }
        w(part, 0xA4 + c, (block << 3) | (fnum >> 8));
        w(part, 0xA0 + c, fnum & 0xFF);
        w(0, 0x28, 0xF0 | (part ? 4 : 0) | c);
    }
    std::unique_ptr<OPN2> chip;
};

TEST(OPN2, FrequencyWritesNeedNoLatch)
{
    Fm a, b;
    a.w(0, 0xA4, 0x22);
    a.w(0, 0xA0, 0x69);
    b.w(0, 0xA0, 0x69);
    b.w(0, 0xA4, 0x22);
    std::vector<int32_t> l(4), r(4);
    a.chip->render(l.data(), r.data(), 0, 1);
    b.chip->render(l.data(), r.data(), 0, 1);
    EXPECT_EQ(a.chip->channels[0].slots[0].frequencyStep, b.chip->channels[0].slots[0].frequencyStep);
    EXPECT_GT(a.chip->channels[0].slots[0].frequencyStep, 0);
}

TEST(OPN2, UnchangedOperatorValueIsNotDecodedAgain)
{
    Fm f;
    f.w(0, 0x40, 0x10);
    EXPECT_EQ(f.chip->channels[0].slots[0].tl, 0x10);
    f.chip->channels[0].slots[0].tl = 0x55;  // a second decode would overwrite this
    f.w(0, 0x40, 0x10);
    EXPECT_EQ(f.chip->channels[0].slots[0].tl, 0x55);
}

TEST(OPN2, KeyOnOnlyFromReleaseAndKeyOffOnlyOnce)
{
    Fm f;
    f.sine(0, 0x400, 4);
    OPN2Slot& s = f.chip->channels[0].slots[3];
    EXPECT_EQ(s.envPhase, ENV_ATTACK);
    s.envCounter = 1234;
    f.w(0, 0x28, 0xF0);
    EXPECT_EQ(s.envCounter, 1234);  // already attacking: left alone
    f.w(0, 0x28, 0x00);
    EXPECT_EQ(s.envPhase, ENV_RELEASE);
    int released = s.envCounter;
    f.w(0, 0x28, 0x00);
    EXPECT_EQ(s.envCounter, released);
}

TEST(OPN2, AlgorithmChangeStartsNextAttackFromSilenceOnce)
{
    Fm f;
    OPN2Slot& s = f.chip->channels[0].slots[0];
    s.envCounter = ENV_DECAY + 100 * 65536;  // released at attenuation 100
    f.w(0, 0xB0, 3);
    f.w(0, 0x28, 0x10);
    EXPECT_EQ(s.envCounter, 0);
    f.w(0, 0x28, 0x00);
    s.envCounter = ENV_DECAY + 100 * 65536;
    f.w(0, 0x28, 0x10);
    EXPECT_GT(s.envCounter, 0);
}

TEST(OPN2, StateReplayKeysOnFromTheAttack)
{
    Fm a;
    a.sine(1, 0x269, 4);  // last 0x28 write keys channel 2 on
    uint8_t regs[OPN2_STATE_SIZE];
    a.chip->getState(regs);
    EXPECT_EQ(regs[0x28], 0xF1);
    Fm b;
    b.chip->setState(regs);
    for (const OPN2Slot& s : b.chip->channels[1].slots) {
        EXPECT_EQ(s.envPhase, ENV_ATTACK);
        EXPECT_EQ(s.phase, 0);
    }
    EXPECT_EQ(b.chip->status, 0);
    EXPECT_EQ(b.chip->dacCount, 0);  // 0x2A is not in the record: no sample replayed
}

TEST(OPN2, SpecialModeToggleMarksChannelThree)
{
    Fm f;
    std::vector<int32_t> l(1), r(1);
    f.chip->render(l.data(), r.data(), 0, 1);
    EXPECT_NE(f.chip->channels[2].slots[0].frequencyStep, -1);
    f.w(0, 0x27, 0x40);
    EXPECT_EQ(f.chip->channels[2].slots[0].frequencyStep, -1);
}

TEST(OPN2, TimerAOverflowSetsStatusAndCsmKeysOn)
{
    Fm f;
    f.w(0, 0x24, 0xFF);
    f.w(0, 0x25, 0x03);  // 1023: period 4096, below one sample's timerBase
    EXPECT_EQ(f.chip->timerAPeriod, 4096);
    f.w(0, 0x27, 0x85);  // CSM, enable flag A, run timer A
    f.chip->stepTimers(1);
    EXPECT_EQ(f.chip->status & 1, 1);
    for (const OPN2Slot& s : f.chip->channels[2].slots) EXPECT_EQ(s.envPhase, ENV_ATTACK);
    f.w(0, 0x27, 0x15);
    EXPECT_EQ(f.chip->status & 1, 0);
    // A period shorter than a step never lets the count run away.
    for (int i = 0; i < 3000000; i += 1000) f.chip->stepTimers(1000);
    EXPECT_GT(f.chip->timerACount, 0);
    EXPECT_LE(f.chip->timerACount, 4096);
}

TEST(OPN2, TimerBFlagNeedsItsEnableBit)
{
    Fm f;
    f.w(0, 0x26, 0xFF);
    f.w(0, 0x27, 0x02);  // run timer B, flag disabled
    for (int i = 0; i < 20; ++i) f.chip->stepTimers(10);
    EXPECT_EQ(f.chip->status, 0);
    f.w(0, 0x27, 0x0A);
    for (int i = 0; i < 20; ++i) f.chip->stepTimers(10);
    EXPECT_EQ(f.chip->status, 2);
}

struct FmToneCase {
    int fnum;
    int block;
    int rate;
};

class FmToneTest : public ::testing::TestWithParam<FmToneCase> {};

TEST_P(FmToneTest, NoteFrequencyFollowsFnumAndBlock)
{
    const FmToneCase& tc = GetParam();
    Fm f(tc.rate);
    f.sine(4, tc.fnum, tc.block);  // part II, channel 5
    const int n = tc.rate / 2;
    std::vector<int32_t> l(n), r(n);
    f.chip->render(l.data(), r.data(), 0, n);
    std::vector<double> samples(l.begin() + n / 4, l.end());  // past the attack
    double expected = tc.fnum * (kNtscFmClock / 144.0) * std::ldexp(1.0, tc.block) / std::ldexp(1.0, 21);
    EXPECT_NEAR(estimateFrequency(samples, tc.rate), expected, expected * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Notes, FmToneTest,
                         ::testing::Values(FmToneCase{0x269, 4, 44100}, FmToneCase{0x269, 3, 44100},
                                           FmToneCase{0x400, 5, 44100}, FmToneCase{0x269, 4, 11025}));

TEST(OPN2, OutputEnablesRouteChannels)
{
    Fm f;
    f.sine(0, 0x269, 4);
    f.w(0, 0xB4, 0x80);  // left only
    std::vector<int32_t> l(2000), r(2000);
    f.chip->render(l.data(), r.data(), 0, 2000);
    int32_t peakL = 0, peakR = 0;
    for (int i = 0; i < 2000; ++i) {
        peakL = std::max(peakL, std::abs(l[i]));
        peakR = std::max(peakR, std::abs(r[i]));
    }
    EXPECT_GT(peakL, 4000);
    EXPECT_LE(peakL, 0x5FFF);
    EXPECT_EQ(peakR, 0);
}

TEST(OPN2, SilentCarriersSkipTheChannel)
{
    Fm f;
    f.w(0, 0xB0, 0);  // algorithm 0: operator 4 is the only carrier
    OPN2Channel& ch = f.chip->channels[0];
    ch.slots[0].envCounter = 0;  // operator 1 sounding
    ch.slots[0].envPhase = ENV_ATTACK;
    std::vector<int32_t> l(100), r(100);
    f.chip->render(l.data(), r.data(), 0, 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(l[i], 0);
    EXPECT_EQ(ch.slots[0].envCounter, 0);  // not even stepped
}

// The level table runs out at 3,328 steps (78 dB): a carrier's total level of 104
// (3,328 steps) is silent, 103 still reaches the output at the sine's peak, and
// the LFO's amplitude term cannot bring a silent one back.
struct LevelCase {
    int totalLevel;
    bool amplitudeLfo;
    bool heard;
};

class CarrierLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CarrierLevelTest, SilentPastTheLastLevelStep)
{
    const LevelCase& c = GetParam();
    Fm f;
    f.sine(0, 0x269, 4);
    f.w(0, 0x4C, c.totalLevel);
    if (c.amplitudeLfo) {
        f.w(0, 0xB4, 0xF0);  // AMS 3
        f.w(0, 0x6C, 0x80);  // operator 4 takes it
        f.w(0, 0x22, 0x0F);
    }
    std::vector<int32_t> l(4000), r(4000);
    f.chip->render(l.data(), r.data(), 0, 4000);
    int32_t peak = 0;
    for (int32_t v : l) peak = std::max(peak, std::abs(v));
    if (c.heard) EXPECT_GT(peak, 0);
    else EXPECT_EQ(peak, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, CarrierLevelTest,
                         ::testing::Values(LevelCase{103, false, true}, LevelCase{104, false, false},
                                           LevelCase{127, false, false}, LevelCase{104, true, false},
                                           LevelCase{127, true, false}));

// Modulators attenuated past silence add nothing to the phase: the same carrier
// sounds sample for sample alike under a modulating algorithm and the additive one.
TEST(OPN2, SilentModulatorsLeaveTheCarrierAlone)
{
    auto render = [](int algorithm) {
        Fm f;
        f.w(0, 0xB0, 1);  // both start from an algorithm change
        f.sine(0, 0x269, 4);
        f.w(0, 0xB0, algorithm);
        f.w(0, 0xB4, 0xF7);  // and both under the LFO, pitch and amplitude
        f.w(0, 0x22, 0x0F);
        std::vector<int32_t> l(3000), r(3000);
        f.chip->render(l.data(), r.data(), 0, 3000);
        return l;
    };
    const std::vector<int32_t> additive = render(7);
    EXPECT_GT(*std::max_element(additive.begin(), additive.end()), 4000);
    for (int algorithm = 0; algorithm < 7; ++algorithm) EXPECT_EQ(render(algorithm), additive) << algorithm;
}

// Each algorithm's connections, the feedback, the LFO's pitch and level terms and
// the envelope's phases, sample for sample: the samples' hash is pinned. The low
// note under the largest negative detune steps its operators backwards. Under a
// running LFO the channel takes either term, both or none by its sensitivities,
// the level term on the operators whose AM bits are set: none, operator 4
// alone, operator 1 alone, or operators 3 and 4.
struct AlgorithmCase {
    int algorithm;
    int lfo;  // register 0x22
    int fnum, block;
    uint32_t hash;
    int sensitivity = 0xF7;  // register 0xB4
    int amOps = 0xA;         // bit n: the AM bit of the operator at register offset 4n (3 and 4)
};

class FmAlgorithmTest : public ::testing::TestWithParam<AlgorithmCase> {};

TEST_P(FmAlgorithmTest, SamplesAsPinned)
{
    const AlgorithmCase& c = GetParam();
    Fm f;
    f.w(0, 0xB0, 0x30 | c.algorithm);
    f.w(0, 0xB4, c.sensitivity);
    for (int op = 0; op < 4; ++op) {
        f.w(0, 0x30 + 4 * op, (op == 1 ? 0x70 : 0x10 * op) | (op + 1));
        f.w(0, 0x40 + 4 * op, 0x08 + 6 * op);
        f.w(0, 0x50 + 4 * op, 0x5C + op);
        f.w(0, 0x60 + 4 * op, ((c.amOps >> op) & 1 ? 0x80 : 0) | 0x0C);
        f.w(0, 0x70 + 4 * op, 0x06);
        f.w(0, 0x80 + 4 * op, 0x47);
    }
    f.w(0, 0xA4, (c.block << 3) | (c.fnum >> 8));
    f.w(0, 0xA0, c.fnum & 0xFF);
    f.w(0, 0x22, c.lfo);
    f.w(0, 0x28, 0xF0);
    std::vector<int32_t> l(6000), r(6000);
    f.chip->render(l.data(), r.data(), 0, 2500);
    f.w(0, 0x28, 0x00);  // on into the release
    f.chip->render(l.data(), r.data(), 2500, 3500);
    uint32_t hash = 2166136261u;
    for (int32_t v : l) hash = (hash ^ static_cast<uint32_t>(v)) * 16777619u;
    EXPECT_NE(*std::max_element(l.begin(), l.end()), 0);
    EXPECT_EQ(hash, c.hash) << "algorithm " << c.algorithm << " lfo " << c.lfo << " fnum " << c.fnum
                            << " sensitivity " << c.sensitivity << " AM operators " << c.amOps;
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, FmAlgorithmTest,
    ::testing::Values(AlgorithmCase{0, 0x0E, 0x269, 4, 3179045766u}, AlgorithmCase{1, 0x0E, 0x269, 4, 3956970699u},
                      AlgorithmCase{2, 0x0E, 0x269, 4, 1039931912u}, AlgorithmCase{3, 0x0E, 0x269, 4, 3305082937u},
                      AlgorithmCase{4, 0x0E, 0x269, 4, 2664007649u}, AlgorithmCase{5, 0x0E, 0x269, 4, 2431140941u},
                      AlgorithmCase{6, 0x0E, 0x269, 4, 934563990u}, AlgorithmCase{7, 0x0E, 0x269, 4, 3693768538u},
                      AlgorithmCase{0, 0x00, 0x269, 4, 626024892u}, AlgorithmCase{5, 0x00, 0x269, 4, 534780743u},
                      AlgorithmCase{7, 0x00, 0x269, 4, 3706340237u}, AlgorithmCase{0, 0x0F, 0x003, 0, 4148779902u},
                      AlgorithmCase{4, 0x0F, 0x003, 0, 2254803071u}, AlgorithmCase{7, 0x09, 0x003, 0, 824678890u},
                      AlgorithmCase{1, 0x0E, 0x269, 4, 3272771542u, 0xC7}, AlgorithmCase{4, 0x0F, 0x003, 0, 1296168303u, 0xC7},
                      AlgorithmCase{2, 0x0E, 0x269, 4, 1562172026u, 0xF0}, AlgorithmCase{6, 0x0E, 0x269, 4, 934563990u, 0xB7},
                      AlgorithmCase{5, 0x0E, 0x269, 4, 3263832464u, 0xF7, 0x00}, AlgorithmCase{7, 0x0E, 0x269, 4, 375248018u, 0xB0},
                      AlgorithmCase{3, 0x0E, 0x269, 4, 3917479284u, 0xC0},
                      AlgorithmCase{4, 0x0E, 0x269, 4, 4019147895u, 0xF7, 0x8}, AlgorithmCase{0, 0x0F, 0x003, 0, 2616956188u, 0xB7, 0x8},
                      AlgorithmCase{6, 0x0E, 0x269, 4, 2642396532u, 0xF7, 0x1}));

TEST(OPN2, LfoOnlyRaisesPitch)
{
    Fm f;
    f.sine(0, 0x269, 4);
    f.w(0, 0xB4, 0xC7);  // FMS 7: depth 24
    f.w(0, 0x22, 0x0F);
    std::vector<int32_t> l(1), r(1);
    f.chip->render(l.data(), r.data(), 0, 1);
    const OPN2Slot& s = f.chip->channels[0].slots[3];
    const int base = s.frequencyStep;
    for (int i = 0; i < 5000; ++i) {
        int before = s.phase;
        f.chip->render(l.data(), r.data(), 0, 1);
        int64_t advanced = static_cast<uint32_t>(s.phase - before);
        ASSERT_GE(advanced, base);
        ASSERT_LE(advanced, base + (static_cast<int64_t>(base) * 23 >> 9));
    }
}

TEST(OPN2, FeedbackZeroStillFeedsBack)
{
    Fm f;
    EXPECT_EQ(f.chip->channels[0].feedbackShift, 9);
    f.w(0, 0xB0, 0x38);
    EXPECT_EQ(f.chip->channels[0].feedbackShift, 2);
}

TEST(OPN2, DacStretchesTheQueueAndFollowsChannelSixEnables)
{
    Fm f;
    f.sine(5, 0x269, 4);
    f.w(0, 0x2B, 0x80);
    f.w(1, 0xB6, 0x40);  // channel 6: right only
    f.chip->write(0, 0x2A);
    for (int i = 0; i < 1000; ++i) f.chip->write(1, i < 735 ? (i & 1 ? 0xFF : 0x00) : 0x80);
    std::vector<int32_t> l(735), r(735);
    f.chip->render(l.data(), r.data(), 0, 735);  // channel 6 FM is not rendered
    for (int i = 0; i < 735; ++i) ASSERT_EQ(r[i], 0);
    updateDAC(*f.chip, l.data(), r.data(), 735);
    for (int i = 0; i < 735; ++i) {
        ASSERT_EQ(l[i], 0);
        ASSERT_EQ(r[i], (i & 1) ? (127 * 128) >> 1 : (-128 * 128) >> 1) << i;
    }
    EXPECT_EQ(f.chip->dacCount, 0);
}

// --- batched FM rendering ---------------------------------------------------------

// Batching replays each write where it fell, each channel running on until a
// write reaches it, so the sound, the status, the state and every channel's
// member must be the ones a render before every write gives: under key-ons,
// the LFO, CSM key-ons from timer A, the DAC, a state load and a chip reset in
// mid-frame, muted frames, the switch thrown in mid-frame, and carriers that
// fall silent in the middle of a run while their modulators still move.
struct BatchCase {
    const char* name;
    unsigned seed;
    bool csm;
    bool midFrameLoads;
    bool muteSome;
    bool quickCarriers;
};

// The channel's every member; the bytes before its pointers hold no padding.
void expectSameChannels(const OPN2& rendered, const OPN2& expected, const std::string& where)
{
    constexpr size_t kValues = offsetof(OPN2Channel, feedbackShift) + sizeof(int32_t);
    for (int c = 0; c < 6; ++c) {
        const OPN2Channel& a = rendered.channels[c];
        const OPN2Channel& b = expected.channels[c];
        EXPECT_EQ(std::memcmp(&a, &b, kValues), 0) << where << ", channel " << c;
        EXPECT_EQ(a.lfoPitch, b.lfoPitch) << where << ", channel " << c;
        EXPECT_EQ(a.lfoLevel, b.lfoLevel) << where << ", channel " << c;
    }
    EXPECT_EQ(rendered.lfoCounter, expected.lfoCounter) << where;
}

// What the registers set in the channels, leaving out the waves.
void expectSameDecode(const OPN2& seen, const OPN2& expected, const std::string& where)
{
    auto slot = [](const OPN2Slot& s) {
        return std::tie(s.tll, s.amMask, s.p_DT, s.p_AR, s.p_DR, s.p_SR, s.p_RR, s.mul, s.tl, s.sll, s.ksrShift,
                        s.amOn);
    };
    auto channel = [](const OPN2Channel& ch) {
        return std::tuple(std::to_array(ch.fnum), std::to_array(ch.block), std::to_array(ch.keyCode), ch.leftMask,
                          ch.rightMask, ch.algorithm, ch.feedbackShift, ch.lfoPitch, ch.lfoLevel);
    };
    for (int c = 0; c < 6; ++c) {
        EXPECT_TRUE(channel(seen.channels[c]) == channel(expected.channels[c])) << where << ", channel " << c;
        for (int n = 0; n < 4; ++n)
            EXPECT_TRUE(slot(seen.channels[c].slots[n]) == slot(expected.channels[c].slots[n]))
                << where << ", channel " << c << ", slot " << n;
    }
    EXPECT_EQ(seen.lfoStep, expected.lfoStep) << where;
}

class FmBatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(FmBatchTest, SoundsAsARenderBeforeEveryWrite)
{
    const BatchCase& c = GetParam();
    Sound plain, batched, toggled;
    plain.sys->setFmBatched(false);
    ASSERT_TRUE(batched.sys->fmBatched());
    Sound* all[3] = {&plain, &batched, &toggled};
    auto fm = [&](int part, int address, int value) {
        for (Sound* s : all) s->fm(part, address, value);
    };
    // Every channel sounding, each algorithm once, on a fast attack and slow release.
    for (int ch = 0; ch < 6; ++ch) {
        int part = ch / 3, off = ch % 3;
        fm(part, 0xB0 + off, ch | 0x28);
        fm(part, 0xB4 + off, 0xC0 | (ch & 3) << 4 | ch);
        for (int op = 0; op < 4; ++op) {
            fm(part, 0x30 + off + 4 * op, 1 + op);
            fm(part, 0x40 + off + 4 * op, 8 * op);
            fm(part, 0x50 + off + 4 * op, 0x1C);
            fm(part, 0x60 + off + 4 * op, 0x85);
            fm(part, 0x70 + off + 4 * op, 0x03);
            // Quick carriers end before the modulators, which run on in the channel.
            const bool carrier = op == 3 || (op > 0 && (ch & 4));
            fm(part, 0x80 + off + 4 * op, c.quickCarriers ? (carrier ? 0x1F : 0x21) : 0x27);
        }
        fm(part, 0xA4 + off, 0x22);
        fm(part, 0xA0 + off, 0x69 + 16 * ch);
    }
    if (c.csm) {
        fm(0, 0x24, 0xF0);  // a short timer A
        fm(0, 0x27, 0x95);  // CSM, timer A loaded and flagging
    }
    std::mt19937 rng(c.seed);
    constexpr int kRegisters[] = {0x28, 0x28, 0x28, 0x22, 0x2B, 0x27, 0x40, 0x44, 0x4C, 0x50, 0x80,
                                  0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0x30, 0x60, 0x70, 0x90};
    std::vector<uint8_t> stateA(SOUND_STATE_SIZE), stateB(SOUND_STATE_SIZE);
    bool heard = false;
    for (int frame = 0; frame < 24; ++frame) {
        const bool mute = c.muteSome && frame % 5 == 3;
        for (Sound* s : all) s->sys->setMute(mute ? 1 : 0);
        for (int line = 0; line < plain.sys->scanlines; ++line) {
            for (Sound* s : all) s->sys->updateTimers(line);
            if (line == 100) toggled.sys->setFmBatched(!toggled.sys->fmBatched());
            if (c.midFrameLoads && line == 150 && frame % 4 == 1) {
                plain.sys->getState(stateA.data());
                for (Sound* s : all) s->sys->setState(stateA.data());
            }
            if (c.midFrameLoads && line == 200 && frame % 6 == 2)
                for (Sound* s : all) s->sys->resetFM();
            for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
                const int pick = static_cast<int>(rng() % (std::size(kRegisters) + 2));
                if (pick >= static_cast<int>(std::size(kRegisters))) {
                    fm(0, 0x2A, static_cast<int>(rng() & 0xFF));  // a DAC sample
                    continue;
                }
                const int reg = kRegisters[pick];
                const int part = reg < 0x30 ? 0 : static_cast<int>(rng() & 1);
                int address = reg < 0x30 ? reg : reg + static_cast<int>(rng() % 3);
                int value = static_cast<int>(rng() & 0xFF);
                if (reg == 0x28) value = (rng() & 1 ? 0xF0 : 0x00) | static_cast<int>(rng() % 7);
                if (reg == 0x2B) value &= 0x80;
                if (reg == 0x27) value = (value & 0x40) | (c.csm ? 0x95 : 0x00);  // channel 3's own frequencies, on and off
                fm(part, address, value);
            }
            const int status = plain.sys->readStatus();
            ASSERT_EQ(batched.sys->readStatus(), status) << "frame " << frame << " line " << line;
            ASSERT_EQ(toggled.sys->readStatus(), status) << "frame " << frame << " line " << line;
        }
        for (Sound* s : all) s->sys->mixFrame();
        heard = heard || std::count(plain.out.begin(), plain.out.end(), 0) < static_cast<long>(plain.out.size());
        plain.sys->getState(stateA.data());
        for (Sound* s : {&batched, &toggled}) {
            ASSERT_EQ(s->out, plain.out) << c.name << ": frame " << frame << (s == &batched ? ", batched" : ", switched");
            s->sys->getState(stateB.data());
            ASSERT_EQ(stateB, stateA) << c.name << ": frame " << frame;
            const std::string where = std::string(c.name) + ": frame " + std::to_string(frame);
            expectSameChannels(s->sys->fmBatched() ? s->sys->fmSound : s->sys->fm, plain.sys->fm, where);
            // The chip the processors see leaves the channels' decode to the
            // renderer, and holds it once the frame is mixed.
            expectSameDecode(s->sys->fm, plain.sys->fm, where + ", the processors' chip");
        }
    }
    EXPECT_TRUE(heard);
}

INSTANTIATE_TEST_SUITE_P(Scripts, FmBatchTest,
                         ::testing::Values(BatchCase{"writes", 11, false, false, false, false},
                                           BatchCase{"csm", 12, true, false, false, false},
                                           BatchCase{"loads and resets", 13, true, true, false, false},
                                           BatchCase{"muted frames", 14, false, true, true, false},
                                           BatchCase{"quick carriers", 15, false, false, false, true},
                                           BatchCase{"quick carriers and csm", 16, true, false, false, true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A channel rendered on through a run stops where its last carrier falls
// silent, at the first render call's start from there, as render calls would:
// its release taken to the end at exactly the call start where the run ends
// but one sample, or earlier.
struct RunEndCase {
    int release;  // the carrier's release rate (register 0x8C's low bits)
    int beyond;   // samples of the run past the sample after the call start
};

class FmRunEndTest : public ::testing::TestWithParam<RunEndCase> {};

TEST_P(FmRunEndTest, StopsAtTheCallStartWhereTheCarrierEnds)
{
    const RunEndCase& c = GetParam();
    Fm calls, run;
    calls.w(0, 0xB0, 0x38);  // algorithm 0: operator 4 alone is heard, the modulators run on
    for (int op = 0; op < 4; ++op) {
        calls.w(0, 0x30 + 4 * op, op + 1);
        calls.w(0, 0x40 + 4 * op, op == 3 ? 0 : 20);
        calls.w(0, 0x50 + 4 * op, 0x1F);
        calls.w(0, 0x80 + 4 * op, op == 3 ? c.release : 0x01);
    }
    calls.w(0, 0xA4, 0x22);
    calls.w(0, 0xA0, 0x69);
    calls.w(0, 0x28, 0xF0);
    std::vector<int32_t> l(8000), r(8000);
    calls.chip->render(l.data(), r.data(), 0, 300);
    calls.w(0, 0x28, 0x00);
    calls.chip->render(l.data(), r.data(), 0, 10);
    run.chip->copyFrom(*calls.chip);
    const OPN2Slot& carrier = calls.chip->channels[0].slots[3];
    ASSERT_EQ(carrier.envPhase, ENV_RELEASE);
    const int steps = (ENV_END - carrier.envCounter + carrier.envStep - 1) / carrier.envStep;
    ASSERT_GT(steps, 1);
    ASSERT_LT(steps, 4000);
    const int length = steps + 1 + c.beyond;
    std::vector<int32_t> callsL(8000), callsR(8000), runL(8000), runR(8000);
    calls.chip->render(callsL.data(), callsR.data(), 0, steps);
    calls.chip->render(callsL.data(), callsR.data(), steps, length - steps);
    const int32_t starts[] = {0, steps};
    run.chip->prepareChannel(0);
    run.chip->renderChannelRun(0, runL.data(), runR.data(), 0, length, starts, 2, nullptr);
    EXPECT_EQ(runL, callsL);
    EXPECT_EQ(runR, callsR);
    expectSameChannels(*run.chip, *calls.chip, "release " + std::to_string(c.release));
}

INSTANTIATE_TEST_SUITE_P(Releases, FmRunEndTest,
                         ::testing::Values(RunEndCase{0x0F, 0}, RunEndCase{0x0F, 3}, RunEndCase{0x0E, 0},
                                           RunEndCase{0x0D, 0}, RunEndCase{0x0D, 40}));

TEST(Soundsystem, HostileChipWritesStayBounded)
{
    // Register writes come from cartridge programs: any sequence must keep the
    // chips' state in range and the mix within its clamp.
    std::mt19937 rng(7);
    for (int rate : {44100, 11025}) {
        Sound s(rate, rate == 44100);
        for (int frame = 0; frame < 60; ++frame) {
            for (int line = 0; line < s.sys->scanlines; ++line) {
                s.sys->updateTimers(line);
                for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
                    if (rng() % 4 == 0) s.sys->writePSG(static_cast<int>(rng()));
                    else s.sys->writeFM(static_cast<int>(rng()), static_cast<int>(rng()));
                }
                (void)s.sys->readStatus();
            }
            s.sys->mixFrame();
            ASSERT_EQ(s.sys->duePos, 0);
            ASSERT_LE(s.sys->fm.dacCount, s.sys->fm.dacCapacity);
        }
    }
}

}  // namespace
