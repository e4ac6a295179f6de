/*
 * Turns lights into the values a lit pass reads: built-in vectors and matrices on the device,
 * keyword bits, and a cookie texture on the property sheet. SetupPixelLight (one light) and
 * SetupForwardBaseLights (a main light and up to four vertex lights) share the matrix, keyword and
 * colour setters, while SetupVertexLitLights writes up to eight lights in view space by itself.
 * Values stay on the device until overwritten, so the branches differ in what they reset and what
 * they leave from an earlier light. The remaining functions fold a light into harmonics, set the
 * scissor and score lights for an object.
 */
#include "Runtime/Camera/LightShaderParams.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture.h"

namespace
{
    constexpr float kDegToRad = 3.14159265358979f / 180.0f;

    // Disables each bit from kKeywordSpot to kKeywordPointCookie. The light keywords must
    // therefore stay contiguous with these two at the ends, and an unrelated keyword numbered
    // between them would be cleared too.
    void ClearLightKeywords(ShaderKeywordSet& k)
    {
        for (int bit = kKeywordSpot; bit <= kKeywordPointCookie; ++bit)
            k.Disable(bit);
    }

    void SetVector(GfxDevice& device, const char* name, float x, float y, float z, float w)
    {
        SetBuiltinVectorByName(device, name, x, y, z, w);
    }

    void SetVector(GfxDevice& device, const char* name, const ColorRGBAf& c) { SetBuiltinVectorByName(device, name, c.r, c.g, c.b, c.a); }

    // Appends the index to the base name: "voror_LightColor" with index 3 writes
    // "voror_LightColor3". Base, digits and terminator must fit in 48 characters, or the name is
    // cut short.
    void SetIndexedVector(GfxDevice& device, const char* base, int index, float x, float y, float z, float w)
    {
        char name[48];
        std::snprintf(name, sizeof(name), "%s%d", base, index);
        SetBuiltinVectorByName(device, name, x, y, z, w);
    }

    // A name that is not a built-in matrix is skipped without an error.
    void SetMatrix(GfxDevice& device, const char* name, const Matrix4x4f& m)
    {
        int slot = 0;
        if (FindBuiltinMatrix(name, slot))
            device.GetBuiltinParamValues().matrices[slot] = m;
    }

    void SetTexture(ShaderPropertySheet* sheet, int32_t textureID, int dimension)
    {
        static const int32_t kLightTexture0 = FastPropertyName::IdOfName("_LightTexture0");
        if (sheet != nullptr)
            sheet->SetTextureWithID(kLightTexture0, textureID, dimension, 0);
    }

    // Returns a * b, where b acts on a point first: Compose(scale, worldToLocal) goes into light
    // space and then scales there.
    Matrix4x4f Compose(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out = a;
        out *= b;
        return out;
    }

    ColorRGBAf Scaled(const ColorRGBAf& c, float k) { return ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k); }

    Vector3f RotateOnly(const Matrix4x4f& m, const Vector3f& v) { return m.MultiplyVector3(v); }
}

// Leaves at most one light keyword set. The clear comes first because the set may still carry the
// keyword of the light before. A spot light has the same keyword with or without a cookie, and
// types not listed end with none.
void SetLightKeywords(const SharedLightData& light, ShaderKeywordSet& k)
{
    ClearLightKeywords(k);
    const bool cookie = light.m_HasCookie;
    switch (light.m_Type)
    {
        case kLightPoint:
            k.Enable(cookie ? kKeywordPointCookie : kKeywordPoint);
            break;
        case kLightDirectional:
            k.Enable(cookie ? kKeywordDirectionalCookie : kKeywordDirectional);
            break;
        case kLightSpot:
            k.Enable(kKeywordSpot);
            break;
        default:
            break;
    }
}

// Maps world space into a light space where the range has length 1: with range 10, a point 5 units
// from a point light lands at length 0.5.
void SetLightMatrix(const SharedLightData& light, GfxDevice& device)
{
    const float range = light.m_Range;
    Matrix4x4f scale;
    switch (light.m_Type)
    {
        case kLightPoint:
        {
            // A range of 0 gives scale 0, which collapses every position to the origin instead of
            // dividing by zero.
            const float inv = range > 0 ? 1.0f / range : 0.0f;
            scale.SetScale(Vector3f(inv, inv, inv));
            SetMatrix(device, "voror_WorldToLight", Compose(scale, light.m_WorldToLocal));
            break;
        }
        case kLightSpot:
        {
            const float inv = range > 0 ? 1.0f / range : 0.0f;
            scale.SetScale(Vector3f(inv, inv, inv));
            Matrix4x4f projection = Matrix4x4f::identity;
            projection.Get(3, 0) = 0;
            projection.Get(3, 1) = 0;
            // Makes w = 2z / cotangent, so that dividing by w projects the cone to -0.5..0.5. For
            // a 90 degree spot the cotangent is 1: an edge point with x = z has w = 2z and x / w =
            // 0.5.
            projection.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
            projection.Get(3, 3) = 0;
            SetMatrix(device, "voror_WorldToLight", Compose(projection, Compose(scale, light.m_WorldToLocal)));
            break;
        }
        case kLightDirectional:
        {
            // Without a cookie nothing is written, and the built-in keeps the matrix of an earlier
            // light.
            if (!light.m_HasCookie)
                break;
            const float inv = light.m_CookieSize > 0 ? 1.0f / light.m_CookieSize : 0.0f;
            // Flattens z, since a directional cookie does not vary along the light. With cookie
            // size 10, x = 5 becomes 0.5 and the translation below moves it to 1, so -5..5 covers
            // 0..1 with the light's axis at 0.5.
            scale.SetScale(Vector3f(inv, inv, 0));
            Matrix4x4f translate;
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0));
            SetMatrix(device, "voror_WorldToLight", Compose(translate, Compose(scale, light.m_WorldToLocal)));
            break;
        }
        default:
            break;
    }
}

void SetLightColorAndCookie(const SharedLightData& light, const LightPassTarget& target, const LightCookie* cookie, const Texture* spotDefault,
    const Texture* pointDefault, float multiplier)
{
    SetVector(target.device, "_LightColor0", Scaled(light.m_GpuLight.color, multiplier));
    // A cookie passed in replaces the light's own record, but it is used only when m_HasCookie is
    // set. If the chosen record is empty, spot and point lights fall back to their default
    // textures; a directional light then leaves the sheet unchanged.
    const LightCookie& record = cookie != nullptr ? *cookie : light.m_CookieRecord;
    if (light.m_HasCookie && !record.IsEmpty())
        SetTexture(target.properties, record.textureID, record.dimension);
    else if (light.m_Type == kLightSpot && spotDefault != nullptr)
        SetTexture(target.properties, int32_t(spotDefault->GetTextureID()), spotDefault->GetDimension());
    else if (light.m_Type == kLightPoint && pointDefault != nullptr)
        SetTexture(target.properties, int32_t(pointDefault->GetTextureID()), pointDefault->GetDimension());
}

void SetupPixelLight(const SharedLightData& light, const LightPassTarget& target, const LightCookie* cookie, const Texture* spotDefault,
    const Texture* pointDefault, float multiplier)
{
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f f = light.GetDirection();
        // The w component tells the two cases apart: 0 with a direction towards the light, 1 with
        // a world position.
        SetVector(target.device, "_WorldSpaceLightPos0", -f.x, -f.y, -f.z, 0);
    }
    else
    {
        const Vector3f p = light.GetWorldPosition();
        SetVector(target.device, "_WorldSpaceLightPos0", p.x, p.y, p.z, 1);
    }
    SetLightMatrix(light, target.device);
    SetLightKeywords(light, target.keywords);
    SetLightColorAndCookie(light, target, cookie, spotDefault, pointDefault, multiplier);
}

void SetupForwardBaseLights(const ForwardBaseLights& block, const LightPassTarget& target, const Texture* spotDefault, const Texture* pointDefault)
{
    GfxDevice& device = target.device;
    // The arrays hold four lights. With none, only the keyword is switched off and the vertex
    // light vectors keep their old values.
    const int v = std::clamp(block.vertexLightCount, 0, 4);
    if (v > 0)
    {
        float x[4] = {}, y[4] = {}, z[4] = {}, atten[4] = { 1, 1, 1, 1 };
        ColorRGBAf colors[4];
        for (int i = 0; i < v; ++i)
        {
            const SharedLightData& l = *block.vertexLights[i]->lightData;
            const Vector3f p = l.GetWorldPosition();
            x[i] = p.x, y[i] = p.y, z[i] = p.z;
            const float r = l.GetEffectiveRange();
            // The factor applied to squared distance, as in AddLightToBlock's 1 / (1 + 25 d² /
            // r²). Range 10 gives 0.25, so a vertex 10 units away is lit at 1 / 26.
            atten[i] = r > 0 ? 25.0f / (r * r) : 0.0f;
            float m = 1.0f;
            // The first vertex light gets the complement of pixelFade (0.75 leaves it 0.25), and
            // the last gets vertexFade. The order matters for a single light, which is both first
            // and last: vertexFade applies to it only when pixelFade is 1.
            if (i == 0 && block.pixelFade != 1.0f)
                m = 1.0f - block.pixelFade;
            else if (i == v - 1)
                m = block.vertexFade;
            colors[i] = Scaled(l.m_GpuLight.color, block.vertexOcclusion[i] * m);
        }
        SetVector(device, "voror_4LightPosX0", x[0], x[1], x[2], x[3]);
        SetVector(device, "voror_4LightPosY0", y[0], y[1], y[2], y[3]);
        SetVector(device, "voror_4LightPosZ0", z[0], z[1], z[2], z[3]);
        SetVector(device, "voror_4LightAtten0", atten[0], atten[1], atten[2], atten[3]);
        for (int i = 0; i < 4; ++i)
            SetIndexedVector(device, "voror_LightColor", i, colors[i].r, colors[i].g, colors[i].b, colors[i].a);
        target.keywords.Enable(kKeywordVertexLightOn);
    }
    else
        target.keywords.Disable(kKeywordVertexLightOn);

    if (block.mainLight != nullptr)
    {
        // The light position is written as a direction with w = 0 whatever the light's type, so
        // the caller has to pass a directional light as the main light.
        const SharedLightData& l = *block.mainLight->lightData;
        const Vector3f f = l.GetDirection();
        SetVector(device, "_WorldSpaceLightPos0", -f.x, -f.y, -f.z, 0);
        SetLightMatrix(l, device);
        SetLightKeywords(l, target.keywords);
        SetLightColorAndCookie(l, target, block.mainCookie, spotDefault, pointDefault, block.mainMultiplier);
    }
    else
    {
        SetVector(device, "_WorldSpaceLightPos0", 0, 0, 0, 0);
        SetVector(device, "_LightColor0", 0, 0, 0, 0);
    }
}

// Positions and directions are written in view space, so the device's view matrix must be set
// before this call.
void SetupVertexLitLights(const VertexLitLights& lights, const LightPassTarget& target)
{
    GfxDevice& device = target.device;
    const Matrix4x4f view = device.GetViewMatrix();
    const int n = std::clamp(lights.count, 0, 8);
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < n; ++i)
    {
        const ActiveLight& a = *lights.lights[i];
        const GpuLight& g = a.lightData->m_GpuLight;
        const float occlusion = lights.occlusion != nullptr ? lights.occlusion[i] : 1.0f;
        // Fade and occlusion scale only red, green and blue; alpha is written as 1.
        const float k = a.fade * occlusion;
        SetIndexedVector(device, "voror_LightColor", i, g.color.r * k, g.color.g * k, g.color.b * k, 1.0f);
        const bool directional = int(g.type) == kLightDirectional;
        if (directional)
        {
            // For a directional light g.position holds the light's direction, so it is rotated
            // without translation and negated to point towards the light.
            const Vector3f d = RotateOnly(view, Vector3f(g.position.x, g.position.y, g.position.z));
            SetIndexedVector(device, "voror_LightPosition", i, -d.x, -d.y, -d.z, 0);
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(Vector3f(g.position.x, g.position.y, g.position.z));
            SetIndexedVector(device, "voror_LightPosition", i, p.x, p.y, p.z, 1);
        }
        if (g.spotAngle > 0)
        {
            const Vector3f d = RotateOnly(view, Vector3f(g.direction.x, g.direction.y, g.direction.z));
            SetIndexedVector(device, "voror_SpotDirection", i, -d.x, -d.y, -d.z, 0);
        }
        else
            SetIndexedVector(device, "voror_SpotDirection", i, 0, 0, 1, 0);
        const float range2 = g.range * g.range;
        if (int(g.type) == kLightSpot)
        {
            // The spot angle is the full cone in degrees. With x = cos(half) and y = 1 /
            // (cos(quarter) - cos(half)), the term (cosine - x) * y runs from 0 at the cone's edge
            // to 1 halfway in. For 60 degrees x is 0.866 and y is about 10.
            const float theta = g.spotAngle * kDegToRad;
            const float cosHalf = std::cos(theta * 0.5f);
            const float difference = std::cos(theta * 0.25f) - cosHalf;
            SetIndexedVector(device, "voror_LightAtten", i, cosHalf, difference != 0 ? 1.0f / difference : 1.0f, g.attenuation, range2);
            anySpot = true;
        }
        else
            SetIndexedVector(device, "voror_LightAtten", i, -1, 1, g.attenuation, range2);
        anyLocal |= !directional;
    }
    // Blackens the slots that an earlier draw with more lights may have filled. Their position is
    // a unit direction rather than a zero vector, so it can still be normalized.
    for (int i = n; i < 8; ++i)
    {
        SetIndexedVector(device, "voror_LightColor", i, 0, 0, 0, 0);
        SetIndexedVector(device, "voror_LightPosition", i, 0, 0, 1, 0);
    }
    SetVector(device, "voror_VertexLightParams", float(n), 0, 1, 0);
    // One keyword covers the whole set, chosen by its most demanding light: spot before point, and
    // none when all lights are directional.
    ClearLightKeywords(target.keywords);
    if (anySpot)
        target.keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        target.keywords.Enable(kKeywordPoint);
}

void AddLightToBlock(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    Vector3f direction;
    ColorRGBAf color = light.m_FinalColor;
    if (light.m_Type == kLightDirectional)
        direction = light.GetDirection() * -1.0f;
    else
    {
        const Vector3f v = light.GetWorldPosition() - bounds.m_Center;
        const float v2 = SqrMagnitude(v);
        // A light almost at the centre of the bounds has no usable direction; zero avoids dividing
        // by a length near 0.
        direction = v2 > 1e-5f ? v / std::sqrt(v2) : Vector3f(0, 0, 0);
        const float range = light.GetEffectiveRange();
        const float r2 = range * range;
        const float e2 = SqrMagnitude(bounds.m_Extent);
        // The squared distance never counts as less than the squared extent, which limits the
        // brightness of a light inside the bounds. With range 10, distance 5 and squared extent 4,
        // s is 25 and k is 1 / 7.25, about 0.14.
        const float s = std::max(v2, e2);
        float k = r2 > 0 ? 1.0f / (1.0f + 25.0f * s / r2) : 0.0f;
        // A light whose range is shorter than the extent reaches only part of the object, so it is
        // dimmed further: range 1 against squared extent 4 multiplies k by 0.25.
        if (r2 < e2)
            k *= r2 / e2;
        color = Scaled(color, k);
    }
    sh.AddDirectionalLight(direction, Scaled(color, weight));
}

void SetScissorEnabled(bool enabled, const RectInt& rect, GfxDevice& device)
{
    if (enabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

void SetLightScissor(const Rectf* screenRects, bool stereo, const RectInt& viewport, bool offset, GfxDevice& device)
{
    // Every camera renders for one eye: the first rectangle is the current eye's.
    (void)stereo;
    // The rectangle is in fractions of the viewport: x 0.25 and width 0.5 in a viewport 800 wide
    // give 200 and 400 pixels. With offset set, the viewport's origin is added to the position but
    // not to the size.
    const Rectf& r = screenRects[0];
    Rectf pixels(r.x * float(viewport.width), r.y * float(viewport.height), r.width * float(viewport.width), r.height * float(viewport.height));
    if (offset)
    {
        pixels.x += float(viewport.x);
        pixels.y += float(viewport.y);
    }
    device.SetScissorRect(RectfToRectInt(pixels));
}

// Directional lights ignore distance and count 16 times when they cast shadows. The render mode
// then adds or subtracts 1000, which decides the order as long as the brightness scores stay well
// below that: a shadowed directional light of luminance 1 scores 16, or 1016 with mode 1.
float LightScoreForObject(const ActiveLight& light, const Vector3f& objectCenter)
{
    float score;
    if (light.type == kLightDirectional)
        score = light.luminance * (light.lightData->m_Shadows.m_Type != kLightShadowsNone ? 16.0f : 1.0f);
    else
    {
        const Vector3f p(light.positionRange.x, light.positionRange.y, light.positionRange.z);
        // LightAttenuation4 works on four lights at once. Only the first lane is real; the others
        // have distance 0 and squared range 1, and their results are dropped.
        const float d2[4] = { SqrMagnitude(p - objectCenter), 0, 0, 0 };
        const float r2[4] = { light.positionRange.w * light.positionRange.w, 1, 1, 1 };
        float atten[4];
        LightAttenuation4(d2, r2, atten);
        score = light.luminance * atten[0];
    }
    return score + float(RenderModeScoreBias(light.renderMode));
}
