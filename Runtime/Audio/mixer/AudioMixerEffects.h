#pragma once

// The mixer's own effects, written as effect definitions for the native audio
// effect host: "Duck Volume" (a compressor keyed by a side-chain signal),
// "Send" and "Receive" (a copy of one group's signal into another group's
// chain), "EmbeddedFader" (a group's fader at a point of its chain) and
// "VUFader" (a group's fader after its chain, which also measures the level
// the mixer suspends by).
//
// The process callbacks run on the kit's mixer thread while the main thread
// steers the same records; the words both touch are relaxed atomics (no lock,
// no allocation on the mixing thread).

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioPluginInterface.h"

namespace SoundKit
{
class DSP;
class DSPConnection;
} // namespace SoundKit

namespace mixer
{
// A group's fader (the "VUFader" after its chain, or its "EmbeddedFader").
struct MixerFaderState
{
    enum Flags : uint32_t
    {
        kApplyGain = 1,
        kMeasureLevel = 4
    };
    std::atomic<float> targetGain{ 0.0f }; // linear, set by the update
    float currentGain = 0.0f;              // mixing thread: the gain at the end of the last block
    float levelCoefficient = 1.0f;         // per-sample smoothing factor
    std::atomic<float> level{ 0.0f };      // smoothed power of the block peaks
    std::atomic<uint32_t> flags{ 0 };
    std::atomic<int32_t> suspendCountdown{ 0 }; // samples before the mixer may suspend; -1 once suspended
};

// One effect of the mixer in the kit graph.
struct MixerEffectState
{
    SoundKit::DSP* dsp = nullptr;
    SoundKit::DSPConnection* wetConnection = nullptr;
    SoundKit::DSPConnection* dryConnection = nullptr;
    std::atomic<float> wetLevel{ 0.0f }; // linear
    float rampedWetLevel = 0.0f;         // mixing thread: where a Send's ramp ended
    float* sideChainBuffer = nullptr;    // its slice, or the slice of the effect a Send feeds
    // Floats of the slice (bufferLength × outputChannels); a block never reaches past it.
    uint32_t sideChainLength = 0;
};

// The per-sample factor that covers 99 % of a step in 0.3 s (1 for a rate of
// zero or less), from the mixer's fast power approximation.
float FaderLevelCoefficient(float sampleRate);
void InitFaderState(MixerFaderState& state, float sampleRate);

// The built-in definitions, shared by every mixer.
const AudioEffectDefinition& DuckVolumeDefinition();
const AudioEffectDefinition& ReceiveDefinition();
const AudioEffectDefinition& SendDefinition();
const AudioEffectDefinition& EmbeddedFaderDefinition();
const AudioEffectDefinition& VUFaderDefinition();

// The Duck Volume's parameters in index order.
enum DuckParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

// What the Duck Volume keeps per instance (its effect data once created).
struct DuckVolumeState
{
    float envelope;
    float gain;
    std::atomic<float> parameters[kDuckParameterCount];
};
} // namespace mixer
