// One block of the mix, on the "SoundKitMixer" thread with the system locked:
// every channel gets its block plan (delays, pause), the DSP network is pulled
// from the output unit, each group's mix unit adding its real channels
// (resampled, panned, ramped from the last block's gains), and channels that
// were not heard still move on. Nothing here allocates.
#include "shims/SoundKit/SoundKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SoundKit
{
namespace detail
{
namespace
{
// One source frame in the 32.32 fixed point used for positions and steps: the high half counts
// frames, the low half is the fraction. One and a half frames is 0x180000000.
constexpr int64_t kOne = int64_t(1) << 32;

// Joins the two 32-bit halves into one 64-bit DSP clock value. High 1 and low 5 give 4294967301.
uint64_t DelayOf(const Voice& voice, DelayType type)
{
    return (uint64_t(voice.delayHigh[type]) << 32) | voice.delayLow[type];
}

// Balance law: a side only loses level as the pan moves away from it, so a mono
// channel at pan 0 reaches both sides at full gain.
void PanGains(int channels, int outputs, float pan, float (&gains)[kMaxChannels][kMaxChannels], float scale)
{
    // At pan 0.5 and scale 1, left is 0.5 and right stays 1.0; at pan -0.5 it is the other way
    // round.
    const float left = (1.0f - std::max(pan, 0.0f)) * scale;
    const float right = (1.0f + std::min(pan, 0.0f)) * scale;
    // The branches below set only the routes they use, so the rest of the used part of the matrix
    // has to be zero first.
    for (int c = 0; c < channels; ++c)
        for (int o = 0; o < outputs; ++o)
            gains[c][o] = 0.0f;
    if (outputs == 1)
    {
        // One speaker gets the average of the channels, and pan plays no part.
        for (int c = 0; c < channels; ++c)
            gains[c][0] = scale / float(channels);
        return;
    }
    if (channels == 1)
    {
        gains[0][0] = left;
        gains[0][1] = right;
        return;
    }
    if (channels <= outputs)
    {
        // Each channel goes to the output of the same number, and pan only touches the first two.
        // Stereo into six outputs leaves outputs 2 to 5 silent.
        for (int c = 0; c < channels; ++c)
            gains[c][c] = scale;
        gains[0][0] = left;
        gains[1][1] = right;
        return;
    }
    // More channels than speakers: even ones to the left, odd ones to the right.
    const float share = 2.0f / float(channels);
    // With six channels the share is 1/3, so the three channels on a side add up to that side's
    // gain. Outputs past the second stay at zero.
    for (int c = 0; c < channels; ++c)
        gains[c][c & 1] = ((c & 1) ? right : left) * share;
}

// Interpolates one frame between a and b.
inline void Lerp(float* out, const float* a, const float* b, float t, int channels)
{
    for (int c = 0; c < channels; ++c)
        out[c] = a[c] + (b[c] - a[c]) * t;
}

// The fraction of a 32.32 position. Every path (scalar, vector, sample, stream)
// takes it the same way, so that they agree to the bit.
inline float FractionOf(int64_t position)
{
    // Dropping the lowest bit makes the fraction fit a signed 32-bit integer, the conversion that
    // Fractions4 also uses. A low half of 0x80000000 becomes 0x40000000, which scales to 0.5.
    return float(int32_t(uint32_t(position) >> 1)) * (1.0f / 2147483648.0f);
}

typedef float Float2 __attribute__((vector_size(8)));
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Load4(const float* p)
{
    // The copy lets p have any float alignment; a direct vector load through a cast pointer would
    // need 16 bytes.
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof(v)); }

inline Float2 Load2(const float* p)
{
    Float2 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

typedef uint32_t UInt4 __attribute__((vector_size(16)));

// Fractions of four positions from their low 32 bits, as FractionOf takes them.
inline Float4 Fractions4(UInt4 low)
{
    return __builtin_convertvector((Int4)(low >> 1), Float4) * (1.0f / 2147483648.0f);
}

// Resampled frames go to a scratch buffer, one source frame's channels each.
class StoreSink
{
public:
    StoreSink(float* out, int channels) : m_Out(out), m_Channels(channels) {}

    // `count` frames from `position`, each interpolating towards the next source frame.
    void Run(const float* data, int64_t& position, int64_t step, int64_t count)
    {
        // Reads frame i and frame i + 1 without a check, so the caller must choose count such that
        // both stay inside the data for every step. The position is advanced in the caller's
        // variable.
        const int channels = m_Channels;
        float* __restrict out = m_Out;
        for (int64_t k = 0; k < count; ++k)
        {
            const int64_t i = position >> 32;
            Lerp(out, data + i * channels, data + (i + 1) * channels, FractionOf(position), channels);
            out += channels;
            position += step;
        }
        // The cursor is written back so that the next Run or Frame call goes on right after these
        // frames.
        m_Out = out;
    }

    // Takes both source frames by pointer, so the second need not follow the first in memory.
    // ResampleSample uses this where a loop turns back or the sound ends.
    void Frame(const float* a, const float* b, float t)
    {
        Lerp(m_Out, a, b, t, m_Channels);
        m_Out += m_Channels;
    }

private:
    float* m_Out;
    int m_Channels;
};

// A mono sound mixed straight into a stereo block at constant gains.
class MonoToStereoSink
{
public:
    MonoToStereoSink(float* out, float left, float right) : m_Out(out), m_Left(left), m_Right(right) {}

    // Out of line, so that the loop gets the registers to itself.
    __attribute__((noinline)) void Run(const float* data, int64_t& position, int64_t step, int64_t count)
    {
        float* __restrict out = m_Out;
        const Float4 gains = {m_Left, m_Right, m_Left, m_Right};
        // The positions' low halves step on in a vector; only the whole parts are scalar.
        const uint32_t low = uint32_t(position), stride = uint32_t(step);
        // Unsigned arithmetic wraps at 32 bits, which is just how the low half of a position
        // behaves when a carry goes into the whole part. The carry itself is not lost, because the
        // indices below come from the full 64-bit position.
        UInt4 fractions = {low, low + stride, low + 2 * stride, low + 3 * stride};
        const UInt4 advance = {4 * stride, 4 * stride, 4 * stride, 4 * stride};
        const int64_t step2 = 2 * step, step3 = 3 * step, step4 = 4 * step;
        int64_t k = 0;
        for (; k + 4 <= count; k += 4)
        {
            const int64_t i0 = position >> 32, i1 = (position + step) >> 32, i2 = (position + step2) >> 32,
                          i3 = (position + step3) >> 32;
            // Each frame's pair (this sample, the next) in one load.
            const Float4 p01 = __builtin_shufflevector(Load2(data + i0), Load2(data + i1), 0, 1, 2, 3);
            const Float4 p23 = __builtin_shufflevector(Load2(data + i2), Load2(data + i3), 0, 1, 2, 3);
            // Sorts the four pairs into the samples at the four positions (a) and their successors
            // (b), so that one expression interpolates all four.
            const Float4 a = __builtin_shufflevector(p01, p23, 0, 2, 4, 6);
            const Float4 b = __builtin_shufflevector(p01, p23, 1, 3, 5, 7);
            const Float4 v = a + (b - a) * Fractions4(fractions);
            fractions += advance;
            // Each mono value is doubled to v0 v0 v1 v1 and meets left, right, left, right. The
            // result is added to what the block already holds, since other voices share it.
            Store4(out, Load4(out) + __builtin_shufflevector(v, v, 0, 0, 1, 1) * gains);
            Store4(out + 4, Load4(out + 4) + __builtin_shufflevector(v, v, 2, 2, 3, 3) * gains);
            out += 8;
            position += step4;
        }
        // The last one to three frames, with the same arithmetic as above. A count of 10 takes two
        // vector rounds and two turns here.
        for (; k < count; ++k)
        {
            const int64_t i = position >> 32;
            const float v = data[i] + (data[i + 1] - data[i]) * FractionOf(position);
            out[0] += v * m_Left;
            out[1] += v * m_Right;
            out += 2;
            position += step;
        }
        // Kept for the next call, as the sink is used several times per block when the sound
        // loops.
        m_Out = out;
    }

    void Frame(const float* a, const float* b, float t)
    {
        const float v = a[0] + (b[0] - a[0]) * t;
        m_Out[0] += v * m_Left;
        m_Out[1] += v * m_Right;
        m_Out += 2;
    }

private:
    float* m_Out;
    float m_Left, m_Right;
};

// A stereo sound mixed straight into a stereo block, left to left and right to right.
class StereoToStereoSink
{
public:
    StereoToStereoSink(float* out, float left, float right) : m_Out(out), m_Left(left), m_Right(right) {}

    __attribute__((noinline)) void Run(const float* data, int64_t& position, int64_t step, int64_t count)
    {
        // Works like the mono sink's Run, but on interleaved pairs. Here too the frame after each
        // position must lie inside the data.
        float* __restrict out = m_Out;
        const Float4 gains = {m_Left, m_Right, m_Left, m_Right};
        const uint32_t low = uint32_t(position), stride = uint32_t(step);
        UInt4 fractions = {low, low + stride, low + 2 * stride, low + 3 * stride};
        const UInt4 advance = {4 * stride, 4 * stride, 4 * stride, 4 * stride};
        const int64_t step2 = 2 * step, step3 = 3 * step, step4 = 4 * step;
        int64_t k = 0;
        for (; k + 4 <= count; k += 4)
        {
            // Whole frame numbers are doubled to get sample indices, because left and right
            // alternate in the data.
            const int64_t i0 = (position >> 32) * 2, i1 = ((position + step) >> 32) * 2,
                          i2 = ((position + step2) >> 32) * 2, i3 = ((position + step3) >> 32) * 2;
            const Float4 t = Fractions4(fractions);
            fractions += advance;
            // A frame and the next in one load: left, right, next left, next right.
            const Float4 f0 = Load4(data + i0), f1 = Load4(data + i1), f2 = Load4(data + i2), f3 = Load4(data + i3);
            const Float4 a01 = __builtin_shufflevector(f0, f1, 0, 1, 4, 5);
            const Float4 b01 = __builtin_shufflevector(f0, f1, 2, 3, 6, 7);
            const Float4 a23 = __builtin_shufflevector(f2, f3, 0, 1, 4, 5);
            const Float4 b23 = __builtin_shufflevector(f2, f3, 2, 3, 6, 7);
            // Both samples of a frame need the same fraction, so each one is doubled to line up
            // with left and right.
            const Float4 t01 = __builtin_shufflevector(t, t, 0, 0, 1, 1);
            const Float4 t23 = __builtin_shufflevector(t, t, 2, 2, 3, 3);
            Store4(out, Load4(out) + (a01 + (b01 - a01) * t01) * gains);
            Store4(out + 4, Load4(out + 4) + (a23 + (b23 - a23) * t23) * gains);
            out += 8;
            position += step4;
        }
        // Leftover frames when count is not a multiple of four. i and i + 2 are the left samples
        // of two neighbouring frames, i + 1 and i + 3 the right ones.
        for (; k < count; ++k)
        {
            const int64_t i = (position >> 32) * 2;
            const float t = FractionOf(position);
            out[0] += (data[i] + (data[i + 2] - data[i]) * t) * m_Left;
            out[1] += (data[i + 1] + (data[i + 3] - data[i + 1]) * t) * m_Right;
            out += 2;
            position += step;
        }
        m_Out = out;
    }

    void Frame(const float* a, const float* b, float t)
    {
        m_Out[0] += (a[0] + (b[0] - a[0]) * t) * m_Left;
        m_Out[1] += (a[1] + (b[1] - a[1]) * t) * m_Right;
        m_Out += 2;
    }

private:
    float* m_Out;
    float m_Left, m_Right;
};

// Resamples a sample in memory into a sink, following loops; returns the
// frames made (fewer than asked when the sound ends).
template<class Sink>
uint32_t ResampleSample(Voice& voice, uint32_t frames, Sink& sink)
{
    // The sound must have data and at least one frame, which both callers check first. The work is
    // split in two: long runs whose frames interpolate inside the data go to Sink::Run, and single
    // frames at an edge go to Sink::Frame with the second frame picked by hand.
    const SoundImpl& sound = *voice.sound;
    const int channels = sound.channels;
    const float* data = sound.pcm.data();
    const int64_t length = int64_t(sound.lengthFrames);
    const bool loop = (voice.mode & kModeLoopNormal) != 0;
    // Both loop points are forced into the data, and loopEnd is the last frame played, not one
    // past it. A loop from 100 to 199 is 100 frames long.
    const int64_t loopStart = std::min<int64_t>(int64_t(sound.loopStart), length - 1);
    const int64_t loopEnd = std::clamp<int64_t>(int64_t(sound.loopEnd), loopStart, length - 1);
    const int64_t loopLength = (loopEnd - loopStart + 1) * kOne;
    const int64_t step = voice.step;
    int64_t position = voice.position;
    uint32_t made = 0;
    while (made < frames)
    {
        int64_t index = position >> 32;
        if (step > 0)
        {
            if (loop && index > loopEnd)
            {
                // The overshoot past the loop's end is kept, so the pitch stays even across the
                // turn. With a loop of 100 to 199, position 205.5 becomes 105.5. The remainder
                // also covers steps longer than the whole loop.
                position = loopStart * kOne + (position - (loopEnd + 1) * kOne) % loopLength;
                continue;
            }
            // The position stays at or past the end, so a later call makes no frames either.
            if (!loop && index >= length)
                break;
            const int64_t boundary = loop ? loopEnd : length - 1;
            if (index < boundary)
            {
                // Every frame of this run interpolates towards index + 1 inside the data.
                int64_t run = ((boundary * kOne) - 1 - position) / step + 1;
                // The division counts the steps that start before the boundary. With boundary 10,
                // position 7 and step 1.5 these are 7 and 8.5, so the run is 2. It is then cut to
                // the frames still wanted.
                run = std::min<int64_t>(run, frames - made);
                sink.Run(data, position, step, run);
                made += uint32_t(run);
                continue;
            }
            // The last frame before the loop turns back (or the sound's last frame).
            const int64_t next = loop ? loopStart : boundary;
            // Without a loop, next is this same frame, so the sound holds its last value instead
            // of reading past the data.
            sink.Frame(data + index * channels, data + next * channels, FractionOf(position));
            position += step;
            ++made;
        }
        else
        {
            if (loop && index < loopStart)
            {
                // Playing backwards, the distance below the loop start is taken off the loop's
                // end. With a loop of 100 to 199, position 99.5 becomes 199.5.
                position = (loopEnd + 1) * kOne - ((loopStart * kOne - position) % loopLength);
                continue;
            }
            if (!loop && position < 0)
                break;
            // A backwards voice may start at or past the end; it then reads the last frame until
            // the position comes into the data. The fraction still counts up from index, so the
            // second frame is the following one even in this direction, or loopStart on the loop's
            // last frame.
            index = std::min(index, length - 1);
            const int64_t next = index + 1 <= (loop ? loopEnd : length - 1) ? index + 1 : (loop ? loopStart : index);
            sink.Frame(data + index * channels, data + next * channels, FractionOf(position));
            position += step;
            ++made;
        }
    }
    // Stored once at the end, so the next block goes on from the exact fraction reached here.
    voice.position = position;
    return made;
}
} // namespace

void SystemImpl::ComputeGains(Voice& voice)
{
    const int outputs = outputChannels;
    const float volume = EffectiveVolume(voice);
    // Without 3D, or with a 3D level of zero, the plain pan is the whole answer and gain3D is not
    // used.
    if (!(voice.mode & kMode3D) || voice.panLevel3D <= 0.0f)
    {
        PanGains(voice.channels, outputs, voice.pan, voice.gains, volume);
        return;
    }
    float flat[kMaxChannels][kMaxChannels];
    float spatial[kMaxChannels][kMaxChannels];
    // The flat part is built at scale 1 and the spatial part at gain3D, because volume is applied
    // to their blend below. Putting it in here as well would count it twice.
    PanGains(voice.channels, outputs, voice.pan, flat, 1.0f);
    PanGains(voice.channels, outputs, voice.pan3D, spatial, voice.gain3D);
    const float level = std::min(voice.panLevel3D, 1.0f);
    // At level 0.25 a route gets three quarters of its flat gain and one quarter of its spatial
    // gain. Levels above 1 were cut to 1, so the flat share cannot go negative.
    for (int c = 0; c < voice.channels; ++c)
        for (int o = 0; o < outputs; ++o)
            voice.gains[c][o] = ((1.0f - level) * flat[c][o] + level * spatial[c][o]) * volume;
}

void SystemImpl::PlanVoice(Voice& voice, uint64_t blockStart)
{
    // Cleared before anything else, so each early return leaves an empty range. MixUnit and
    // MixBlock take from equal to to as nothing to do, and the position stays where it is.
    voice.from = voice.to = 0;
    voice.endThisBlock = voice.pauseThisBlock = false;
    if (voice.state != VoiceState::Playing || EffectivePaused(voice))
        return;
    const uint64_t length = blockLength;
    uint64_t from = 0, to = length;
    const uint64_t start = DelayOf(voice, kDelayTypeDSPClockStart);
    if (start > blockStart)
    {
        // A start in a later block leaves the voice untouched, and its end and pause points are
        // not looked at yet. With a block of 1024, a start 300 frames ahead gives from = 300, and
        // 1024 or more ahead means not in this block.
        if (start - blockStart >= length)
            return;
        from = start - blockStart;
    }
    const uint64_t end = DelayOf(voice, kDelayTypeDSPClockEnd);
    // Zero means no end is set. An end exactly on the block's last edge fails this test and is
    // handled by the next block, where to becomes 0 and the voice ends without another frame.
    if (end != 0 && end < blockStart + length)
    {
        to = end > blockStart ? end - blockStart : 0;
        voice.endThisBlock = true;
    }
    const uint64_t pauseAt = DelayOf(voice, kDelayTypeDSPClockPause);
    if (pauseAt != 0 && pauseAt < blockStart + length)
    {
        // The earlier of end and pause limits the range, and both flags can be set in the same
        // block.
        to = std::min(to, pauseAt > blockStart ? pauseAt - blockStart : 0);
        voice.pauseThisBlock = true;
    }
    voice.from = uint32_t(from);
    // An end or pause before the start would put to below from. Raising it gives an empty range
    // and keeps the unsigned difference to - from from wrapping.
    voice.to = uint32_t(std::max(from, to));

    // Source frames per output frame: 22050 Hz at pitch 1 into a 44100 Hz mix gives 0.5, stored as
    // 0x80000000.
    double step = double(voice.frequency) * double(EffectivePitch(voice)) / double(sampleRate);
    // Streams and played units can only be read forwards, so a negative step becomes 0, and
    // ProduceSequential then holds the voice. Samples in memory may run backwards. Their limit of
    // 65536 is 2^48 in fixed point, which leaves room to multiply by a block's frames in 64 bits.
    if (!voice.sound || voice.player)
        step = std::clamp(step, 0.0, kMaxSequentialStep);
    else
        step = std::clamp(step, -65536.0, 65536.0);
    voice.step = int64_t(std::llround(step * double(kOne)));
}

// Resamples a sample in memory, following loops; returns the frames made
// (fewer than asked when the sound ends). Without `write` it only moves on.
uint32_t SystemImpl::ProduceSample(Voice& voice, float* out, uint32_t frames, bool write)
{
    const SoundImpl& sound = *voice.sound;
    const int channels = sound.channels;
    const float* data = sound.pcm.data();
    const int64_t length = int64_t(sound.lengthFrames);
    // Making no frames counts as the sound having ended, so an empty sound stops in its first
    // block.
    if (length <= 0 || !data)
        return 0;
    const bool loop = (voice.mode & kModeLoopNormal) != 0;
    const int64_t loopStart = std::min<int64_t>(int64_t(sound.loopStart), length - 1);
    const int64_t loopEnd = std::clamp<int64_t>(int64_t(sound.loopEnd), loopStart, length - 1);
    const int64_t loopLength = (loopEnd - loopStart + 1) * kOne;
    const int64_t step = voice.step;
    int64_t position = voice.position;
    uint32_t made = 0;

    if (step == 0)
    {
        // A standing voice repeats one frame and reports the full count, so it is not taken for
        // ended. The clamp covers positions left outside the data at either end.
        const int64_t index = std::clamp<int64_t>(position >> 32, 0, length - 1);
        if (write)
            for (uint32_t k = 0; k < frames; ++k)
                std::memcpy(out + size_t(k) * size_t(channels), data + index * channels, sizeof(float) * size_t(channels));
        return frames;
    }

    if (!write)
    {
        // Only the position moves: whole loop turns are skipped at once.
        for (;;)
        {
            // Where the position lands if no edge is met on the way; the tests below only need to
            // compare it with the boundary.
            const int64_t next = position + step * int64_t(frames - made);
            if (step > 0)
            {
                const int64_t boundary = (loop ? loopEnd + 1 : length) * kOne;
                if (next < boundary || (loop && position >= boundary))
                {
                    if (loop && position >= boundary)
                    {
                        // The position is already past the loop's end, so it is wrapped first,
                        // without counting frames, and the distance is worked out again.
                        position = loopStart * kOne + (position - boundary) % loopLength;
                        continue;
                    }
                    position = next;
                    made = frames;
                    break;
                }
                // Rounded up: the number of steps until the position reaches or passes the
                // boundary. From 7 with step 1.5 and boundary 10 that is 2, the same count
                // ResampleSample would make.
                const int64_t until = (boundary - position + step - 1) / step;
                made += uint32_t(until);
                position += step * until;
                if (!loop)
                    break;
                position = loopStart * kOne + (position - boundary) % loopLength;
            }
            else
            {
                // Backwards, the boundary is itself still a playable position, unlike the forward
                // one, hence the >= below and the + 1 in the count. From 1.0 with step -0.5 down
                // to 0 there are three frames: 1.0, 0.5 and 0.
                const int64_t boundary = loop ? loopStart * kOne : 0;
                if (next >= boundary)
                {
                    position = next;
                    made = frames;
                    break;
                }
                const int64_t until = (position - boundary) / -step + 1;
                made += uint32_t(std::min<int64_t>(until, frames - made));
                position += step * until;
                if (!loop)
                    break;
                position = (loopEnd + 1) * kOne - (boundary - position) % loopLength;
            }
            // The edge was met exactly on the last wanted frame; the position is already wrapped
            // for the next block.
            if (made >= frames)
                break;
        }
        voice.position = position;
        return std::min(made, frames);
    }

    // From here on out must have room for frames times channels samples.
    StoreSink sink(out, channels);
    return ResampleSample(voice, frames, sink);
}

// Frames of a stream or a played unit, in play order.
uint32_t SystemImpl::PullSequential(Voice& voice, float* out, uint32_t frames)
{
    if (frames == 0)
        return 0;
    if (voice.player)
    {
        StreamPlayer& player = *voice.player;
        uint32_t got = player.Read(out, frames);
        // Rendering on demand: wait for the loader rather than starve. A wait
        // can end before the whole request is there (the loader fills in
        // pieces), so keep going while each wait brings frames.
        while (got < frames && activeOutput == kOutputManual)
        {
            // Waking comes before waiting, since the frames waited for have to come from the
            // loader. A read that brings nothing ends the loop, so a finished stream cannot hang
            // it.
            WakeLoader();
            player.WaitFor(frames - got);
            const uint32_t more = player.Read(out + size_t(got) * size_t(voice.channels), frames - got);
            if (more == 0)
                break;
            got += more;
        }
        // The read has taken frames out of the player, so the loader is woken even when the
        // request was met in full.
        WakeLoader();
        return got;
    }
    if (voice.dsp)
    {
        DSPImpl& unit = *voice.dsp;
        const size_t samples = size_t(frames) * size_t(voice.channels);
        // An inactive or bypassed unit, or one without a read callback, thus plays as silence.
        // zeroBlock is the callback's input, so it must hold as many samples as are asked for
        // here.
        std::memset(out, 0, sizeof(float) * samples);
        if (unit.active && !unit.bypass && unit.description.read)
            unit.description.read(&unit.state, zeroBlock.data(), out, frames, voice.channels, voice.channels);
        // A unit has no length of its own, so the full count is reported even when it was silent.
        return frames;
    }
    return 0;
}

uint32_t SystemImpl::ProduceSequential(Voice& voice, float* out, uint32_t frames, bool write)
{
    const int channels = voice.channels;
    const size_t stride = size_t(channels);
    const int64_t step = voice.step;
    // A stopped voice reads nothing from its source and keeps its position. The full count keeps
    // the callers from ending it.
    if (step <= 0)
    {
        if (write)
            std::memset(out, 0, sizeof(float) * size_t(frames) * stride);
        return frames;
    }
    int64_t position = voice.position;
    const int64_t first = position >> 32;
    // The first source frame not yet read. history holds the frames from historyBase on, so with
    // base 98 and count 2 the next read starts at frame 100. Every path below must leave these two
    // fields in that relation, because the source cannot be rewound.
    const int64_t have = voice.historyBase + voice.historyCount;
    float* window = windowScratch.data();
    const size_t capacity = windowScratch.size() / stride;

    // Frames skipped over since the last block are read and dropped.
    if (first > have)
    {
        int64_t skip = first - have;
        while (skip > 0)
        {
            // The window serves as a dump here, so one read may not exceed its capacity.
            const uint32_t chunk = uint32_t(std::min<int64_t>(skip, int64_t(capacity)));
            const uint32_t got = PullSequential(voice, window, chunk);
            skip -= got;
            if (got < chunk)
                break;
        }
        // Records how far the reading really got. If frame 110 is wanted, 100 is next and only 4
        // frames came, skip is 6 and the base becomes 104. The position is unchanged, so the next
        // call goes on skipping.
        voice.historyBase = first - skip;
        voice.historyCount = 0;
        if (skip > 0)
            return 0;
    }

    // Fast path: one source frame per frame, on a whole frame, nothing held back.
    if (step == kOne && (position & (kOne - 1)) == 0 && voice.historyCount == 0 && write)
    {
        // Reads straight into the output, which is why the path needs write: AdvanceVoice passes a
        // null out.
        const uint32_t got = PullSequential(voice, out, frames);
        const int keep = int(std::min<uint32_t>(got, 2));
        for (int k = 0; k < keep; ++k)
            std::memcpy(voice.history[k], out + size_t(got - uint32_t(keep) + uint32_t(k)) * stride,
                sizeof(float) * stride);
        // The last frames are kept in case the next block has to interpolate, and base plus count
        // again names the next unread frame.
        voice.historyBase = first + int64_t(got) - keep;
        voice.historyCount = keep;
        voice.position = position + int64_t(got) * kOne;
        return got;
    }

    // The window: the frames kept from the last block, then new ones up to the
    // last frame this block interpolates towards.
    const int64_t windowBase = first;
    int count = 0;
    // Held frames from before the current position are left out. With frames 98 and 99 held and
    // the position at 99.5, only 99 is copied.
    for (int k = int(std::max<int64_t>(0, first - voice.historyBase)); k < voice.historyCount; ++k)
        std::memcpy(window + size_t(count++) * stride, voice.history[k], sizeof(float) * stride);
    const int64_t last = position + step * int64_t(frames - 1);
    // The highest source frame touched; a position on a whole frame does not need the one after
    // it. From 99.5 with step 1 and 4 frames, last is 102.5 and needed is 103. With frame 99
    // already in the window, 4 more are pulled.
    const int64_t needed = (last >> 32) + ((last & (kOne - 1)) ? 1 : 0);
    int64_t pull = needed + 1 - (windowBase + count);
    // Never more than the window has room for. If that or a short read leaves too few frames, the
    // loop below stops early and the position waits there.
    pull = std::clamp<int64_t>(pull, 0, int64_t(capacity) - count);
    const uint32_t got = PullSequential(voice, window + size_t(count) * stride, uint32_t(pull));
    const int64_t available = count + int64_t(got);

    uint32_t made = 0;
    while (made < frames)
    {
        const int64_t index = (position >> 32) - windowBase;
        const int64_t fraction = position & (kOne - 1);
        // Stops as soon as a frame or the one it interpolates towards is not in the window, so
        // nothing stale is mixed.
        if (index < 0 || index + (fraction ? 1 : 0) >= available)
            break;
        if (write)
        {
            const float* a = window + size_t(index) * stride;
            // On a whole frame both pointers are the same, because the following frame may not
            // have been pulled.
            const float* b = fraction ? a + stride : a;
            Lerp(out + size_t(made) * stride, a, b, FractionOf(position), channels);
        }
        position += step;
        ++made;
    }
    // Two frames are enough: the last position read lies at or between the window's final two
    // frames, and the step is positive, so nothing earlier can be asked for again.
    const int keep = int(std::min<int64_t>(available, 2));
    for (int k = 0; k < keep; ++k)
        std::memcpy(voice.history[k], window + size_t(available - keep + k) * stride, sizeof(float) * stride);
    voice.historyBase = windowBase + available - keep;
    voice.historyCount = keep;
    voice.position = position;
    return made;
}

void SystemImpl::RenderVoice(Voice& voice, float* destination)
{
    const uint32_t frames = voice.to - voice.from;
    // Tells MixBlock that this voice has moved on in this block, so that AdvanceVoice does not
    // move it a second time.
    voice.mixedBlock = blockIndex;
    ComputeGains(voice);
    const int channels = voice.channels;
    const int outputs = outputChannels;
    if (!voice.gainsValid)
    {
        // A voice heard for the first time, or again after a gap, has no old gains to ramp from
        // and starts at its target.
        std::memcpy(voice.lastGains, voice.gains, sizeof(voice.gains));
        voice.gainsValid = true;
    }
    bool silent = true, ramp = false;
    for (int c = 0; c < channels; ++c)
        for (int o = 0; o < outputs; ++o)
        {
            // Silent needs the old gains to be zero as well; otherwise a fade down to zero would
            // be cut off instead of ramped.
            silent = silent && voice.gains[c][o] == 0.0f && voice.lastGains[c][o] == 0.0f;
            ramp = ramp || voice.gains[c][o] != voice.lastGains[c][o];
        }
    float* out = destination + size_t(voice.from) * size_t(outputs);
    const bool sample = voice.sound && !voice.player;
    // The common cases resample straight into the block.
    if (sample && !silent && !ramp && outputs == 2 && voice.step != 0 && voice.sound->lengthFrames > 0 &&
        voice.sound->pcm.data() &&
        (channels == 1 || (channels == 2 && voice.gains[0][1] == 0.0f && voice.gains[1][0] == 0.0f)))
    {
        // The sink adds to the block itself, so no scratch buffer is needed. The frames before
        // from and those after the sound's end are left as they are.
        uint32_t made;
        if (channels == 1)
        {
            MonoToStereoSink sink(out, voice.gains[0][0], voice.gains[0][1]);
            made = ResampleSample(voice, frames, sink);
        }
        else
        {
            StereoToStereoSink sink(out, voice.gains[0][0], voice.gains[1][1]);
            made = ResampleSample(voice, frames, sink);
        }
        if (made < frames)
            voice.endThisBlock = true;
        // lastGains needs no update, as without a ramp it already equals gains.
        return;
    }
    float* source = sourceScratch.data();
    const uint32_t made = sample ? ProduceSample(voice, source, frames, !silent)
                                 : ProduceSequential(voice, source, frames, !silent);
    // A stream can come up short because the loader is behind, so it only ends once the player
    // says it is finished. Samples and units have no such excuse and end at once.
    if (made < frames && (!voice.player || voice.player->Finished()))
        voice.endThisBlock = true;
    // The position has moved, and both sets of gains are zero, so there is nothing to mix or to
    // store.
    if (silent)
        return;

    if (!ramp && channels == 1 && outputs == 2)
    {
        const float left = voice.gains[0][0], right = voice.gains[0][1];
        float* __restrict mixed = out;
        const float* __restrict frames1 = source;
        // Only the frames made are added; the rest of the range keeps what other voices put there.
        for (size_t k = 0; k < made; ++k)
        {
            mixed[2 * k] += frames1[k] * left;
            mixed[2 * k + 1] += frames1[k] * right;
        }
    }
    else if (!ramp && channels == 2 && outputs == 2 && voice.gains[0][1] == 0.0f && voice.gains[1][0] == 0.0f)
    {
        const float left = voice.gains[0][0], right = voice.gains[1][1];
        float* __restrict mixed = out;
        const float* __restrict frames2 = source;
        for (size_t k = 0; k < made; ++k)
        {
            mixed[2 * k] += frames2[2 * k] * left;
            mixed[2 * k + 1] += frames2[2 * k + 1] * right;
        }
    }
    else
    {
        // Gains move in equal steps from the last block's to this block's.
        const float inverse = made > 0 ? 1.0f / float(made) : 0.0f;
        for (uint32_t k = 0; k < made; ++k)
        {
            // The ramp counts from 1, so the last frame made is exactly at the new gains: with
            // four frames t is 0.25, 0.5, 0.75 and 1. Without a ramp both gain sets are equal and
            // t does not matter.
            const float t = ramp ? float(k + 1) * inverse : 1.0f;
            const float* frame = source + size_t(k) * size_t(channels);
            float* mixed = out + size_t(k) * size_t(outputs);
            for (int c = 0; c < channels; ++c)
                for (int o = 0; o < outputs; ++o)
                {
                    const float gain = voice.lastGains[c][o] + (voice.gains[c][o] - voice.lastGains[c][o]) * t;
                    mixed[o] += frame[c] * gain;
                }
        }
    }
    // The next block's ramp starts from where this one finished.
    std::memcpy(voice.lastGains, voice.gains, sizeof(voice.gains));
}

// Keeps an unheard voice in time with the clock. Passing false for write means out is never
// touched, so it may be null. Streams are still read, since their frames have to be used up in
// order.
void SystemImpl::AdvanceVoice(Voice& voice)
{
    const uint32_t frames = voice.to - voice.from;
    const uint32_t made = voice.sound && !voice.player ? ProduceSample(voice, nullptr, frames, false)
                                                       : ProduceSequential(voice, nullptr, frames, false);
    if (made < frames && (!voice.player || voice.player->Finished()))
        voice.endThisBlock = true;
    // A voice heard again starts from its new gains, without a ramp from old ones.
    voice.gainsValid = false;
}

const float* SystemImpl::MixUnit(DSPImpl* unit)
{
    // A unit that feeds several others is mixed once per block, and later callers share its
    // result. Running it twice would also move its voices and its callback state on twice.
    if (unit->mixedBlock == blockIndex)
        return unit->result;
    // Marked before the inputs are visited, so a unit reached again during its own mix returns at
    // the check above instead of recursing.
    unit->mixedBlock = blockIndex;
    const size_t samples = size_t(blockLength) * size_t(outputChannels);
    float* in = unit->inBuffer.data();
    float* out = unit->outBuffer.data();
    if (!unit->active)
    {
        // The inputs of an inactive unit are not pulled, so voices reached only through it are not
        // rendered. MixBlock moves them on instead.
        std::memset(out, 0, sizeof(float) * samples);
        unit->result = out;
        return out;
    }
    // A unit that only passes one input on hands on that input's block uncopied.
    const bool processes = unit->kind == UnitKind::User && !unit->bypass && unit->description.read;
    // Looks for one voice that would add sound in this block, by the same tests as the mixing loop
    // below. Such a voice needs this unit's own buffer, which rules out the shortcut.
    bool voices = false;
    if (unit->kind == UnitKind::GroupMix && unit->group)
        for (const Voice* voice = unit->group->firstVoice; voice && !voices; voice = voice->groupNext)
            voices = voice->state == VoiceState::Playing && !voice->isVirtual && voice->to > voice->from;
    if (!processes && !voices && unit->inputs.size() == 1 && unit->inputs[0]->mix == 1.0f)
    {
        // The result may thus point into another unit's buffer, so callers must only read it.
        unit->result = MixUnit(unit->inputs[0]->input);
        return unit->result;
    }
    // Whether in already holds sound of this block. The first source overwrites last block's
    // content, which saves clearing the buffer; later ones add to it.
    bool any = false;
    for (ConnectionImpl* connection : unit->inputs)
    {
        const float* source = MixUnit(connection->input);
        // The input is pulled before its level is looked at, so voices and callbacks behind a
        // muted connection still move on.
        const float mix = connection->mix;
        if (mix == 0.0f)
            continue;
        if (!any)
        {
            if (mix == 1.0f)
                std::memcpy(in, source, sizeof(float) * samples);
            else
                for (size_t i = 0; i < samples; ++i)
                    in[i] = source[i] * mix;
            any = true;
        }
        else if (mix == 1.0f)
            for (size_t i = 0; i < samples; ++i)
                in[i] += source[i];
        else
            for (size_t i = 0; i < samples; ++i)
                in[i] += source[i] * mix;
    }
    if (unit->kind == UnitKind::GroupMix && unit->group)
    {
        for (Voice* voice = unit->group->firstVoice; voice; voice = voice->groupNext)
        {
            // Voices skipped here keep their old mixedBlock; those with a range to play are then
            // moved on by MixBlock.
            if (voice->state != VoiceState::Playing || voice->isVirtual || voice->to <= voice->from)
                continue;
            if (!any)
            {
                // RenderVoice only adds, so without any input the buffer has to be cleared before
                // the first voice.
                std::memset(in, 0, sizeof(float) * samples);
                any = true;
            }
            RenderVoice(*voice, in);
        }
    }
    // No input and no voice: without this the last block would be heard again.
    if (!any)
        std::memset(in, 0, sizeof(float) * samples);
    if (unit->kind == UnitKind::User && !unit->bypass && unit->description.read)
    {
        // The callback reads in and writes out, and out becomes the result. A bypassed unit, or
        // one of another kind, hands on its summed input instead.
        unit->description.read(&unit->state, in, out, blockLength, outputChannels, outputChannels);
        unit->result = out;
    }
    else
        unit->result = in;
    return unit->result;
}

void SystemImpl::MixBlock(float* out)
{
    // The new number makes the mixedBlock marks of the last block stale, so units and voices count
    // as not yet mixed.
    ++blockIndex;
    const uint64_t blockStart = dspClock;
    // All plans have to be made before MixUnit runs, because it decides by from and to which
    // voices play.
    for (Voice& voice : voices)
        if (voice.state == VoiceState::Playing)
            PlanVoice(voice, blockStart);
    const float* mixed = MixUnit(root);
    // mixed points into a unit's buffer that the next block reuses, hence the copy.
    std::memcpy(out, mixed, sizeof(float) * size_t(blockLength) * size_t(outputChannels));
    for (Voice& voice : voices)
    {
        if (voice.state != VoiceState::Playing)
            continue;
        // Catches voices with frames to play that no mix unit rendered, such as virtual ones. It
        // must come before the checks below, as it can set endThisBlock.
        if (voice.to > voice.from && voice.mixedBlock != blockIndex)
            AdvanceVoice(voice);
        // The pause point is used up here. If it stayed set, it would lie in the past after
        // resuming and pause the voice again at once.
        if (voice.pauseThisBlock)
        {
            voice.paused = true;
            voice.delayHigh[kDelayTypeDSPClockPause] = voice.delayLow[kDelayTypeDSPClockPause] = 0;
        }
        // Changed only after the mix, so the voice's last frames were still rendered as Playing.
        if (voice.endThisBlock)
            voice.state = VoiceState::Ended;
    }
    // Moves last, as the delays above were measured against the start of this block. The next
    // block begins exactly where this one stopped.
    dspClock += blockLength;
}
} // namespace detail
} // namespace SoundKit
