#pragma once

// The audio mixer asset: a tree of groups (volume, pitch, effect chains),
// snapshots (full sets of values) and exposed parameters, compiled into the
// mixer constant, and the bridge between the objects and that constant. The
// runtime is built on first use (an update, a routing request or a script
// call), moved between snapshots, and routes its master output into the audio
// manager's default output or into a group of another mixer. Groups and
// snapshots are objects of their own that name their mixer and carry a GUID;
// the constant knows them by GUID and by name hash only.
//
// Everything runs on the main thread. While the audio manager's audio is
// disabled nothing is built and the operations do nothing.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/Memory/AnimationAllocator.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Hashing/Hash128.h"

namespace mixer
{
struct AudioMixerConstant;
struct MixerRuntime;
} // namespace mixer

class AudioMixerGroup;
class AudioMixerSnapshot;

class AudioMixer : public NamedObject, public AudioManagedMixer
{
    VR_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
public:
    AudioMixer(MemLabel label, ObjectCreationMode mode);
    ~AudioMixer() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;
    void CheckConsistency() override;
    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;

    // Hook after a snapshot became the target; nothing here.
    virtual void OnSnapshotTargetChanged(AudioMixerSnapshot* snapshot) { (void)snapshot; }
    // False (with a warning naming it) for a name that is not exposed.
    virtual bool SetExposedParameter(const char* name, float value);
    virtual bool ClearExposedParameter(const char* name);
    virtual bool CanModifyParameters() { return true; }
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeCreated() {}
    virtual void ResetToStartSnapshot();
    virtual void ClearAllExposedParameters();
    // A constant only comes from loaded data here: always null.
    virtual mixer::AudioMixerConstant* GenerateConstant() { return nullptr; }

    // Builds the runtime on first use; false when it cannot be (no message).
    bool EnsureRuntime();
    // AudioManagedMixer: once per frame from the audio manager.
    int32_t GetUpdateMode() const override { return m_UpdateMode; }
    void Update(float deltaTime) override;
    void ReleaseKitObjects() override { ReleaseRuntime(); }

    void TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach);
    void SetSnapshotImmediately(PPtr<AudioMixerSnapshot> snapshot);
    // The snapshot's index in the constant by its name; 0 (with an error for an unknown name) otherwise.
    int GetSnapshotIndex(AudioMixerSnapshot* snapshot);

    // The channel group sources and child mixers attach to for a group: its own,
    // "MuteGroup" while muted, null for a GUID of no group of this mixer.
    SoundKit::ChannelGroup* GetGroupChannelGroup(const VororGUID& groupID);
    // Resumes this mixer and every mixer it outputs into.
    void WakeUp();
    void ConnectToOutput();
    void ApplySoloAndMute();
    void ApplyEffectBypass();
    void ReleaseRuntime();
    void Cleanup();

    const mixer::AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    // The allocator every array of the constant and the runtime comes from.
    roduziz::memory::Allocator& GetAllocator() { return m_Allocator; }
    // Takes a constant made through GetAllocator (the data tools build one),
    // replacing the constant and the runtime.
    void AdoptConstant(mixer::AudioMixerConstant* constant);
    mixer::MixerRuntime* GetRuntime() const { return m_Runtime; }
    // The mixer that owns the group this mixer outputs into, or null.
    AudioMixer* GetOutputMixer() const;

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup; // stored; the runtime takes group 0
    std::vector<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80.0f; // decibels
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0; // 0 scaled frame time, else real time

private:
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    void ReportNotInitialized();
    bool OutputLoopsBack() const;

    mixer::AudioMixerConstant* m_MixerConstant = nullptr;
    roduziz::memory::RoduzizAllocator m_Allocator;
    mixer::MixerRuntime* m_Runtime = nullptr;
    bool m_CleaningUp = false;
};

class AudioMixerGroup : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
public:
    AudioMixerGroup(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()
    // Objects made from code get a fresh GUID; loaded ones keep theirs.
    void Awake(int awakeMode) override;

    std::vector<PPtr<AudioMixerGroup>> m_Children; // stored; the runtime takes the tree from the constant
    PPtr<AudioMixer> m_AudioMixer;
    VororGUID m_GroupID;
};

class AudioMixerSnapshot : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)
public:
    AudioMixerSnapshot(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()
    void Awake(int awakeMode) override;

    PPtr<AudioMixer> m_AudioMixer;
    VororGUID m_SnapshotID;
};

// The script call "VororEngine.Audio.AudioMixerSnapshot::TransitionTo":
// the snapshot's mixer moves to it over `timeToReach` seconds.
void AudioMixerSnapshotTransitionTo(AudioMixerSnapshot* snapshot, float timeToReach);
