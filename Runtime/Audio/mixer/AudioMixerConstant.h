#pragma once

// The mixer constant: the compiled, relocatable description of one audio mixer
// (its group tree, effect chains, snapshots as full value arrays, the GUIDs
// that name groups, effects and snapshots, the group and plug-in effect names
// and the exposed parameters). Every steered number lives in one flat value
// array; groups, effects and exposed parameters refer into it by index.
//
// Arrays are separate allocations of the owning mixer's allocator reached
// through offset pointers; a reader takes the allocator from the transfer's
// user data. Counts of paired arrays are shared; a stored pair whose counts
// differ keeps the smaller count and fails CheckMixerConstant.

#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Data/BlobTransfer.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Misc/SerializedTypes.h"

namespace mixer
{
using animation::OffsetPtr;
using roduziz::memory::Allocator;

constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// Effect types of EffectConstant::type; 1 … 999 are kit DSP types, 0 and 1000
// on plug-in effects named by pluginEffectNameBuffer.
enum MixerEffectType : int32_t
{
    kEffectDuckVolume = -5,
    kEffectReceive = -4,
    kEffectSend = -3,
    kEffectEmbeddedFader = -2,
    kEffectPlainUnit = -1,
    kEffectFirstPlugin = 1000
};

inline bool IsPluginEffectType(int32_t type) { return type == 0 || type >= kEffectFirstPlugin; }

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0; // decibels
    uint32_t pitchIndex = 0;  // a multiplier
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(volumeIndex, "volumeIndex");
        transfer.Transfer(pitchIndex, "pitchIndex");
        transfer.Transfer(mute, "mute");
        transfer.Transfer(solo, "solo");
        transfer.Transfer(bypassEffects, "bypassEffects");
        transfer.Align();
    }
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kNoIndex;
    uint32_t sendTargetEffectIndex = kNoIndex;
    uint32_t wetMixLevelIndex = kNoIndex; // decibels, or the send level of a Send
    uint32_t prevEffectIndex = kNoIndex;
    bool bypass = false;
    uint32_t numParameters = 0;
    OffsetPtr<uint32_t> parameterIndices;

    // Gives back the array the effect owns.
    void ReleaseArrays(Allocator& allocator);
    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(bypass, "bypass");
        transfer.Align();
        animation::TransferBlobArray(transfer, numParameters, parameterIndices, "parameterIndices");
    }
};

struct SnapshotConstant
{
    uint32_t nameHash = 0; // CRC-32 of the name
    uint32_t numValues = 0;
    OffsetPtr<float> values;
    uint32_t defaultTransitionType = 0; // not stored
    uint32_t numTransitions = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;

    // Gives back the arrays the snapshot owns.
    void ReleaseArrays(Allocator& allocator);
    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct AudioMixerConstant
{
    uint32_t numGroups = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<VororGUID> groupGUIDs;
    uint32_t numEffects = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<VororGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t numSnapshots = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<VororGUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t numExposedParameters = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;
    // Set by a reader whose paired arrays disagreed in count.
    bool pairCountsDiffer = false;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The second array of a pair: its own count in the stored data, the pair's
// shared count in memory (the smaller of the two when they differ).
// Elements of the first array past a lowered count give back what they own.
template<class TransferFunction, class T, class First = int>
void TransferSecondOfPair(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& second, const char* name, bool& differ,
    First* first = nullptr)
{
    uint32_t secondCount = count;
    animation::TransferBlobArray(transfer, secondCount, second, name);
    if constexpr (TransferFunction::IsReading())
    {
        differ |= secondCount != count;
        if (secondCount >= count)
            return;
        if constexpr (!std::is_same_v<First, int>)
            for (uint32_t i = secondCount; first != nullptr && i < count; ++i)
                first[i].ReleaseArrays(*animation::GetBlobAllocator(transfer));
        count = secondCount;
    }
}

template<class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(nameHash, "nameHash");
    animation::TransferBlobArray(transfer, numValues, values, "values");
    bool differ = false;
    animation::TransferBlobArray(transfer, numTransitions, transitionTypes, "transitionTypes");
    TransferSecondOfPair(transfer, numTransitions, transitionIndices, "transitionIndices", differ);
    // A snapshot cannot carry the flag; a mismatch empties its transitions.
    if (differ)
        numTransitions = 0;
}

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    animation::TransferBlobArray(transfer, numGroups, groups, "groups");
    TransferSecondOfPair(transfer, numGroups, groupGUIDs, "groupGUIDs", pairCountsDiffer);
    animation::TransferBlobArray(transfer, numEffects, effects, "effects");
    TransferSecondOfPair(transfer, numEffects, effectGUIDs, "effectGUIDs", pairCountsDiffer, effects.Get());
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    animation::TransferBlobArray(transfer, numSnapshots, snapshots, "snapshots");
    TransferSecondOfPair(transfer, numSnapshots, snapshotGUIDs, "snapshotGUIDs", pairCountsDiffer, snapshots.Get());
    animation::TransferBlobArray(transfer, groupNameBufferSize, groupNameBuffer, "groupNameBuffer");
    transfer.Align();
    animation::TransferBlobArray(transfer, snapshotNameBufferSize, snapshotNameBuffer, "snapshotNameBuffer");
    transfer.Align();
    animation::TransferBlobArray(transfer, pluginEffectNameBufferSize, pluginEffectNameBuffer, "pluginEffectNameBuffer");
    transfer.Align();
    animation::TransferBlobArray(transfer, numExposedParameters, exposedParameterNames, "exposedParameterNames");
    TransferSecondOfPair(transfer, numExposedParameters, exposedParameterIndices, "exposedParameterIndices", pairCountsDiffer);
}

// A new empty constant from the allocator (null when it has no memory).
AudioMixerConstant* CreateMixerConstant(Allocator& allocator);
// Frees every array the constant owns, then the record. Null is allowed.
void DestroyMixerConstant(AudioMixerConstant* constant, Allocator& allocator);

// Null when the constant keeps every rule the runtime relies on (indices below
// the value count, parents before their children, equal pair counts, one group
// name per group, side-chain slices within numSideChainBuffers, at least one
// group); else the first rule broken, for the log.
const char* CheckMixerConstant(const AudioMixerConstant& constant);

// The number of effects that take a side-chain slice of their own: Duck Volume,
// Receive and plug-in effects whose definition `isSideChainPlugin` names.
uint32_t CountSideChainSlices(const AudioMixerConstant& constant, bool (*isSideChainPlugin)(int32_t type, void* user), void* user);

// The CRC-32 of a name's bytes (0 for the empty name).
uint32_t MixerNameHash(const char* name);

// Index of the first match, or -1.
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindExposedParameterByName(const AudioMixerConstant& constant, const char* name);
int FindGroupByGUID(const AudioMixerConstant& constant, const VororGUID& guid);
// The zero-terminated name of plug-in type `type`, or null when the buffer has
// none for it (type 0 included).
const char* FindPluginEffectName(const AudioMixerConstant& constant, int32_t type);
// The name of group `index` in groupNameBuffer, or null.
const char* FindGroupName(const AudioMixerConstant& constant, uint32_t index);
} // namespace mixer
