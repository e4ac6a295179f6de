#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Math/Color.h"

class Light;
class Material;

// The environment cube the kit lights with: size × size × 6 texels of four
// floats, faces +X, -X, +Y, -Y, +Z, -Z, rows top to bottom, linear colour.
bool BuildGIEnvironment(int size, float* cube);
Hash128 HashGIEnvironment();
Hash128 HashSkyMaterial(Material* material);
Hash128 HashGILight(const Light& light);
// Appends the enabled scene lights with intensity above 0 whose lightmapping mask shares a bit with `mask`.
int CollectGILights(std::vector<Light*>& out, int32_t mask);

// One face of 8-bit RGBA (or float RGBA) pixels into the cube's face, linear.
void ConvertGIEnvironmentFace(const uint8_t* rgba, int size, bool gammaSource, float intensity, float* face);
void ConvertGIEnvironmentFace(const float* rgba, int size, bool gammaSource, float intensity, float* face);

// The light colour the kit gets: linear, scaled by intensity and bounce intensity.
ColorRGBAf GetGILightColor(const Light& light);
// 2 · atan(tan(half the angle) · 0.71875), in radians.
float GetGISpotInnerAngle(float spotAngleDegrees);
// Sixteen floats; entries 2 to 14 the engine's attenuation at fixed distances.
const float* GetGILightFalloffTable();
