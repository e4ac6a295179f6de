#pragma once
// The console's sound: FM + PSG rendered lazily up to the scanline-driven due
// position, so register writes take effect with one-line granularity, and mixed
// into the host's interleaved 16-bit stereo frame at the end of each frame.
//
// The FM's samples can be batched: `fm` then takes every write at once for what
// the processors can see (status, timers, the DAC queue), while `fmSound`
// renders, replaying the frame's writes at the positions where they fell; the
// samples are the same, but the chip's tables and code stay in the cache for
// the whole frame instead of one short run a line. The channels' decode is
// the renderer's alone: `fm` takes its channels back after each replay.
#include <cstdint>
#include <vector>

#include "sarnix/sound/OPN2.h"
#include "sarnix/sound/PSG.h"

constexpr int SCANLINES_PAL = 313;
constexpr int SOUND_STATE_SIZE = PSG_STATE_SIZE + OPN2_STATE_SIZE;  // 552

class Soundsystem {
public:
    Soundsystem() = default;
    ~Soundsystem();
    Soundsystem(const Soundsystem&) = delete;
    Soundsystem& operator=(const Soundsystem&) = delete;

    int init(int rate, int scanlines, bool ntsc, int16_t* outBuffer);
    void setMute(int muted);
    void getState(uint8_t* dst) const;
    void setState(const uint8_t* src);
    void writePSG(int value);
    void writeFM(int port, int value);
    int readStatus() const { return fm.status; }
    void resetFM();
    // Advances the FM timers and the due sample position by one scanline's budget.
    void updateTimers(int scanline);
    void mixFrame();
    // Batched FM rendering (on by default) or a render before every write.
    void setFmBatched(bool on);
    bool fmBatched() const { return batched != 0; }

    int32_t* accL = nullptr;
    int32_t* accR = nullptr;
    PSG psg{};
    OPN2 fm{};
    OPN2 fmSound{};  // renders the batched samples
    int32_t lineTable[SCANLINES_PAL]{};
    int16_t* outBuffer = nullptr;
    int32_t rate = 0;
    int32_t scanlines = 0;
    int32_t psgClock = 0;
    int32_t fmClock = 0;
    int32_t duePos = 0;
    int32_t fmPos = 0;
    int32_t psgPos = 0;
    int32_t samplesPerFrame = 0;
    uint8_t ntsc = 0;
    uint8_t muted = 0;
    uint8_t batched = 1;

private:
    // A write to replay: at `position` (the due sample when it was made) the
    // samples before it are rendered first; port kCsmKeyOn is the timer's key-on,
    // which renders nothing before it.
    struct FmEvent {
        int32_t position;
        int16_t port;
        uint8_t value;
    };
    static constexpr int16_t kCsmKeyOn = -1;
    static constexpr int kFmEventCapacity = 4096;
    void logFm(int position, int port, int value);
    void replayFm();
    // The replay renders each channel on until a write reaches it, where a
    // render before every write stops all six at every write. The samples are
    // the same: a channel's run depends on no other channel, and where a run
    // would have been cut short the channel checks its silence there, as a
    // render call does at its start (a silent channel is skipped whole).
    void startRuns(int position);
    void markRenderCall(int from, int to);
    void runChannels(int mask, int to);
    void runChannel(int channel, int to);
    void stepLfoTo(int position);
    FmEvent fmEvents[kFmEventCapacity]{};
    int32_t fmEventCount = 0;
    int32_t channelPos[6]{};
    // The positions where a render before every write starts a call or a
    // chunk of one, in order: where a channel's silence is looked at.
    std::vector<int32_t> callStarts;
    // The LFO's wave positions by sample of the frame, up to lfoPos.
    std::vector<uint16_t> lfoWave;
    int32_t lfoPos = 0;
};
