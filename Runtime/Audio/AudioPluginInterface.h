#pragma once

// The native audio effect interface: what plug-in effects, spatializers and
// the engine's own effects (the mixer's built-in effects, the master unit) are
// written against. Its records are laid out for code built elsewhere, so their
// sizes and offsets are fixed here; the host (NativeAudioEffect.h) runs them as
// units of the sound kit.

#include <cstddef>
#include <cstdint>

// The interface version the host reports to every effect (1.3.0).
constexpr uint32_t kAudioEffectHostAPIVersion = 0x010300;

enum AudioEffectDefinitionFlags : uint64_t
{
    // The host gives every instance a side-chain buffer and clears it each block.
    kAudioEffectDefinitionFlagsIsSideChainTarget = 1,
    kAudioEffectDefinitionFlagsIsSpatializer = 2
};

enum AudioEffectStateFlags : uint32_t
{
    // Mirrors of the host record's flags: audio updated, player paused.
    kAudioEffectStateFlagsIsPlaying = 1,
    kAudioEffectStateFlagsIsPaused = 2,
    // Set by the mixer while the effect's group is muted.
    kAudioEffectStateFlagsIsMuted = 4,
    kAudioEffectStateFlagsIsSideChainTarget = 8
};

// The record the audio manager keeps for every effect of the process: the DSP
// tick count (frames mixed, advanced by the master unit), flags (bit 0 audio
// updated, bit 1 player paused), the output rate and the DSP block length.
struct AudioHostRecord
{
    uint64_t dspTick;
    uint32_t flags;
    uint32_t sampleRate;
    uint32_t dspBufferLength;
};

struct AudioEffectState;

// result: 0 when the attenuation written to `result` is valid.
typedef int32_t (*AudioEffectDistanceAttenuationCallback)(AudioEffectState* state, float* result, float distance,
    float attenuation);

// What a spatializer instance gets from its audio source every update.
struct AudioEffectSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread; // degrees
    float stereoPan;
    AudioEffectDistanceAttenuationCallback distanceAttenuationCallback;
};
static_assert(sizeof(AudioEffectSpatializerData) == 152, "spatializer data layout");

// The first 80 bytes of an effect instance's state are what the effect sees.
struct AudioEffectState
{
    uint32_t structSize; // 80
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t reserved0;
    AudioHostRecord* hostRecord;
    AudioEffectSpatializerData* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostAPIVersion;
    void* reserved1;
};
static_assert(sizeof(AudioEffectState) == 80, "the state's public part is 80 bytes");
static_assert(offsetof(AudioEffectState, currentDSPTick) == 8, "state layout");
static_assert(offsetof(AudioEffectState, sideChainBuffer) == 24, "state layout");
static_assert(offsetof(AudioEffectState, effectData) == 32, "state layout");
static_assert(offsetof(AudioEffectState, flags) == 40, "state layout");
static_assert(offsetof(AudioEffectState, hostRecord) == 48, "state layout");
static_assert(offsetof(AudioEffectState, spatializerData) == 56, "state layout");
static_assert(offsetof(AudioEffectState, dspBufferSize) == 64, "state layout");
static_assert(offsetof(AudioEffectState, hostAPIVersion) == 68, "state layout");

// Callbacks answer 0 for success.
typedef int32_t (*AudioEffectCallback)(AudioEffectState* state);
typedef int32_t (*AudioEffectProcessCallback)(AudioEffectState* state, float* inBuffer, float* outBuffer,
    uint32_t length, int32_t inChannels, int32_t outChannels);
typedef int32_t (*AudioEffectSetPositionCallback)(AudioEffectState* state, uint32_t position);
typedef int32_t (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int32_t index, float value);
typedef int32_t (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int32_t index, float* value,
    char* valueText);
typedef int32_t (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer,
    int32_t numSamples);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "parameter record layout");

struct AudioEffectDefinition
{
    uint32_t structSize;      // 136
    uint32_t paramStructSize; // 64
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels; // 0: any
    uint32_t numParameters;
    uint64_t flags; // AudioEffectDefinitionFlags
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameterDefinitions;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136, "definition layout");
static_assert(offsetof(AudioEffectDefinition, create) == 64, "definition layout");
