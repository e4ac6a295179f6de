#pragma once

#include <cstdint>
#include <map>
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class Camera;
class GfxDevice;
class RenderTexture;
class Shader;
class SharedLightData;
namespace ShaderFX
{
struct ShaderPassState;
}

// What shadow code needs of a camera, taken once so workers never touch it.
struct ShadowCullData
{
    Matrix4x4f cameraToWorld, clipToWorld, worldToClip, worldToClipFull, shadowProjection;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector3f cameraPosition, viewDirection;
    float pixelWidth = 0, pixelHeight = 0;
    bool orthographic = false;
    float orthographicSize = 0;
    float shadowFarPlaneDistance = 0;
    // The frustum with its far plane at the far clip, and at the shadow distance.
    Plane cameraPlanes[6];
    Plane shadowPlanes[6];
    Vector3f fadeCenter;
    float fadeRadius = 0, fadeRadiusSquared = 0;
    bool sphereFade = false;
    float shadowDistance = 0, projectionNear = 0, projectionFar = 0, nearClip = 0, farClip = 0;
    float fieldOfView = 0, aspect = 1, shadowDistanceFraction = 0;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
};

void SetupShadowCullData(Camera& camera, bool sphereFade, float shadowDistance, ShadowCullData& out);
// (fade centre, 1 for sphere fade) and the distances the fade runs over.
void GetShadowFade(const ShadowCullData& data, Vector4f& centerAndType, float& shadowDistance, float& fadeDistance);
// The _LightShadowData value: 1 - strength, then the fade's scale and offset.
Vector4f CalculateLightShadowData(float farClip, float shadowStrength, float shadowDistance, float fadeDistance);
// True when the whole box lies on the negative side of the plane.
bool AABBBehindPlane(const AABB& box, const Plane& plane);
// Whether a receiver's bounds lie within the shadow distance.
bool IsShadowReceiverInRange(const ShadowCullData& data, const AABB& bounds);

constexpr int kMaxShadowCascades = 4;

// Split distances and fractions of `count` cascades; entries past the count
// continue the last one by 1 %.
void ComputeCascadeSplits(int count, float nearPlane, float shadowDistance, float split2, const Vector3f& split4, float distances[5],
    float fractions[5]);

struct ShadowMapSizeInput
{
    int lightType = 1;
    float cameraPixelWidth = 0, cameraPixelHeight = 0;
    float extentX = 1, extentY = 1; // of the light's screen rectangle
    int resolutionShift = 0;
    int customResolution = -1;
    bool bigMemory = true;
    int maxRenderBufferSize = 8192;
    int maxCubeMapSize = 8192;
};
int NextPowerOfTwo(int v);
int CalculateShadowMapSize(const ShadowMapSizeInput& input);

// One cascade, cube face or spot frustum of a shadow map.
struct ShadowCascade
{
    bool valid = false;
    Matrix4x4f lightView, lightProjection, worldToShadow;
    Vector3f sphereCentre;
    float sphereRadius = -1e9f;
    float texelSize[2] = {};
    float nearDistance = 0, farDistance = 0;
    float lightNear = 0, lightFar = 0;
};

// The light values shadow set-up reads (a light's render data, or a test's).
struct ShadowLightParams
{
    int type = 1;
    float range = 10;
    int shadowType = 1;
    float bias = 0.05f, normalBias = 0.4f, shadowNearPlane = 0.2f;
    float spotAngle = 30;
    // The map's resolution level (-1: the quality level's) and a size in pixels (below 1: none).
    int resolution = -1, customResolution = -1;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    // The light's record, for its command buffers at the shadow events; none for a test's values.
    const SharedLightData* data = nullptr;
};

// Shadow-pass masks of the light events: cube faces, cascades, the spot map.
constexpr uint32_t kShadowPassCubeFaces = 63, kShadowPassCascades = 960, kShadowPassSpot = 1024;
constexpr uint32_t ShadowPassCascade(int cascade)
{
    return 64u << cascade;
}
enum LightEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap,
    kLightEventBeforeScreenspaceMask,
    kLightEventAfterScreenspaceMask,
    kLightEventBeforeShadowMapPass,
    kLightEventAfterShadowMapPass,
};
// Runs the light's command buffers of `event` whose masks share a bit with `mask`.
void ExecuteLightEvent(const SharedLightData* light, int event, uint32_t mask, ShaderFX::ShaderPassState& passState);

struct ShadowSetupSettings
{
    int projectionMode = 1; // 1 stable fit, 0 close fit
    int cascadeCount = 1;
    float split2 = 1.0f / 3.0f;
    Vector3f split4 = Vector3f(0.0666667f, 0.2f, 0.4666667f);
    float nearPlaneOffset = 3;
    int width = 1024, height = 1024;
    bool reversedDepth = false;
};

// Everything about one light's shadow map: size, cascades and their matrices.
struct ShadowMapSetup
{
    ShadowLightParams light;
    int width = 0, height = 0;
    bool isCube = false;
    int cascadeCount = 1, atlasColumns = 1, atlasRows = 1, cascadeWidth = 0, cascadeHeight = 0;
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    MinMaxAABB receiverBounds;
    ShadowCascade cascades[6];
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    Vector4f cullingSpheres[kMaxShadowCascades];
    // The camera's replacement shader, when it renders with one: its subshader
    // that the tag picks for a material draws that material's casters, and a
    // material it picks none for casts nothing.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
};

// Fills the set-up's matrices for the receivers in `receivers` seen by the
// camera of `cull`; false when the light gets no shadow map (a far clip not
// beyond the near clip, a light of zero or no finite range, receiver bounds
// that are empty or not finite).
bool SetupShadowMapMatrices(const ShadowCullData& cull, const ShadowSetupSettings& settings, const MinMaxAABB& receivers,
    ShadowMapSetup& out);
// The ten-plane (at most) volume of shadow casters that can throw shadows into a frustum.
int CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
    bool directional, const Vector3f& lightVector, Plane out[10], const bool skip[6], float nearFraction, float farFraction);

// Shadow keyword helpers over the pass state's built-in keyword bits.
void SetShadowKeywords(ShaderFX::ShaderPassState& state, int lightType, int shadowType, int projectionMode, bool screenSpace, bool softAllowed);
void ClearShadowKeywords(ShaderFX::ShaderPassState& state);
// The cascade built-ins; "SHADOWS_SINGLE_CASCADE" below two cascades.
void SetCascadeShaderParams(GfxDevice& device, ShaderFX::ShaderPassState& state, const Matrix4x4f worldToShadow[4], int cascadeCount,
    const float splitDistances[5], const Vector4f spheres[4]);

// A camera render's shadow maps by light, so later passes reuse them.
class CameraShadowCache
{
public:
    struct Entry
    {
        RenderTexture* shadowMap = nullptr;
        Matrix4x4f worldToShadow[4];
        Vector4f a;
        int32_t b = 0;
        Vector4f c[4];
        int32_t d = 0;
    };
    CameraShadowCache() = default;
    CameraShadowCache(const CameraShadowCache&) = delete;
    CameraShadowCache& operator=(const CameraShadowCache&) = delete;
    ~CameraShadowCache() { Clear(); }

    const Entry* Find(int32_t lightKey) const;
    // The first entry of a key stays; a later one is discarded.
    void Insert(const Entry& entry, int32_t lightKey);
    // Gives every shadow map back to the temporary pool.
    void Clear();
    size_t GetCount() const { return m_Entries.size(); }

private:
    std::map<int32_t, Entry> m_Entries;
};

class RenderNodeQueue;
struct RenderNode;

// A node that casts into a shadow map, with the cascades it may touch.
struct ShadowCaster
{
    uint32_t nodeIndex;
    uint32_t cascadeMask;
};

// One caster draw's 64-bit order: two-sided, shader variant, mesh, then
// sub-mesh and coarse depth front to back.
uint64_t ShadowCasterSortKey(const RenderNode& node, uint32_t variantKey, int subMesh, float clipDepth);

// Directional and spot maps are depth textures read as stored depth (the
// receivers compare and filter in the shader, so no comparison sampling).
constexpr int kShadowMapDepthFormat = 1;
// The render-texture format of a light type's map: depth, or for a point light
// the first float format the device renders (-1: none, no shadows).
int ShadowMapFormat(int lightType);

// Draws the casters into a temporary "Shadowmap" texture, each cascade, cube
// face or spot frustum with its own matrices; null when no texture could be made.
RenderTexture* RenderShadowMap(const ShadowMapSetup& setup, const RenderNodeQueue& queue, const ShadowCaster* casters, size_t casterCount,
    ShaderFX::ShaderPassState& passState);

// Collects a directional light's shadow map into a screen-sized "Screenspace
// ShadowMap" mask for the camera; null (after a warning given once) when the
// graphics settings have no screen-space shadows shader. The shadow map goes
// back to the pool either way. `light`'s command buffers run around the mask.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, RenderTexture* shadowMap, int shadowType, int projectionMode,
    ShaderFX::ShaderPassState& passState, const SharedLightData* light = nullptr);
// Whether the quality level lets soft shadows be filtered softly: its
// shadows setting above hard only and a shadow distance.
bool SoftShadowsAllowed();
class Shader;
// The collector's pass for a light's shadow type (2: soft) and the camera's
// projection: the pass tagged "PCF_5x5" for soft shadows when allowed, the
// "FORCE_INV_PROJECTION_IN_PS" ones for a custom projection that is not
// affine, pass 0 otherwise or when the shader has no such pass.
int ScreenSpaceShadowsPass(const Shader& collector, bool customProjection, const Matrix4x4f& projection, int shadowType);
// Forgets the collector material (graphics shutdown).
void CleanupScreenSpaceShadows();
// Whether shadows are drawn at all (quality level, device); with `forceCheck`
// a zero shadow distance also says no.
bool CameraNeedsShadowDepthTexture(bool forceCheck);
// Whether directional shadows are collected in screen space: the tier's
// cascaded shadows and the collector shader's setting are both on.
bool ScreenSpaceShadowsEnabled();
