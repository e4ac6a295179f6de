#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"

struct ModuleClassRegistrar;
class GfxDevice;
class Light;
class Material;

enum FogMode
{
    kFogNone = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

enum AmbientMode
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientTrilightAlt = 2,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

// The scene's fog, ambient light, halo and flare strengths, default
// reflection and sun, turned into global shader state when applied.
class RenderSettings : public LevelGameManager
{
    VR_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
public:
    RenderSettings(MemLabel label, ObjectCreationMode mode);
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;
    void CheckConsistency() override;
    void Awake(int awakeMode) override;

    static void InitializeClass();
    // Once the graphics device exists: the built-in textures are made.
    static void PostInitializeClass();
    static void CleanupClass();

    void ApplySettings();
    void UpdateFog();
    void UpdateAmbientProbe();
    void UpdateHaloTexture();
    void UpdateIndirectSpecularColor();
    void SetFogEnabled(bool enabled);
    // The ambient built-ins a render loop draws with.
    void SetupAmbientBuiltins(GfxDevice& device) const;
    ColorRGBAf GetLightmodelAmbient() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    Texture* GetSpotCookie() const;
    Material* GetSkyboxMaterial() const;
    // The named sun, else the brightest directional light of the light list.
    Light* GetSun() const;
    const SphericalHarmonicsL2& GetAmbientProbeRuntime() const { return m_AmbientProbeRuntime; }

    bool m_Fog = false;
    ColorRGBAf m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    int32_t m_FogMode = kFogExp2;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0;
    float m_LinearFogEnd = 300;
    ColorRGBAf m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1);
    ColorRGBAf m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1);
    ColorRGBAf m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1);
    float m_AmbientIntensity = 1;
    int32_t m_AmbientMode = kAmbientSkybox;
    ColorRGBAf m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1);
    int32_t m_SkyboxMaterial = 0;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1;
    float m_FlareFadeSpeed = 3;
    int32_t m_HaloTexture = 0;
    int32_t m_SpotCookie = 0;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    float m_ReflectionIntensity = 1;
    int32_t m_CustomReflection = 0;
    SphericalHarmonicsL2 m_AmbientProbe{};
    int32_t m_GeneratedSkyboxReflection = 0;
    int32_t m_Sun = 0;
    ColorRGBAf m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);

private:
    SphericalHarmonicsL2 m_AmbientProbeRuntime{};
};

// The manager in slot 26, or null.
RenderSettings* GetRenderSettingsPtr();
// 1 − exp(−(density · distance)²).
float ExpSquaredFogAmount(float density, float distance);
// Writes a device built-in vector by name; false when no such built-in exists.
bool SetBuiltinVectorByName(GfxDevice& device, const char* name, float x, float y, float z, float w);
bool GetBuiltinVectorByName(const GfxDevice& device, const char* name, float out[4]);

// What makes the built-in textures once the device exists and forgets them at
// class clean-up (the graphics module's); none: nothing is made.
void SetBuiltinTexturesHooks(void (*create)(), void (*forget)());

// What starts and stops with the render settings module (the custom render
// texture manager's module); none: nothing.
void SetRenderSettingsModuleHooks(void (*start)(), void (*stop)());

extern ModuleClassRegistrar gRenderSettingsClass;
