#pragma once

// The mixer runtime: the live form of one audio mixer in the sound kit's graph
// (a channel group per mixer group arranged as the group tree, each with its
// effect units and a fader) plus the value arrays that snapshot transitions
// and exposed parameters steer. Built from the mixer constant on first use,
// updated once per frame on the main thread, released at the mixer's clean-up.
// Only values that changed reach the kit: a mixer at rest costs the kit no
// call per frame but the test whether anything plays.

#include <cstdint>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

namespace SoundKit
{
class System;
class ChannelGroup;
class DSP;
} // namespace SoundKit

class NativeAudioEffect;

namespace mixer
{
// 10^(dB/20) from the fast power approximation; 0 at -80 dB or below and for NaN.
float DecibelsToGain(float decibels);
// 10^(dB/10) the same way, without the -80 dB cut (the suspend threshold).
float DecibelsToPowerRatio(float decibels);
// The fast approximations both rest on: 2^x with x clamped to the float
// exponent range, and log2 of a positive float.
float FastPow2(float x);
float FastLog2(float x);

// Blends `from` to `to` at progress h (not clamped) by transition type; unknown
// types blend linearly.
float BlendTransition(uint32_t type, float from, float to, float h);

struct MixerRuntime
{
    SoundKit::ChannelGroup** groupChannelGroups = nullptr;
    SoundKit::DSP** groupFaderDSPs = nullptr;
    MixerFaderState* embeddedFaderStates = nullptr;
    MixerFaderState* groupFaderStates = nullptr;
    MixerEffectState* effectStates = nullptr;
    uint32_t numValues = 0;
    float* fromValues = nullptr;
    float* currentValues = nullptr;
    float* lastAppliedValues = nullptr;
    uint8_t* dirty = nullptr;
    float* exposedValues = nullptr;
    float transitionProgress = 1.0f;
    float transitionTime = 0.0f;
    uint32_t targetSnapshot = 0;
    // The last update ran at the end of its transition and nothing was asked of
    // the runtime since: the values cannot have changed.
    bool settled = false;
    uint8_t* groupMuted = nullptr;
    SoundKit::ChannelGroup* muteGroup = nullptr;
    float* sideChainBuffers = nullptr;
    const AudioMixerConstant* constant = nullptr;
    // The built-in definitions as host records, one set per runtime.
    NativeAudioEffect* builtins[5] = {};
};

// The registered plug-in effects a runtime may place (the audio manager's list).
struct MixerPlugins
{
    NativeAudioEffect** effects = nullptr;
    int count = 0;
};

// The registered effect whose name is the plug-in name of `type`, or null.
NativeAudioEffect* FindPluginEffect(const AudioMixerConstant& constant, int32_t type, const MixerPlugins& plugins);

// Null when the constant cannot run (see CheckMixerConstant) or the kit
// refuses the groups; the constant must outlive the runtime.
MixerRuntime* CreateMixerRuntime(const AudioMixerConstant& constant, SoundKit::System* system, Allocator& allocator,
    int startSnapshotIndex, bool enableSuspend, const MixerPlugins& plugins);
void DestroyMixerRuntime(MixerRuntime* runtime, SoundKit::System* system, Allocator& allocator);

// suspendThreshold is a power ratio, 0 when suspension is off.
void UpdateMixerRuntime(MixerRuntime& runtime, SoundKit::System* system, float deltaTime, float suspendThreshold);
void SetTargetSnapshot(MixerRuntime& runtime, uint32_t snapshotIndex, float time);
// Minus infinity clears the value.
void SetExposedValue(MixerRuntime& runtime, uint32_t index, float value);
void ClearExposedValue(MixerRuntime& runtime, uint32_t index);
void ClearExposedValues(MixerRuntime& runtime);
void SetGroupMuted(MixerRuntime& runtime, uint32_t groupIndex, bool muted);
void ApplyEffectBypassStates(MixerRuntime& runtime);
// The group's channel group, "MuteGroup" while it is muted, null for a GUID of no group.
SoundKit::ChannelGroup* GetGroupOutputChannelGroup(MixerRuntime& runtime, const VororGUID& guid);
void ConnectMixerOutput(MixerRuntime& runtime, SoundKit::ChannelGroup* target);
void SetMixerSuspended(MixerRuntime& runtime, bool suspend);
bool IsMixerSuspended(const MixerRuntime& runtime);
bool IsAnyChannelPlaying(SoundKit::ChannelGroup* group);
} // namespace mixer
