/*
 * Routes the public matrix, sprite, skinning and vertex functions to one set of kernels and
 * supplies the portable set itself. ScalarBackend provides the arithmetic, and MakeKernelSet
 * combines it with the shared loops into s_ScalarKernels. The first call to GetActiveVectorKernels
 * settles which set is used, preferring AVX2, then SSE, then scalar, and later calls reuse that
 * choice. Each public function passes its arguments straight on, so the kernels' rules on
 * alignment and overlap fall on the caller.
 */
#include "Runtime/Math/VectorKernels.h"

#include "Runtime/Math/VectorKernelsImpl.h"


namespace
{
    // The portable reference: per-element arithmetic in exactly the order of
    // the SIMD lanes (rows 3 of blended matrices are never needed).
    struct ScalarBackend
    {
        struct Mat
        {
            float m[16];
        };

        static Mat Load(const Matrix4x4f* m)
        {
            Mat r;
            std::memcpy(r.m, m->m_Data, sizeof(r.m));
            return r;
        }

        // Matrices are stored by column: element (row r, column c) is at c * 4 + r. For j = 3 and
        // r = 1, t[13] = a[1]·b[12] + a[5]·b[13] + a[9]·b[14] + a[13]·b[15]. The brackets fix the
        // rounding order and must stay as they are.
        static void Multiply(const float* a, const float* b, float* out)
        {
            // The result is collected in t because out may be a or b; writing directly would
            // overwrite inputs that later columns still need.
            float t[16];
            for (int j = 0; j < 4; ++j)
            {
                const float* bj = b + j * 4;
                for (int r = 0; r < 4; ++r)
                    t[j * 4 + r] = ((a[r] * bj[0] + a[4 + r] * bj[1]) + a[8 + r] * bj[2]) + a[12 + r] * bj[3];
            }
            std::memcpy(out, t, sizeof(t));
        }

        static void Transpose(const float* in, float* out)
        {
            // Needed for transposing in place, where out is the same memory as in.
            float t[16];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    t[r * 4 + c] = in[c * 4 + r];
            std::memcpy(out, t, sizeof(t));
        }

        // The flags have no effect here, since exactly three floats are read and written either
        // way; they are present because the shared loops pass them to whichever backend they use.
        template<bool Exact, bool ExactLoad = Exact>
        static void TransformPoint(const Mat& M, const float* p, float* out)
        {
            const float x = p[0], y = p[1], z = p[2];
            for (int r = 0; r < 3; ++r)
                out[r] = ((M.m[12 + r] + M.m[r] * x) + M.m[4 + r] * y) + M.m[8 + r] * z;
        }

        // Same sum as TransformPoint but with the translation added last, which can round
        // differently, so the two cannot be merged. With translation 16777216 and products 1, −1
        // and 0, adding it first gives 16777215, because 16777216 + 1 rounds back; adding it last
        // gives 16777216.
        template<bool Exact, bool ExactLoad = Exact>
        static void TransformPointTranslationLast(const Mat& M, const float* p, float* out)
        {
            const float x = p[0], y = p[1], z = p[2];
            for (int r = 0; r < 3; ++r)
                out[r] = ((M.m[r] * x + M.m[4 + r] * y) + M.m[8 + r] * z) + M.m[12 + r];
        }

        template<bool Exact, bool ExactLoad = Exact>
        static void TransformDirection(const Mat& M, const float* d, float* out)
        {
            const float x = d[0], y = d[1], z = d[2];
            for (int r = 0; r < 3; ++r)
                out[r] = (M.m[r] * x + M.m[4 + r] * y) + M.m[8 + r] * z;
        }

        // Sets rows 0 to 2 only. Elements 3, 7, 11 and 15 stay unset, so the result is fit for the
        // transform functions above, which do not read them, but not for Multiply.
        static Mat Weighted(const Matrix4x4f* m, float w)
        {
            Mat r;
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 3; ++k)
                    r.m[c * 4 + k] = m->m_Data[c * 4 + k] * w;
            return r;
        }

        // acc must come from Weighted, as this only adds to the rows that function set.
        static void AddWeighted(Mat& acc, const Matrix4x4f* m, float w)
        {
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 3; ++k)
                    acc.m[c * 4 + k] = acc.m[c * 4 + k] + m->m_Data[c * 4 + k] * w;
        }
    };

    const VectorKernelSet s_ScalarKernels = kernels::MakeKernelSet<ScalarBackend>("scalar");

    template<int I>
    void VertexForward(const void* inBegin, const void* inEnd, const void* extraBase, const Matrix4x4f* m, void* out, int stride,
        const void* tangentBase)
    {
        GetActiveVectorKernels().vertex[I](inBegin, inEnd, extraBase, m, out, stride, tangentBase);
    }

}

#define VR_VERTEX_FORWARD_ROW(i) &VertexForward<i>, &VertexForward<i + 1>, &VertexForward<i + 2>, \
    &VertexForward<i + 3>, &VertexForward<i + 4>, &VertexForward<i + 5>
const VertexTransformKernel VertexTransformKernels[18] = {
    VR_VERTEX_FORWARD_ROW(0), VR_VERTEX_FORWARD_ROW(6), VR_VERTEX_FORWARD_ROW(12) };
#undef VR_VERTEX_FORWARD_ROW

const VectorKernelSet& GetScalarVectorKernels()
{
    return s_ScalarKernels;
}

// AVX2 is tried first and SSE second. The function-local static keeps the answer, null included,
// after the first call.
const VectorKernelSet* GetSimdVectorKernels()
{
    static const VectorKernelSet* best = GetAvx2VectorKernels() ? GetAvx2VectorKernels() : GetSseVectorKernels();
    return best;
}

const VectorKernelSet& GetActiveVectorKernels()
{
    static const VectorKernelSet* active = GetSimdVectorKernels() ? GetSimdVectorKernels() : &s_ScalarKernels;
    return *active;
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    GetActiveVectorKernels().multiply(a, b, out);
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    GetActiveVectorKernels().multiplyArray(a, b, out, count);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    GetActiveVectorKernels().multiplyArrayWithBase(base, a, b, out, count);
}

void TransposeMatrix4x4(const Matrix4x4f* in, Matrix4x4f* out)
{
    GetActiveVectorKernels().transpose(in, out);
}


// The sprite index counts the added attributes: 0 for none, 1 for normal, 2 for normal and
// tangent.
void TransformSpriteVertices(const void* begin, const void* end, const Matrix4x4f* m, void* out, uint32_t color)
{
    GetActiveVectorKernels().sprite[0](begin, end, m, out, color);
}

void TransformSpriteVerticesWithNormal(const void* begin, const void* end, const Matrix4x4f* m, void* out, uint32_t color)
{
    GetActiveVectorKernels().sprite[1](begin, end, m, out, color);
}

void TransformSpriteVerticesWithNormalTangent(const void* begin, const void* end, const Matrix4x4f* m, void* out, uint32_t color)
{
    GetActiveVectorKernels().sprite[2](begin, end, m, out, color);
}

// form is used directly as the array index and is not checked, so it must be one of the three
// SkinForm values.
void SkinVertices1Bone(const Matrix4x4f* bones, const void* begin, const void* end, const int32_t* boneIndices, void* out, SkinForm form)
{
    GetActiveVectorKernels().skin1[form](bones, begin, end, boneIndices, out);
}

void SkinVertices2Bones(const Matrix4x4f* bones, const void* begin, const void* end, const BoneInfluence2* influences, void* out, SkinForm form)
{
    GetActiveVectorKernels().skin2[form](bones, begin, end, influences, out);
}

void SkinVertices4Bones(const Matrix4x4f* bones, const void* begin, const void* end, const BoneInfluence4* influences, void* out, SkinForm form)
{
    GetActiveVectorKernels().skin4[form](bones, begin, end, influences, out);
}
