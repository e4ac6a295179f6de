/*
 * Turns a light's stored settings into the values that culling and drawing read. CheckConsistency
 * repairs the settings first, so that Precalc can derive the colour, spot terms, ranges and GPU
 * record from values in range. Precalc takes position and direction from the matrices that
 * UpdateMatrices caches, so a moved light needs UpdateMatrices and then Precalc. UpdateCookie
 * builds the cookie's record separately, from the texture that the stored instance ID resolves to.
 */
#include "Runtime/Camera/SharedLightData.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Texture.h"

namespace
{
    constexpr float kLightDegToRad = 3.14159265358979f / 180.0f;

    Texture* ResolveTexture(int32_t instanceID)
    {
        return instanceID != 0 ? dynamic_object_cast<Texture>(Object::IDToPointer(instanceID)) : nullptr;
    }

    bool LinearColorSpace() { return GetActiveColorSpace() == 1; }
}

// The range grows with the square root of the intensity and with the longer side: intensity 1 and
// a 4 by 2 area give t = 199, whose root 14.1 times 4 and 0.5 is about 28.2.
float ComputeAreaLightRange(float intensity, const Vector2f& areaSize)
{
    // Below 0.005 the light never reaches the cut-off brightness; its range is 0.
    const float t = intensity / 0.005f - 1.0f;
    // The negated test also sends a NaN intensity to 0; a plain t <= 0 would let it through to the
    // square root.
    if (!(t > 0.0f))
        return 0.0f;
    return std::sqrt(t) * std::max(areaSize.x, areaSize.y) * 0.5f;
}

ColorRGBAf LinearToGammaColor(const ColorRGBAf& c)
{
    return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
}

// Each copy owns its own buffers, because two holders of one pointer would both delete it.
LightCommandBuffers::LightCommandBuffers(const LightCommandBuffers& other)
    : m_Buffers(other.m_Buffers != nullptr ? new CameraEventCommandBuffers(*other.m_Buffers) : nullptr)
{
}

LightCommandBuffers::~LightCommandBuffers()
{
    delete m_Buffers;
}

CameraEventCommandBuffers& LightCommandBuffers::Get()
{
    if (m_Buffers == nullptr)
        m_Buffers = new CameraEventCommandBuffers(kLightEventCount);
    return *m_Buffers;
}

SharedLightData::SharedLightData(MemLabel label) : m_LocalToWorld(Matrix4x4f::identity), m_WorldToLocal(Matrix4x4f::identity), m_Label(label)
{
}

// Delegates to the implicit copy constructor, which deep-copies the command buffers too, then
// replaces the label that came from the source.
SharedLightData::SharedLightData(const SharedLightData& other, MemLabel label) : SharedLightData(other)
{
    m_Label = label;
}

void SharedLightData::Reset()
{
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_Shadows = LightShadowSettings();
    m_DrawHalo = false;
    m_RenderMode = kLightRenderModeAuto;
    m_CullingMask = 0xFFFFFFFFu;
    m_Lightmapping = 4;
    m_AreaSize = Vector2f(1, 1);
    m_BounceIntensity = 1.0f;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
}

void SharedLightData::CheckConsistency()
{
    if (Texture* cookie = ResolveTexture(m_Cookie))
    {
        const bool cube = cookie->GetDimension() == kTexDimCube;
        // Point lights take only cube textures, the other types only textures that are not cubes.
        // A mismatch is cleared without a message, unlike a spotlight cookie that is not square.
        if (m_Type == kLightPoint ? !cube : cube)
            m_Cookie = 0;
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            DebugLogMessage("Spotlight cookies must be square (width and height must be equal)", 0, "", 0, kLogModeError, m_OwnerInstanceID);
            m_Cookie = 0;
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    if (m_Lightmapping != 1 && m_Lightmapping != 2 && m_Lightmapping != 4)
        m_Lightmapping = 4;
    if (m_Type == kLightArea)
        m_Lightmapping = 2;
    // NaN fails every comparison: the max/clamp forms below turn it into the lower end.
    auto atLeastZero = [](float& v) { v = v > 0.0f ? v : 0.0f; };
    auto clampTo = [](float& v, float lo, float hi) { v = v > lo ? std::min(v, hi) : lo; };
    atLeastZero(m_Range);
    atLeastZero(m_Intensity);
    atLeastZero(m_AreaSize.x);
    atLeastZero(m_AreaSize.y);
    // Keeps the half angle between 0.5 and 89.5 degrees, where the sine and cosine that Precalc
    // divides by are above zero.
    clampTo(m_SpotAngle, 1.0f, 179.0f);
    atLeastZero(m_CookieSize);
    clampTo(m_Shadows.m_Strength, 0.0f, 1.0f);
    clampTo(m_Shadows.m_Bias, 0.0f, 10.0f);
    clampTo(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower bound follows the range, which must already be clamped: a range of 10 gives 0.1, a
    // range of 2 gives 0.02.
    clampTo(m_Shadows.m_NearPlane, std::min(0.01f * m_Range, 0.1f), 10.0f);
    atLeastZero(m_BounceIntensity);
}

void SharedLightData::Precalc()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // This branch scales after decoding to linear, the other before. With intensity 2, a channel
    // of 0.5 and no colour temperature, this one gives about 0.214 * 2 = 0.43, the other decodes
    // 1.0 and gives 1.
    if (settings != nullptr && settings->GetLightsUseLinearIntensity())
    {
        const ColorRGBAf t = m_UseColorTemperature ? ColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1, 1, 1, 1);
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Color.r) * t.r * m_Intensity, GammaToLinearSpace(m_Color.g) * t.g * m_Intensity,
            GammaToLinearSpace(m_Color.b) * t.b * m_Intensity, m_Color.a * t.a * m_Intensity);
    }
    else
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Intensity * m_Color.r), GammaToLinearSpace(m_Intensity * m_Color.g),
            GammaToLinearSpace(m_Intensity * m_Color.b), m_Intensity * m_Color.a);

    const float half = m_SpotAngle * 0.5f * kLightDegToRad;
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
    m_AreaRange = ComputeAreaLightRange(m_Intensity, m_AreaSize);

    GpuLight& g = m_GpuLight;
    g.color = LinearColorSpace() ? m_FinalColor : LinearToGammaColor(m_FinalColor);
    g.type = float(m_Type);
    const Vector3f position = GetWorldPosition();
    const Vector3f forward = GetDirection();
    switch (m_Type)
    {
        case kLightSpot:
            g.position = Vector4f(position.x, position.y, position.z, 1);
            g.direction = Vector4f(forward.x, forward.y, forward.z, 0);
            g.range = m_Range;
            // A range of 10 gives 0.25; a range of 0 gives 0 instead of a division by zero.
            g.attenuation = m_Range > 0 ? 25.0f / (m_Range * m_Range) : 0.0f;
            g.spotAngle = m_SpotAngle;
            break;
        case kLightDirectional:
            // The forward axis goes into the position field here; w = 0 marks it as a direction,
            // where spot and point lights store a place with w = 1.
            g.position = Vector4f(forward.x, forward.y, forward.z, 0);
            g.direction = Vector4f(1, 0, 0, 0);
            g.range = m_Range;
            g.attenuation = 0;
            g.spotAngle = -1;
            break;
        case kLightPoint:
            g.position = Vector4f(position.x, position.y, position.z, 1);
            g.direction = Vector4f(1, 0, 0, 0);
            g.range = m_Range;
            g.attenuation = m_Range > 0 ? 25.0f / (m_Range * m_Range) : 0.0f;
            g.spotAngle = -1;
            break;
        case kLightArea:
            g.range = m_AreaRange;
            break;
        default:
            DebugLogMessage("Unsupported light type", 0, "", 0, kLogModeError, m_OwnerInstanceID);
            g.range = m_Range;
            break;
    }
}

void SharedLightData::UpdateMatrices(const Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrix();
    m_WorldToLocal = transform.GetWorldToLocalMatrix();
}

void SharedLightData::UpdateCookie()
{
    Texture* cookie = ResolveTexture(m_Cookie);
    m_HasCookie = cookie != nullptr;
    // Cleared before the early return, so a light whose cookie is gone ends with an empty record
    // and not the last texture's.
    m_CookieRecord = LightCookie();
    if (cookie == nullptr)
        return;
    LightCookie& c = m_CookieRecord;
    c.textureID = int32_t(cookie->GetTextureID());
    c.dimension = cookie->GetDimension();
    c.descriptor = cookie->GetUsageMode();
    cookie->GetTexelSize(c.texelSize.x, c.texelSize.y);
    c.width = cookie->GetDataWidth();
    c.height = cookie->GetDataHeight();
    float decode[4];
    GetTextureDecodeValues(cookie->GetUsageMode(), LinearColorSpace() && cookie->GetStoredColorSpace() != 0, decode);
    c.decode = Vector4f(decode[0], decode[1], decode[2], decode[3]);
}
