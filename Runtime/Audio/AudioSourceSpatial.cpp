// The per-channel 3D work of an audio source: position and velocity, the
// spatial mix from the curves, the reverb send, the Doppler pitch and the
// spatializer's matrices; and the roll-off the kit asks for. Nothing here
// allocates: it runs for every playing channel every frame or fixed step.
#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/PhysicsInterface.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioSource";

// The curve's value at distance ÷ maximum; a one-key curve (or no maximum) is
// its first key's value.
float SampleCurve(const AnimationCurve& curve, float distance, float maxDistance)
{
    // Curves are keyed on distance as a fraction of the maximum, so with a maximum of 500 a
    // distance of 125 is looked up at 0.25.
    if (maxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(distance / maxDistance);
    // Reached with a single key or without a positive maximum; the division is never made with a
    // zero maximum, and a curve without keys gives 0 here.
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

float Clamp01(float value)
{
    // std::clamp would hand a NaN back unchanged, since its comparisons are all false, so NaN is
    // turned into 0 first.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

bool AllFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

SoundKit::Vector ToKit(const Vector3f& v)
{
    return SoundKit::Vector{ v.x, v.y, v.z };
}

Vector3f RigidbodyVelocity(Rigidbody& body)
{
    IPhysics* physics = GetPhysicsInterface();
    return physics ? physics->GetRigidbodyVelocity(body) : Vector3f(0, 0, 0);
}
} // namespace

// The walk starts at the object itself and goes up to the root. A null object or one without a
// transform gives 2. Since 0 is never returned, callers can use 0 for "not decided yet".
int32_t DecideAudioUpdateMode(const GameObject* gameObject)
{
    Transform* transform = gameObject ? gameObject->GetTransformPtr() : nullptr;
    for (Transform* t = transform; t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr(); go != nullptr && go->QueryComponent<Rigidbody>() != nullptr)
            return 1;
    return 2;
}

float AudioInverseDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    // With 0 a velocity worked out from a position difference becomes zero.
    return time ? time->m_ActiveClock.m_InvDeltaTime : 0.0f;
}

void AudioSource::Update()
{
    // Whichever of Update and FixedUpdate runs first decides the mode. While it stays non-zero the
    // hierarchy is not walked again, and just one of the two steps does the 3D work.
    if (m_UpdateMode == 0)
        m_UpdateMode = DecideAudioUpdateMode(GetGameObjectPtr());
    if (IsActiveAndEnabled() && m_UpdateMode == 2)
        Update3DAll();
}

void AudioSource::FixedUpdate()
{
    if (m_UpdateMode == 0)
        m_UpdateMode = DecideAudioUpdateMode(GetGameObjectPtr());
    if (IsActiveAndEnabled() && m_UpdateMode == 1)
        Update3DAll();
}

void AudioSource::Update3DAll()
{
    m_VideoChannels.ForEach([this](VideoAudioChannel& record) { Update3DChannel(record.channel); });
    Update3DChannel(m_Channel);
}

void AudioSource::Update3DChannel(SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.Get();
    if (instance == nullptr)
        return;
    bool playing = false;
    // The call serves to probe the handle: only an invalid one ends the update. The playing flag
    // itself is not looked at, so a valid channel that is not playing is still updated.
    if (instance->isPlaying(&playing) == SoundKit::kResultInvalidHandle)
        return;
    Transform* transform = GetGameObjectPtr() ? GetGameObject().GetTransformPtr() : nullptr;
    // Without a transform the last position stands in, which also makes the position difference
    // below zero.
    Vector3f position = transform ? transform->GetPosition() : m_LastPosition;
    if (!AllFinite(position))
    {
        DebugLogMessage("The audio source's position is not a finite value; its last position is kept.", 0, kFile, __LINE__,
            kLogModeWarning, GetInstanceID());
        position = m_LastPosition;
    }
    Vector3f velocity;
    // Only a body on this very object supplies the velocity. One on an ancestor selects the fixed
    // step, but the velocity then comes from the position difference: 0.1 units moved at an
    // inverse delta time of 50 gives 5 units per second.
    if (Rigidbody* body = GetGameObjectPtr() ? GetGameObject().QueryComponent<Rigidbody>() : nullptr)
        velocity = RigidbodyVelocity(*body);
    else
        velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    if (!AllFinite(velocity))
        velocity = Vector3f(0, 0, 0);
    const SoundKit::Vector kitPosition = ToKit(position), kitVelocity = ToKit(velocity);
    instance->set3DAttributes(&kitPosition, &kitVelocity);

    AudioListener* listener = ActiveListener();
    // Without a listener the distance is 0, so the curves are sampled at their start.
    const float distance = listener ? Magnitude(position - listener->GetLastPosition()) : 0.0f;

    const float blend = Clamp01(SampleCurve(m_SpatialBlendCurve, distance, m_MaxDistance));
    const float spread = Clamp01(SampleCurve(m_SpreadCurve, distance, m_MaxDistance));
    const float pan = std::isnan(m_Pan2D) ? 0.0f : std::clamp(m_Pan2D, -1.0f, 1.0f);
    // With a spatializer unit the kit's pan level and stereo pan are held at 0, and the computed
    // blend and pan go to the unit through its data block instead. The spread goes to both, scaled
    // from 0..1 to degrees: 0.25 is 90.
    if (m_SpatializerDSP)
    {
        ReportKitResult(kFile, __LINE__, "channel->set3DPanLevel(0.0f)", instance->set3DPanLevel(0.0f));
        ReportKitResult(kFile, __LINE__, "channel->set3DSpread(spread * 360.0f)", instance->set3DSpread(spread * 360.0f));
        ReportKitResult(kFile, __LINE__, "channel->setPan(0.0f)", instance->setPan(0.0f));
    }
    else
    {
        ReportKitResult(kFile, __LINE__, "channel->set3DPanLevel(spatialBlendLevel)", instance->set3DPanLevel(blend));
        ReportKitResult(kFile, __LINE__, "channel->set3DSpread(spread * 360.0f)", instance->set3DSpread(spread * 360.0f));
        ReportKitResult(kFile, __LINE__, "channel->setPan(stereoPan)", instance->setPan(pan));
    }
    if (m_SpatializerData)
    {
        m_SpatializerData->spatialBlend = blend;
        m_SpatializerData->spread = spread * 360.0f;
        m_SpatializerData->stereoPan = pan;
    }

    SoundKit::ReverbChannelProperties properties{};
    // The properties are read first so that writing them back changes the room level alone.
    ReportKitResult(kFile, __LINE__, "channel->getReverbProperties(&props)", instance->getReverbProperties(&properties));
    properties.room = -10000;
    // The mix is passed on without Clamp01, because AudioReverbRoomLevel gives values above 1 a
    // meaning of their own.
    if (m_SpatializerData == nullptr && !m_BypassReverbZones)
        properties.room = AudioReverbRoomLevel(SampleCurve(m_ReverbZoneMixCurve, distance, m_MaxDistance));
    ReportKitResult(kFile, __LINE__, "channel->setReverbProperties(&props)", instance->setReverbProperties(&properties));

    // The neutral factor 1 is also written to the channel when no Doppler applies, so a shift from
    // an earlier step does not linger.
    float dopplerPitch = 1.0f;
    if (listener != nullptr && blend > 0.0f && m_DopplerLevel > 0.0f)
    {
        AudioManager* manager = GetAudioManagerPtr();
        const float factor = manager ? manager->m_DopplerFactor : 1.0f;
        dopplerPitch = AudioDopplerPitch(position, velocity, listener->GetLastPosition(), listener->GetVelocity(), blend,
            factor * m_DopplerLevel);
    }
    instance->m_DopplerPitch = dopplerPitch;
    instance->UpdatePitch();

    if (m_SpatializerDSP && m_SpatializerData && transform)
    {
        const Matrix4x4f source = transform->GetLocalToWorldMatrix();
        std::copy(source.m_Data, source.m_Data + 16, m_SpatializerData->sourceMatrix);
        const float* listenerMatrix = listener ? listener->GetWorldToLocalMatrix().m_Data : source.m_Data;
        std::copy(listenerMatrix, listenerMatrix + 16, m_SpatializerData->listenerMatrix);
    }
    // Kept as the fallback for a missing or non-finite position and as the base of the next
    // position difference.
    m_LastPosition = position;
    // The value stays the same; the call is made to push the volume to the channels again.
    SetVolume(m_Volume);
}

// The tests run from the lowest mix up by exclusion, so log10 only sees values above 0 and up to
// 1. A mix of 1 gives 0, 0.5 about -602 and 0.1 about -2000; between 1 and 1.1 the level rises
// linearly to 1000, and higher mixes stay there.
int32_t AudioReverbRoomLevel(float mix)
{
    if (std::isnan(mix) || mix <= 0.0f)
        return -10000;
    if (mix > 1.1f)
        return 1000;
    if (mix > 1.0f)
        return int32_t((mix - 1.0f) * 10000.0f);
    return int32_t(2000.0f * std::log10(mix));
}

float AudioDopplerPitch(const Vector3f& position, const Vector3f& velocity, const Vector3f& listenerPosition,
    const Vector3f& listenerVelocity, float blend, float scale)
{
    const Vector3f offset = position - listenerPosition;
    const float distance = Magnitude(offset);
    // Speed along the line from listener to source, positive when they draw apart. At distance 0
    // there is no direction to project on, so it counts as 0 and the division is skipped.
    const float speed = distance > 0.0f ? Dot(velocity - listenerVelocity, offset) / distance : 0.0f;
    // Drawing apart at 34 units per second with scale 1 gives 306 / 340 = 0.9; closing in at 34
    // gives 1.1. A blend of 0.5 turns the 0.9 into a pitch of 0.95.
    const float shift = (340.0f - scale * speed) / 340.0f;
    // The floor keeps the shift above zero when scaled speed reaches 340 or more.
    const float pitch = 1.0f - blend + blend * std::max(shift, 0.000001f);
    return std::isfinite(pitch) ? pitch : 1.0f;
}

float AudioSource::GetDistanceGain(float distance) const
{
    float gain = 1.0f;
    // The gain starts at 1 and stays there for an unknown mode, which SetRolloffMode stores
    // unchecked, and for linear or custom modes whose distance range is not positive.
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager ? manager->m_RolloffScale : 1.0f;
        float x = distance;
        // The scale stretches only the part beyond the minimum distance. With minimum 1 and
        // distance 4, scale 1 gives a gain of 1/4, while scale 2 makes x = 7 and the gain 1/7.
        if (scale != 1.0f && distance > m_MinDistance)
            x = m_MinDistance + scale * (distance - m_MinDistance);
        // The floor avoids a division by zero at distance 0. Inside the minimum distance the
        // quotient exceeds 1 and the final clamp brings it back to 1.
        gain = m_MinDistance / std::max(x, 0.000001f);
        break;
    }
    case kRolloffLinear:
        // With minimum 10 and maximum 110, a distance of 60 gives 0.5; past the maximum the value
        // turns negative and is clamped to 0.
        if (m_MaxDistance - m_MinDistance > 0.0f)
            gain = (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance);
        break;
    case kRolloffCustom:
        if (m_MaxDistance > 0.0f)
            gain = m_RolloffCurve.Evaluate(distance / m_MaxDistance);
        break;
    default: break;
    }
    return Clamp01(gain);
}

float AudioSource::GetListenerGain() const
{
    AudioListener* listener = ActiveListener();
    const float distance = listener ? Magnitude(WorldPosition() - listener->GetLastPosition()) : 0.0f;
    float gain = GetDistanceGain(distance);
    if (m_SpatializerDSP && m_SpatializerData && m_SpatializerData->distanceAttenuationCallback)
    {
        void* state = nullptr;
        m_SpatializerDSP->getUserData(&state);
        float result = gain;
        // The callback receives the roll-off gain and may replace it. Its result counts only when
        // it returns 0; otherwise the source's own gain stands.
        if (state && m_SpatializerData->distanceAttenuationCallback(static_cast<AudioEffectState*>(state), &result, distance, gain) == 0)
            gain = result;
    }
    return gain;
}

// The kit's distance is ignored, as GetListenerGain measures its own. A gain of 1, meaning no
// attenuation, is returned when no audio source can be found behind the channel, and also for a
// source with a spatializer unit, so that unit's callback is never run from here.
float AudioSource::KitRolloffCallback(SoundKit::Channel* channel, float)
{
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != SoundKit::kResultOk)
        return 1.0f;
    SoundChannelInstance* instance = SoundUserDataGeneric::OwnerOf<SoundChannelInstance>(userData);
    AudioSource* source = instance ? dynamic_cast<AudioSource*>(instance->m_AudioSource) : nullptr;
    if (source == nullptr || source->m_SpatializerDSP != nullptr)
        return 1.0f;
    return source->GetListenerGain();
}

// Reads the main channel's cone orientation and sets the same vector again; video channels are not
// touched.
void AudioSource::RefreshCones()
{
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    SoundKit::Vector orientation{};
    ReportKitResult("Runtime/Audio/AudioSource.Callbacks", __LINE__, "m_Channel->get3DConeOrientation(&vec)",
        instance->get3DConeOrientation(&orientation));
    ReportKitResult("Runtime/Audio/AudioSource.Callbacks", __LINE__, "m_Channel->set3DConeOrientation(&vec)",
        instance->set3DConeOrientation(&orientation));
}
