#pragma once

#include <cstdint>
#include <limits>
#include <vector>
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Rect.h"

// One light as one camera sees it. Holds a counted reference to the light's
// record, released by the ActiveLights that owns it.
struct ActiveLight
{
    SharedLightData* lightData = nullptr;
    int32_t occlusion[2] = { -1, -1 }; // probeOcclusionLightIndex, occlusionMaskChannel
    int32_t lightmappingMask = 0;
    int32_t shadowIndex = -1;
    bool shadowsVisible = false;
    bool onScreen = false;
    int32_t bakeType = kLightBakeRealtime;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool intersectsNear = false, intersectsFar = false;
    AABB bounds;
    Rectf screenRects[2];
    bool stereo = false;
    bool hasCookie = false;
    LightCookie cookie;
    int32_t renderMode = kLightRenderModeAuto;
    int32_t type = kLightPoint;
    Vector4f boundingSphere; // centre, radius
    Vector4f positionRange;  // world position, range
    float luminance = 0;
    bool offScreen = false;
    float fade = 1.0f;
};

enum ActiveLightGroup
{
    kActiveDirectional = 0,
    kActiveOnScreenSpot,
    kActiveOnScreenPoint,
    kActiveOffScreenSpot,
    kActiveOffScreenPoint,
    kActiveLightGroupCount
};

// A camera's culled lights, group after group: directional (main light
// first), on-screen spot, on-screen point, off-screen spot, off-screen point.
class ActiveLights
{
public:
    ActiveLights() = default;
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;
    ~ActiveLights() { Clear(); }

    // Releases every record's reference and zeroes counts and flags.
    void Clear();
    // Takes a reference to the record's light data.
    void Add(const ActiveLight& light, ActiveLightGroup group);

    // Refilling without touching the shared counts of lights that stay: the
    // records' references move to `held` and the list is cleared; each record
    // then appended in place is adopted, taking over the reference `held` has
    // at its index when it is for the same light, else taking one of its
    // own; what `held` keeps at the end is released (after every new
    // reference is taken, so no light is freed while a record names it).
    void DetachReferences(std::vector<SharedLightData*>& held);
    void AdoptLast(ActiveLightGroup group, std::vector<SharedLightData*>& held)
    {
        const size_t index = lights.size() - 1;
        SharedLightData* data = lights.back().lightData;
        if (index < held.size() && held[index] == data)
            held[index] = nullptr;
        else if (data != nullptr)
            data->AddRef();
        CountLast(group);
    }
    static void ReleaseHeld(std::vector<SharedLightData*>& held);

    int Count() const { return int(lights.size()); }
    int GroupBegin(ActiveLightGroup group) const;
    int GroupCount(ActiveLightGroup group) const { return counts[group]; }

    std::vector<ActiveLight> lights;
    int32_t counts[kActiveLightGroupCount] = {};
    bool hasMainLight = false;
    bool hasDirectionalShadows = false;
    bool directionalLightmapBit3 = false;
    bool localLightmapBit3 = false;
    // Per gathered local light: whether it has shadows.
    std::vector<uint8_t> localHasShadows;
    // Index into `lights` of every record that got a shadow index, in shadow-index order.
    std::vector<int32_t> shadowedLights;

private:
    void Reset();
    void CountLast(ActiveLightGroup group)
    {
        ++counts[group];
        const bool bit3 = (lights.back().lightmappingMask & 8) != 0;
        if (group == kActiveDirectional)
            directionalLightmapBit3 |= bit3;
        else
            localLightmapBit3 |= bit3;
    }
};

// Writes the fields a record copies of its light (the rest keep their values).
void FillActiveLightRecord(ActiveLight& record, const SharedLightData& light);

// What light culling needs of the camera and of its shadow culling record.
struct LightCullingInput
{
    const Plane* planes = nullptr;
    int planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector3f position;
    Vector3f forward = Vector3f(0, 0, 1);
    Matrix4x4f viewProjection = Matrix4x4f::identity;
    float nearClip = 0.3f, farClip = 1000.0f;
    // Shadow culling values.
    bool renderShadows = false;
    bool qualityShadows = false;
    float shadowDistance = 0;
    bool sphereFade = false;
    Vector3f fadeCenter;
    float fadeRadius = 0;
};

// A culling callback may append finished records of the given type (spot or
// point) to `records`; the active-light list takes its own references to them.
using LightCullingCallback = void (*)(int lightType, const LightCullingInput& input, std::vector<ActiveLight>& records, void* userData);
void RegisterLightCullingCallback(LightCullingCallback callback, void* userData);
void UnregisterLightCullingCallback(LightCullingCallback callback, void* userData);
// At most 64 callbacks: one more logs "Callback registration failed. Increase kMaxCallback." and is dropped.
bool IsLightCullingCallbackRegistered(LightCullingCallback callback, void* userData);
size_t GetLightCullingCallbackCount();

bool IsLightCullable(const SharedLightData& light, uint32_t cameraCullingMask);
// Index into `lights` of the brightest directional light (× 16 with shadows,
// never a not-important one); -1 for none.
int SelectMainLight(const SharedLightData* const* lights, int count);
// The render settings' sun: among the listed lights' directional ones.
SharedLightData* FindBrightestDirectionalLight(bool cullableOnly);

// Fills `out` with the lights of the light list that can affect the camera.
void CullLights(const LightCullingInput& input, ActiveLights& out);

class Camera;
class CullingResults;
// Light culling of a camera's cull: its planes, view and the quality level's shadow settings.
void CullCameraLights(Camera& camera, CullingResults& results);

// The screen rectangle (0..1) of a spot or point light; false when nothing is on screen.
bool CalculateLightScreenRect(const SharedLightData& light, const Matrix4x4f& viewProjection, const Vector3f& cameraPosition,
    const Vector3f& cameraForward, float nearClip, Rectf& rect);
