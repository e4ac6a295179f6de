// The mixer's built-in effects: the Duck Volume compressor, Send, Receive and
// the two faders. Every callback is one pass over the block; the constants
// 1e-16 and 1e-11 keep the recursive filters out of denormal numbers.
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

namespace mixer
{
namespace
{
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
// Bytes the host's audio label gives each compressor state.
constexpr size_t kDuckStateBytes = 64;
static_assert(sizeof(DuckVolumeState) <= kDuckStateBytes, "the compressor state fits its block");

// The Duck Volume's parameter table: name, unit, description, range, default, display.
AudioEffectParameterDefinition s_DuckParameters[kDuckParameterCount] = {
    { "Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f },
    { "Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f },
    { "Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f },
    { "Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f },
    { "Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f },
    { "Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f },
    { "Sidechain Mix", "%",
        "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
        1.0f, 100.0f, 1.0f },
};

// The slice length a Duck Volume was created with sits after its state in the block.
struct DuckVolumeBlock
{
    DuckVolumeState state;
    uint32_t sideChainLength;
};
static_assert(sizeof(DuckVolumeBlock) <= kDuckStateBytes, "the compressor block fits");

// Reads a parameter once and brings it into its table range. A ratio of 0, as in a freshly zeroed
// block, comes back as 0.2, which keeps the division by the ratio finite.
float Parameter(const DuckVolumeState& duck, DuckParameter index)
{
    const AudioEffectParameterDefinition& p = s_DuckParameters[index];
    const float value = duck.parameters[index].load(kRelaxed);
    // NaN and values out of range would make the curve meaningless.
    if (std::isnan(value))
        return p.defaultValue;
    return std::clamp(value, p.min, p.max);
}

// Smoothing factor that leaves about 1 % of a step after the given time. For 0.1 s at 96000
// samples per second that is 9600 samples and a factor near 0.00048. A zero time or rate gives 1,
// so the envelope follows at once and nothing is divided by zero.
float TimeCoefficient(float seconds, float samplesPerSecond)
{
    const float samples = seconds * samplesPerSecond;
    return samples > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / samples) : 1.0f;
}

int32_t DuckCreate(AudioEffectState* state)
{
    // On entry effectData still points at the mixer's record for this effect. The slice length has
    // to be read from it here, because the pointer is replaced by the compressor's own block
    // below.
    const MixerEffectState* owner = static_cast<const MixerEffectState*>(state->effectData);
    void* memory = AllocateMemory(kDuckStateBytes, 16, kMemAudio);
    std::memset(memory, 0, kDuckStateBytes);
    DuckVolumeBlock* block = static_cast<DuckVolumeBlock*>(memory);
    block->sideChainLength = owner ? owner->sideChainLength : 0;
    state->effectData = block;
    return 0;
}

// Frees the block made by DuckCreate under the same label. The cleared pointer makes a second
// release do nothing and turns DuckProcess into a plain copy.
int32_t DuckRelease(AudioEffectState* state)
{
    if (state->effectData)
        FreeMemory(state->effectData, kMemAudio);
    state->effectData = nullptr;
    return 0;
}

// Stores the raw value; Parameter limits it when the block is processed. An index outside the
// table is ignored, yet still reports 0.
int32_t DuckSetParameter(AudioEffectState* state, int32_t index, float value)
{
    DuckVolumeBlock* block = static_cast<DuckVolumeBlock*>(state->effectData);
    if (block && index >= 0 && index < kDuckParameterCount)
        block->state.parameters[index].store(value, kRelaxed);
    return 0;
}

// Reports the meters in decibels. The envelope is a power, hence the factor 10 (0.01 reads as -20
// dB), while the gain is an amplitude, hence 20 (0.5 reads as about -6 dB).
int32_t DuckGetBuffer(AudioEffectState* state, const char*, float* buffer, int32_t numSamples)
{
    const DuckVolumeBlock* block = static_cast<const DuckVolumeBlock*>(state->effectData);
    if (!block || !buffer)
        return 0;
    // Only as much as the caller made room for.
    if (numSamples > 0)
        buffer[0] = 10.0f * std::log10(block->state.envelope);
    if (numSamples > 1)
        buffer[1] = 20.0f * std::log10(block->state.gain);
    return 0;
}

// Compressor over interleaved samples: mix input and side chain, follow the power of the mix, turn
// the envelope into a gain and scale the input by it. Envelope and gain carry over from block to
// block.
int32_t DuckProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    DuckVolumeBlock* block = static_cast<DuckVolumeBlock*>(state->effectData);
    const size_t samples = size_t(length) * size_t(std::max(inChannels, 0));
    if (!block)
    {
        if (in != out)
            std::memmove(out, in, samples * sizeof(float));
        return 0;
    }
    DuckVolumeState& duck = block->state;
    // The loop advances the envelope once per interleaved sample, not once per frame, so the rate
    // is multiplied by the channel count to keep the times in seconds.
    const float perSecond = float(state->sampleRate) * float(std::max(inChannels, 0));
    const float attack = TimeCoefficient(Parameter(duck, kDuckAttackTime), perSecond);
    const float release = TimeCoefficient(Parameter(duck, kDuckReleaseTime), perSecond);
    const float knee = Parameter(duck, kDuckKnee);
    const float makeUp = std::pow(10.0f, Parameter(duck, kDuckMakeUpGain) * 0.05f);
    // Scales power so that the threshold lands on 1: at -10 dB the factor is 10, and an envelope
    // of 0.1 gives v = 1.
    const float thresholdFactor = std::pow(10.0f, Parameter(duck, kDuckThreshold) * -0.1f);
    // The knee reaches this many decibels to either side of the threshold. A knee of 10 spans v
    // from 0.1 to 10.
    const float kneeLow = std::pow(10.0f, knee * -0.1f);
    const float kneeHigh = 1.0f / kneeLow;
    // The exponent turns a power ratio straight into an amplitude gain, hence the half. Ratio 2
    // gives -0.25, so 10 dB over the threshold (v = 10) yields 0.56, or -5 dB.
    const float slope = (1.0f / Parameter(duck, kDuckRatio) - 1.0f) * 0.5f;
    // Chosen so the curved part meets both neighbours: l is 0 at the lower edge, and at the upper
    // edge twice the knee, where the result equals v to the power of slope. With knee 10 and slope
    // -0.25, l = 20 gives an exponent of -0.25. A knee of 0 makes both edges 1, so the curve is
    // not reached and the divisor 1 only avoids a division by zero.
    const float kneeScale = slope * 0.025f / (knee > 0.0f ? knee : 1.0f);
    const float mix = Parameter(duck, kDuckSidechainMix);
    const float* sideChain = state->sideChainBuffer;
    // Samples beyond the slice take the side chain as silence instead of reading past its end.
    const size_t sideChainSamples = sideChain ? std::min<size_t>(samples, block->sideChainLength) : 0;
    float envelope = duck.envelope;
    float gain = duck.gain;
    for (size_t i = 0; i < samples; ++i)
    {
        // The input is read before the output is written, so the block may be processed in place.
        const float x = in[i];
        const float s = i < sideChainSamples ? sideChain[i] : 0.0f;
        const float d = x + (s - x) * mix;
        const float p = d * d + 1e-11f;
        // Attack applies while the power rises above the envelope, release while it falls.
        envelope = envelope + (p - envelope) * (p > envelope ? attack : release) + 1e-16f;
        const float v = thresholdFactor * envelope;
        if (v < kneeLow)
            gain = makeUp;
        else if (v < kneeHigh)
        {
            const float l = 10.0f * std::log10(v) + knee;
            gain = std::pow(10.0f, kneeScale * l * l) * makeUp;
        }
        else
            gain = std::pow(v, slope) * makeUp;
        out[i] = x * gain;
    }
    duck.envelope = envelope;
    duck.gain = gain;
    return 0;
}

// Adds the slice to the passing signal. With 1024 samples and a slice of 512, the first half is
// mixed and the second half copied, or left as it is when processing in place. Without a slice the
// block passes through unchanged.
int32_t ReceiveProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    const MixerEffectState* effect = static_cast<const MixerEffectState*>(state->effectData);
    const size_t samples = size_t(length) * size_t(std::max(inChannels, 0));
    const float* sideChain = state->sideChainBuffer;
    const size_t added = (sideChain && effect) ? std::min<size_t>(samples, effect->sideChainLength) : 0;
    for (size_t i = 0; i < added; ++i)
        out[i] = in[i] + sideChain[i];
    if (in != out && added < samples)
        std::memmove(out + added, in + added, (samples - added) * sizeof(float));
    return 0;
}

// Passes its input on untouched and adds a scaled copy to the target's slice. Adding, not
// assigning, lets several Sends feed one target.
int32_t SendProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    MixerEffectState* effect = static_cast<MixerEffectState*>(state->effectData);
    const size_t samples = size_t(length) * size_t(std::max(inChannels, 0));
    if (in != out)
        std::memmove(out, in, samples * sizeof(float));
    if (!effect || !effect->sideChainBuffer || samples == 0)
        return 0;
    const float target = effect->wetLevel.load(kRelaxed);
    const float start = effect->rampedWetLevel;
    // The ramp stops one step short of the target, which is where the next block starts. From 0 to
    // 1 over four samples the factors are 0, 0.25, 0.5 and 0.75.
    const float step = (target - start) / float(samples);
    float* sideChain = effect->sideChainBuffer;
    // Only what fits the slice is fed, but the step above still spans the whole block, so the ramp
    // ends at the target in either case.
    const size_t fed = std::min<size_t>(samples, effect->sideChainLength);
    for (size_t k = 0; k < fed; ++k)
        sideChain[k] += out[k] * (start + float(k) * step);
    effect->rampedWetLevel = target;
    return 0;
}

// One callback serves both faders; the flags in the state choose between applying the gain and
// measuring the level. Everything works on the output after the copy, so the level is taken behind
// the gain.
int32_t FaderProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    MixerFaderState* fader = static_cast<MixerFaderState*>(state->effectData);
    const size_t channels = size_t(std::max(outChannels, 0));
    const size_t samples = size_t(length) * channels;
    if (in != out)
        std::memmove(out, in, samples * sizeof(float));
    if (!fader || length == 0)
        return 0;
    const uint32_t flags = fader->flags.load(kRelaxed);
    if (flags & MixerFaderState::kApplyGain)
    {
        const float target = fader->targetGain.load(kRelaxed);
        const float start = fader->currentGain;
        // A fader at unity that is also already there leaves the block alone;
        // one coming from another gain ramps to unity like to any target.
        if (std::fabs(target - 1.0f) >= 0.001f || std::fabs(start - 1.0f) >= 0.001f)
        {
            // The ramp steps per frame, so the channels of a frame share one gain. From 0.5 to 1
            // over four frames it runs 0.5, 0.625, 0.75, 0.875, and the next block starts at 1 and
            // is left alone.
            const float step = (target - start) / float(length);
            for (size_t k = 0; k < length; ++k)
            {
                const float g = start + float(k) * step;
                for (size_t c = 0; c < channels; ++c)
                    out[k * channels + c] *= g;
            }
            fader->currentGain = target;
        }
    }
    if (flags & MixerFaderState::kMeasureLevel)
    {
        float level = fader->level.load(kRelaxed);
        const float coefficient = fader->levelCoefficient;
        for (size_t k = 0; k < length; ++k)
        {
            // The loudest channel of the frame stands for the frame, and its square feeds the
            // smoothed level.
            float m = 0.0f;
            for (size_t c = 0; c < channels; ++c)
                m = std::max(m, std::fabs(out[k * channels + c]));
            level = level + (m * m - level) * coefficient + 1e-16f;
        }
        fader->level.store(level, kRelaxed);
        // Counts down in frames and stops at 0. A count of 48000 with blocks of 1024 takes 47
        // blocks; -1 is not positive and stays as it is.
        const int32_t countdown = fader->suspendCountdown.load(kRelaxed);
        if (countdown > 0)
            fader->suspendCountdown.store(countdown > int32_t(length) ? countdown - int32_t(length) : 0, kRelaxed);
    }
    return 0;
}

AudioEffectDefinition MakeDefinition(const char* name, uint32_t parameters, uint64_t flags)
{
    AudioEffectDefinition d;
    // Callbacks that a definition does not set stay null, and the last byte of the name stays 0
    // because the copy below leaves it out.
    std::memset(&d, 0, sizeof(d));
    d.structSize = sizeof(AudioEffectDefinition);
    d.paramStructSize = sizeof(AudioEffectParameterDefinition);
    d.numParameters = parameters;
    d.flags = flags;
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    return d;
}
} // namespace

float FaderLevelCoefficient(float sampleRate)
{
    // At 48000 Hz this is 14400 samples and a coefficient of about 0.0003. The negated test below
    // also catches a NaN rate.
    const float samples = 0.3f * sampleRate;
    if (!(samples > 0.0f))
        return 1.0f;
    // 1 - 0.01^(1/samples), with log2(0.01) from the fast logarithm.
    return 1.0f - FastPow2(FastLog2(0.01f) / samples);
}

// Sets the coefficient only. Gain, flags and level keep their values, so it can run before or
// after the flags are set.
void InitFaderState(MixerFaderState& state, float sampleRate)
{
    state.levelCoefficient = FaderLevelCoefficient(sampleRate);
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The other definitions work the same way.
const AudioEffectDefinition& DuckVolumeDefinition()
{
    static const AudioEffectDefinition d = [] {
        AudioEffectDefinition r = MakeDefinition("Duck Volume", kDuckParameterCount, kAudioEffectDefinitionFlagsIsSideChainTarget);
        r.create = &DuckCreate;
        r.release = &DuckRelease;
        r.process = &DuckProcess;
        r.parameterDefinitions = s_DuckParameters;
        r.setFloatParameter = &DuckSetParameter;
        r.getFloatBuffer = &DuckGetBuffer;
        return r;
    }();
    return d;
}

// Sets no create callback, and its process callback reads effectData as the mixer's own
// MixerEffectState, unlike the Duck Volume, which puts a block of its own there.
const AudioEffectDefinition& ReceiveDefinition()
{
    static const AudioEffectDefinition d = [] {
        AudioEffectDefinition r = MakeDefinition("Receive", 0, kAudioEffectDefinitionFlagsIsSideChainTarget);
        r.process = &ReceiveProcess;
        return r;
    }();
    return d;
}

const AudioEffectDefinition& SendDefinition()
{
    static const AudioEffectDefinition d = [] {
        AudioEffectDefinition r = MakeDefinition("Send", 0, 0);
        r.process = &SendProcess;
        return r;
    }();
    return d;
}

const AudioEffectDefinition& EmbeddedFaderDefinition()
{
    static const AudioEffectDefinition d = [] {
        AudioEffectDefinition r = MakeDefinition("EmbeddedFader", 0, 0);
        r.process = &FaderProcess;
        return r;
    }();
    return d;
}

// Shares its process callback with the embedded fader; the two differ in name and in the state
// record each unit is given.
const AudioEffectDefinition& VUFaderDefinition()
{
    static const AudioEffectDefinition d = [] {
        AudioEffectDefinition r = MakeDefinition("VUFader", 0, 0);
        r.process = &FaderProcess;
        return r;
    }();
    return d;
}
} // namespace mixer
