// Lazy, line-granular rendering of the FM and PSG chips and the end-of-frame mix.
#include "sarnix/sound/Soundsystem.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sarnix/EmuAssert.h"

namespace {

constexpr const char* kSource = "sarnix/sound/Soundsystem";

// As min and max, so the frame's final loop is vectorised.
inline int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::min(std::max(v, -32768), 32767)); }

}  // namespace

Soundsystem::~Soundsystem()
{
    delete[] accL;
    delete[] accR;
}

int Soundsystem::init(int sampleRate, int nScanlines, bool isNtsc, int16_t* soundbuffer)
{
    EMU_ASSERT(sampleRate > 0 && nScanlines > 0 && nScanlines <= SCANLINES_PAL && soundbuffer != nullptr, kSource,
               "sampleRate > 0 && nScanlines > 0 && nScanlines <= SCANLINES_PAL && soundbuffer != NULL");
    psgClock = isNtsc ? 3579545 : 3546894;
    fmClock = isNtsc ? 7670453 : 7600489;
    const int frameSamples = isNtsc ? sampleRate / 60 : sampleRate / 50;
    if (!(accL && accR && sampleRate == rate && isNtsc == (ntsc != 0))) {
        delete[] accL;
        delete[] accR;
        accL = new int32_t[frameSamples > 0 ? frameSamples : 1]();
        accR = new int32_t[frameSamples > 0 ? frameSamples : 1]();
    }
    samplesPerFrame = frameSamples;
    outBuffer = soundbuffer;
    scanlines = nScanlines;
    rate = sampleRate;
    ntsc = isNtsc ? 1 : 0;

    // Hand out the samples that do not divide evenly early in the frame.
    const double d = static_cast<double>(samplesPerFrame) / scanlines;
    const int base = samplesPerFrame / scanlines;
    const int ceil = (base == d) ? base : base + 1;
    int extra = samplesPerFrame - base * scanlines;
    double total = 0.0;
    for (int line = 0; line < SCANLINES_PAL; ++line) lineTable[line] = 0;
    for (int line = 0; line < scanlines; ++line) {
        total += d;
        if (extra >= 1 && total > ceil) {
            lineTable[line] = ceil;
            total -= ceil;
            --extra;
        } else {
            lineTable[line] = base;
        }
    }

    psg.init(psgClock, rate);
    fm.init(fmClock, rate);
    // The tables are the chips' shared ones; a copy spares the renderer building
    // them and a DAC queue it never fills (the DAC is mixed from the first chip's).
    fmSound.copyFrom(fm);
    fmEventCount = 0;
    callStarts.clear();
    callStarts.reserve(samplesPerFrame + 1);
    lfoWave.assign(samplesPerFrame + 1, 0);
    duePos = fmPos = psgPos = 0;
    std::memset(accL, 0, sizeof(int32_t) * samplesPerFrame);
    std::memset(accR, 0, sizeof(int32_t) * samplesPerFrame);
    std::memset(outBuffer, 0, sizeof(int16_t) * 2 * samplesPerFrame);
    return 1;
}

void Soundsystem::setMute(int mute)
{
    if (mute && outBuffer) std::memset(outBuffer, 0, sizeof(int16_t) * 2 * samplesPerFrame);
    muted = mute ? 1 : 0;
}

void Soundsystem::getState(uint8_t* dst) const
{
    EMU_ASSERT(dst != nullptr, kSource, "state!=NULL");
    psg.getState(dst);
    fm.getState(dst + PSG_STATE_SIZE);
}

void Soundsystem::setState(const uint8_t* src)
{
    EMU_ASSERT(src != nullptr, kSource, "state!=NULL");
    psg.setState(src);
    replayFm();
    fm.setState(src + PSG_STATE_SIZE);
    fmSound.copyFrom(fm);
}

void Soundsystem::resetFM()
{
    replayFm();
    fm.reset();
    fmSound.copyFrom(fm);
}

void Soundsystem::setFmBatched(bool on)
{
    if (on == (batched != 0)) return;
    replayFm();
    if (on) {
        // The renderer took no writes meanwhile.
        fmSound.copyFrom(fm);
    } else {
        // The timers, status and DAC queue are the first chip's already.
        std::memcpy(fm.channels, fmSound.channels, sizeof fm.channels);
        fm.lfoCounter = fmSound.lfoCounter;
    }
    batched = on ? 1 : 0;
}

// Inline on the path of every processor's write; a full log is rare.
inline void Soundsystem::logFm(int position, int port, int value)
{
    if (fmEventCount == kFmEventCapacity) [[unlikely]] replayFm();
    fmEvents[fmEventCount++] = FmEvent{position, static_cast<int16_t>(port), static_cast<uint8_t>(value)};
}

void Soundsystem::replayFm()
{
    if (fmEventCount == 0) return;
    startRuns(fmPos);
    for (int i = 0; i < fmEventCount; ++i) {
        const FmEvent& e = fmEvents[i];
        if (e.port == kCsmKeyOn) {
            // Keyed where the last render stopped.
            runChannel(2, fmPos);
            fmSound.csmKeyOn();
            continue;
        }
        if (e.position < fmPos) {
            runChannels(OPN2_ALL_CHANNELS, fmPos);
            startRuns(e.position);
        } else if (e.position > fmPos) {
            markRenderCall(fmPos, e.position);
        }
        fmPos = e.position;
        runChannels(fmSound.writeReach(e.port, e.value), fmPos);
        fmSound.write(e.port, e.value);
    }
    runChannels(OPN2_ALL_CHANNELS, fmPos);
    fmEventCount = 0;
    fm.takeChannels(fmSound);
}

void Soundsystem::startRuns(int position)
{
    for (int32_t& p : channelPos) p = position;
    lfoPos = position;
    callStarts.clear();
}

void Soundsystem::markRenderCall(int from, int to)
{
    for (int p = from; p < to; p += OPN2_RENDER_CHUNK) callStarts.push_back(p);
}

void Soundsystem::runChannels(int mask, int to)
{
    for (int bits = mask; bits != 0; bits &= bits - 1) runChannel(std::countr_zero(static_cast<unsigned>(bits)), to);
    // A write that reaches every channel may move the LFO, which a render
    // call steps whether any channel sounds or not.
    if (mask == OPN2_ALL_CHANNELS) stepLfoTo(to);
}

void Soundsystem::runChannel(int channel, int to)
{
    const int pos = channelPos[channel];
    if (to <= pos) return;
    channelPos[channel] = to;
    fmSound.prepareChannel(channel);
    if (channel == 5 && fmSound.dacEnable) return;
    // The LFO runs on whatever the channels do; no write that could change it
    // falls before `to`.
    stepLfoTo(to);
    fmSound.renderChannelRun(channel, accL, accR, pos, to, callStarts.data(), static_cast<int>(callStarts.size()),
                             fmSound.lfoStep != 0 ? lfoWave.data() : nullptr);
}

void Soundsystem::stepLfoTo(int position)
{
    if (position <= lfoPos) return;
    if (fmSound.lfoStep != 0) fmSound.stepLfo(lfoWave.data() + lfoPos, position - lfoPos);
    lfoPos = position;
}

void Soundsystem::writePSG(int value)
{
    if (duePos > psgPos) psg.update(accL, accR, psgPos, duePos - psgPos);
    psgPos = duePos;
    psg.write(value & 0xFF);
}

void Soundsystem::writeFM(int port, int value)
{
    // DAC data is mixed separately at the end of the frame, so it does not split the FM run.
    const bool dacData = (port & 3) == 1 && fm.addrLatch[0] == 0x2A;
    if (!dacData) {
        if (batched) {
            logFm(duePos, port & 3, value & 0xFF);
            fm.writeSeen(port, value);
            return;
        }
        if (duePos > fmPos) fm.render(accL, accR, fmPos, duePos - fmPos);
        fmPos = duePos;
    }
    fm.write(port, value & 0xFF);
}

void Soundsystem::updateTimers(int scanline)
{
    EMU_ASSERT(scanline >= 0 && scanline < SCANLINES_PAL, kSource, "scanline < SCANLINES_PAL");
    const int n = lineTable[scanline];
    if (fm.stepTimers(n) && batched) logFm(duePos, kCsmKeyOn, 0);
    duePos = std::min(samplesPerFrame, duePos + n);
}

void Soundsystem::mixFrame()
{
    replayFm();
    if (muted) {
        // Nothing is heard, but whatever was added this frame (the add-on's PWM, too)
        // must not pile up over a long muted stretch.
        if (accL && accR) {
            std::memset(accL, 0, sizeof(int32_t) * samplesPerFrame);
            std::memset(accR, 0, sizeof(int32_t) * samplesPerFrame);
        }
        fm.dacCount = 0;
        return;
    }
    if (!accL || !accR || !outBuffer) return;
    if (batched) {
        startRuns(fmPos);
        markRenderCall(fmPos, samplesPerFrame);
        runChannels(OPN2_ALL_CHANNELS, samplesPerFrame);
    } else {
        fm.render(accL, accR, fmPos, samplesPerFrame - fmPos);
    }
    psg.update(accL, accR, psgPos, samplesPerFrame - psgPos);
    updateDAC(fm, accL, accR, samplesPerFrame);
    for (int j = 0; j < samplesPerFrame; ++j) {
        outBuffer[2 * j] = clamp16(accL[j]);
        outBuffer[2 * j + 1] = clamp16(accR[j]);
    }
    std::memset(accL, 0, sizeof(int32_t) * samplesPerFrame);
    std::memset(accR, 0, sizeof(int32_t) * samplesPerFrame);
    duePos = fmPos = psgPos = 0;
}
