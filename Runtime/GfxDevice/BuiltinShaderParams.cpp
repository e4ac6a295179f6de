/*
 * Puts the built-in shader values into a known starting state: zeros, except light positions,
 * stereo scale and two words per texture.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>

void BuiltinShaderParamValues::SetDefaults()
{
    std::memset(vectors, 0, sizeof(vectors));
    for (int i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i] = { 1, 1, 1, 1 };
    vectors[kShaderVecStereoScaleOffset] = { 1, 1, 0, 0 };
    for (Matrix4x4f& m : matrices)
        m.SetZero();
    for (BuiltinTextureValue& t : textures)
        t = { { 0, 0, 1, 0, -1 } };
}
