#pragma once

// Real-time lights on a share of the particles: copies of a template light's
// data placed at their particles every step, coloured and sized by them, and
// offered to each camera's light culling, at most `maxLights` per system.

#include <cstddef>
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
struct ActiveLight;
struct LightCullingInput;
struct ParticleSystemModuleSet;
struct ParticleSystemMainSettings;
struct ParticleSystemRunState;

struct LightReferenceTag { static constexpr const char* kReferenceTypeString = "PPtr<Light>"; };

// One particle's light: a copy of the template's data with a runtime instance
// ID of its own. Counted: the camera's culled lights hold it while they draw.
class ParticleLightNode : public SharedLightData
{
public:
    explicit ParticleLightNode(const SharedLightData& templateData);
};

class LightsModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kRangeStream = 0xAAA0982Au;
    static constexpr uint32_t kIntensityStream = 0x5B5B290Au;

    LightsModule();
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;
    void ResetToDefaults();
    void CheckConsistency();
    void ResetSeed(const ParticleSystemMainSettings& settings);

    // Main thread, before an update: holds the template light's data.
    void UpdateTemplateLight();
    // The template light's range; 1 without a template.
    float GetTemplateRange() const;
    // At emission: which of the particles [first, first + count) carry a light.
    void AssignLightsToNewParticles(ParticleStorage& storage, size_t first, size_t count);
    // After each step: one instance per lit particle.
    void UpdateLights(const ParticleStorage& storage, const ParticleSystemModuleSet& modules, const ParticleSystemMainSettings& settings,
        const ParticleSystemRunState& state, bool meshRenderer);
    // From the light culling: the visible instances of `lightType`, at most maxLights.
    void AddVisibleLights(const LightCullingInput& input, std::vector<ActiveLight>& records, int lightType) const;
    // The active instances back to the pool (the particles were dropped).
    void ReleaseLights();
    // Every instance and the template let go (the system goes).
    void FreeLights();

    size_t GetActiveLightCount() const { return m_Active.size(); }
    size_t GetPooledLightCount() const { return m_Pool.size(); }
    const ParticleLightNode* GetActiveLight(size_t i) const { return m_Active[i]; }

    static const char* GetTypeString() { return "LightsModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(light, "light");
        transfer.Transfer(randomDistribution, "randomDistribution");
        transfer.Transfer(color, "color");
        transfer.Transfer(range, "range");
        transfer.Transfer(intensity, "intensity");
        transfer.Transfer(rangeCurve, "rangeCurve");
        transfer.Transfer(intensityCurve, "intensityCurve");
        transfer.Transfer(maxLights, "maxLights");
    }

    float ratio;
    bool randomDistribution;
    ModuleReference<LightReferenceTag> light;
    bool color;
    bool range;
    bool intensity;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;

private:
    void ReleaseTemplate();
    ParticleLightNode* TakeInstance();

    Rand m_Generator{ 0 };
    float m_RatioAccumulator = 0.0f;
    dynamic_array<ParticleLightNode*> m_Active{ kMemParticles };
    dynamic_array<ParticleLightNode*> m_Pool{ kMemParticles };
    size_t m_PoolScan = 0;
    SharedLightData* m_Template = nullptr;
    int32_t m_TemplateID = 0;
};

VR_MODULE_PROPERTY_BINDINGS(LightsModule, 8);
