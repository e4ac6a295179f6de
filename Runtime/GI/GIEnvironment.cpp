/*
 * Turns the scene's ambient settings into a six-face linear colour cube and its lights into the
 * values and hashes the GI kit works with. BuildGIEnvironment picks a source by ambient mode: a
 * rendered skybox, three trilight colours or one flat colour. HashGIEnvironment takes the same
 * branches, so a change to what one of them reads usually needs a matching change in the other.
 * The hashes are chains in which each feed starts from the result of the one before, so the order
 * and size of the feeds are part of the result.
 */
#include "Runtime/GI/GIEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Hashing/SpookyHash.h"
#include "Runtime/Math/LightAttenuation.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"

namespace
{
// The two words of the hash go in as seeds and come back as the result, which is what links
// successive feeds into one chain.
void Feed(Hash128& h, const void* data, size_t size)
{
    SpookyHash::Hash128(data, size, &h.u64[0], &h.u64[1]);
}

// Hashes the raw bytes of the value, so changing the width of a fed type changes the hash even
// when the number stays the same.
template<class T>
void FeedValue(Hash128& h, const T& v)
{
    Feed(h, &v, sizeof(v));
}

bool HashLess(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}

ColorRGBAf LinearRGB(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

void FillFace(float* face, int size, const ColorRGBAf& c)
{
    for (int i = 0; i < size * size; ++i)
    {
        face[i * 4 + 0] = c.r;
        face[i * 4 + 1] = c.g;
        face[i * 4 + 2] = c.b;
        face[i * 4 + 3] = c.a;
    }
}

// Adds a half and then cuts toward zero: 0.7071 becomes 707.6 and gives 707, while -1 becomes
// -999.5 and gives -999. Hashing these integers instead of the floats lets most tiny differences
// vanish.
int32_t Round1000(float v)
{
    return int32_t(1000.0f * v + 0.5f);
}

// Both the sky rendering and the environment hash take the direction from here, so they agree on
// it. Without a usable sun the answer is the same local axis left unrotated.
Vector3f SunDirection()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun == nullptr || sun->GetGameObjectPtr() == nullptr || sun->GetGameObject().GetTransformPtr() == nullptr)
        return Vector3f(0, 0, -1);
    return sun->GetGameObject().GetTransformPtr()->TransformDirection(Vector3f(0, 0, -1));
}

// The face bases in cube order: +X, -X, +Y, -Y, +Z, -Z (forward, up).
const float kFaceForward[6][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
const float kFaceUp[6][3] = { { 0, -1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 }, { 0, -1, 0 }, { 0, -1, 0 } };
// Maps a cube face to the material pass that draws it: face 0 (+X) uses pass 2 and face 4 (+Z)
// uses pass 0.
const int kSixSidedPass[6] = { 2, 3, 4, 5, 0, 1 };

// Draws the sky six times into one temporary target, reading each face back to memory before the
// next draw overwrites it. A missing device, pool or target gives false with the cube unwritten.
bool RenderSkyFaces(Material& sky, int size, float* cube)
{
    GfxDevice* device = GetGfxDevice();
    TempBufferPool* pool = GetTempBufferPool();
    if (device == nullptr || pool == nullptr || !device->IsValidState())
        return false;
    // A frame is ended here only if it was begun here; a caller already inside a frame keeps its
    // own open, on the failure path too.
    const bool began = !device->IsInsideFrame();
    if (began)
        device->BeginFrame();
    RenderTexture* target = pool->GetTempBuffer(size, size, 2, 0, 0, 0);
    if (target == nullptr)
    {
        if (began)
            device->EndFrame();
        return false;
    }
    const bool srgbTarget = target->GetActiveTextureColorSpace() != 0;
    DeviceStateRecord saved;
    // Must come before the target is made active, so that the restore at the end brings back the
    // caller's state and not this function's.
    SaveDeviceState(saved, ShaderFX::GetShaderPassState());
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->SetUserBackfaceMode(true);
    Matrix4x4f projection;
    // A 90 degree view with aspect 1 covers exactly one side of the cube, so the six faces meet
    // without gap or overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    const Vector3f sun = SunDirection();
    // The w of 0 marks a direction, not a position. The sky shader can place the sun by it, while
    // the light colour is set to black.
    SetBuiltinVectorByName(*device, "_WorldSpaceLightPos0", sun.x, sun.y, sun.z, 0);
    SetBuiltinVectorByName(*device, "_LightColor0", 0, 0, 0, 0);
    // A material with exactly six passes is taken as one pass per side; other pass counts are
    // drawn as a sphere.
    const bool sixPasses = sky.GetPassCount() == 6;
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    const float intensity = GetRenderSettingsPtr() != nullptr ? GetRenderSettingsPtr()->m_AmbientIntensity : 1.0f;
    // Tells the conversion whether the bytes read back are gamma encoded: they count as such for
    // an sRGB target or when the active colour space is 0.
    const bool gammaSource = srgbTarget || GetActiveColorSpace() == 0;
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f fwd(kFaceForward[f][0], kFaceForward[f][1], kFaceForward[f][2]);
        const Vector3f up(kFaceUp[f][0], kFaceUp[f][1], kFaceUp[f][2]);
        // For +X, up (0,-1,0) crossed with forward (1,0,0) gives right (0,0,1). Swapping the
        // operands would mirror the face.
        const Vector3f right = Cross(up, fwd);
        Matrix4x4f view = Matrix4x4f::identity;
        for (int c = 0; c < 3; ++c)
        {
            // The data is column by column, so these three lines fill the rows right, up and minus
            // forward. The translation stays zero, which keeps the eye at the cube's centre.
            view.m_Data[c * 4 + 0] = right[c];
            view.m_Data[c * 4 + 1] = up[c];
            view.m_Data[c * 4 + 2] = -fwd[c];
        }
        device->SetViewMatrix(view);
        const float black[4] = { 0, 0, 0, 0 };
        device->Clear(7, black, 1.0f, 0);
        if (sixPasses)
            DrawSkyboxCubeFace(sky, kSixSidedPass[f], *device);
        else
            DrawSkyboxSphere(sky, *device);
        device->ReadbackImage(0, 0, size, size, 4, pixels.data());
        // Reverses the row order where the device does not use OpenGL clip space, so the cube's
        // rows run the same way on either kind. Half the rows are enough: with size 5, rows 0 and
        // 4 and rows 1 and 3 trade places and row 2 stays.
        if (!GetGraphicsCaps().usesOpenGLClipSpace)
            for (int y = 0; y < size / 2; ++y)
                std::swap_ranges(pixels.begin() + ptrdiff_t(y * size * 4), pixels.begin() + ptrdiff_t((y + 1) * size * 4),
                    pixels.begin() + ptrdiff_t((size - 1 - y) * size * 4));
        // Faces lie one after another, four floats per texel: with size 4, face 2 starts at float
        // 2 * 4 * 4 * 4 = 128.
        ConvertGIEnvironmentFace(pixels.data(), size, gammaSource, intensity, cube + size_t(f) * size_t(size) * size_t(size) * 4);
    }
    device->SetUserBackfaceMode(false);
    // The saved state goes back before the target returns to the pool, so the target is no longer
    // the active one when it is released.
    RestoreDeviceState(saved, ShaderFX::GetShaderPassState());
    pool->ReleaseTempBuffer(target);
    if (began)
        device->EndFrame();
    return true;
}

// The scale is applied to the gamma-encoded value in both cases. A linear source is therefore
// encoded first and decoded after scaling, which is not the same as multiplying the linear value
// by s.
float ToLinear(float v, bool gammaSource, float s)
{
    return gammaSource ? GammaToLinearSpace(s * v) : GammaToLinearSpace(s * LinearToGammaSpace(v));
}
} // namespace

void ConvertGIEnvironmentFace(const uint8_t* rgba, int size, bool gammaSource, float intensity, float* face)
{
    for (int i = 0; i < size * size; ++i)
    {
        for (int c = 0; c < 3; ++c)
            face[i * 4 + c] = ToLinear(rgba[i * 4 + c] / 255.0f, gammaSource, intensity);
        // The source alpha is dropped and each texel becomes opaque.
        face[i * 4 + 3] = 1.0f;
    }
}

// Same conversion for float pixels, which are taken as they are, without the division by 255, so
// values above 1 can pass through.
void ConvertGIEnvironmentFace(const float* rgba, int size, bool gammaSource, float intensity, float* face)
{
    for (int i = 0; i < size * size; ++i)
    {
        for (int c = 0; c < 3; ++c)
            face[i * 4 + c] = ToLinear(rgba[i * 4 + c], gammaSource, intensity);
        face[i * 4 + 3] = 1.0f;
    }
}

// The caller provides size * size * 4 * 6 floats, for example 6144 for size 16. Null settings, a
// null cube or a size below 1 give false before anything is written.
bool BuildGIEnvironment(int size, float* cube)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr || size <= 0 || cube == nullptr)
        return false;
    const size_t faceFloats = size_t(size) * size_t(size) * 4;
    Material* sky = settings->GetSkyboxMaterial();
    // Skybox mode without a material falls through to the flat sky colour at the end. A sky that
    // fails to render returns false and does not fall back.
    if (settings->m_AmbientMode == kAmbientSkybox && sky != nullptr)
        return RenderSkyFaces(*sky, size, cube);
    if (settings->m_AmbientMode == kAmbientTrilight)
    {
        // In face order: the sides take the equator colour, +Y the sky colour and -Y the ground
        // colour.
        const ColorRGBAf colors[6] = { settings->m_AmbientEquatorColor, settings->m_AmbientEquatorColor, settings->m_AmbientSkyColor,
            settings->m_AmbientGroundColor, settings->m_AmbientEquatorColor, settings->m_AmbientEquatorColor };
        std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
        for (int f = 0; f < 6; ++f)
        {
            // The colours pass through 8 bits per channel before becoming linear, so they carry
            // that precision. Ambient intensity is not applied here: the scale passed on is 1.
            const ColorRGBA32 c = ToColorRGBA32(colors[f]);
            for (size_t i = 0; i < size_t(size) * size_t(size); ++i)
                std::memcpy(&pixels[i * 4], &c, 4);
            ConvertGIEnvironmentFace(pixels.data(), size, true, 1.0f, cube + size_t(f) * faceFloats);
        }
        return true;
    }
    for (int f = 0; f < 6; ++f)
        FillFace(cube + size_t(f) * faceFloats, size, LinearRGB(settings->m_AmbientSkyColor));
    return true;
}

// Hashes each saved property on its own, seeded by its name, then sorts the hashes and feeds them
// as one block. A null material gives the default hash.
Hash128 HashSkyMaterial(Material* material)
{
    Hash128 result;
    if (material == nullptr)
        return result;
    std::vector<Hash128> properties;
    const VororPropertySheet& saved = material->GetSavedProperties();
    // Uses the text of the name, so the result doesn't depend on the integer that stands for it.
    auto nameHash = [](int32_t name) {
        Hash128 h;
        const char* text = FastPropertyName::NameOf(name);
        Feed(h, text, std::strlen(text));
        return h;
    };
    for (const auto& [name, env] : saved.texEnvs)
    {
        Hash128 h = nameHash(name);
        // A texture slot contributes its scale and offset, in that order, as 16 bytes.
        const float v[4] = { env.scale.x, env.scale.y, env.offset.x, env.offset.y };
        Feed(h, v, 16);
        properties.push_back(h);
    }
    for (const auto& [name, value] : saved.floats)
    {
        Hash128 h = nameHash(name);
        FeedValue(h, value);
        properties.push_back(h);
    }
    for (const auto& [name, color] : saved.colors)
    {
        Hash128 h = nameHash(name);
        Feed(h, &color, 16);
        properties.push_back(h);
    }
    // Sorting makes the result independent of the order in which the property sheet lists its
    // entries.
    std::sort(properties.begin(), properties.end(), HashLess);
    if (!properties.empty())
        Feed(result, properties.data(), properties.size() * sizeof(Hash128));
    FeedValue(result, material->GetLightmapFlags());
    // Keywords go in as one string, so the same keywords in another order give another hash.
    const core::string& keywords = material->GetShaderKeywords();
    Feed(result, keywords.c_str(), keywords.size());
    FeedValue(result, int32_t(GetActiveColorSpace()));
    FeedValue(result, GetGISettings().m_AlbedoBoost);
    return result;
}

// Null settings return the default hash, without the mode and constant that end the other results.
Hash128 HashGIEnvironment()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    Hash128 result;
    if (settings == nullptr)
        return result;
    Material* sky = settings->GetSkyboxMaterial();
    const int32_t mode = settings->m_AmbientMode;
    if (mode == kAmbientSkybox && sky != nullptr)
    {
        const Hash128 h = HashSkyMaterial(sky);
        const Vector3f d = SunDirection();
        // Rounding keeps tiny changes in the sun's rotation from changing the hash in most cases.
        const int32_t dir[3] = { Round1000(d.x), Round1000(d.y), Round1000(d.z) };
        Hash128 h2;
        Feed(h2, dir, 12);
        result = h;
        // Zero bytes still stir the running hash, so dropping this block would change the hash of
        // every skybox environment.
        const uint8_t zeros[16] = {};
        Feed(result, zeros, 16);
        Feed(result, h2.u64, 16);
        FeedValue(result, settings->m_AmbientIntensity);
    }
    else if (mode == kAmbientTrilight)
    {
        for (const ColorRGBAf& c : { settings->m_AmbientSkyColor, settings->m_AmbientEquatorColor, settings->m_AmbientGroundColor })
        {
            const ColorRGBAf l = LinearRGB(c);
            Feed(result, &l, 16);
        }
    }
    else
    {
        const ColorRGBAf l = LinearRGB(settings->m_AmbientSkyColor);
        // A black flat colour feeds nothing, which leaves the mode and the constant as the whole
        // input.
        if (l.r != 0 || l.g != 0 || l.b != 0)
            Feed(result, &l, 16);
    }
    // The mode separates equal inputs: skybox mode without a material and a flat mode with the
    // same colour share the branch above but end with different hashes.
    FeedValue(result, mode);
    FeedValue(result, int32_t(201512230));
    return result;
}

// Covers the light's settings and the two project-wide switches that alter how its colour is
// worked out.
Hash128 HashGILight(const Light& light)
{
    const SharedLightData& d = light.GetLightData();
    Hash128 result;
    FeedValue(result, d.m_Type);
    Matrix4x4f m = d.m_LocalToWorld;
    // A directional light has no meaningful position, so its translation is cleared and moving it
    // leaves the hash alone; rotating it still counts.
    if (d.m_Type == kLightDirectional)
    {
        m.m_Data[12] = 0;
        m.m_Data[13] = 0;
        m.m_Data[14] = 0;
        m.m_Data[15] = 1;
    }
    int32_t rounded[16];
    for (int i = 0; i < 16; ++i)
        rounded[i] = Round1000(m.m_Data[i]);
    Hash128 matrixHash;
    Feed(matrixHash, rounded, sizeof(rounded));
    Feed(result, matrixHash.u64, 16);
    // One slot serves two meanings: the area's x size for area lights, the range for the others.
    FeedValue(result, d.m_Type == kLightArea ? d.m_AreaSize.x : d.m_Range);
    FeedValue(result, d.m_SpotAngle);
    Feed(result, &d.m_Color, 16);
    FeedValue(result, d.m_Intensity);
    FeedValue(result, d.m_BounceIntensity);
    FeedValue(result, d.m_Shadows.m_Type);
    FeedValue(result, d.m_ColorTemperature);
    const GraphicsSettings* g = GetGraphicsSettingsPtr();
    // Missing graphics settings count as both switches off.
    const uint8_t flags[2] = { uint8_t(g != nullptr && g->GetLightsUseLinearIntensity()), uint8_t(g != nullptr && g->GetLightsUseColorTemperature()) };
    Feed(result, flags, 2);
    const uint8_t zeros[16] = {};
    // Three separate feeds of 4, 4 and 8 bytes; one feed of 16 zeros would give a different hash,
    // because each feed reseeds the next.
    Feed(result, zeros, 4);
    Feed(result, zeros, 4);
    Feed(result, zeros, 8);
    return result;
}

// Appends to the list without clearing it, so the return value counts the lights added here and
// not the list's length.
int CollectGILights(std::vector<Light*>& out, int32_t mask)
{
    int added = 0;
    for (Light& light : GetLightList())
    {
        const SharedLightData& d = light.GetLightData();
        const int32_t stored = d.m_BakingOutput.lightmappingMask;
        // Area lights ignore their stored mask, and a stored 0 stands for 0x10001. With mask 2 an
        // area light passes (0x20002 & 2 is 2) and a light with stored 0 does not (0x10001 & 2 is
        // 0); with mask 1 it is the other way round.
        const int32_t effective = d.m_Type == kLightArea ? 0x20002 : (stored != 0 ? stored : 0x10001);
        // The intensity test is written as a negated comparison so that NaN is rejected as well.
        if (light.IsPersistent() || !light.GetEnabled() || light.GetGameObjectPtr() == nullptr || !light.GetGameObject().IsActive()
            || !(d.m_Intensity > 0) || (effective & mask) == 0)
            continue;
        out.push_back(&light);
        ++added;
    }
    return added;
}

ColorRGBAf GetGILightColor(const Light& light)
{
    const SharedLightData& d = light.GetLightData();
    const float b = d.m_BounceIntensity;
    const GraphicsSettings* g = GetGraphicsSettingsPtr();
    // In linear-intensity mode the final colour is taken as it stands and multiplied by the bounce
    // intensity alone.
    if (g != nullptr && g->GetLightsUseLinearIntensity())
        return ColorRGBAf(d.m_FinalColor.r * b, d.m_FinalColor.g * b, d.m_FinalColor.b * b, d.m_FinalColor.a * b);
    const float i = d.m_Intensity;
    // The factors are multiplied before the conversion: intensity 2, red 0.5 and bounce 1 give
    // 1.0, which stays 1.0, whereas converting 0.5 first and doubling would give about 0.43. Alpha
    // is scaled but not converted.
    return ColorRGBAf(GammaToLinearSpace(i * d.m_Color.r * b), GammaToLinearSpace(i * d.m_Color.g * b), GammaToLinearSpace(i * d.m_Color.b * b),
        i * d.m_Color.a * b);
}

// The factor acts on the tangent, so it shrinks the cone's radius at a given distance, not the
// angle. 90 degrees gives 2 * atan(0.71875), about 1.246 radians or 71.4 degrees.
float GetGISpotInnerAngle(float spotAngleDegrees)
{
    const float half = spotAngleDegrees * 0.5f * 3.14159265358979f / 180.0f;
    return 2.0f * std::atan(std::tan(half) * 0.71875f);
}

// Fills the table on the first call and then returns the same static array, which callers must not
// free. Entries 0 and 1 stay 0 and entry 15 is 1.
const float* GetGILightFalloffTable()
{
    static float s_Table[16] = {};
    static bool s_Made = false;
    if (!s_Made)
    {
        static const float kT[13] = { 0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f, 0.2857143f, 0.25f, 0.2182179f, 0.1889822f,
            0.1611646f, 0.1336306f, 0.1048285f, 0.0714286f };
        // The attenuation takes a squared distance. kT[6] is 0.25, so entry 8 is the attenuation
        // at 0.0625; the distances shrink as the index grows.
        for (int i = 0; i < 13; ++i)
            s_Table[2 + i] = LightAttenuation(kT[i] * kT[i]);
        s_Table[15] = 1.0f;
        s_Made = true;
    }
    return s_Table;
}
