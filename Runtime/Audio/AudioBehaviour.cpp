/*
 * Keeps an audio behaviour's registration in step with its state: m_IsActiveAndEnabled records the
 * last join or leave, so AddToManager and RemoveFromManager strictly alternate however often the
 * object model calls in.
 */
#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

VR_DEFINE_OBJECT_TRANSFERS(AudioBehaviour)

void AudioBehaviour::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateRegistration();
}

void AudioBehaviour::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (m_IsActiveAndEnabled)
    {
        m_IsActiveAndEnabled = false;
        RemoveFromManager();
    }
}

void AudioBehaviour::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateRegistration();
}

void AudioBehaviour::CleanupBeforeDestroy()
{
    // Does nothing if Deactivate already left. The flag is cleared before the call, so
    // IsActiveAndEnabled is false inside RemoveFromManager.
    if (m_IsActiveAndEnabled)
    {
        m_IsActiveAndEnabled = false;
        RemoveFromManager();
    }
    Super::CleanupBeforeDestroy();
}

void AudioBehaviour::UpdateRegistration()
{
    const bool wanted = GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    if (wanted == m_IsActiveAndEnabled)
        return;
    m_IsActiveAndEnabled = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}
