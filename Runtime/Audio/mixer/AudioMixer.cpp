/*
 * Loads, builds, runs and tears down an audio mixer and its routing to the device or into another
 * mixer. A mixer has two layers: a constant, which is read from data or generated, and a runtime
 * built from that constant on first use by EnsureRuntime. The runtime depends on the constant, so
 * it is released before the constant is replaced or destroyed. Public operations first check that
 * audio is active, then ensure the runtime, then look names up in the constant and act on the
 * runtime by index. Mixers can feed one another, so the code that follows their outputs guards
 * against rings.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include <algorithm>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kFile[] = "Runtime/Audio/mixer/AudioMixer";

// Treats disabled audio like a missing manager. Teardown asks GetAudioManagerPtr directly instead,
// since it must also work while audio is disabled.
AudioManager* ActiveManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}

void LogMixerError(const core::string& text) { DebugLogMessage(text.c_str(), 0, kFile, __LINE__, kLogModeError); }
} // namespace

AudioMixer::AudioMixer(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Allocator(kMemAudio) {}

AudioMixer::~AudioMixer()
{
    // The runtime's kit objects went with CleanupBeforeDestroy or with the kit.
    mixer::DestroyMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
}

template<class TransferFunction>
void AudioMixer::TransferConstant(TransferFunction& transfer)
{
    using namespace mixer;
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        AudioMixerConstant shape;
        transfer.Transfer(shape, "m_MixerConstant");
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // The constant holds no references.
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // A read replaces the constant (and the runtime built from it).
        ReleaseRuntime();
        DestroyMixerConstant(m_MixerConstant, m_Allocator);
        m_MixerConstant = CreateMixerConstant(m_Allocator);
        if (m_MixerConstant == nullptr)
            return transfer.MarkFailed("Not enough memory for the mixer constant");
        // The allocator travels in the transfer's user data for the length of this nested
        // transfer, and the previous value is put back afterwards. The cast to the base matters: a
        // void pointer has to be turned back into the very type it was made from.
        void* previous = transfer.m_UserData;
        transfer.m_UserData = static_cast<Allocator*>(&m_Allocator);
        transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
        transfer.m_UserData = previous;
        // A transfer that failed is not checked further, so CheckMixerConstant sees only constants
        // that were read to the end.
        const char* broken = transfer.HasFailed() ? "its data ended early" : CheckMixerConstant(*m_MixerConstant);
        if (broken != nullptr)
        {
            LogMixerError(FormatString("The mixer constant of AudioMixer %s is damaged (%s) and was not loaded.", GetName(), broken));
            DestroyMixerConstant(m_MixerConstant, m_Allocator);
            // Left null, so the mixer counts as having no constant, and EnsureRuntime will ask
            // GenerateConstant for one.
            m_MixerConstant = nullptr;
        }
    }
    else
    {
        if (m_MixerConstant == nullptr)
            m_MixerConstant = GenerateConstant();
        if (m_MixerConstant != nullptr)
            return transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
        LogMixerError(FormatString("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName()));
        // An empty constant is written in its place, so the field is still there and a reader
        // finds the layout it expects.
        AudioMixerConstant empty;
        transfer.Transfer(empty, "m_MixerConstant");
    }
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Align();
    TransferConstant(transfer);
}

VR_DEFINE_OBJECT_TRANSFERS(AudioMixer)

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

VR_DEFINE_OBJECT_TRANSFERS(AudioMixerGroup)

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

VR_DEFINE_OBJECT_TRANSFERS(AudioMixerSnapshot)

void AudioMixerGroup::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    // Only a newly created group gets an identifier. One that was loaded keeps its stored
    // identifier, which GetGroupChannelGroup uses to find it. Snapshots below follow the same
    // rule.
    if (awakeMode == kAwakeCreated)
        GenerateGUID(m_GroupID);
}

void AudioMixerSnapshot::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    if (awakeMode == kAwakeCreated)
        GenerateGUID(m_SnapshotID);
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

// An unresolved start snapshot falls back to the first in the list. With an empty list it stays
// unresolved, and GetSnapshotIndex then answers 0.
void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_StartSnapshot.Resolve() == nullptr && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

void AudioMixer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddMixerFirst(*this);
}

// Cleanup runs while the object is still whole and its manager can be reached; only then does the
// mixer leave the manager's list.
void AudioMixer::CleanupBeforeDestroy()
{
    Cleanup();
    m_Link.Unlink();
    Super::CleanupBeforeDestroy();
}

// Takes ownership of the constant, which must come from m_Allocator because it is later destroyed
// through it. Adopting the constant already held only drops the runtime, so that it is built again
// from changed contents.
void AudioMixer::AdoptConstant(mixer::AudioMixerConstant* constant)
{
    ReleaseRuntime();
    if (constant != m_MixerConstant)
        mixer::DestroyMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = constant;
}

void AudioMixer::ReportNotInitialized() { LogMixerError("Mixer is not initialized"); }

// Builds the runtime on first use and is cheap afterwards. The manager is checked first, so even a
// mixer that has a runtime answers false while audio is disabled. Other failures are a missing kit
// system, no constant to build from, or a build that fails.
bool AudioMixer::EnsureRuntime()
{
    AudioManager* manager = ActiveManager();
    if (manager == nullptr || manager->GetKitSystem() == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_MixerConstant == nullptr)
        m_MixerConstant = GenerateConstant();
    if (m_MixerConstant == nullptr)
        return false;
    mixer::MixerPlugins plugins;
    plugins.effects = manager->GetNativeAudioEffects(plugins.count);
    m_Runtime = mixer::CreateMixerRuntime(*m_MixerConstant, manager->GetKitSystem(), m_Allocator, GetStartSnapshotIndex(),
        m_EnableSuspend, plugins);
    if (m_Runtime == nullptr)
        return false;
    OnRuntimeCreated();
    // Runs after m_Runtime is set, and has to: it leads to ConnectToOutput, which calls
    // EnsureRuntime again and must find the runtime there instead of building a second one.
    ApplySoloAndMute();
    ApplyEffectBypass();
    return true;
}

// Snapshots are matched by name. A null snapshot or a missing constant quietly gives 0, and an
// unknown name gives 0 after an error, so callers always get an index and cannot tell these cases
// from the first snapshot.
int AudioMixer::GetSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (m_MixerConstant == nullptr)
        m_MixerConstant = GenerateConstant();
    if (m_MixerConstant == nullptr || snapshot == nullptr)
        return 0;
    const int index = mixer::FindSnapshotByName(*m_MixerConstant, snapshot->GetName());
    if (index >= 0)
        return index;
    LogMixerError(FormatString("Snapshot name does not exist: %s", snapshot->GetName()));
    return 0;
}

int AudioMixer::GetStartSnapshotIndex() { return GetSnapshotIndex(m_StartSnapshot.Resolve()); }

void AudioMixer::Update(float deltaTime)
{
    AudioManager* manager = ActiveManager();
    if (manager == nullptr)
        return;
    if (!EnsureRuntime())
        return ReportNotInitialized();
    // The threshold is set in decibels but handed over as a power ratio; zero is passed when
    // suspending is off.
    const float threshold = m_EnableSuspend ? mixer::DecibelsToPowerRatio(m_SuspendThreshold) : 0.0f;
    mixer::UpdateMixerRuntime(*m_Runtime, manager->GetKitSystem(), deltaTime, threshold);
}

// Does nothing when CanModifyParameters refuses. A snapshot that does not resolve gives index 0,
// so the transition then goes to the first one.
void AudioMixer::TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach)
{
    if (ActiveManager() == nullptr)
        return;
    if (!EnsureRuntime())
        return ReportNotInitialized();
    if (!CanModifyParameters())
        return;
    AudioMixerSnapshot* resolved = snapshot.Resolve();
    mixer::SetTargetSnapshot(*m_Runtime, uint32_t(GetSnapshotIndex(resolved)), timeToReach);
    OnSnapshotTargetChanged(resolved);
}

// Like a transition that takes no time, but it does not ask CanModifyParameters.
void AudioMixer::SetSnapshotImmediately(PPtr<AudioMixerSnapshot> snapshot)
{
    if (ActiveManager() == nullptr)
        return;
    if (!EnsureRuntime())
        return ReportNotInitialized();
    AudioMixerSnapshot* resolved = snapshot.Resolve();
    mixer::SetTargetSnapshot(*m_Runtime, uint32_t(GetSnapshotIndex(resolved)), 0.0f);
    OnSnapshotTargetChanged(resolved);
}

// Exposed values are cleared before the start snapshot is applied, so none set earlier stays on
// top of it. Without a runtime there is nothing to clear, and the second step builds one.
void AudioMixer::ResetToStartSnapshot()
{
    if (m_Runtime)
        mixer::ClearExposedValues(*m_Runtime);
    SetSnapshotImmediately(m_StartSnapshot);
}

void AudioMixer::ClearAllExposedParameters()
{
    if (m_Runtime)
        mixer::ClearExposedValues(*m_Runtime);
}

// Returns true only when the value reached the runtime. Inactive audio and refused changes return
// false silently, while an uninitialized mixer or an unknown name is also logged.
bool AudioMixer::SetExposedParameter(const char* name, float value)
{
    if (ActiveManager() == nullptr)
        return false;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return false;
    }
    if (!CanModifyParameters())
        return false;
    // The constant cannot be null here, because a runtime exists only while the constant it was
    // built from does. The index found in it is valid for the runtime for the same reason.
    const int index = mixer::FindExposedParameterByName(*m_MixerConstant, name);
    if (index < 0)
    {
        DebugLogMessage(FormatString("Exposed name does not exist: %s", name).c_str(), 0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    mixer::SetExposedValue(*m_Runtime, uint32_t(index), value);
    return true;
}

bool AudioMixer::ClearExposedParameter(const char* name)
{
    if (ActiveManager() == nullptr)
        return false;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return false;
    }
    const int index = mixer::FindExposedParameterByName(*m_MixerConstant, name);
    if (index < 0)
    {
        DebugLogMessage(FormatString("Exposed name does not exist: %s", name).c_str(), 0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    mixer::ClearExposedValue(*m_Runtime, uint32_t(index));
    return true;
}

// Builds this mixer when needed, so routing another mixer or a source into one of its groups is
// enough to bring it up. Null leaves the caller to choose another route.
SoundKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const VororGUID& groupID)
{
    if (ActiveManager() == nullptr)
        return nullptr;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return nullptr;
    }
    return mixer::GetGroupOutputChannelGroup(*m_Runtime, groupID);
}

AudioMixer* AudioMixer::GetOutputMixer() const
{
    AudioMixerGroup* group = m_OutputGroup.Resolve();
    return group ? group->m_AudioMixer.Resolve() : nullptr;
}

// Follows the outputs and stops at the first mixer met twice. The ring need not contain this
// mixer: if A feeds B, and B and C feed each other, the answer for A is true too.
bool AudioMixer::OutputLoopsBack() const
{
    // Mixers outputting into each other in a ring would feed the kit a cycle.
    std::vector<const AudioMixer*> seen{ this };
    for (const AudioMixer* m = GetOutputMixer(); m != nullptr; m = m->GetOutputMixer())
    {
        if (std::find(seen.begin(), seen.end(), m) != seen.end())
            return true;
        seen.push_back(m);
    }
    return false;
}

// While any group is soloed, mute flags are ignored and a group is heard only if it or one of its
// parents is soloed. Otherwise a group is muted when it or a parent is. With Music soloed, its
// child Drums finds the solo on its walk and plays, while Voice beside Music finds none and is
// muted.
void AudioMixer::ApplySoloAndMute()
{
    if (m_Runtime == nullptr)
        return;
    const mixer::AudioMixerConstant& c = *m_MixerConstant;
    bool anySolo = false;
    for (uint32_t g = 0; g < c.numGroups; ++g)
        anySolo |= c.groups[g].solo;
    for (uint32_t j = 0; j < c.numGroups; ++j)
    {
        bool soloOnWalk = false, muteOnWalk = false;
        // Parents come before their children, so the walk ends at the root.
        for (int32_t g = int32_t(j); g >= 0; g = c.groups[g].parentConstantIndex)
        {
            soloOnWalk |= c.groups[g].solo;
            muteOnWalk |= c.groups[g].mute;
        }
        mixer::SetGroupMuted(*m_Runtime, j, anySolo ? !soloOnWalk : muteOnWalk);
    }
    // The mixer this one feeds is connected first, then this one to it. In a ring that step is
    // skipped, since the calls would have no end.
    if (AudioMixer* owner = GetOutputMixer(); owner != nullptr && !OutputLoopsBack())
        owner->ConnectToOutput();
    ConnectToOutput();
}

void AudioMixer::ApplyEffectBypass()
{
    if (m_Runtime)
        mixer::ApplyEffectBypassStates(*m_Runtime);
}

void AudioMixer::ConnectToOutput()
{
    AudioManager* manager = ActiveManager();
    if (manager == nullptr)
        return;
    if (!EnsureRuntime())
        return ReportNotInitialized();
    // The manager's own group is the fallback. It stays the target when no output group is set,
    // when the group has no mixer, when the outputs form a ring, or when the other mixer cannot
    // supply its group; all but the first log an error.
    SoundKit::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = m_OutputGroup.Resolve())
    {
        AudioMixer* owner = group->m_AudioMixer.Resolve();
        SoundKit::ChannelGroup* channelGroup = owner && !OutputLoopsBack() ? owner->GetGroupChannelGroup(group->m_GroupID) : nullptr;
        if (channelGroup != nullptr)
            target = channelGroup;
        else
            LogMixerError(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName()));
    }
    // The owner's build may have run this already; the runtime is still ours.
    if (m_Runtime == nullptr)
        return;
    mixer::ConnectMixerOutput(*m_Runtime, target);
    // Sources playing into this mixer are told to route again, since they may have been connected
    // before its output was in place.
    manager->ForEachSource([this](AudioManagedSource& source) { source.RerouteIfOutputMixer(*this); });
}

// Sound from this mixer passes through each mixer along its outputs, so all of them have to be
// awake for it to be heard. The list of woken mixers ends the walk in a ring. A mixer that cannot
// be built stops it, and those before it stay awake.
void AudioMixer::WakeUp()
{
    std::vector<AudioMixer*> woken;
    for (AudioMixer* m = this; m != nullptr; m = m->GetOutputMixer())
    {
        if (std::find(woken.begin(), woken.end(), m) != woken.end())
            return;
        woken.push_back(m);
        if (ActiveManager() == nullptr)
            return;
        if (!m->EnsureRuntime())
            return m->ReportNotInitialized();
        mixer::SetMixerSuspended(*m->m_Runtime, false);
    }
}

// Uses the manager even while audio is disabled, so that kit objects are still released through
// their system. With no manager left, null is passed for the system.
void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    mixer::DestroyMixerRuntime(m_Runtime, manager ? manager->GetKitSystem() : nullptr, m_Allocator);
    m_Runtime = nullptr;
}

// Drops the runtime and the constant, then does the same for mixers that output into this one, as
// their routes led into groups that no longer exist. The flag ends the recursion in a ring: if A
// and B feed each other, A cleans B, and B's call back to A returns at once.
void AudioMixer::Cleanup()
{
    if (m_CleaningUp)
        return;
    m_CleaningUp = true;
    ReleaseRuntime();
    mixer::DestroyMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ForEachMixer([this](AudioManagedMixer& managed) {
            AudioMixer& other = static_cast<AudioMixer&>(managed);
            if (&other != this && other.GetOutputMixer() == this)
                other.Cleanup();
        });
    m_CleaningUp = false;
}

// A null snapshot, or one whose mixer does not resolve, is ignored without a message.
void AudioMixerSnapshotTransitionTo(AudioMixerSnapshot* snapshot, float timeToReach)
{
    if (snapshot == nullptr)
        return;
    if (AudioMixer* owner = snapshot->m_AudioMixer.Resolve())
        owner->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(snapshot), timeToReach);
}
