#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Math/Vector.h"

enum BuiltinShaderType
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderTypeCount = 8,
};

struct BuiltinShaderSettings
{
    int32_t m_Mode = 1; // 0 switches the feature off
    int32_t m_Shader = 0;
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
};

// The project-wide graphics configuration (manager slot 6).
class GraphicsSettings : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
public:
    GraphicsSettings(MemLabel label, ObjectCreationMode mode);
    VR_DECLARE_OBJECT_TRANSFERS()
    void ResetWithScripts() override;

    // Any index outside the eight features answers the deferred shading record.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int type) const;
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    int32_t GetDefaultSpriteMaterial(bool none) const { return none ? 0 : m_SpritesDefaultMaterial; }
    int32_t GetCustomRenderPipeline() const { return m_CustomRenderPipeline; }
    void SetCustomRenderPipeline(int32_t instanceID) { m_CustomRenderPipeline = instanceID; }
    const TierGraphicsSettings& GetTierSettings(int tier) const { return m_Tiers[tier < 0 || tier > 2 ? 0 : tier]; }
    TierGraphicsSettings& GetTierSettings(int tier) { return m_Tiers[tier < 0 || tier > 2 ? 0 : tier]; }
    // The tier the device reports; tier 1 until capabilities name one.
    const TierGraphicsSettings& GetActiveTierSettings() const { return m_Tiers[0]; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // How many times stored data changed a light flag (each change refreshes every light).
    int GetLightRefreshCount() const { return m_LightRefreshes; }
    // The shader variant collections (instance IDs) warmed up at start.
    std::vector<int32_t>& GetPreloadedShaders() { return m_PreloadedShaders; }
    // Warms up, in list order, each preloaded entry that names a collection.
    void WarmUpPreloadedShaders() const;
    // Loads each always-included shader not loaded yet: a search by name
    // finds it from the first frame on, although no material names it.
    void PrepareAlwaysIncludedShaders() const;

private:
    template<class TransferFunction>
    void TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name);

    // Indexed by the stored order: deferred, reflections, screen-space shadows,
    // legacy deferred, depth-normals, motion vectors, halo, flare.
    BuiltinShaderSettings m_Builtin[kBuiltinShaderTypeCount];
    std::vector<int32_t> m_AlwaysIncludedShaders;
    std::vector<int32_t> m_PreloadedShaders;
    int32_t m_SpritesDefaultMaterial = 0;
    int32_t m_CustomRenderPipeline = 0;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    TierGraphicsSettings m_Tiers[3];
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    int m_LightRefreshes = 0;
};

// The manager in slot 6, or null before the global managers are loaded.
GraphicsSettings* GetGraphicsSettingsPtr();
