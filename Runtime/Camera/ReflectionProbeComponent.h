#pragma once

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/ReflectionProbes.h"

// The scene component that places a reflection probe: its box, blend
// distance and importance, and either a baked cube map from the data or a
// real-time capture the manager renders. While active and enabled its probe
// sits in the manager's list, following the transform.
class ReflectionProbeComponent : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(ReflectionProbeComponent, Behaviour)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<ReflectionProbe>";

    ReflectionProbeComponent(MemLabel label, ObjectCreationMode mode);
    ~ReflectionProbeComponent() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void Reset() override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;

    static void InitializeClass();
    void OnTransformChanged();

    const ReflectionProbe& GetProbe() const { return m_Probe; }
    // Its settings (box, textures, capture); the manager reads them at its next rebuild.
    ReflectionProbe& GetProbeSettings() { return m_Probe; }
    bool IsInManager() const;

private:
    void UpdateRegistration();
    void SyncFromOwner();

    ReflectionProbe m_Probe;
};
