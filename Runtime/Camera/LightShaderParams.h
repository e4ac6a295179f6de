#pragma once

#include <cstdint>
#include "Runtime/Math/LightAttenuation.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SphericalHarmonics.h"

class GfxDevice;
class ShaderPropertySheet;
class SharedLightData;
class Texture;
struct ActiveLight;
struct AABB;
struct LightCookie;
struct RectInt;
struct ShaderKeywordSet;

// Where a lit pass records its light values: the device's built-ins, the
// pass's keyword set and its property sheet (may be null: no textures then).
struct LightPassTarget
{
    GfxDevice& device;
    ShaderKeywordSet& keywords;
    ShaderPropertySheet* properties;
};

// The lights of one object's forward base pass.
struct ForwardBaseLights
{
    const ActiveLight* mainLight = nullptr;
    const LightCookie* mainCookie = nullptr;
    float mainMultiplier = 1.0f;
    const ActiveLight* vertexLights[4] = {};
    float vertexOcclusion[4] = { 1, 1, 1, 1 };
    int vertexLightCount = 0;
    float pixelFade = 1.0f;  // P
    float vertexFade = 1.0f; // U
};

// The lights of one vertex-lit draw (up to eight are used).
struct VertexLitLights
{
    const ActiveLight* const* lights = nullptr;
    const float* occlusion = nullptr; // per light; null = all 1
    int count = 0;
};

void SetLightKeywords(const SharedLightData& light, ShaderKeywordSet& keywords);
void SetLightMatrix(const SharedLightData& light, GfxDevice& device);
void SetLightColorAndCookie(const SharedLightData& light, const LightPassTarget& target, const LightCookie* cookie, const Texture* spotDefault,
    const Texture* pointDefault, float multiplier);
void SetupPixelLight(const SharedLightData& light, const LightPassTarget& target, const LightCookie* cookie, const Texture* spotDefault,
    const Texture* pointDefault, float multiplier);
void SetupForwardBaseLights(const ForwardBaseLights& block, const LightPassTarget& target, const Texture* spotDefault, const Texture* pointDefault);
void SetupVertexLitLights(const VertexLitLights& lights, const LightPassTarget& target);
// Folds a light into an object's harmonics as a directional light.
void AddLightToBlock(const AABB& objectBounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
// The rectangle of the current eye, scaled to the viewport, as the device's scissor.
void SetLightScissor(const Rectf* screenRects, bool stereo, const RectInt& viewport, bool offset, GfxDevice& device);
void SetScissorEnabled(bool enabled, const RectInt& rect, GfxDevice& device);

inline int RenderModeScoreBias(int renderMode)
{
    return renderMode == 1 ? 1000 : renderMode == 2 ? -1000 : 0;
}
// The score that orders an object's lights: brightness, falloff, render mode.
float LightScoreForObject(const ActiveLight& light, const Vector3f& objectCenter);
