#pragma once

// Builds a mixer constant from a plain description: what the data tools write
// a mixer asset from. Names become the name buffers and their hashes, each
// effect's previous effect is the one before it on its group, and the
// side-chain count covers every Duck Volume and Receive.

#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"

namespace mixer
{
struct MixerDescription
{
    struct Group
    {
        std::string name;
        int32_t parent = -1;
        VororGUID guid;
        uint32_t volumeIndex = 0;
        uint32_t pitchIndex = 0;
        bool mute = false, solo = false, bypassEffects = false;
    };
    struct Effect
    {
        int32_t type = kEffectPlainUnit;
        uint32_t group = 0;
        uint32_t sendTarget = kNoIndex;
        uint32_t wetIndex = kNoIndex;
        bool bypass = false;
        std::vector<uint32_t> parameterIndices;
        VororGUID guid;
    };
    struct Snapshot
    {
        std::string name;
        VororGUID guid;
        std::vector<float> values;
        std::vector<uint32_t> transitionTypes;
        std::vector<uint32_t> transitionIndices;
    };
    struct Exposed
    {
        std::string name;
        uint32_t index = 0;
    };
    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<std::string> pluginNames; // type 1000 + i
    std::vector<Snapshot> snapshots;
    std::vector<Exposed> exposed;
    // Side-chain buffers beyond the built-in targets (plug-ins that take one).
    uint32_t extraSideChainBuffers = 0;
};

// Null when memory could not be had; the result is not checked (CheckMixerConstant).
AudioMixerConstant* BuildMixerConstant(const MixerDescription& description, Allocator& allocator);
} // namespace mixer
