#pragma once

#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class Camera;
class Light;
class Texture;

// What drawing reads of a flare asset.
struct FlareElement
{
    int32_t imageIndex = 0;
    float position = 0;
    float size = 0;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    bool useLightColor = false, rotate = false, zoom = false, fade = false;
};

struct FlareAsset
{
    int32_t texture = 0; // instance ID of a Texture
    int32_t textureLayout = 0;
    bool useFog = false;
    std::vector<FlareElement> elements;
};

struct FlareRecord
{
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    Vector3f position;
    int32_t asset = 0;
    int32_t layerMask = -1;
    int32_t ignoreLayers = -1;
    float brightness = 0;
    float fadeSpeed = 3;
    bool directional = false;
    bool used = true;
};

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "24-byte flare vertices");

// Inputs of one flare's quads.
struct FlareQuadInput
{
    Matrix4x4f view;
    float brightness = 0; // record brightness × visibility
    ColorRGBAf color;
    int32_t textureLayout = 0;
    float fogDensity = 0;
    float twiceNear = 0;
    bool directional = false;
    bool useFog = false;
    bool linear = false;
    Vector3f position;
    float halfTexelX = 0, halfTexelY = 0;
    const FlareElement* elements = nullptr;
    int elementCount = 0;
};

// Texture rectangle (uLow, vLow, uHigh, vHigh) of image `m` in a layout.
void FlareElementRect(int32_t layout, int m, float hx, float hy, float out[4]);
// Four vertices per element.
void BuildFlareQuads(const FlareQuadInput& in, FlareVertex* out);

class FlareManager
{
public:
    // Resolves a flare asset by instance ID; the asset's owner installs it.
    typedef const FlareAsset* (*AssetResolver)(int32_t instanceID);
    // Whether something blocks the ray (origin, unit direction, length, layer mask).
    typedef bool (*Raycast)(const Vector3f& origin, const Vector3f& direction, float length, int32_t layerMask);

    static FlareManager& Get();

    int AddFlare();
    // False for a handle outside the records (negative ones included).
    bool UpdateFlare(int handle, int32_t asset, const Vector3f& position, bool directional, const ColorRGBAf& color, int32_t layerMask,
        int32_t ignoreLayers, float brightness, float fadeSpeed);
    bool DeleteFlare(int handle);

    void AddCamera(int32_t cameraID);
    void RemoveCamera(int32_t cameraID);
    bool HasCamera(int32_t cameraID) const { return m_Visibility.count(cameraID) != 0; }
    // The camera's visibility of a flare; -1 when either is unknown.
    float GetVisibility(int32_t cameraID, int handle) const;

    // Fades every used flare's visibility towards what `camera` sees of it.
    void UpdateVisibility(Camera& camera);
    // Draws the visible flares; the number of draw calls.
    int RenderFlares(Camera& camera, const Matrix4x4f& view);

    const std::vector<FlareRecord>& Records() const { return m_Records; }
    void SetAssetResolver(AssetResolver r) { m_Resolver = r; }
    const FlareAsset* ResolveAsset(int32_t id) const { return m_Resolver != nullptr && id != 0 ? m_Resolver(id) : nullptr; }
    void SetRaycast(Raycast r) { m_Raycast = r; }
    Raycast GetRaycast() const { return m_Raycast; }
    // Back to no records and no cameras.
    void Reset();

private:
    std::vector<FlareRecord> m_Records;
    std::map<int32_t, std::vector<float>> m_Visibility;
    AssetResolver m_Resolver = nullptr;
    Raycast m_Raycast = nullptr;
};

// One visibility step: towards 1 by fadeSpeed × dt, towards 0 at half that rate.
float StepFlareVisibility(float visibility, bool target, float fadeSpeed, float dt);

// Refreshes or drops the light's flare; `handle` is the light's (-1 = none).
void UpdateLightFlare(Light& light, int32_t flareAsset, int32_t& handle);

// The camera component that makes its camera draw the flares: while it is
// active and enabled the camera has a visibility entry per flare.
class FlareLayer : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)
public:
    FlareLayer(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void Awake(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;
    void CleanupBeforeDestroy() override;

private:
    void UpdateRegistration();
    void AddToManager();
    void RemoveFromManager();
    // The camera registered with the flare manager (0: none).
    int32_t m_RegisteredCamera = 0;
};
extern ModuleClassRegistrar gFlareLayerClass;
