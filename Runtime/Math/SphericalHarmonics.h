#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector.h"

// Nine coefficients per channel, channel-major (red, green, blue); within a
// channel: constant, y, z, x, xy, yz, 3z² − 1, xz, x² − y².
struct SphericalHarmonicsL2
{
    float sh[27];

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbient(const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    // SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC in that order.
    void GetShaderConstants(Vector4f out[7]) const;

    float& Get(int channel, int k) { return sh[channel * 9 + k]; }
    float Get(int channel, int k) const { return sh[channel * 9 + k]; }
};
