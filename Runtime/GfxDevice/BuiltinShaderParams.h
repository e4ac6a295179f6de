#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"

// Slots the device itself writes.
enum BuiltinVectorSlot
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    kShaderVecStereoScaleOffset = 112,
};

enum BuiltinMatrixSlot
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
};

// Six matrices GPU programs bind by name, in their slot order.
enum BuiltinProgramMatrix
{
    kProgramMatObjectToWorld = 0,
    kProgramMatWorldToObject = 1,
    kProgramMatView = 2,
    kProgramMatInvView = 3,
    kProgramMatProjection = 4,
    kProgramMatViewProj = 5,
};

struct BuiltinVector4
{
    float x, y, z, w;
};

// Five 32-bit words per texture binding; defaults 0, 0, 1, 0, -1.
struct BuiltinTextureValue
{
    int32_t words[5];
};

// The one contiguous block GPU program code reads built-in values from.
struct BuiltinShaderParamValues
{
    BuiltinVector4 vectors[kBuiltinVectorCount];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    BuiltinTextureValue textures[kBuiltinTextureCount];

    BuiltinShaderParamValues() { SetDefaults(); }
    void SetDefaults();

    Matrix4x4f& Matrix(int slot) { return matrices[slot]; }
    const Matrix4x4f& Matrix(int slot) const { return matrices[slot]; }
};
