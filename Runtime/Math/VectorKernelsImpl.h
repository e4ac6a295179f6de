/*
 * Turns a backend's few arithmetic functions into a complete VectorKernelSet. MakeKernelSet
 * instantiates the loops for B and stores their addresses, with one instance per vertex layout, so
 * the layout is decided at compile time and not inside the loops. The vertex and skinning loops
 * count whole vertices, run all but the last with wide memory access allowed, and finish the last
 * with exact access where nothing follows a field. The skinning kernels share one loop and differ
 * only in the function that supplies each vertex's matrix.
 */
#pragma once

// The loops of every vector kernel, written once over an arithmetic backend
// B (scalar or SIMD). Included only by the kernel units; everything here has
// internal linkage so that code built for one instruction set never stands in
// for another unit's copy.

#include <cstring>
#include <type_traits>
#include <utility>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/VectorKernels.h"

namespace
{
namespace kernels
{
    // Only whole vertices inside [begin, end) are processed.
    inline size_t WholeVertices(const void* begin, const void* end, ptrdiff_t stride)
    {
        // A partial vertex at the end is dropped: 50 bytes at stride 20 give 2 vertices. The test
        // below also keeps a zero stride away from the division and turns an empty or reversed
        // range into 0.
        const char* b = static_cast<const char*>(begin);
        const char* e = static_cast<const char*>(end);
        if (stride <= 0 || e <= b)
            return 0;
        return size_t((e - b) / stride);
    }

    template<class B>
    void MultiplyArray(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
    {
        // Pairs are handled in ascending order, so out may be the same array as a or b, but an
        // overlap shifted by an element would feed results into later products.
        for (size_t i = 0; i < count; ++i)
            B::Multiply(a[i].m_Data, b[i].m_Data, out[i].m_Data);
    }

    template<class B>
    void MultiplyArrayWithBase(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // Holds base·a[i] so that out[i] is written once, after both inputs have been read.
            // base is read again for each i and must therefore not lie inside out.
            float t[16];
            B::Multiply(base->m_Data, a[i].m_Data, t);
            B::Multiply(t, b[i].m_Data, out[i].m_Data);
        }
    }

    template<class B>
    void Multiply(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out) { B::Multiply(a->m_Data, b->m_Data, out->m_Data); }

    template<class B>
    void Transpose(const Matrix4x4f* in, Matrix4x4f* out) { B::Transpose(in->m_Data, out->m_Data); }

    template<class B, int Extra, bool Normal, bool Tangent>
    void TransformVertices(const void* inBegin, const void* inEnd, const void* extraBase, const Matrix4x4f* m, void* out,
        int stride, const void* tangentBase)
    {
        // One packed output vertex takes 12 bytes, plus 12 with a normal, Extra, and 16 with a
        // tangent; with all of them and Extra = 8 that is 48 bytes, whatever the input stride is.
        const size_t n = WholeVertices(inBegin, inEnd, stride);
        const typename B::Mat mat = B::Load(m);
        const char* in = static_cast<const char*>(inBegin);
        const char* extra = static_cast<const char*>(extraBase);
        const char* tangent = static_cast<const char*>(tangentBase);
        char* dst = static_cast<char*>(out);
        // Wide stores spill into the next field or vertex, which is written
        // afterwards, and wide loads read into the next input field or vertex:
        // fields with nothing after them are moved exactly in the last vertex.
        auto vertex = [&](size_t i, auto exact) {
            // The flag travels as a type, so it is a compile-time constant that can serve as a
            // template argument below.
            constexpr bool kExact = decltype(exact)::value;
            const size_t offset = i * size_t(stride);
            const float* src = reinterpret_cast<const float*>(in + offset);
            // The first flag governs the store and the second the load. The store must be exact
            // only if position is the whole output vertex, the load whenever no normal follows it
            // in the input. With 8 extra bytes and no normal, the last vertex loads exactly but
            // may store wide, since the extra bytes then overwrite the surplus.
            B::template TransformPoint<kExact && !Normal && Extra == 0 && !Tangent, kExact && !Normal>(mat, src, reinterpret_cast<float*>(dst));
            dst += 12;
            if constexpr (Normal)
            {
                // The normal goes through the same 3×3 part as positions and is not renormalised,
                // so a scaling matrix changes its length.
                B::template TransformDirection<kExact && Extra == 0 && !Tangent, kExact>(mat, src + 3, reinterpret_cast<float*>(dst));
                dst += 12;
            }
            if constexpr (Extra > 0)
            {
                std::memcpy(dst, extra + offset, Extra);
                dst += Extra;
            }
            if constexpr (Tangent)
            {
                const float* t = reinterpret_cast<const float*>(tangent + offset);
                // Exact access is not needed even in the last vertex, because w follows the three
                // components in both input and output. The copy of w must come after this call,
                // which may have written over that place.
                B::template TransformDirection<false>(mat, t, reinterpret_cast<float*>(dst));
                std::memcpy(dst + 12, t + 3, 4);
                dst += 16;
            }
        };
        // Written as i + 1 < n because n is unsigned: n − 1 would wrap round to a huge count when
        // n is 0.
        for (size_t i = 0; i + 1 < n; ++i)
            vertex(i, std::false_type());
        if (n > 0)
            vertex(n - 1, std::true_type());
    }

    template<class B, bool Normal, bool Tangent>
    void TransformSprites(const void* begin, const void* end, const Matrix4x4f* m, void* out, uint32_t color)
    {
        const size_t n = WholeVertices(begin, end, 20);
        const typename B::Mat mat = B::Load(m);
        // Sprites are flat: one normal (−z axis) and one tangent (x axis) for all.
        const float normal[3] = { -m->m_Data[8], -m->m_Data[9], -m->m_Data[10] };
        // Normal and tangent depend only on the matrix, so they are worked out once before the
        // loop. They are not normalised and carry the matrix's scale.
        const float tangent[4] = { m->m_Data[0], m->m_Data[1], m->m_Data[2], -1.0f };
        const char* in = static_cast<const char*>(begin);
        char* dst = static_cast<char*>(out);
        for (size_t i = 0; i < n; ++i, in += 20)
        {
            // The colour follows the position, so its surplus lane is rewritten.
            B::template TransformPoint<false>(mat, reinterpret_cast<const float*>(in), reinterpret_cast<float*>(dst));
            dst += 12;
            if constexpr (Normal)
            {
                std::memcpy(dst, normal, 12);
                dst += 12;
            }
            // The output order is position, normal if present, colour, the two texture
            // coordinates, then tangent if present: 24, 36 or 52 bytes per vertex for the three
            // forms.
            std::memcpy(dst, &color, 4);
            std::memcpy(dst + 4, in + 12, 8);
            dst += 12;
            if constexpr (Tangent)
            {
                std::memcpy(dst, tangent, 16);
                dst += 16;
            }
        }
    }

    // Input and output share one packed layout, so the same offset i * kFloats serves both.
    // matrixOf is called once per vertex and returns the matrix already blended.
    template<class B, int Form, class MatrixOf>
    void SkinLoop(const void* begin, const void* end, void* out, MatrixOf matrixOf)
    {
        constexpr int kFloats = Form == kSkinPosition ? 3 : Form == kSkinPositionNormal ? 6 : 10;
        const size_t n = WholeVertices(begin, end, kFloats * 4);
        const float* in = static_cast<const float*>(begin);
        float* dst = static_cast<float*>(out);
        auto vertex = [&](size_t i, auto exact) {
            constexpr bool kExact = decltype(exact)::value;
            const float* src = in + i * kFloats;
            float* o = dst + i * kFloats;
            const typename B::Mat mat = matrixOf(i);
            // Only the position form has nothing after the position; in the others the normal
            // behind it absorbs a wide load or store.
            B::template TransformPointTranslationLast<kExact && Form == kSkinPosition>(mat, src, o);
            if constexpr (Form >= kSkinPositionNormal)
                B::template TransformDirection<kExact && Form == kSkinPositionNormal>(mat, src + 3, o + 3);
            if constexpr (Form == kSkinPositionNormalTangent)
            {
                B::template TransformDirection<false>(mat, src + 6, o + 6);
                // Must follow the tangent transform, whose store may spill into o[9].
                o[9] = src[9];
            }
        };
        for (size_t i = 0; i + 1 < n; ++i)
            vertex(i, std::false_type());
        if (n > 0)
            vertex(n - 1, std::true_type());
    }

    template<class B, int Form>
    void Skin1(const Matrix4x4f* bones, const void* begin, const void* end, const int32_t* indices, void* out)
    {
        // Indices are used unchecked, so each must name a matrix inside bones.
        SkinLoop<B, Form>(begin, end, out, [&](size_t i) { return B::Load(&bones[indices[i]]); });
    }

    template<class B, int Form>
    void Skin2(const Matrix4x4f* bones, const void* begin, const void* end, const BoneInfluence2* influences, void* out)
    {
        // The matrices are blended first and the vertex is transformed once. Weights 0.75 and 0.25
        // on bones with x translations 4 and 8 give 3 + 2 = 5. Weights are not normalised, so they
        // should sum to 1.
        SkinLoop<B, Form>(begin, end, out, [&](size_t i) {
            const BoneInfluence2& w = influences[i];
            typename B::Mat mat = B::Weighted(&bones[w.boneIndex[0]], w.weight[0]);
            B::AddWeighted(mat, &bones[w.boneIndex[1]], w.weight[1]);
            return mat;
        });
    }

    template<class B, int Form>
    void Skin4(const Matrix4x4f* bones, const void* begin, const void* end, const BoneInfluence4* influences, void* out)
    {
        SkinLoop<B, Form>(begin, end, out, [&](size_t i) {
            const BoneInfluence4& w = influences[i];
            typename B::Mat mat = B::Weighted(&bones[w.boneIndex[0]], w.weight[0]);
            // Slot 0 has started the sum, and the others are added in fixed order to keep the
            // rounding the same. Slots of weight 0 are not skipped, so their bone indices must be
            // valid too.
            for (int k = 1; k < 4; ++k)
                B::AddWeighted(mat, &bones[w.boneIndex[k]], w.weight[k]);
            return mat;
        });
    }

    // Expands to one assignment per index, matching VertexTransformKernelIndex. Entry 14 has 14 %
    // 6 = 2, so 8 extra bytes, and being at least 12 it has both normal and tangent, which is what
    // 8 / 4 + 12 selects.
    template<class B, size_t... I>
    void FillVertexKernels(VertexTransformKernel* table, std::index_sequence<I...>)
    {
        ((table[I] = &TransformVertices<B, int(I % 6) * 4, (I >= 6), (I >= 12)>), ...);
    }

    // The name pointer is stored, not the text, so it must outlive the set, as a string literal
    // does.
    template<class B>
    VectorKernelSet MakeKernelSet(const char* name)
    {
        VectorKernelSet set = {};
        set.name = name;
        set.multiply = &Multiply<B>;
        set.multiplyArray = &MultiplyArray<B>;
        set.multiplyArrayWithBase = &MultiplyArrayWithBase<B>;
        set.transpose = &Transpose<B>;
        FillVertexKernels<B>(set.vertex, std::make_index_sequence<18>());
        set.sprite[0] = &TransformSprites<B, false, false>;
        set.sprite[1] = &TransformSprites<B, true, false>;
        set.sprite[2] = &TransformSprites<B, true, true>;
        // The skin slots follow the values of SkinForm, which the public functions use as the
        // index; renumbering that enum means reordering these.
        set.skin1[0] = &Skin1<B, 0>;
        set.skin1[1] = &Skin1<B, 1>;
        set.skin1[2] = &Skin1<B, 2>;
        set.skin2[0] = &Skin2<B, 0>;
        set.skin2[1] = &Skin2<B, 1>;
        set.skin2[2] = &Skin2<B, 2>;
        set.skin4[0] = &Skin4<B, 0>;
        set.skin4[1] = &Skin4<B, 1>;
        set.skin4[2] = &Skin4<B, 2>;
        return set;
    }
}
}
