#pragma once

// The four-lane float elements of animation records and the quaternion algebra
// on them. Quaternions are (x, y, z, w); the product a * b applies b first.

#include <cstdint>

#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

class BlobSerializer;
class BlobSize;

namespace animation
{
// Meta flag of the type-tree nodes of stored math vectors.
constexpr uint32_t kMathVectorMetaFlag = 0x200000;

struct alignas(16) float4
{
    float x, y, z, w;
};

// Four lanes in memory; only x, y and z are stored, the fourth lane has no
// meaning and reads as 0.
struct alignas(16) float3
{
    float x, y, z, w;
};

static_assert(sizeof(float4) == 16 && sizeof(float3) == 16, "math elements are four lanes");

float4 QuatMul(const float4& a, const float4& b);
float4 QuatConjugate(const float4& q);
// Divides by the four-lane length; a zero quaternion becomes the identity.
float4 QuatNormalize(const float4& q);
float Dot4(const float4& a, const float4& b);
} // namespace animation

template<>
struct SerializeTraits<animation::float4>
{
    static const char* GetTypeString() { return "float4"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(animation::float4& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

template<>
struct SerializeTraits<animation::float3>
{
    static const char* GetTypeString() { return "float3"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(animation::float3& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        // The blob layout is the memory layout: all four lanes.
        if constexpr (std::is_same_v<TransferFunction, BlobSerializer> || std::is_same_v<TransferFunction, BlobSize>)
            transfer.Transfer(v.w, "w");
    }
};
