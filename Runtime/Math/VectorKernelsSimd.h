/*
 * Supplies the matrix and vector arithmetic from which MakeKernelSet builds a kernel table, with
 * SimdBackend as its template argument. Matrices are column-major floats: one is read whole by
 * Load, or blended by Weighted and then AddWeighted for each further matrix, and the resulting Mat
 * goes to the Transform functions. Those compute in four lanes and finish in Store3, which decides
 * how many floats reach memory. An AVX build swaps in a Mat with two columns per register, while
 * Multiply and Transpose are common to both builds. Both variants add their terms in the same
 * order, so they round alike.
 */
#pragma once

// The SIMD arithmetic of the vector kernels, compiled once per instruction
// set (SSE4.1, AVX2) by the unit that includes it.

#include <immintrin.h>
#include "Runtime/Math/VectorKernelsImpl.h"

namespace
{
    // The unnamed namespace gives each including unit its own SimdBackend, so templates
    // instantiated with it stay separate between units built for different instruction sets. With
    // one shared type the linker could keep the AVX copy for both, and a processor without AVX
    // would then run it.
    struct SimdBackend
    {
        template<int Lane>
        static __m128 Splat(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane)); }

        // Exact touches 12 bytes. The other form also overwrites p[3] with the fourth lane; in
        // tightly packed output that float is the next vertex's x, so vertices must then be
        // written in ascending order and the last one needs Exact.
        template<bool Exact>
        static void Store3(float* p, __m128 v)
        {
            if constexpr (Exact)
            {
                _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
                // movehl brings z down to lane 0, the lane that store_ss writes.
                _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
            }
            else
            {
                _mm_storeu_ps(p, v);
            }
        }

        static void Multiply(const float* a, const float* b, float* out)
        {
            const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
            // Results wait in r until all of b has been read, so out may be the same array as a or
            // b.
            __m128 r[4];
            for (int j = 0; j < 4; ++j)
            {
                // Column j of the product is the sum of a's columns weighted by the four floats of
                // b's column j: j = 3 reads b[12] to b[15] and fills out[12] to out[15].
                const __m128 bj = _mm_loadu_ps(b + j * 4);
                __m128 v = _mm_mul_ps(a0, Splat<0>(bj));
                v = _mm_add_ps(v, _mm_mul_ps(a1, Splat<1>(bj)));
                v = _mm_add_ps(v, _mm_mul_ps(a2, Splat<2>(bj)));
                r[j] = _mm_add_ps(v, _mm_mul_ps(a3, Splat<3>(bj)));
            }
            for (int j = 0; j < 4; ++j)
                _mm_storeu_ps(out + j * 4, r[j]);
        }

        static void Transpose(const float* in, float* out)
        {
            // All sixteen floats are loaded before the first store, so a matrix can be transposed
            // in place.
            __m128 r0 = _mm_loadu_ps(in), r1 = _mm_loadu_ps(in + 4), r2 = _mm_loadu_ps(in + 8), r3 = _mm_loadu_ps(in + 12);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(out, r0);
            _mm_storeu_ps(out + 4, r1);
            _mm_storeu_ps(out + 8, r2);
            _mm_storeu_ps(out + 12, r3);
        }

#if defined(__AVX__)
        // Two columns to a register: blending a skinning matrix takes half
        // the operations; the lanes still see the same multiplies and adds.
        struct Mat
        {
            __m256 c01, c23;
        };

        static Mat Load(const Matrix4x4f* m)
        {
            return Mat{ _mm256_loadu_ps(m->m_Data), _mm256_loadu_ps(m->m_Data + 8) };
        }

        static __m256 Pair(const float* a, const float* b)
        {
            // The cast leaves the upper half undefined; the insert fills it, giving *a in the four
            // low lanes and *b in the four high ones.
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_broadcast_ss(a)), _mm_broadcast_ss(b), 1);
        }

        static __m128 Lo(__m256 v) { return _mm256_castps256_ps128(v); }
        static __m128 Hi(__m256 v) { return _mm256_extractf128_ps(v, 1); }

        // The sum starts from the translation column. ExactLoad changes nothing here, since the
        // broadcasts read just p[0] to p[2].
        template<bool Exact, bool ExactLoad = Exact>
        static void TransformPoint(const Mat& M, const float* p, float* out)
        {
            const __m256 xy = _mm256_mul_ps(M.c01, Pair(p, p + 1));
            __m128 v = _mm_add_ps(Hi(M.c23), Lo(xy));
            v = _mm_add_ps(v, Hi(xy));
            v = _mm_add_ps(v, _mm_mul_ps(Lo(M.c23), _mm_broadcast_ss(p + 2)));
            Store3<Exact>(out, v);
        }

        // Float addition depends on order, so this is not interchangeable with TransformPoint.
        // With a translation of 1 and products 1e8, -1e8 and 0, adding it last gives 1, while
        // starting from it gives 0.
        template<bool Exact, bool ExactLoad = Exact>
        static void TransformPointTranslationLast(const Mat& M, const float* p, float* out)
        {
            const __m256 xy = _mm256_mul_ps(M.c01, Pair(p, p + 1));
            __m128 v = _mm_add_ps(Lo(xy), Hi(xy));
            v = _mm_add_ps(v, _mm_mul_ps(Lo(M.c23), _mm_broadcast_ss(p + 2)));
            Store3<Exact>(out, _mm_add_ps(v, Hi(M.c23)));
        }

        // The fourth column stays out of the sum, so translation does not affect directions.
        template<bool Exact, bool ExactLoad = Exact>
        static void TransformDirection(const Mat& M, const float* d, float* out)
        {
            const __m256 xy = _mm256_mul_ps(M.c01, Pair(d, d + 1));
            __m128 v = _mm_add_ps(Lo(xy), Hi(xy));
            Store3<Exact>(out, _mm_add_ps(v, _mm_mul_ps(Lo(M.c23), _mm_broadcast_ss(d + 2))));
        }

        static Mat Weighted(const Matrix4x4f* m, float w)
        {
            const __m256 ww = _mm256_set1_ps(w);
            const Mat b = Load(m);
            return Mat{ _mm256_mul_ps(b.c01, ww), _mm256_mul_ps(b.c23, ww) };
        }

        // Weights are applied as given and never normalised, so the caller's weights must add up
        // to 1 for a plain blend.
        static void AddWeighted(Mat& acc, const Matrix4x4f* m, float w)
        {
            const __m256 ww = _mm256_set1_ps(w);
            const Mat b = Load(m);
            acc.c01 = _mm256_add_ps(acc.c01, _mm256_mul_ps(b.c01, ww));
            acc.c23 = _mm256_add_ps(acc.c23, _mm256_mul_ps(b.c23, ww));
        }
#else
        struct Mat
        {
            __m128 c[4];
        };

        static Mat Load(const Matrix4x4f* m)
        {
            const float* d = m->m_Data;
            return Mat{ { _mm_loadu_ps(d), _mm_loadu_ps(d + 4), _mm_loadu_ps(d + 8), _mm_loadu_ps(d + 12) } };
        }

        // x, y, z of a vertex field, each in all lanes. Before the last vertex
        // one wide load may read into the next field or vertex.
        template<bool Exact>
        static void Splat3(const float* p, __m128& x, __m128& y, __m128& z)
        {
            // Three single loads stay within the 12 bytes of the field; the wide load also reads
            // p[3], which must be readable memory.
            if constexpr (Exact)
            {
                x = _mm_load1_ps(p);
                y = _mm_load1_ps(p + 1);
                z = _mm_load1_ps(p + 2);
            }
            else
            {
                const __m128 v = _mm_loadu_ps(p);
                x = Splat<0>(v);
                y = Splat<1>(v);
                z = Splat<2>(v);
            }
        }

        template<bool Exact, bool ExactLoad = Exact>
        static void TransformPoint(const Mat& M, const float* p, float* out)
        {
            __m128 x, y, z;
            // Loading and storing are chosen separately: a position followed by other fields can
            // be read wide even where the store must stop after 12 bytes.
            Splat3<ExactLoad>(p, x, y, z);
            __m128 v = _mm_add_ps(M.c[3], _mm_mul_ps(M.c[0], x));
            v = _mm_add_ps(v, _mm_mul_ps(M.c[1], y));
            v = _mm_add_ps(v, _mm_mul_ps(M.c[2], z));
            Store3<Exact>(out, v);
        }

        template<bool Exact, bool ExactLoad = Exact>
        static void TransformPointTranslationLast(const Mat& M, const float* p, float* out)
        {
            __m128 x, y, z;
            Splat3<ExactLoad>(p, x, y, z);
            __m128 v = _mm_mul_ps(M.c[0], x);
            v = _mm_add_ps(v, _mm_mul_ps(M.c[1], y));
            v = _mm_add_ps(v, _mm_mul_ps(M.c[2], z));
            Store3<Exact>(out, _mm_add_ps(v, M.c[3]));
        }

        template<bool Exact, bool ExactLoad = Exact>
        static void TransformDirection(const Mat& M, const float* d, float* out)
        {
            __m128 x, y, z;
            Splat3<ExactLoad>(d, x, y, z);
            __m128 v = _mm_mul_ps(M.c[0], x);
            v = _mm_add_ps(v, _mm_mul_ps(M.c[1], y));
            v = _mm_add_ps(v, _mm_mul_ps(M.c[2], z));
            Store3<Exact>(out, v);
        }

        static Mat Weighted(const Matrix4x4f* m, float w)
        {
            const __m128 ww = _mm_set1_ps(w);
            Mat r = Load(m);
            for (__m128& c : r.c)
                c = _mm_mul_ps(c, ww);
            return r;
        }

        static void AddWeighted(Mat& acc, const Matrix4x4f* m, float w)
        {
            const __m128 ww = _mm_set1_ps(w);
            const Mat b = Load(m);
            for (int k = 0; k < 4; ++k)
                acc.c[k] = _mm_add_ps(acc.c[k], _mm_mul_ps(b.c[k], ww));
        }
#endif
    };
}
