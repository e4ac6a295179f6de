/*
 * Holds a scene's fog, ambient, halo, skybox and reflection settings and pushes them to the
 * renderer. Transfer loads the fields and upgrades older data, CheckConsistency bounds them, and
 * ApplySettings turns them into global shader properties, fog values and keywords, an ambient
 * probe and the default reflection. That happens on Awake for the instance in the manager table,
 * and again when the active scene changes. Setting a field alone has no effect on rendering until
 * the matching update runs.
 */
#include "Runtime/Camera/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/StoredReference.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
    // Wraps a probe by reference so its 27 coefficients are stored as separate named fields;
    // reading writes straight into the wrapped probe.
    struct StoredProbe
    {
        SphericalHarmonicsL2& probe;
        static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // These are the stored field names, padded space included, so they must stay as they
            // are for existing data to match.
            static const char* const kNames[27] = { "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
                "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]" };
            for (int i = 0; i < 27; ++i)
                transfer.Transfer(probe.sh[i], kNames[i]);
        }
    };

    bool InLinearSpace() { return GetActiveColorSpace() == 1; }

    // Alpha is passed through unconverted.
    ColorRGBAf ToLinearRGB(const ColorRGBAf& c)
    {
        return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    }
    // The colour as the device wants it in the active colour space.
    ColorRGBAf ActiveSpaceRGB(const ColorRGBAf& c) { return InLinearSpace() ? ToLinearRGB(c) : c; }

    // Gives null for id 0, for an id that resolves to nothing and for an object of another type,
    // so callers need only one check.
    template<class T>
    T* ResolveAs(int32_t instanceID)
    {
        return instanceID != 0 ? dynamic_object_cast<T>(Object::IDToPointer(instanceID)) : nullptr;
    }

    void SetKeyword(ShaderKeywordSet& set, int index, bool on)
    {
        if (on)
            set.Enable(index);
        else
            set.Disable(index);
    }

    void SetSheetVector(ShaderPropertySheet& sheet, const char* name, float x, float y, float z, float w)
    {
        const float v[4] = { x, y, z, w };
        sheet.SetVector(FastPropertyName::IdOfName(name), v);
    }

    // Awake applies only the instance already in the manager table, so a change of active scene
    // has to apply the new one here.
    void OnActiveSceneChanged(int, int)
    {
        if (RenderSettings* settings = GetRenderSettingsPtr())
            settings->ApplySettings();
    }

    int32_t BuiltinSpotCookie()
    {
        return GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<Texture2D>(), "Soft.psd");
    }
}

// Returns false and writes nothing when the name is not a built-in vector.
bool SetBuiltinVectorByName(GfxDevice& device, const char* name, float x, float y, float z, float w)
{
    int slot = 0;
    if (!FindBuiltinVector(name, slot))
        return false;
    device.GetBuiltinParamValues().vectors[slot] = BuiltinVector4{ x, y, z, w };
    return true;
}

// On an unknown name the output array is left untouched.
bool GetBuiltinVectorByName(const GfxDevice& device, const char* name, float out[4])
{
    int slot = 0;
    if (!FindBuiltinVector(name, slot))
        return false;
    const BuiltinVector4& v = device.GetBuiltinParamValues().vectors[slot];
    out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w;
    return true;
}

// Fog share from 0 (clear) towards 1. Example: density 0.01 at distance 100 gives f = 1 and a
// result of about 0.632.
float ExpSquaredFogAmount(float density, float distance)
{
    const float f = density * distance;
    return 1.0f - std::exp(-(f * f));
}

RenderSettings::RenderSettings(MemLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Both probes are cleared here because Reset does not touch them.
    m_AmbientProbe.SetZero();
    m_AmbientProbeRuntime.SetZero();
}

// Restores default values in the fields only; the skybox material, the sun, the generated
// reflection and the probes keep what they had, and the device sees nothing until ApplySettings.
void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0;
    m_LinearFogEnd = 300;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1);
    m_AmbientIntensity = 1;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1;
    m_FlareFadeSpeed = 3;
    m_HaloTexture = 0;
    m_SpotCookie = BuiltinSpotCookie();
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1;
    m_CustomReflection = 0;
    m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
}

void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    // The test is written as greater than zero so that NaN ends up at 0 as well as negative
    // values; the result lies in 0 to 1.
    m_FogDensity = m_FogDensity > 0.0f ? std::min(m_FogDensity, 1.0f) : 0.0f;
    m_HaloStrength = m_HaloStrength > 0.0f ? std::min(m_HaloStrength, 1.0f) : 0.0f;
    if (m_DefaultReflectionResolution <= 2)
        m_DefaultReflectionResolution = 2;
    // The negated test also catches a NaN end. Example: start 50 with end 20 becomes end 50.01.
    // Equal values pass, and UpdateFog copes with the empty span.
    if (!(m_LinearFogEnd >= m_LinearFogStart))
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::Awake(int awakeMode)
{
    LevelGameManager::Awake(awakeMode);
    // An instance that is not the current manager stays passive, so loading it does not overwrite
    // the settings in use.
    if (awakeMode == 0 && GetManagerFromTable(kRenderSettingsIndex) == this)
        ApplySettings();
}

// One body serves reading and writing, so the order of calls is the stored layout. Writing uses
// version 8; the version checks sit behind IsReading and are compiled only for readers.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(8);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    // Version 1 data has a single ambient colour. It is copied to all three colours and the mode
    // is forced to flat, so the result looks the same from each direction.
    bool oldAmbient = false;
    if constexpr (TransferFunction::IsReading())
        oldAmbient = transfer.IsVersionAtMost(1);
    if (oldAmbient)
    {
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        m_AmbientEquatorColor = m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientFlat;
    }
    else
    {
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
        transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
        transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
        transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
        transfer.Transfer(m_AmbientMode, "m_AmbientMode");
        transfer.Align();
    }
    bool oldShadowColor = false;
    if constexpr (TransferFunction::IsReading())
        oldShadowColor = transfer.IsVersionAtMost(7);
    // Data up to version 7 holds this colour under another field name; only the name differs, not
    // the value's place in the order.
    transfer.Transfer(m_SubtractiveShadowColor, oldShadowColor ? "m_MixedShadowColor" : "m_SubtractiveShadowColor");
    TransferStoredReference<kPPtrMaterial>(m_SkyboxMaterial, "m_SkyboxMaterial", transfer);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    TransferStoredReference<kPPtrTexture2D>(m_HaloTexture, "m_HaloTexture", transfer);
    TransferStoredReference<kPPtrTexture2D>(m_SpotCookie, "m_SpotCookie", transfer);
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    TransferStoredReference<kPPtrCubemap>(m_CustomReflection, "m_CustomReflection", transfer);
    StoredProbe probe{ m_AmbientProbe };
    transfer.Transfer(probe, "m_AmbientProbe");
    TransferStoredReference<kPPtrCubemap>(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", transfer);
    TransferStoredReference<kPPtrLight>(m_Sun, "m_Sun", transfer);
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");

    // The upgrades run after all fields are read, because they combine several of them. They are
    // cumulative and ordered: version 3 data passes through all three, and the colour scaling must
    // see the already converted intensity.
    if constexpr (TransferFunction::IsReading())
    {
        // In flat mode, data up to version 4 has its effective colour in the equator field, while
        // UpdateAmbientProbe reads the sky colour.
        if (transfer.IsVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsVersionAtMost(5))
        {
            // UpdateAmbientProbe converts the intensity from gamma to linear, so a value stored as
            // linear is first brought to gamma here.
            if (m_AmbientMode != kAmbientTrilight && InLinearSpace())
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsVersionAtMost(6))
        {
            // UpdateAmbientProbe ignores the intensity outside the skybox mode, so it is
            // multiplied into the colours once, alpha included. Example: intensity 0.5 turns a red
            // of 0.4 into 0.2.
            auto scale = [this](ColorRGBAf& c) {
                c = ColorRGBAf(c.r * m_AmbientIntensity, c.g * m_AmbientIntensity, c.b * m_AmbientIntensity, c.a * m_AmbientIntensity);
            };
            scale(m_AmbientSkyColor);
            scale(m_AmbientEquatorColor);
            scale(m_AmbientGroundColor);
        }
    }
}

VR_DEFINE_OBJECT_TRANSFERS(RenderSettings)

namespace
{
void (*s_CreateBuiltinTextures)() = nullptr;
void (*s_ForgetBuiltinTextures)() = nullptr;
void (*s_StartModule)() = nullptr;
void (*s_StopModule)() = nullptr;
}

// Has to be called before InitializeClass, which runs the start hook; a hook set later is not
// started.
void SetRenderSettingsModuleHooks(void (*start)(), void (*stop)())
{
    s_StartModule = start;
    s_StopModule = stop;
}

void RenderSettings::InitializeClass()
{
    // Maps older field names to the ones Transfer asks for: m_AmbientLight in its version 1 branch
    // and m_AmbientIntensity in the other.
    RegisterFieldNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    GetLightList();
    GetSceneLoadCallbacks().activeSceneChanged.Register(&OnActiveSceneChanged);
    SetSkyboxMaterialLookup(&LookupSkyboxMaterial);
    ReflectionProbes::Create();
    // The start hook runs last, when the scene callback, the skybox lookup and the reflection
    // probes are in place.
    if (s_StartModule != nullptr)
        s_StartModule();
}

// The create hook is used by PostInitializeClass and the forget hook by CleanupClass, so both must
// be set before those run; null skips the step.
void SetBuiltinTexturesHooks(void (*create)(), void (*forget)())
{
    s_CreateBuiltinTextures = create;
    s_ForgetBuiltinTextures = forget;
}

void RenderSettings::PostInitializeClass()
{
    if (s_CreateBuiltinTextures != nullptr)
        s_CreateBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    // Every object is gone by now, the built-in textures with them.
    if (s_ForgetBuiltinTextures != nullptr)
        s_ForgetBuiltinTextures();
    // Takes back what InitializeClass set up, so no scene change can reach this class afterwards.
    // The stop hook runs after the reflection probes are destroyed and must not use them.
    GetSceneLoadCallbacks().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    SetSkyboxMaterialLookup(nullptr);
    ReflectionProbes::Destroy();
    if (s_StopModule != nullptr)
        s_StopModule();
}

// Pushes all settings again from the fields. It can be repeated at will, since the updates
// overwrite their targets rather than add to them.
void RenderSettings::ApplySettings()
{
    ShaderFX::ShaderPassState& pass = ShaderFX::GetShaderPassState();
    if (pass.globals != nullptr)
    {
        ShaderPropertySheet& g = *pass.globals;
        auto setTexture = [&g](const char* name, Texture* t) {
            // A missing texture leaves the property as it was instead of binding null.
            if (t != nullptr)
                g.SetTextureWithID(FastPropertyName::IdOfName(name), int32_t(t->GetTextureID()), t->GetDimension(), 0);
        };
        // Neutral light inputs: white textures and a black light colour, which hold until
        // something else sets these globals.
        setTexture("_LightTextureB0", BuiltinTextures::GetAttenuationTexture());
        setTexture("_LightTexture0", BuiltinTextures::GetWhiteTexture());
        setTexture("_ShadowMapTexture", BuiltinTextures::GetWhiteTexture());
        g.SetFloat(FastPropertyName::IdOfName("_LightAsQuad"), 0.0f);
        SetSheetVector(g, "_LightPos", 0, 0, 0, 1);
        SetSheetVector(g, "_LightDir", 0, 0, 1, 0);
        SetSheetVector(g, "_LightColor", 0, 0, 0, 0);
        SetSheetVector(g, "voror_Lightmap_HDR", 0, 0, 0, 0);
        SetSheetVector(g, "voror_DynamicLightmap_HDR", 0, 0, 0, 0);
    }
    // The fallback is stored in the field itself, so a lost or wrongly typed cookie is replaced
    // for good and would be saved as the built-in one.
    if (ResolveAs<Texture>(m_SpotCookie) == nullptr)
        m_SpotCookie = BuiltinSpotCookie();
    UpdateAmbientProbe();
    UpdateFog();
    UpdateHaloTexture();
    for (Light& light : GetLightList())
        light.RefreshHaloAndFlare(Light::kRefreshHaloAndFlare);
    UpdateIndirectSpecularColor();
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
    {
        // The default reflection is set before the rebuild so that the rebuilt data takes it in.
        // Mode 1 selects the custom cubemap, other modes the generated one.
        probes->SetDefaultReflection(m_DefaultReflectionMode == 1 ? m_CustomReflection : m_GeneratedSkyboxReflection, m_ReflectionIntensity);
        probes->RebuildProbeData();
    }
}

// Builds the runtime probe afresh and leaves the stored m_AmbientProbe alone, so repeated calls do
// not pile up light.
void RenderSettings::UpdateAmbientProbe()
{
    SphericalHarmonicsL2& p = m_AmbientProbeRuntime;
    p.SetZero();
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    // Skybox mode without a resolvable skybox material falls through to the code below and is lit
    // by the flat sky colour.
    if (m_AmbientMode == kAmbientSkybox && hasSkybox)
    {
        p.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        // A custom probe is used as stored, without the ambient intensity.
        p = m_AmbientProbe;
        return;
    }
    // Colours are made linear here whichever colour space is active, because the probe is summed
    // in linear values.
    const bool gradient = m_AmbientMode == kAmbientTrilight || m_AmbientMode == kAmbientTrilightAlt;
    const ColorRGBAf sky = ToLinearRGB(m_AmbientSkyColor);
    const ColorRGBAf base = gradient ? ToLinearRGB(m_AmbientEquatorColor) : sky;
    const ColorRGBAf upper = sky;
    const ColorRGBAf lower = gradient ? ToLinearRGB(m_AmbientGroundColor) : sky;
    // The equator colour fills all directions, then lights from above and below add the difference
    // to sky and ground, which may be negative. Example: linear sky 0.3, equator 0.2 and ground
    // 0.05 give 0.2 plus 0.1 up and -0.15 down. Without a gradient both differences are 0.
    p.AddAmbient(base);
    p.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(upper.r - base.r, upper.g - base.g, upper.b - base.b, 0));
    p.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(lower.r - base.r, lower.g - base.g, lower.b - base.b, 0));
}

void RenderSettings::UpdateFog()
{
    // Disabled fog is handled as its own mode, so m_FogMode survives switching fog off and on.
    const int mode = m_Fog ? m_FogMode : kFogNone;
    if (GfxDevice* device = GetGfxDevice())
    {
        GfxDevice& d = *device;
        if (mode == kFogNone)
        {
            // Switching off writes neutral values too; otherwise the device would keep those of
            // the last fog mode.
            SetBuiltinVectorByName(d, "voror_FogStart", 10000, 10000, 10000, 10000);
            SetBuiltinVectorByName(d, "voror_FogEnd", 20000, 20000, 20000, 20000);
            SetBuiltinVectorByName(d, "voror_FogDensity", 0, 0, 0, 0);
            SetBuiltinVectorByName(d, "voror_FogParams", 0, 0, 0, 0);
        }
        else
        {
            const float start = m_LinearFogStart, end = m_LinearFogEnd, density = m_FogDensity;
            SetBuiltinVectorByName(d, "voror_FogStart", start, start, start, start);
            SetBuiltinVectorByName(d, "voror_FogEnd", end, end, end, end);
            SetBuiltinVectorByName(d, "voror_FogDensity", density, density, density, density);
            float z = 0, w = 0;
            if (mode == kFogLinear)
            {
                const float span = end - start;
                // A span of nearly zero gives 0 instead of a division by zero, leaving z and w at
                // 0.
                const float inv = std::fabs(span) > 0.0001f ? 1.0f / span : 0.0f;
                // Distance * z + w falls from 1 at the start to 0 at the end. Example: start 100
                // and end 300 give z = -0.005 and w = 1.5, so 1 at 100 and 0 at 300.
                z = -inv;
                w = end * inv;
            }
            SetBuiltinVectorByName(d, "voror_FogParams", density * 1.2011224f, density * 1.442695f, z, w);
        }
        const ColorRGBAf c = ActiveSpaceRGB(m_FogColor);
        SetBuiltinVectorByName(d, "voror_FogColor", c.r, c.g, c.b, c.a);
    }
    // Keywords are updated even without a device. All three are set on each call, so a change of
    // mode clears the old one and at most one is on.
    ShaderKeywordSet& keywords = ShaderFX::GetShaderPassState().keywords;
    SetKeyword(keywords, kKeywordFogLinear, mode == kFogLinear);
    SetKeyword(keywords, kKeywordFogExp, mode == kFogExp);
    SetKeyword(keywords, kKeywordFogExp2, mode == kFogExp2);
}

void RenderSettings::UpdateHaloTexture()
{
    ShaderFX::ShaderPassState& pass = ShaderFX::GetShaderPassState();
    Texture* halo = ResolveAs<Texture>(m_HaloTexture);
    // Unlike the spot cookie, the built-in halo is used for this binding only and m_HaloTexture
    // stays unchanged.
    if (halo == nullptr)
        halo = BuiltinTextures::GetHaloTexture();
    if (pass.globals != nullptr && halo != nullptr)
        pass.globals->SetTextureWithID(FastPropertyName::IdOfName("_HaloFalloff"), int32_t(halo->GetTextureID()), halo->GetDimension(), 0);
}

// Recomputes m_IndirectSpecularColor, replacing the loaded value. Without a skybox material it is
// black.
void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
        return;
    }
    const float k = m_ReflectionIntensity;
    // Takes coefficient 0 of each channel from the stored probe, not the runtime one, so the
    // ambient intensity has no influence. Example: a coefficient of 0.4 with reflection intensity
    // 0.5 gives 0.2; alpha carries the intensity.
    ColorRGBAf c(m_AmbientProbe.Get(0, 0) * k, m_AmbientProbe.Get(1, 0) * k, m_AmbientProbe.Get(2, 0) * k, k);
    if (!InLinearSpace())
        c = LinearToGammaColor(c);
    m_IndirectSpecularColor = c;
}

// Takes effect at once through UpdateFog, without a full ApplySettings.
void RenderSettings::SetFogEnabled(bool enabled)
{
    m_Fog = enabled;
    UpdateFog();
}

ColorRGBAf RenderSettings::GetLightmodelAmbient() const
{
    const ColorRGBAf c = ActiveSpaceRGB(m_AmbientSkyColor);
    // Half the sky colour in the active colour space, alpha included: in gamma space the default
    // red of 0.212 becomes 0.106.
    return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f);
}

// Writes the ambient colours to the given device. ApplySettings does not call it, so callers must
// run it after changing them. m_IndirectSpecularColor goes in unconverted because
// UpdateIndirectSpecularColor already left it in the active space.
void RenderSettings::SetupAmbientBuiltins(GfxDevice& device) const
{
    auto set = [&device](const char* name, const ColorRGBAf& c) { SetBuiltinVectorByName(device, name, c.r, c.g, c.b, c.a); };
    set("glstate_lightmodel_ambient", GetLightmodelAmbient());
    set("voror_AmbientSky", ActiveSpaceRGB(m_AmbientSkyColor));
    set("voror_AmbientEquator", ActiveSpaceRGB(m_AmbientEquatorColor));
    set("voror_AmbientGround", ActiveSpaceRGB(m_AmbientGroundColor));
    set("voror_IndirectSpecColor", m_IndirectSpecularColor);
    set("voror_ShadowColor", ActiveSpaceRGB(m_SubtractiveShadowColor));
}

// May be null when the reference does not resolve; ApplySettings puts the built-in cookie in its
// place.
Texture* RenderSettings::GetSpotCookie() const
{
    return ResolveAs<Texture>(m_SpotCookie);
}

// A null result also steers the ambient probe and the indirect specular colour to their cases
// without a skybox.
Material* RenderSettings::GetSkyboxMaterial() const
{
    return ResolveAs<Material>(m_SkyboxMaterial);
}

Light* RenderSettings::GetSun() const
{
    // An assigned sun wins if it resolves to a light; otherwise the search goes on as if none were
    // set.
    if (m_Sun != 0)
        if (Light* sun = dynamic_object_cast<Light>(Object::IDToPointerMaybeLoad(m_Sun, false)))
            return sun;
    // Falls back to the brightest directional light, found as shared data and mapped to its owner
    // by instance id. Null when there is no such light.
    SharedLightData* brightest = FindBrightestDirectionalLight(false);
    if (brightest == nullptr)
        return nullptr;
    return dynamic_object_cast<Light>(Object::IDToPointer(brightest->m_OwnerInstanceID));
}

// Null while the table slot is empty or holds a manager of another type, so callers must check.
RenderSettings* GetRenderSettingsPtr()
{
    return dynamic_cast<RenderSettings*>(GetManagerFromTable(kRenderSettingsIndex));
}

// Hands the three class callbacks to the registration; nothing here calls them directly.
ModuleClassRegistrar gRenderSettingsClass([] {
    RegisterNativeClass<RenderSettings, LevelGameManager>("RenderSettings", "", 104, false,
        ClassCallbacks{ &RenderSettings::InitializeClass, &RenderSettings::PostInitializeClass, &RenderSettings::CleanupClass });
});
