#pragma once

#include <bit>
#include <vector>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

struct ModuleClassRegistrar;

// One quality level: the engine-wide limits in force while it is selected.
struct QualitySetting
{
    core::string name = "Fastest";
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15;
    float shadowNearPlaneOffset = 3;
    // Exactly these single-precision values: 1/3, 0.0666667, 0.2 and 0.4666667.
    float shadowCascade2Split = std::bit_cast<float>(0x3EAAAAABu);
    Vector3f shadowCascade4Split = Vector3f(std::bit_cast<float>(0x3D888889u), 0.2f, std::bit_cast<float>(0x3EEEEEEFu));
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The six built-in levels, "Fastest" to "Fantastic".
const std::vector<QualitySetting>& GetDefaultQualityLevels();

class QualitySettings : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
public:
    enum { kDefaultLevelCount = 6, kGoodLevel = 3, kFantasticLevel = 5 };

    QualitySettings(MemLabel label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    // Takes the level from the player preference, then applies it.
    void Awake(int awakeMode) override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void ApplySettings();
    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    void SetShadowDistance(float distance);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// The host's stored preference "VororGraphicsQuality" (the host layer sits above this module).
void SetQualityPreferenceReader(int (*reader)(const char* key, int defaultValue));

QualitySettings* GetQualitySettingsPtr();
// One time slice of the streamed texture uploads on the global device, sized by
// the current quality level; run every frame and by each preload integration step.
void RunAsyncUploadTimeSlice();
extern ModuleClassRegistrar gQualitySettingsClass;
