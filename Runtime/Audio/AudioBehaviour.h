#pragma once

// The common base of the audio source and the audio listener: a behaviour
// that joins the audio manager's registries while it is active and enabled
// and leaves them otherwise. Registration follows the object model's awake,
// enable and deactivate calls; a derived class only says what joining and
// leaving mean.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

class AudioBehaviour : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;
    void CleanupBeforeDestroy() override;

    bool IsActiveAndEnabled() const { return m_IsActiveAndEnabled; }

protected:
    // Abstract in intent; the class registry constructs every registered class.
    virtual void AddToManager() {}
    virtual void RemoveFromManager() {}
    // Joins or leaves as the component's state now asks.
    void UpdateRegistration();

private:
    bool m_IsActiveAndEnabled = false;
};

// Derived classes transfer this part first.
template<class TransferFunction>
void AudioBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferEnabled(transfer);
}
