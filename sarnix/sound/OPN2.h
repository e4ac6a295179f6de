#pragma once
// The FM synthesiser: six four-operator channels, LFO, two timers, channel-3
// special mode and CSM, and the DAC that replaces channel 6. Rendered directly at
// the host rate: phase steps, detune and timer base are scaled by clock / rate / 144.
#include <cstdint>

constexpr int OPN2_STATE_SIZE = 512;
// Bytes of the state image that are part II's registers below 0x30, which the
// chip never stores: getState keeps the latches and timers there (OPN2.cpp);
// an image that holds none of them has 0xFF throughout.
constexpr int OPN2_STATE_KEPT_FIRST = 256;
constexpr int OPN2_STATE_KEPT_END = 256 + 0x30;
constexpr int32_t ENV_DECAY = 1 << 28;
// render() looks at each channel's silence every this many samples.
constexpr int OPN2_RENDER_CHUNK = 256;
constexpr int OPN2_ALL_CHANNELS = 0x3F;
constexpr int32_t ENV_END = 1 << 29;

enum OPN2EnvPhase : int32_t { ENV_ATTACK = 0, ENV_DECAY_PHASE = 1, ENV_SUSTAIN = 2, ENV_RELEASE = 3 };

struct OPN2Slot {
    // What the sample loop reads and writes first, in one cache line.
    int32_t phase;
    int32_t frequencyStep;  // -1 on operator 1 = channel needs recomputing
    int32_t envCounter;
    int32_t envStep;
    int32_t envLimit;
    int32_t tll;
    int32_t amMask;  // all ones with AM on: the LFO's level term is the channel's, masked
    int32_t envPhase;
    const int32_t* p_DT;
    const int32_t* p_AR;
    const int32_t* p_DR;
    const int32_t* p_SR;
    const int32_t* p_RR;
    const int32_t* p_unused;  // only ever the null rate table
    int32_t mul;
    int32_t tl;
    int32_t sll;
    int32_t ksrShift;
    int32_t ksr;
    int32_t ssgType;
    int32_t stepAttack, stepDecay, stepSustain, stepRelease;
    int32_t envMask;
    int32_t amOn;
};

struct OPN2Channel {
    OPN2Slot slots[4];  // operators 1, 3, 2, 4
    int32_t op1Out[2];
    int32_t fnum[4];
    int32_t block[4];
    int32_t keyCode[4];
    int32_t out;
    int32_t leftMask, rightMask;
    int32_t algorithm;
    int32_t feedbackShift;
    // The LFO's terms by wave position for the channel's depths: 512 plus the
    // pitch term (the step's factor over 512) and the level term.
    const int16_t* lfoPitch;
    const int16_t* lfoLevel;
};

struct OPN2 {
    OPN2Channel channels[6];
    uint8_t regs[2][256];
    int32_t addrLatch[2];
    double frequencyRatio;
    int32_t* pDacBuffer;
    int32_t dacCount;
    int32_t dacCapacity;
    int32_t rate;
    int32_t clock;
    int32_t status;
    uint32_t lfoCounter;
    int32_t lfoStep;
    int32_t timerBase;
    int32_t timerAValue, timerAPeriod, timerACount;
    int32_t timerBValue, timerBPeriod, timerBCount;
    int32_t mode;
    int32_t dacEnable;
    int32_t dacData;
    int32_t inPhase[4], inAtt[4];
    uint8_t initialised;

    ~OPN2();
    void init(int clock, int rate);
    void reset();
    void write(int port, int value);
    // A write as the processors see it while a copy renders the samples: the
    // latches, the registers' image, the timers, status and the DAC, but not
    // the channels' decode or key-ons, which the copy takes when it replays
    // the write and hands back with takeChannels.
    void writeSeen(int port, int value);
    // The channels and the LFO's step as `renderer` decoded them.
    void takeChannels(const OPN2& renderer);
    void getState(uint8_t* dst) const;
    void setState(const uint8_t* src);
    void render(int32_t* accL, int32_t* accR, int first, int count);
    // True when timer A's overflow keyed channel 3 on (CSM).
    bool stepTimers(int samples);
    // Channel 3's key-on by the CSM timer, for a copy that renders apart from the timers.
    void csmKeyOn();
    // Everything of `other` but the DAC queue, which stays this chip's own.
    void copyFrom(const OPN2& other);

    // One channel at a time, for a renderer that lets each channel run on
    // through the writes that leave it alone. render() is the same as these
    // applied to every channel over each of its chunks.
    //
    // The channels whose samples a data write to `port` can change (bit n:
    // channel n); none for an address write, all for the LFO.
    int writeReach(int port, int value) const;
    // Brings a channel's steps up to date after a write that marked it.
    void prepareChannel(int channel);
    // One channel over samples [from, to) of the accumulators, as render
    // calls starting at `callStarts` (ascending) would render it: each looks
    // at its silence first, and a silent channel is skipped whole. `lfo`
    // holds the LFO wave positions by sample, or is null with the LFO off.
    void renderChannelRun(int channel, int32_t* accL, int32_t* accR, int from, int to, const int32_t* callStarts,
                          int callStartCount, const uint16_t* lfo);
    // The LFO's wave positions of the next `count` samples, stepping it on.
    void stepLfo(uint16_t* positions, int count);
};

void update_FrequencyStep_Slot(OPN2& chip, int channel);
void updateDAC(OPN2& chip, int32_t* accL, int32_t* accR, int count);
