#pragma once

#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class Texture;
class Transform;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightBakeType
{
    kLightBakeRealtime = 0,
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
};

enum LightShadowType
{
    kLightShadowsNone = 0,
    kLightShadowsHard = 1,
    kLightShadowsSoft = 2,
};

struct LightShadowSettings
{
    int32_t m_Type = kLightShadowsNone;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmappingMask = 0;

    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What the lit passes load into the device's light built-ins; sixteen floats.
struct GpuLight
{
    Vector4f position = Vector4f(0, 0, 0, 1);
    Vector4f direction = Vector4f(0, 0, 1, 1);
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 1);
    float range = 0;
    float attenuation = 0;
    float spotAngle = 0;
    float type = kLightDirectional;
};
static_assert(sizeof(GpuLight) == 16 * sizeof(float), "sixteen floats");

enum LightCookieDimension
{
    kCookieNone = 0,
    kCookie2D = 2,
    kCookieCube = 4,
};

// A light's cookie texture as the draws bind it; texture ID 0 = no cookie.
struct LightCookie
{
    int32_t textureID = 0;
    int32_t dimension = kCookieNone;
    int32_t descriptor = 0;
    Vector2f texelSize;
    int32_t width = 0, height = 0;
    Vector4f decode;

    bool IsEmpty() const { return textureID == 0; }
};

// The render data of one light. Shared copy-on-write between the component
// and the frames that culled it: culling takes a reference, the component
// copies the record before it writes one that others hold.
class CameraEventCommandBuffers;

// A light's command buffers by light event, made on first use; a copy of the
// light's record copies its buffers too.
class LightCommandBuffers
{
public:
    LightCommandBuffers() = default;
    LightCommandBuffers(const LightCommandBuffers& other);
    LightCommandBuffers& operator=(const LightCommandBuffers&) = delete;
    ~LightCommandBuffers();

    CameraEventCommandBuffers& Get();
    // Null while no buffer was ever attached.
    CameraEventCommandBuffers* Find() const { return m_Buffers; }

private:
    CameraEventCommandBuffers* m_Buffers = nullptr;
};

class SharedLightData : public ThreadSharedObject
{
public:
    explicit SharedLightData(MemLabel label);
    SharedLightData(const SharedLightData& other, MemLabel label);

    MemLabel GetMemoryLabel() const { return m_Label; }

    // The stored fields' reset values (cookie and baking output are left).
    void Reset();
    // Cookie rules and every clamp; `ownerInstanceID` names the light in messages.
    void CheckConsistency();
    // Final colour, spot terms, GPU record and area range.
    void Precalc();
    void UpdateMatrices(const Transform& transform);
    void UpdateCookie();

    int32_t GetType() const { return m_Type; }
    // The range culling and shadows read: the area range for an area light.
    float GetEffectiveRange() const { return m_Type == kLightArea ? m_AreaRange : m_Range; }
    Vector3f GetWorldPosition() const { return m_LocalToWorld.GetPosition(); }
    Vector3f GetDirection() const { return m_LocalToWorld.GetAxis(2); }
    // m_Intensity × the colour's weighted brightness.
    float GetLuminance() const { return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b); }

    // Stored.
    int32_t m_Type = kLightPoint;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    LightShadowSettings m_Shadows;
    int32_t m_Cookie = 0; // instance ID of a Texture
    bool m_DrawHalo = false;
    LightBakingOutput m_BakingOutput;
    int32_t m_RenderMode = kLightRenderModeAuto;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Lightmapping = 4;
    Vector2f m_AreaSize = Vector2f(1, 1);
    float m_BounceIntensity = 1.0f;
    float m_ColorTemperature = 6570.0f;
    bool m_UseColorTemperature = false;

    // Derived.
    int32_t m_OwnerInstanceID = 0;
    bool m_HasCookie = false;
    float m_CotanHalfSpotAngle = 3.7320508f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    ColorRGBAf m_FinalColor;
    GpuLight m_GpuLight;
    float m_AreaRange = 0;
    LightCookie m_CookieRecord;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    // Command buffers at the light events (before and after the shadow map, the
    // screen-space mask and each shadow-map pass).
    LightCommandBuffers m_CommandBuffers;

private:
    MemLabel m_Label;
};

// A counted reference to a light's record, for holders that outlive a frame step.
class SharedLightDataRef
{
public:
    SharedLightDataRef() = default;
    explicit SharedLightDataRef(SharedLightData* data) : m_Data(data)
    {
        if (m_Data)
            m_Data->AddRef();
    }
    SharedLightDataRef(const SharedLightDataRef& o) : SharedLightDataRef(o.m_Data) {}
    SharedLightDataRef(SharedLightDataRef&& o) noexcept : m_Data(o.m_Data) { o.m_Data = nullptr; }
    SharedLightDataRef& operator=(SharedLightDataRef o) noexcept
    {
        std::swap(m_Data, o.m_Data);
        return *this;
    }
    ~SharedLightDataRef()
    {
        if (m_Data)
            m_Data->Release();
    }

    SharedLightData* Get() const { return m_Data; }
    SharedLightData* operator->() const { return m_Data; }
    SharedLightData& operator*() const { return *m_Data; }
    explicit operator bool() const { return m_Data != nullptr; }

private:
    SharedLightData* m_Data = nullptr;
};

// 2 for an area light; else from the baking output's lightmapping mask
// (0x10001 when it is 0): bit 0 realtime, bit 1 baked, bit 2 mixed.
inline int GetLightBakeType(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return kLightBakeBaked;
    const int32_t stored = light.m_BakingOutput.lightmappingMask;
    const int32_t mask = stored != 0 ? stored : 0x10001;
    if (mask & 1)
        return kLightBakeRealtime;
    if (mask & 2)
        return kLightBakeBaked;
    return (mask & 4) != 0 ? kLightBakeMixed : kLightBakeRealtime;
}
// The area-light range: the distance at which its intensity falls to 0.005 of
// a unit light. Never NaN: intensities at or below 0.005 give 0.
float ComputeAreaLightRange(float intensity, const Vector2f& areaSize);
// The sRGB encoding of r, g, b; alpha kept.
ColorRGBAf LinearToGammaColor(const ColorRGBAf& c);
