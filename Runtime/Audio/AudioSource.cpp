/*
 * Plays a clip, or a script filter when there is no clip, on a sound kit channel and keeps that
 * channel in step with the source's settings. Sound runs from the channel into the dry group, then
 * through the wet group with its filters, and on to a mixer group or one of the manager's groups.
 * Play builds this chain through EnsureSetup, applies the settings and leaves the start to the
 * manager; Stop and ReleaseFMODResources take it down again. Audio from video players sits in a
 * separate list of records that share the groups and most settings but outlive Stop. The setters
 * store a value and push it to the live channels, so ApplyAllParameters can replay the stored
 * values on a new one.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/NativeAudioEffect.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioSource";
// A stored curve with more keys than this is damaged data, not a curve.
constexpr size_t kMaxStoredCurveKeys = 1024;

AudioManager* Manager()
{
    return GetAudioManagerPtr();
}

bool AudioRuns()
{
    // Audio can be missing in three ways: no manager, audio switched off, or a kit system that
    // does not exist. Play treats them alike and returns without a message.
    AudioManager* manager = Manager();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetKitSystem() != nullptr;
}

float ClampValue(float value, float low, float high)
{
    // The comparison is negated so that NaN, which fails every comparison, ends up at the low
    // bound instead of passing through.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

void ClampSingleKey(AnimationCurve& curve, float high)
{
    // A curve with one key is a constant, so limiting that key limits the whole curve. Curves with
    // more keys are left as they are.
    if (curve.GetKeyCount() == 1)
        curve.GetKey(0).value = ClampValue(curve.GetKey(0).value, 0.0f, high);
}

void AddDefaultKey(AnimationCurve& curve, float time, float value)
{
    curve.AddKey(Keyframe(time, value));
}

void RefuseOversizedCurve(AnimationCurve& curve, const char* name, int instanceID)
{
    // Exactly 1024 keys still pass. A refused curve is emptied rather than cut short, and
    // CheckConsistency later gives an empty curve its default keys.
    if (curve.GetKeyCount() <= kMaxStoredCurveKeys)
        return;
    DebugLogMessage(FormatString("The audio source's %s holds %zu keys, more than the %zu a curve may have; it is read as empty.",
                        name, curve.GetKeyCount(), kMaxStoredCurveKeys)
                        .c_str(),
        0, kFile, __LINE__, kLogModeError, instanceID);
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.InvalidateCache();
}

// The legacy gain at distance x: min(hi, volume / ((x − 1) × factor + 1)).
float LegacyLevel(float x, float factor, float volume, float maxVolume)
{
    // At x = 1 the denominator is 1 and the volume is unchanged. With factor 0.1 and volume 1, x =
    // 11 gives (11 − 1) × 0.1 + 1 = 2, so the level is 0.5.
    const float denominator = (x - 1.0f) * factor + 1.0f;
    // A factor above 1 can bring the denominator to zero or below near x = 0; the gain is then 1,
    // not infinite or negative.
    const float k = denominator > 0.0f ? 1.0f / denominator : 1.0f;
    return std::min(maxVolume, volume * k);
}
} // namespace

AudioSource::AudioSource(MemLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    // The rolloff curve stays empty here and gets its keys from CheckConsistency. The spatial
    // blend starts at 1, while CheckConsistency fills an empty one with 0, so a constructed source
    // and one that went through Reset differ until data is read.
    ResetCurves(false);
    AddDefaultKey(m_SpatialBlendCurve, 0.0f, 1.0f);
    AddDefaultKey(m_SpreadCurve, 0.0f, 0.0f);
    AddDefaultKey(m_ReverbZoneMixCurve, 0.0f, 1.0f);
}

AudioSource::~AudioSource()
{
    // The channel instance can outlive the source, so its pointer back must be cleared before this
    // memory goes.
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->m_AudioSource = nullptr;
    // The video records are not freed here. They are taken off the list and lose their source
    // pointer, so that neither leads back to a destroyed source.
    m_VideoChannels.ForEach([](VideoAudioChannel& record) {
        record.link.Unlink();
        record.source = nullptr;
    });
}

void AudioSource::InitializeClass()
{
    // When a component is added to the game object, the filters are collected again, so a script
    // filter added while the source is set up joins the wet group at once. Before set-up,
    // ApplyFilters returns without doing anything.
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<AudioSource>(), kOnDidAddComponent, [](Object* receiver, int, MessageData*) { static_cast<AudioSource*>(receiver)->ApplyFilters(); },
        TypeOf<Voror::Component>());
}

void AudioSource::ResetCurves(bool withDefaultKeys)
{
    for (AnimationCurve* curve : { &m_RolloffCurve, &m_SpatialBlendCurve, &m_SpreadCurve, &m_ReverbZoneMixCurve })
    {
        curve->RemoveKeys(0, curve->GetKeyCount());
        curve->SetPreInfinity(kWrapClamp);
        curve->SetPostInfinity(kWrapClamp);
        curve->SetRotationOrder(4);
        curve->InvalidateCache();
    }
    // Without default keys the curves are left empty, which the constructor relies on to add its
    // own. With them, CheckConsistency fills the empty curves and also clamps the other settings,
    // so Reset assigns those first.
    if (withDefaultKeys)
        CheckConsistency();
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    bool version1 = false, version2 = false;
    // The version flags can be set only while reading, so writing always takes the current layout
    // below.
    if constexpr (TransferFunction::IsReading())
    {
        version1 = transfer.IsVersionAtMost(1);
        version2 = !version1 && transfer.IsVersionAtMost(2);
        // Set for versions 1 to 3. CheckConsistency reads it to decide whether the blend must
        // follow the clip's old 3D setting.
        m_LegacyData = transfer.IsVersionAtMost(3);
    }
    if (version1)
    {
        // These three values have no member any more. They live just long enough to be baked into
        // the rolloff curve, and the defaults apply where the data lacks them.
        float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Align();
        // This must follow the read of m_Volume, which the curve is scaled by. Version 1 reads no
        // distances, so the curve ends at whatever m_MaxDistance the source already holds.
        BuildLegacyRolloffCurve(rolloffFactor, minVolume, maxVolume);
        m_RolloffMode = kRolloffCustom;
        // The remaining fields and the other three curves keep the values they had before the
        // read.
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCurve, "rolloffCustomCurve");
    transfer.Transfer(m_SpatialBlendCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::IsReading())
    {
        // The size check comes before the rescaling, so the loops below never walk more than 1024
        // keys per curve.
        RefuseOversizedCurve(m_RolloffCurve, "rolloffCustomCurve", GetInstanceID());
        RefuseOversizedCurve(m_SpatialBlendCurve, "panLevelCustomCurve", GetInstanceID());
        RefuseOversizedCurve(m_SpreadCurve, "spreadCustomCurve", GetInstanceID());
        RefuseOversizedCurve(m_ReverbZoneMixCurve, "reverbZoneMixCustomCurve", GetInstanceID());
        // Older data kept its curves over distances, not over 0 … 1.
        if (version2 && m_MaxDistance > 0.0f && std::isfinite(m_MaxDistance))
        {
            // Times shrink to 0 … 1 and slopes grow by the same ratio, which keeps the shape. With
            // a maximum of 500, a key at 250 moves to 0.5 and a slope of −0.002 per unit becomes
            // −1. The reverb zone curve is not rescaled.
            const float scale = 1.0f / m_MaxDistance;
            for (AnimationCurve* curve : { &m_RolloffCurve, &m_SpatialBlendCurve, &m_SpreadCurve })
            {
                for (size_t i = 0; i < curve->GetKeyCount(); ++i)
                {
                    Keyframe& key = curve->GetKey(i);
                    key.time *= scale;
                    key.inSlope /= scale;
                    key.outSlope /= scale;
                }
                curve->InvalidateCache();
            }
        }
    }
}

VR_DEFINE_OBJECT_TRANSFERS(AudioSource)

void AudioSource::BuildLegacyRolloffCurve(float factor, float minVolume, float maxVolume)
{
    // Samples the old gain formula into keys: one at 0, then one at each doubling from 0.1 up to
    // the maximum distance, and one at the maximum itself. For a maximum of 500 the doublings run
    // from 0.1 to 409.6, which makes 13 keys, 15 with both ends.
    AnimationCurve& curve = m_RolloffCurve;
    curve.RemoveKeys(0, curve.GetKeyCount());
    const float volume = m_Volume;
    const float maxDistance = m_MaxDistance;
    // This is the formula of LegacyLevel at x = 0, where the denominator comes down to 1 − factor.
    // For factor 0.1 the gain is 1 / 0.9, about 1.11, before the volume limits apply.
    const float k0 = 1.0f - factor > 0.0f ? 1.0f / (1.0f - factor) : 1.0f;
    curve.AddKey(Keyframe(0.0f, std::max(minVolume, std::min(maxVolume, volume * k0))));
    auto level = [&](float x) { return std::max(minVolume, LegacyLevel(x, factor, volume, maxVolume)); };
    // Finite distances only: a damaged maximum must not make the loop endless.
    if (std::isfinite(maxDistance))
        for (float t = 0.1f; t < maxDistance; t *= 2.0f)
        {
            // The slopes are finite differences over a tenth of the distance: at t = 0.4 the level
            // is also taken at 0.36 and 0.44. Each side gets its own slope, so a corner where a
            // volume limit sets in is kept.
            const float step = t / 10.0f;
            Keyframe key(t, level(t));
            key.inSlope = (key.value - level(t - step)) / step;
            key.outSlope = (level(t + step) - key.value) / step;
            curve.AddKey(key);
        }
    if (std::isfinite(maxDistance))
        curve.AddKey(Keyframe(maxDistance, level(maxDistance)));
    curve.InvalidateCache();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampValue(m_Volume, 0.0f, 1.0f);
    m_Pitch = ClampValue(m_Pitch, -3.0f, 3.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_DopplerLevel = ClampValue(m_DopplerLevel, 0.0f, 5.0f);
    // The minimum distance is settled first because it is the lower bound for the maximum on the
    // next line.
    m_MinDistance = ClampValue(m_MinDistance, 0.0f, 3.0e38f);
    m_MaxDistance = ClampValue(m_MaxDistance, m_MinDistance + 0.000001f, 3.0e38f);
    // An empty curve has no value to evaluate, so each gets a default: rolloff falls from 1 to 0
    // across the normalized distance, blend and spread are 0, and the reverb zone mix is 1.
    if (m_RolloffCurve.GetKeyCount() == 0)
    {
        AddDefaultKey(m_RolloffCurve, 0.0f, 1.0f);
        AddDefaultKey(m_RolloffCurve, 1.0f, 0.0f);
    }
    if (m_SpatialBlendCurve.GetKeyCount() == 0)
        AddDefaultKey(m_SpatialBlendCurve, 0.0f, 0.0f);
    if (m_SpreadCurve.GetKeyCount() == 0)
        AddDefaultKey(m_SpreadCurve, 0.0f, 0.0f);
    if (m_ReverbZoneMixCurve.GetKeyCount() == 0)
        AddDefaultKey(m_ReverbZoneMixCurve, 0.0f, 1.0f);
    ClampSingleKey(m_RolloffCurve, 1.0f);
    ClampSingleKey(m_SpatialBlendCurve, 1.0f);
    ClampSingleKey(m_SpreadCurve, 1.0f);
    // The reverb zone mix may go slightly above 1, unlike the other three curves.
    ClampSingleKey(m_ReverbZoneMixCurve, 1.1f);
    // Data from before the blend curve played 2D unless its clip asked for 3D.
    if (m_LegacyData && m_SpatialBlendCurve.GetKeyCount() == 1)
        if (AudioClip* clip = GetClip(); clip != nullptr && !clip->m_Legacy3D)
        {
            // The reverb zone mix goes to 0 together with the blend. Curves with several keys were
            // shaped on purpose and are not touched.
            m_SpatialBlendCurve.GetKey(0).value = 0.0f;
            if (m_ReverbZoneMixCurve.GetKeyCount() == 1)
                m_ReverbZoneMixCurve.GetKey(0).value = 0.0f;
        }
    for (AnimationCurve* curve : { &m_RolloffCurve, &m_SpatialBlendCurve, &m_SpreadCurve, &m_ReverbZoneMixCurve })
        curve->InvalidateCache();
}

void AudioSource::Reset()
{
    Super::Reset();
    m_OutputAudioMixerGroup = PPtr<AudioMixerGroup>();
    m_AudioClip = PPtr<AudioClip>();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    ResetCurves(true);
}

AudioClip* AudioSource::GetClip() const
{
    return m_AudioClip.Resolve();
}

AudioListener* AudioSource::ActiveListener() const
{
    AudioManager* manager = Manager();
    AudioManagedListener* listener = manager ? manager->GetActiveListener() : nullptr;
    return listener ? static_cast<AudioListener*>(listener) : nullptr;
}

Vector3f AudioSource::WorldPosition() const
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().GetTransformPtr() : nullptr;
    return transform ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// ---- Set-up of groups, filters and the spatializer ----

void AudioSource::EnsureSetup()
{
    // Can be called again at any time: groups and spatializer are created just where they are
    // missing. ReleaseFMODResources sets the pointers back to null, so the next call builds
    // everything anew.
    AudioManager* manager = Manager();
    if (manager == nullptr || manager->GetKitSystem() == nullptr)
        return;
    SoundKit::System* system = manager->GetKitSystem();
    if (m_DryGroup == nullptr)
        VR_AUDIO_REPORT(kFile, system->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        VR_AUDIO_REPORT(kFile, system->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    if (!m_Spatialize)
    {
        // The data pointer came from the unit's creation, so the two are always dropped together.
        // Other code tests both before using either.
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP)
            VR_AUDIO_REPORT(kFile, m_SpatializerDSP->release());
        m_SpatializerDSP = nullptr;
    }
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializerPlugin())
    {
        NativeAudioEffect* effect = manager->FindSpatializerPlugin();
        if (effect == nullptr)
            DebugLogMessage("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio "
                            "project settings, but the associated plugin was not found or initialized properly. Please make sure "
                            "that the selected spatializer is compatible with the target.",
                0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        else
        {
            // The call also fills m_SpatializerData, which the volume code reads for the spatial
            // blend.
            m_SpatializerDSP = effect->CreateDSP(system, nullptr, nullptr, &m_SpatializerData);
            // The unit has to be attached to a group, and both groups have been requested by this
            // point.
            if (m_SpatializerDSP)
                ApplyFilters();
            else
            {
                m_SpatializerData = nullptr;
                DebugLogMessage("Audio source failed to initialize audio spatializer. Please check that the project audio "
                                "settings and make sure that the selected spatializer is compatible with the target.",
                    0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
            }
        }
    }
    // From here on the work is the same for new and existing groups: the parents are checked, the
    // filters reattached and the 3D settings refreshed.
    SetupGroups();
    Update3DAll();
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup.Resolve())
        if (AudioMixer* mixer = group->m_AudioMixer.Resolve())
            mixer->WakeUp();
}

void AudioSource::RerouteIfOutputMixer(AudioMixer& mixer)
{
    // The mixers are compared by instance ID, so a source routed elsewhere is left alone. For a
    // match, SetupGroups asks the mixer for its channel group again instead of keeping the old
    // one.
    AudioMixerGroup* group = m_OutputAudioMixerGroup.Resolve();
    if (group != nullptr && group->m_AudioMixer.GetInstanceID() == mixer.GetInstanceID())
        SetupGroups();
}

void AudioSource::SetupGroups()
{
    // Places the dry and wet groups under the right parents. Normally dry feeds wet and wet feeds
    // the target; with effects bypassed dry feeds the target directly and wet stays there without
    // input, so switching back moves just the dry group.
    AudioManager* manager = Manager();
    if (m_DryGroup == nullptr || m_WetGroup == nullptr || manager == nullptr)
        return;
    // An output mixer group wins over everything else. If it yields no channel group, the two
    // listener flags choose one of the manager's four groups.
    SoundKit::ChannelGroup* target = nullptr;
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup.Resolve())
        if (AudioMixer* mixer = group->m_AudioMixer.Resolve())
            target = mixer->GetGroupChannelGroup(group->m_GroupID);
    if (target == nullptr)
        target = m_BypassListenerEffects
        ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume())
        : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume());
    if (target == nullptr)
        return;
    SoundKit::ChannelGroup* parent = nullptr;
    if (m_BypassEffects)
    {
        VR_AUDIO_REPORT(kFile, m_DryGroup->getParentGroup(&parent));
        // This runs with every replay of the settings, so a group already in place is not added
        // again.
        if (parent != target)
            VR_AUDIO_REPORT(kFile, target->addGroup(m_DryGroup));
    }
    else
    {
        VR_AUDIO_REPORT(kFile, m_DryGroup->getParentGroup(&parent));
        if (parent != m_WetGroup)
            VR_AUDIO_REPORT(kFile, m_WetGroup->addGroup(m_DryGroup));
    }
    // Cleared so that a failed query cannot leave the dry group's parent behind to be compared as
    // the wet group's.
    parent = nullptr;
    VR_AUDIO_REPORT(kFile, m_WetGroup->getParentGroup(&parent));
    if (parent != target)
        VR_AUDIO_REPORT(kFile, target->addGroup(m_WetGroup));
    // The bypass flag also decides which group holds the spatializer, so the units are attached
    // again after any regrouping.
    ApplyFilters();
    UpdateSpatializerActive(false);
}

bool AudioSource::CollectFilterDSPs(bool create, dynamic_array<SoundKit::DSP*>& out)
{
    // Appends to the list in component order. With create set, script components may make a unit
    // they do not have yet; without it just existing ones are found, which is what cleanup wants.
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return false;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Voror::Component& component = go->GetComponentAtIndex(i);
        // This test is what makes the cast to ScriptBehaviour below valid.
        if (!component.IsScriptComponent())
            continue;
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(component);
        SoundKit::DSP* dsp = create ? behaviour.GetOrCreateAudioFilterDSP() : behaviour.GetAudioFilterDSP();
        if (dsp)
            out.push_back(dsp);
    }
    return !out.empty();
}

void AudioSource::ApplyFilters()
{
    if (m_WetGroup == nullptr)
        return;
    dynamic_array<SoundKit::DSP*> dsps(kMemTempAlloc);
    CollectFilterDSPs(true, dsps);
    for (SoundKit::DSP* dsp : dsps)
    {
        // While a script filter is the sound being played, its unit is the channel's source.
        // Moving it into the wet group would take it away from that channel.
        if (dsp == m_PlayingDSP)
            continue;
        // Each unit is removed before it is added, so repeated calls do not attach it twice.
        VR_AUDIO_REPORT(kFile, dsp->remove());
        VR_AUDIO_REPORT(kFile, m_WetGroup->addDSP(dsp, 0));
    }
    if (m_SpatializerDSP)
    {
        VR_AUDIO_REPORT(kFile, m_SpatializerDSP->remove());
        // With effects bypassed nothing flows through the wet group, so a spatializer placed there
        // would get no signal. The dry group is used then even if post-effects is asked for;
        // SpatializerGain tests the same condition, and the two must stay in agreement.
        if (m_BypassEffects || !m_SpatializePostEffects)
            VR_AUDIO_REPORT(kFile, m_DryGroup->addDSP(m_SpatializerDSP, NULL));
        else
            VR_AUDIO_REPORT(kFile, m_WetGroup->addDSP(m_SpatializerDSP, NULL));
    }
}

void AudioSource::UpdateSpatializerActive(bool force)
{
    if (m_SpatializerDSP == nullptr)
        return;
    // Without effect virtualization the unit's state is left alone, unless force is set, which
    // turns it on. With virtualization it runs while at least one channel is real; a source
    // without channels counts as all virtual, so its unit is switched off.
    AudioManager* manager = Manager();
    const bool virtualize = manager != nullptr && manager->m_VirtualizeEffects;
    bool active;
    if (!virtualize)
    {
        if (!force)
            return;
        active = true;
    }
    else
        active = !IsAllVirtual();
    VR_AUDIO_REPORT(kFile, m_SpatializerDSP->setActive(active));
}

bool AudioSource::IsAllVirtual() const
{
    bool all = true;
    auto check = [&all](const SoundChannel& channel) {
        if (SoundChannelInstance* instance = channel.Get())
        {
            // Starts as true, so a query that fails counts the channel as virtual.
            bool isVirtual = true;
            instance->isVirtual(&isVirtual);
            all = all && isVirtual;
        }
    };
    check(m_Channel);
    // The cast is there to call ForEach from a const method; the callback just reads the records.
    const_cast<AudioList<VideoAudioChannel>&>(m_VideoChannels).ForEach([&](VideoAudioChannel& record) { check(record.channel); });
    return all;
}

// ---- Playback ----

void AudioSource::Play(double time)
{
    AudioManager* manager = Manager();
    if (!AudioRuns())
        return;
    if (!IsActiveAndEnabled())
    {
        DebugLogMessage("Can not play a disabled audio source", 0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    EnsureSetup();
    AudioClip* clip = GetClip();
    // A clip whose sound is not there yet is asked to load before a channel is made from it.
    if (clip != nullptr && clip->m_Sound.IsNull())
        clip->LoadAudioData();
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        // The groups may have been rebuilt or rerouted since the channel started, so it is
        // attached to the current dry group first.
        instance->setChannelGroup(m_DryGroup);
        // On a paused channel Play means resume: the position is kept and the time argument is not
        // used. UpdatePauseState may still hold the channel if the listener is paused. A channel
        // that is not paused is stopped and started over.
        if (instance->m_Paused)
        {
            ApplyAllParameters();
            m_OwnPause = false;
            UpdatePauseState();
            return;
        }
        Stop();
    }
    if (!m_Channel.IsValid())
    {
        if (clip != nullptr)
        {
            m_Channel = clip->CreateChannel(true, 0);
            if (SoundChannelInstance* instance = m_Channel.Get())
            {
                // The play is counted only once a channel exists, and the back pointer set here is
                // what Stop and the destructor clear.
                clip->m_PlayCount.fetch_add(1);
                instance->m_AudioSource = this;
            }
        }
        else if (!PlayFilter())
            return;
    }
    // Creating the channel from the clip may have failed, in which case there is nothing to set up
    // or schedule.
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    instance->setChannelGroup(m_DryGroup);
    ApplyFilters();
    ApplyAllParameters();
    m_OwnPause = false;
    // Position, volume, pitch and routing are all in place before the manager gets the source to
    // schedule.
    instance->SetPositionPCM(m_StartPositionPCM);
    manager->ScheduleSource(*this, time);
}

bool AudioSource::PlayFilter()
{
    // Plays the first filter on the game object as if it were a clip. Any further ones stay
    // effects, since ApplyFilters skips just m_PlayingDSP.
    dynamic_array<SoundKit::DSP*> dsps(kMemTempAlloc);
    if (!CollectFilterDSPs(true, dsps))
        return false;
    SoundKit::DSP* dsp = dsps[0];
    // A custom script filter keeps its object in the unit's user data. Null means there is no such
    // object, and the unit cannot act as a sound source.
    void* userData = nullptr;
    dsp->getUserData(&userData);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    if (filter == nullptr)
    {
        GameObject* go = GetGameObjectPtr();
        DebugLogMessage(FormatString("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                                     "audiosource (%s).",
                            go ? go->GetName() : "")
                            .c_str(),
            0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    if (filter->m_AudioListener != nullptr)
    {
        DebugLogMessage("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass "
                        "are instantiated separately, the custom script DSP filter components may only be used by either the "
                        "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it "
                        "remains connected to this.",
            0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    filter->m_AudioSource = this;
    // Recorded before Play calls ApplyFilters, which needs it to leave this unit out of the wet
    // group.
    m_PlayingDSP = dsp;
    SoundKit::System* system = Manager()->GetKitSystem();
    // The unit may still hang in the wet group as an effect and must leave it before it becomes
    // the input of a channel.
    ReportKitResult(kFile, __LINE__, "m_PlayingDSP->remove()", m_PlayingDSP->remove());
    SoundKit::Channel* kitChannel = nullptr;
    // The channel starts paused, so mode and frequency can be set before anything is heard.
    const int32_t result = system->playDSP(SoundKit::kChannelFree, m_PlayingDSP, true, &kitChannel);
    // Running out of channels is an expected condition and gives a warning; other failures are
    // logged as errors with the kit's text.
    if (result == SoundKit::kResultChannelAlloc)
    {
        DebugLogMessage("Ran out of virtual channels. Sound will not be played.", 0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    if (result != SoundKit::kResultOk || kitChannel == nullptr)
    {
        DebugLogMessage(FormatString("Sound could not be played. FMOD Error: %s", SoundKit::ErrorString(result)).c_str(), 0, kFile,
            __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    ReportKitResult(kFile, __LINE__, "fmodChannel->setMode(mode)",
        kitChannel->setMode(SoundKit::kModeSoftware | SoundKit::kMode3D | SoundKit::kModeLoopNormal));
    // A filter produces samples at the mixer's own rate, so the channel takes that rate as its
    // frequency: a system at 48000 gives 48000, with no resampling at pitch 1.
    int32_t rate = 0;
    ReportKitResult(kFile, __LINE__, "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)",
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    ReportKitResult(kFile, __LINE__, "fmodChannel->setFrequency(samplerate)", kitChannel->setFrequency(float(rate)));
    // There is no clip behind this channel, hence the empty sound handle.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel.Get()->SetKitChannel(kitChannel);
    m_Channel.Get()->m_AudioSource = this;
    return true;
}

void AudioSource::Stop()
{
    m_HasScheduledStart = false;
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        // The channel ends later, in the kit's update: it no longer reports here.
        instance->m_AudioSource = nullptr;
        instance->Stop();
    }
    // The handle is cleared before CleanupIfIdle runs, because a valid channel would make it
    // return early. The video channels are not stopped here.
    m_Channel = SoundChannel();
    if (m_PlayingDSP)
    {
        ReportKitResult(kFile, __LINE__, "m_PlayingDSP->remove()", m_PlayingDSP->remove());
        void* userData = nullptr;
        ReportKitResult(kFile, __LINE__, "m_PlayingDSP->getUserData((void**)&filter)", m_PlayingDSP->getUserData(&userData));
        // Releases the filter from this source, undoing the link PlayFilter made.
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData))
            filter->m_AudioSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    CleanupIfIdle(false);
}

bool AudioSource::IsPlaying() const
{
    // A source held by the listener's pause still counts as playing; its own pause does not.
    return m_Channel.IsValid() && !m_OwnPause;
}

void AudioSource::CleanupIfIdle(bool ignoreVideo)
{
    // Video channels normally keep the source registered with the manager even when the main
    // channel has ended. ignoreVideo overrides this for a source that leaves the manager anyway.
    if (m_Channel.IsValid() || (!ignoreVideo && !m_VideoChannels.Empty()))
        return;
    dynamic_array<SoundKit::DSP*> dsps(kMemTempAlloc);
    // Collected without creating, so no filter unit is made merely to be removed.
    CollectFilterDSPs(false, dsps);
    for (SoundKit::DSP* dsp : dsps)
        VR_AUDIO_REPORT(kFile, dsp->remove());
    if (AudioManager* manager = Manager())
        manager->RemoveAudioSource(*this);
}

void AudioSource::DropChannel(SoundChannelInstance* channel)
{
    // Play may already have put a new channel in place when an old one reports its end. Such a
    // late report must not clear the new handle or its schedule.
    if (channel != m_Channel.Get())
        return;
    m_Channel = SoundChannel();
    m_HasScheduledStart = false;
    if (AudioManager* manager = Manager())
        manager->UnscheduleSource(*this);
}

void AudioSource::SetClip(AudioClip* clip)
{
    // Comparing IDs means setting the same clip again does not interrupt playback. Null counts as
    // ID 0, so clearing an empty slot also does nothing.
    const int32_t id = clip ? clip->GetInstanceID() : 0;
    if (id == m_AudioClip.GetInstanceID())
        return;
    // Stopped while the old clip is still assigned. The new clip does not start by itself.
    Stop();
    m_AudioClip = PPtr<AudioClip>(id);
}

// ---- Pause ----

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = Manager();
    if (manager == nullptr)
        return;
    // This is the pause that comes from the manager. Its start is remembered in m_PauseDSPClock,
    // where 0 stands for not paused, so repeated calls during one pause keep the first clock
    // value.
    const bool paused = manager->IsPaused(m_IgnoreListenerPause);
    if (paused && m_PauseDSPClock == 0)
        m_PauseDSPClock = manager->GetDSPClock();
    else if (!paused && m_PauseDSPClock != 0)
    {
        // A scheduled start is given in absolute clock ticks and the clock runs on during the
        // pause. Paused at 48000 and resumed at 96000, a start set for 72000 moves by 48000 to
        // 120000.
        if (m_HasScheduledStart)
            ShiftScheduledDelays(manager->GetDSPClock() - m_PauseDSPClock);
        m_PauseDSPClock = 0;
    }
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        // Either pause is enough to hold the channel, so ending one does not end the other.
        instance->m_Paused = paused || m_OwnPause;
        instance->UpdatePauseState();
    }
    UpdateSpatializerActive(false);
}

void AudioSource::ShiftScheduledDelays(uint64_t duration)
{
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    auto shift = [&](SoundKit::DelayType type) {
        // The kit splits its 64-bit clock into two halves. They are joined before adding so that a
        // carry reaches the high half: low 0xFFFFFF00 plus 0x200 gives low 0x100 and a high half
        // one larger.
        uint32_t hi = 0, lo = 0;
        instance->getDelay(type, &hi, &lo);
        const uint64_t value = ((uint64_t(hi) << 32) | lo) + duration;
        instance->setDelay(type, uint32_t(value >> 32), uint32_t(value));
    };
    if (m_HasScheduledStart)
        shift(SoundKit::kDelayTypeDSPClockStart);
    if (m_HasScheduledEnd)
        shift(SoundKit::kDelayTypeDSPClockEnd);
}

// ---- Parameters ----

void AudioSource::SetVolume(float volume)
{
    // Tested before clamping, since ClampValue would quietly turn NaN into silence. The stored
    // volume stays as it was.
    if (!std::isfinite(volume))
    {
        DebugLogMessage(FormatString("Attempt to set volume to %s value in AudioSource::SetVolume ignored!",
                            std::isnan(volume) ? "NaN" : "infinite")
                            .c_str(),
            0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    m_Volume = ClampValue(volume, 0.0f, 1.0f);
    float channelVolume = m_Volume;
    // Splits the level in two: channelVolume goes to the channels, and the returned gain goes to
    // the spatializer's input.
    const float gain = SpatializerGain(m_Volume, channelVolume);
    if (m_SpatializerDSP && m_SpatializerData)
    {
        SoundKit::DSPConnection* connection = nullptr;
        ReportKitResult(kFile, __LINE__, "m_SpatializerDSP->getInput(0, NULL, &dspCon)",
            m_SpatializerDSP->getInput(0, nullptr, &connection));
        if (connection)
            ReportKitResult(kFile, __LINE__, "dspCon->setMix(gain)", connection->setMix(gain));
    }
    // Tells the kit about attenuation the channel volume does not contain. Where the channel
    // volume already includes it, gain is 1, so it is not counted twice.
    if (m_DryGroup)
        ReportKitResult(kFile, __LINE__, "m_dryGroup->setAudibilityFactor(audibilityFactor)", m_DryGroup->setAudibilityFactor(gain));
    ApplyVolumeToChannels(channelVolume);
}

float AudioSource::SpatializerGain(float volume, float& channelVolume)
{
    // Set before the early return, so the caller gets a usable channel volume without a
    // spatializer too.
    channelVolume = volume;
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr)
        return 1.0f;
    const float attenuation = GetListenerGain();
    // Blends between no attenuation and the full listener gain. With a listener gain of 0.5, a
    // blend of 1 gives 0.5, a blend of 0.5 gives 0.75 and a blend of 0 gives 1.
    float gain = (attenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
    if (!m_SpatializePostEffects || m_BypassEffects)
    {
        // Here the spatializer sits in the dry group, so the attenuation goes into the channel
        // volume: volume 0.8 and gain 0.75 give 0.6. In the wet group it is applied at the unit's
        // input instead, leaving the filters the unattenuated signal.
        channelVolume = volume * gain;
        gain = 1.0f;
    }
    return gain;
}

void AudioSource::ApplyVolumeToChannels(float volume)
{
    auto apply = [volume](SoundChannel& channel) {
        if (SoundChannelInstance* instance = channel.Get())
        {
            instance->m_Volume = volume;
            instance->UpdateVolume();
        }
    };
    apply(m_Channel);
    m_VideoChannels.ForEach([&](VideoAudioChannel& record) { apply(record.channel); });
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        DebugLogMessage("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", 0, kFile, __LINE__,
            kLogModeWarning, GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        DebugLogMessage("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", 0, kFile, __LINE__,
            kLogModeWarning, GetInstanceID());
        return;
    }
    // A negative pitch is refused when both the compression format and the load type are non-zero;
    // one of them being 0 is enough to allow it. A refusal leaves the stored pitch unchanged.
    if (AudioClip* clip = GetClip(); clip != nullptr && pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
    {
        DebugLogMessage("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
                        "AudioClips which are stored in an uncompressed format or will be decompressed at load time.",
            0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // An endless script clip has no length to play backwards through or race along.
    if (AudioClip* clip = GetClip(); clip != nullptr && clip->GetLegacyData() != nullptr && clip->GetLegacyData()->isEndless)
        pitch = ClampValue(pitch, 0.0f, 3.0f);
    // Apart from the endless case the value is not limited here; the range −3 to 3 is applied by
    // CheckConsistency. Pitch goes to the main channel alone, not to the video channels.
    m_Pitch = pitch;
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->m_Pitch = pitch;
        instance->UpdatePitch();
    }
}

template<class F>
static void ForEachChannel(SoundChannel& main, AudioList<VideoAudioChannel>& video, F f)
{
    // Handles whose instance is gone are skipped, so the setters can be called whether or not
    // anything plays.
    if (SoundChannelInstance* instance = main.Get())
        f(*instance);
    video.ForEach([&](VideoAudioChannel& record) {
        if (SoundChannelInstance* instance = record.channel.Get())
            f(*instance);
    });
}

void AudioSource::SetPriority(int32_t priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    ForEachChannel(m_Channel, m_VideoChannels, [&](SoundChannelInstance& c) { c.setPriority(m_Priority); });
}

void AudioSource::SetMinDistance(float distance)
{
    if (!std::isfinite(distance))
        return;
    // The maximum is not raised along with the minimum here; SetMaxDistance does that when it is
    // called afterwards.
    m_MinDistance = std::max(distance, 0.0f);
    ForEachChannel(m_Channel, m_VideoChannels, [&](SoundChannelInstance& c) { c.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    if (!std::isfinite(distance))
        return;
    m_MaxDistance = std::max(distance, m_MinDistance);
    ForEachChannel(m_Channel, m_VideoChannels, [&](SoundChannelInstance& c) { c.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetDopplerLevel(float level)
{
    if (!std::isfinite(level))
        return;
    m_DopplerLevel = ClampValue(level, 0.0f, 5.0f);
    ForEachChannel(m_Channel, m_VideoChannels, [&](SoundChannelInstance& c) { c.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->SetLoop(loop);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel(m_Channel, m_VideoChannels, [&](SoundChannelInstance& c) { c.setMute(mute); });
}

void AudioSource::SetSpatialize(bool spatialize)
{
    if (spatialize != m_Spatialize)
        m_Spatialize = spatialize;
    // Compares the wish with what exists, not with the old flag. A source that wants spatializing
    // but has no unit therefore tries again with each call, including those from
    // ApplyAllParameters.
    if (spatialize != (m_SpatializerDSP != nullptr))
        EnsureSetup();
    RefreshCones();
}

void AudioSource::ApplyAllParameters()
{
    // Replays the stored settings through the setters, so their checks apply again. Groups come
    // first because the later steps work on them.
    SetupGroups();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    // Follows SetMinDistance because the maximum is held at or above the minimum stored there.
    SetMaxDistance(m_MaxDistance);
    // CheckConsistency does not limit the pan, so it is done here before the 3D update.
    m_Pan2D = ClampValue(m_Pan2D, -1.0f, 1.0f);
    Update3DAll();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetSpatialize(m_Spatialize);
}

// ---- Life cycle ----

void AudioSource::Awake(int awakeMode)
{
    // A disabled or inactive source skips this step; Play applies all settings itself once the
    // source starts.
    if (GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        ApplyAllParameters();
        if (awakeMode & (1 | 4 | 8))
            m_LastPosition = WorldPosition();
    }
    Super::Awake(awakeMode);
}

void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && IsPlayMode())
        Play(0.0);
    if (m_VideoChannels.Empty())
        return;
    // Play may not have run, or may have returned early, so the groups are made sure of before the
    // video channels are attached to them.
    EnsureSetup();
    m_VideoChannels.ForEach([&](VideoAudioChannel& record) {
        if (SoundChannelInstance* instance = record.channel.Get())
        {
            // RemoveFromManager released the old groups and muted these channels. Both are undone
            // here: they join the new dry group and get back the source's own mute setting.
            instance->setChannelGroup(m_DryGroup);
            Update3DChannel(record.channel);
            instance->setMute(m_Mute);
        }
    });
    ApplyFilters();
    ApplyAllParameters();
}

void AudioSource::RemoveFromManager()
{
    Stop();
    ReleaseFMODResources();
    // Video channels are silenced rather than released, so that AddToManager can pick them up
    // again.
    m_VideoChannels.ForEach([](VideoAudioChannel& record) {
        if (SoundChannelInstance* instance = record.channel.Get())
            instance->setMute(true);
    });
    // The muted video channels are still in the list and would otherwise keep the source
    // registered.
    CleanupIfIdle(true);
}

void AudioSource::AwakeAfterReinitialize()
{
    Awake(kAwakeInactive);
}

void AudioSource::ReleaseFMODResources()
{
    // Works from the sound inward: first the channel, then the script filters, then the
    // spatializer, and last the groups they were attached to.
    Stop();
    if (GameObject* go = GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Voror::Component& component = go->GetComponentAtIndex(i);
            if (component.IsScriptComponent())
                if (AudioCustomFilter* filter = static_cast<ScriptBehaviour&>(component).GetAudioCustomFilter())
                    filter->Cleanup();
        }
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP)
        VR_AUDIO_REPORT(kFile, m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
    if (m_DryGroup)
        ReportKitResult(kFile, __LINE__, "m_dryGroup->release()", m_DryGroup->release());
    if (m_WetGroup)
        ReportKitResult(kFile, __LINE__, "m_wetGroup->release()", m_WetGroup->release());
    // Null tells EnsureSetup to create the groups again, and makes SetupGroups and ApplyFilters
    // return early until then.
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::ReleaseKitObjects()
{
    // Goes further than RemoveFromManager, which keeps the video units: here they are released as
    // well.
    ReleaseFMODResources();
    StopVideoAudio();
}

void AudioSource::StopVideoAudio()
{
    // The records stay linked to the source; just their units are released.
    m_VideoChannels.ForEach([](VideoAudioChannel& record) { ReleaseVideoAudioDSP(record); });
}

void AudioSource::CleanupBeforeDestroy()
{
    // Noted beforehand because the loop empties the list.
    const bool hadVideo = !m_VideoChannels.Empty();
    m_VideoChannels.ForEach([&](VideoAudioChannel& record) {
        ReleaseVideoAudioDSP(record);
        record.link.Unlink();
        record.source = nullptr;
    });
    // With the list now empty, CleanupIfIdle can remove the source from the manager if no main
    // channel is left; before the loop the video records would have prevented that.
    if (hadVideo)
        CleanupIfIdle(false);
    Super::CleanupBeforeDestroy();
}
