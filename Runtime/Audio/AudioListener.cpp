/*
 * Feeds the transform of the listening game object to the kit and moves that object's script
 * filters into the manager's FX_IgnoreVolume group. AddToManager seeds the last position, attaches
 * the filters and sends the attributes once; afterwards Update or FixedUpdate, whichever the
 * update mode picks, calls UpdateAttributes. That method derives the velocity from m_LastPosition
 * and then overwrites it, so it should run once per step. AttachFilters is written to be repeated:
 * it runs again when a component is added or the kit restarts.
 */
#include "Runtime/Audio/AudioListener.h"

#include <cmath>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioListener";
} // namespace

SoundKit::Vector AudioListenerDirection(const Vector3f& v)
{
    const float length = Magnitude(v);
    // The negated test also catches a NaN length. Example: (0, 0, 2) has length 2 and becomes (0,
    // 0, 1), while (0, 0, 0) stays zero instead of being divided by 0.
    if (!(length > 0.00001f) || !std::isfinite(length))
        return SoundKit::Vector{ 0, 0, 0 };
    return SoundKit::Vector{ v.x / length, v.y / length, v.z / length };
}

AudioListener::AudioListener(MemLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_WorldToLocal.SetIdentity();
}

void AudioListener::InitializeClass()
{
    // A script added to an object that already listens gets its filter unit attached through this
    // message.
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<AudioListener>(), kOnDidAddComponent, [](Object* receiver, int, MessageData*) { static_cast<AudioListener*>(receiver)->AttachFilters(); },
        TypeOf<Voror::Component>());
}

void AudioListener::AddToManager()
{
    // Taken before UpdateAttributes, so the first velocity is zero and not a jump from a stale
    // position.
    if (Transform* transform = GetGameObject().GetTransformPtr())
        m_LastPosition = transform->GetPosition();
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddListener(*this);
    AttachFilters();
    UpdateAttributes();
}

void AudioListener::RemoveFromManager()
{
    m_Link.Unlink();
}

void AudioListener::Update()
{
    // Mode 0 means undecided; until the first Update settles it, FixedUpdate sends nothing.
    if (m_UpdateMode == 0)
        m_UpdateMode = DecideAudioUpdateMode(GetGameObjectPtr());
    if (m_UpdateMode == 2)
        UpdateAttributes();
}

void AudioListener::FixedUpdate()
{
    if (m_UpdateMode == 1)
        UpdateAttributes();
}

void AudioListener::UpdateAttributes()
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().GetTransformPtr() : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    if (transform == nullptr || manager == nullptr || manager->GetKitSystem() == nullptr)
        return;
    Vector3f position = transform->GetPosition();
    if (!IsFinite(position))
    {
        DebugLogMessage("The audio listener's position is not a finite value; its last position is kept.", 0, kFile, __LINE__,
            kLogModeWarning, GetInstanceID());
        // With the last position put back, the difference below is zero and so is the velocity.
        position = m_LastPosition;
    }
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    // Example: 0.5 units moved with an inverse step of 50 gives 25 units per second. A result that
    // is not finite is reset to zero below.
    m_Velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    if (!IsFinite(m_Velocity))
        m_Velocity = Vector3f(0, 0, 0);
    const SoundKit::Vector up = AudioListenerDirection(transform->TransformDirection(Vector3f(0, 1, 0)));
    const SoundKit::Vector forward = AudioListenerDirection(transform->TransformDirection(Vector3f(0, 0, 1)));
    const SoundKit::Vector kitPosition{ position.x, position.y, position.z };
    const SoundKit::Vector kitVelocity{ m_Velocity.x, m_Velocity.y, m_Velocity.z };
    VR_AUDIO_REPORT(kFile, manager->GetKitSystem()->set3DListenerAttributes(0, &kitPosition, &kitVelocity, &forward, &up));
    m_LastPosition = position;
}

void AudioListener::AttachFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* go = GetGameObjectPtr();
    if (manager == nullptr || go == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Voror::Component& component = go->GetComponentAtIndex(i);
        if (!component.IsScriptComponent())
            continue;
        SoundKit::DSP* dsp = static_cast<ScriptBehaviour&>(component).GetOrCreateAudioFilterDSP();
        if (dsp == nullptr)
            continue;
        void* userData = nullptr;
        dsp->getUserData(&userData);
        AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
        // A filter already held by a source stays with the source, as one unit serves one chain.
        if (filter != nullptr && filter->m_AudioSource != nullptr)
        {
            DebugLogMessage("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass "
                            "are instantiated separately, the custom script DSP filter components may only be used by either the "
                            "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so "
                            "it remains connected to this.",
                0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
            continue;
        }
        if (filter != nullptr)
            filter->m_AudioListener = this;
        // Taken out of its present place first, so attaching a second time does not leave the unit
        // in two places.
        ReportKitResult(kFile, __LINE__, "dsp->remove()", dsp->remove());
        ReportKitResult(kFile, __LINE__, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)",
            manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Voror::Component& component = go->GetComponentAtIndex(i);
        // The plain getter is used here, so that releasing does not make new units.
        if (component.IsScriptComponent())
            if (AudioCustomFilter* filter = static_cast<ScriptBehaviour&>(component).GetAudioCustomFilter())
                filter->Cleanup();
    }
}
