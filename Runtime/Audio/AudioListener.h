#pragma once

// The scene component that hears: it gives the kit's listener 0 its position,
// velocity and facing, carries the script audio filters of its game object on
// the manager's "FX_IgnoreVol" group, and is the point every source measures
// its distance, Doppler shift and spatializer matrices from. Of several
// enabled listeners the one enabled last is the active one.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

// A facing sent to the kit: the direction over its length, or zero when it
// is too short to have one.
SoundKit::Vector AudioListenerDirection(const Vector3f& direction);

class AudioListener final : public AudioBehaviour, public AudioManagedListener
{
    VR_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
public:
    AudioListener(MemLabel label, ObjectCreationMode mode);
    static void InitializeClass();

    void Update() override;
    void FixedUpdate() override;
    void ReleaseKitObjects() override { ReleaseFilterDSPs(); }
    void ReattachFilters() override { AttachFilters(); }

    void UpdateAttributes();
    void AttachFilters();
    void ReleaseFilterDSPs();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Vector3f m_LastPosition{ 0, 0, 0 };
    Vector3f m_Velocity{ 0, 0, 0 };
    int32_t m_UpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
};
