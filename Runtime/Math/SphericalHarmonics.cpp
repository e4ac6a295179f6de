/*
 * Gathers ambient and directional light into 27 coefficients and repacks them for a shader. The
 * Add methods accumulate onto what is there, so a fresh sum starts with SetZero, and
 * GetShaderConstants reads the result without changing it.
 */
#include "Runtime/Math/SphericalHarmonics.h"

#include <cstring>

void SphericalHarmonicsL2::SetZero()
{
    std::memset(sh, 0, sizeof(sh));
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < 27; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < 27; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    Get(0, 0) += color.r;
    Get(1, 0) += color.g;
    Get(2, 0) += color.b;
}

// d is used as given and should have unit length; the colour's alpha is ignored.
void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color)
{
    // Basis normalisation and the cosine lobe's convolution factors.
    static const float kBasis[9] = { 0.2820948f, 0.48860252f, 0.48860252f, 0.48860252f, 1.0925485f, 1.0925485f, 0.9461747f, 1.0925485f, 0.54627424f };
    static const float kConvolution[9] = { 0.28209478f, 0.32573497f, 0.32573497f, 0.32573497f, 0.2731371f, 0.2731371f, 0.07884789f, 0.2731371f, 0.13656855f };
    const float y[9] = { 1.0f, d.y, d.z, d.x, d.x * d.y, d.y * d.z, d.z * d.z - 1.0f / 3.0f, d.x * d.z, d.x * d.x - d.y * d.y };
    const float k = 2.956793f;
    const float c[3] = { color.r * k, color.g * k, color.b * k };
    for (int i = 0; i < 9; ++i)
    {
        const float w = (y[i] * kBasis[i]) * kConvolution[i];
        for (int ch = 0; ch < 3; ++ch)
            Get(ch, i) += w * c[ch];
    }
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[7]) const
{
    for (int ch = 0; ch < 3; ++ch)
    {
        // The shader multiplies coefficient 6 by 3z² − 1. The −1 is folded into the constant here
        // and the 3 into the z² factor below: with constant 1 and coefficient 0.2 they become 0.8
        // and 0.6, which at z = 1 add up to 1.4 = 1 + 0.2·2.
        out[ch] = Vector4f(Get(ch, 3), Get(ch, 1), Get(ch, 2), Get(ch, 0) - Get(ch, 6));
        out[3 + ch] = Vector4f(Get(ch, 4), Get(ch, 5), 3.0f * Get(ch, 6), Get(ch, 7));
    }
    out[6] = Vector4f(Get(0, 8), Get(1, 8), Get(2, 8), 1.0f);
}
