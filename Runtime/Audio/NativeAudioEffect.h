#pragma once

// The native audio effect host: turns an effect definition into a sound-kit DSP
// description, makes DSP instances that each carry an AudioEffectState, adapts
// the kit's callbacks to the definition's, keeps the state's host fields
// current, clears side-chain buffers, and keeps the list of plug-in effects in
// step with the registered native plug-in libraries.
//
// Descriptions are shared by the effect records and every instance made from
// them; they live until the last of those lets go. Creation, release and the
// refresh run on the main thread; the adapters of an instance run on the kit's
// mixer thread and touch only that instance's state.

#include <cstdint>

#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Core/DynamicArray.h"

namespace SoundKit
{
class System;
class DSP;
} // namespace SoundKit

class AudioEffectDSPDescription;

// The one host record of the process; the audio manager writes it.
AudioHostRecord& GetAudioHostRecord();

class NativeAudioEffect
{
public:
    // Builds a description of its own from the definition.
    explicit NativeAudioEffect(const AudioEffectDefinition& definition);
    ~NativeAudioEffect();
    NativeAudioEffect(const NativeAudioEffect&) = delete;
    NativeAudioEffect& operator=(const NativeAudioEffect&) = delete;

    // A kit unit running the effect, or null. The instance's state gets the effect
    // data and side-chain buffer given here; a spatializer's data record is handed
    // out through `spatializerData` when asked for.
    SoundKit::DSP* CreateDSP(SoundKit::System* system, void* effectData, float* sideChainBuffer,
        AudioEffectSpatializerData** spatializerData = nullptr);

    // The definition as the host keeps it (its name copied).
    const AudioEffectDefinition& GetDefinition() const;
    const char* GetName() const;

    // Marks used by RefreshNativeAudioEffects.
    bool m_Present = false;
    // 0: the effect runs as a custom kit unit.
    int32_t m_KitType = 0;

private:
    AudioEffectDSPDescription* m_Description;
};

typedef dynamic_array<NativeAudioEffect*> NativeAudioEffectArray;

// Brings `effects` (the audio manager's array) in step with the effects the
// registered native plug-in libraries list: one record per effect name, new
// names added, names no library lists any more released (their running
// instances go on). Returns the array's data and its count; null and 0 while
// audio is disabled or when there are none.
NativeAudioEffect** RefreshNativeAudioEffects(NativeAudioEffectArray& effects, bool audioDisabled, int& count);

// Refreshes, then appends every spatializer effect to `spatializers`.
void CollectSpatializerEffects(NativeAudioEffectArray& effects, bool audioDisabled,
    dynamic_array<NativeAudioEffect*>& spatializers);

// Releases every record of the array and empties it.
void ReleaseNativeAudioEffects(NativeAudioEffectArray& effects);
