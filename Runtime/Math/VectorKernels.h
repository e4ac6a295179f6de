#pragma once

#include <cstddef>
#include <cstdint>

struct Matrix4x4f;

// Batched matrix and vertex loops. Every kernel exists as a portable scalar
// reference and as an x86 SIMD version chosen once at run time; both perform
// the same multiplies and adds in the same order (each rounded on its own,
// never fused), so they give the same bits on every host.

// out = a·b; column j = ((a.col0·b0j + a.col1·b1j) + a.col2·b2j) + a.col3·b3j.
// out may alias a or b.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = (base·a[i])·b[i].
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
void TransposeMatrix4x4(const Matrix4x4f* in, Matrix4x4f* out);

// Vertex transforms: whole vertices between begin and end (stride bytes
// apart) are transformed into a packed output of position, normal (normal
// forms), the extra bytes copied from extraBase (same stride) and the tangent
// read from tangentBase (tangent forms, w kept). Every pointer needs 4-byte
// alignment, and the output must not overlap the inputs.
typedef void (*VertexTransformKernel)(const void* inBegin, const void* inEnd, const void* extraBase, const Matrix4x4f* m,
    void* out, int stride, const void* tangentBase);
// Index = extraBytes/4 + 6 for the normal form or + 12 for the form with
// normal and tangent.
extern const VertexTransformKernel VertexTransformKernels[18];
inline int VertexTransformKernelIndex(int extraBytes, bool normal, bool tangent)
{
    return extraBytes / 4 + (tangent ? 12 : normal ? 6 : 0);
}

// Sprite vertices: position then two texture coordinates (20-byte stride).
void TransformSpriteVertices(const void* begin, const void* end, const Matrix4x4f* m, void* out, uint32_t color);
void TransformSpriteVerticesWithNormal(const void* begin, const void* end, const Matrix4x4f* m, void* out, uint32_t color);
void TransformSpriteVerticesWithNormalTangent(const void* begin, const void* end, const Matrix4x4f* m, void* out, uint32_t color);

// Skinning: packed vertices of position (12 bytes), + normal (24), + tangent
// (40). The output must not overlap the input.
enum SkinForm { kSkinPosition = 0, kSkinPositionNormal = 1, kSkinPositionNormalTangent = 2 };
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
struct BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};
void SkinVertices1Bone(const Matrix4x4f* bones, const void* begin, const void* end, const int32_t* boneIndices, void* out, SkinForm form);
void SkinVertices2Bones(const Matrix4x4f* bones, const void* begin, const void* end, const BoneInfluence2* influences, void* out, SkinForm form);
void SkinVertices4Bones(const Matrix4x4f* bones, const void* begin, const void* end, const BoneInfluence4* influences, void* out, SkinForm form);

// One implementation of every kernel; the public functions above forward to
// the best one this processor supports.
struct VectorKernelSet
{
    const char* name;
    void (*multiply)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*);
    void (*multiplyArray)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*, size_t);
    void (*multiplyArrayWithBase)(const Matrix4x4f*, const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*, size_t);
    void (*transpose)(const Matrix4x4f*, Matrix4x4f*);
    VertexTransformKernel vertex[18];
    void (*sprite[3])(const void*, const void*, const Matrix4x4f*, void*, uint32_t);
    void (*skin1[3])(const Matrix4x4f*, const void*, const void*, const int32_t*, void*);
    void (*skin2[3])(const Matrix4x4f*, const void*, const void*, const BoneInfluence2*, void*);
    void (*skin4[3])(const Matrix4x4f*, const void*, const void*, const BoneInfluence4*, void*);
};

const VectorKernelSet& GetScalarVectorKernels();
// Each SIMD version, null when this processor lacks its instructions.
const VectorKernelSet* GetSseVectorKernels();
const VectorKernelSet* GetAvx2VectorKernels();
// Null when the processor (or the build's architecture) has no SIMD version.
const VectorKernelSet* GetSimdVectorKernels();
const VectorKernelSet& GetActiveVectorKernels();
