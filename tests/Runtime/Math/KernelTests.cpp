/*
 * Feeds random data to the vector kernels and compares the SIMD sets byte for byte with the scalar
 * set, so a SIMD kernel has to reproduce the scalar rounding and not merely come close. Kernels
 * are reached through tables of function pointers indexed by form, and many of them write to heap
 * blocks of exactly the needed size. Further tests fix the rules for aliased operands, empty
 * ranges, bytes passed through unchanged and incomplete trailing vertices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/VectorKernels.h"

namespace
{
    // The seed is fixed but the generator is shared, so the values a test draws depend on which
    // tests drew before it. Running one test alone gives it other data than a full run.
    std::mt19937 g_Rng(1234);

    float RandomFloat() { return std::uniform_real_distribution<float>(-10.0f, 10.0f)(g_Rng); }

    // Fills the last row and column too, so the matrices are not affine and a kernel that assumes
    // 0, 0, 0, 1 there would differ.
    Matrix4x4f RandomMatrix()
    {
        Matrix4x4f m;
        for (float& f : m.m_Data)
            f = RandomFloat();
        return m;
    }

    std::vector<float> RandomFloats(size_t n)
    {
        std::vector<float> v(n);
        for (float& f : v)
            f = RandomFloat();
        return v;
    }

    // Each kernel writes into an exactly sized heap block so that the address
    // sanitizer catches a byte written or read past either end.
    struct Exact
    {
        // A zero size still allocates one byte, as for the extra block with one vertex and no
        // extra bytes. The common fill makes two output blocks start out equal, so a byte that
        // only one kernel writes shows up in the comparison.
        explicit Exact(size_t bytes) : data(new char[bytes ? bytes : 1]), size(bytes) { std::memset(data, 0xCD, size); }
        ~Exact() { delete[] data; }
        char* data;
        size_t size;
    };

    // Every SIMD version this host can run, each checked against the scalar
    // reference.
    std::vector<const VectorKernelSet*> SimdSets()
    {
        std::vector<const VectorKernelSet*> sets;
        // A null set is one the host cannot run. The order matters: BestSimdVersionIsActive takes
        // the last entry as the best, so a stronger set belongs at the end.
        for (const VectorKernelSet* k : { GetSseVectorKernels(), GetAvx2VectorKernels() })
            if (k)
                sets.push_back(k);
        return sets;
    }

    // Adds the scalar set for rules that it must obey as well. It comes last, so back() means
    // something else here than in SimdSets.
    std::vector<const VectorKernelSet*> AllSets()
    {
        std::vector<const VectorKernelSet*> sets = SimdSets();
        sets.push_back(&GetScalarVectorKernels());
        return sets;
    }
}

TEST(VectorKernels, BestSimdVersionIsActive)
{
    // Must stop the test when no SIMD set is available, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(SimdSets().empty());
    // Compares addresses, so the getters have to hand out the same object on each call.
    EXPECT_EQ(&GetActiveVectorKernels(), SimdSets().back());
}

TEST(VectorKernels, MatrixProductsMatchScalarBitForBit)
{
    const VectorKernelSet& scalar = GetScalarVectorKernels();
    for (const VectorKernelSet* simd : SimdSets())
    {
        // The odd counts leave a remainder for a kernel that takes two matrices at a time.
        for (size_t count : { 1u, 2u, 7u })
        {
            std::vector<Matrix4x4f> a(count), b(count), base(1, RandomMatrix());
            for (size_t i = 0; i < count; ++i)
            {
                a[i] = RandomMatrix();
                b[i] = RandomMatrix();
            }
            std::vector<Matrix4x4f> r1(count), r2(count);
            scalar.multiplyArray(a.data(), b.data(), r1.data(), count);
            simd->multiplyArray(a.data(), b.data(), r2.data(), count);
            // Comparing bytes is stricter than comparing floats: it also tells -0 from +0.
            EXPECT_EQ(0, std::memcmp(r1.data(), r2.data(), count * sizeof(Matrix4x4f)));
            scalar.multiplyArrayWithBase(base.data(), a.data(), b.data(), r1.data(), count);
            simd->multiplyArrayWithBase(base.data(), a.data(), b.data(), r2.data(), count);
            EXPECT_EQ(0, std::memcmp(r1.data(), r2.data(), count * sizeof(Matrix4x4f)));
            scalar.transpose(&a[0], &r1[0]);
            simd->transpose(&a[0], &r2[0]);
            EXPECT_EQ(0, std::memcmp(&r1[0], &r2[0], sizeof(Matrix4x4f)));
        }
    }
}

TEST(VectorKernels, ProductAliasesEitherOperandAndKeepsIdentityExact)
{
    for (const VectorKernelSet* k : AllSets())
    {
        Matrix4x4f a = RandomMatrix(), b = RandomMatrix(), expected;
        // The reference product goes to a separate matrix. The two calls below then write over the
        // left and the right operand, which fails if a kernel stores a result element before it
        // has read the inputs that later elements need.
        k->multiply(&a, &b, &expected);
        Matrix4x4f x = a;
        k->multiply(&x, &b, &x);
        EXPECT_EQ(0, std::memcmp(&x, &expected, sizeof(x))) << k->name;
        Matrix4x4f y = b;
        k->multiply(&a, &y, &y);
        EXPECT_EQ(0, std::memcmp(&y, &expected, sizeof(y))) << k->name;
        Matrix4x4f left, right;
        // With finite elements the products with 0 add nothing to the product with 1, so the other
        // operand must come back bit for bit.
        k->multiply(&Matrix4x4f::identity, &a, &left);
        k->multiply(&a, &Matrix4x4f::identity, &right);
        EXPECT_EQ(0, std::memcmp(&left, &a, sizeof(a))) << k->name;
        EXPECT_EQ(0, std::memcmp(&right, &a, sizeof(a))) << k->name;
    }
}

TEST(VectorKernels, EmptyArraysTouchNothing)
{
    for (const VectorKernelSet* k : AllSets())
    {
        k->multiplyArray(nullptr, nullptr, nullptr, 0);
        k->multiplyArrayWithBase(&Matrix4x4f::identity, nullptr, nullptr, nullptr, 0);
        float v = 1.0f;
        // Begin equals end, so no vertex is read and the null output is not touched. That is why
        // stride 12 will do even for the forms with a normal, which otherwise take 24.
        for (VertexTransformKernel f : k->vertex)
            f(&v, &v, &v, &Matrix4x4f::identity, nullptr, 12, &v);
        k->skin4[2](&Matrix4x4f::identity, &v, &v, nullptr, nullptr);
        k->sprite[2](&v, &v, &Matrix4x4f::identity, nullptr, 0);
    }
}

// Every one of the 18 vertex forms, odd vertex counts and strides that leave
// no slack after the last vertex's own fields.
TEST(VectorKernels, VertexTransformsMatchScalarAtBufferEnds)
{
    const VectorKernelSet& scalar = GetScalarVectorKernels();
    for (const VectorKernelSet* simd : SimdSets())
    {
        const Matrix4x4f m = RandomMatrix();
        for (int index = 0; index < 18; ++index)
        {
            // The index is extra / 4, plus 6 with a normal, plus 6 more with a tangent. Index 15
            // thus means 12 extra bytes, normal and tangent: stride 24 and 24 + 12 + 16 = 52
            // output bytes.
            const int extra = (index % 6) * 4;
            const bool normal = index >= 6, tangent = index >= 12;
            const int stride = 12 + (normal ? 12 : 0);
            const int outSize = stride + extra + (tangent ? 16 : 0);
            ASSERT_EQ(VertexTransformKernelIndex(extra, normal, tangent), index);
            for (size_t n : { 1u, 3u, 8u })
            {
                // ext is longer than the ex block by the rest of the last stride. The copy below
                // is limited by ex.size and takes only the front part.
                std::vector<float> pos = RandomFloats(n * stride / 4), ext = RandomFloats((n * stride + extra) / 4), tan = RandomFloats(n * stride / 4);
                // The extra bytes of the last vertex end the extra block.
                Exact in(n * stride), ex((n - 1) * stride + extra), tg(n * stride), out1(n * outSize), out2(n * outSize);
                std::memcpy(in.data, pos.data(), in.size);
                std::memcpy(ex.data, ext.data(), ex.size);
                std::memcpy(tg.data, tan.data(), tg.size);
                // The tangent is read as 16 bytes: keep it inside its block.
                const char* tangentBase = tangent ? tg.data + (stride - 16) : nullptr;
                // One stride steps through vertices, extra bytes and tangents alike. With stride
                // 24 the tangent starts at byte 8 of its block, so the last 16-byte read ends
                // exactly at n * 24.
                scalar.vertex[index](in.data, in.data + in.size, ex.data, &m, out1.data, stride, tangentBase);
                simd->vertex[index](in.data, in.data + in.size, ex.data, &m, out2.data, stride, tangentBase);
                ASSERT_EQ(0, std::memcmp(out1.data, out2.data, out1.size)) << "form " << index << " count " << n;
                // The extra bytes and the tangent's w pass through unchanged.
                const char* last = out2.data + (n - 1) * outSize;
                // An output vertex holds the transformed fields, then the extra bytes, then the
                // tangent. With extra 0 this compares nothing and passes.
                EXPECT_EQ(0, std::memcmp(last + stride, ex.data + (n - 1) * stride, extra));
                if (tangent)
                {
                    EXPECT_EQ(0, std::memcmp(last + outSize - 4, tangentBase + (n - 1) * stride + 12, 4));
                }
            }
        }
    }
}

TEST(VectorKernels, PositionOnlyWithEightExtraBytesWritesTwentyBytesAVertex)
{
    const Matrix4x4f m = Matrix4x4f().SetTranslate(Vector3f(1, 2, 3));
    const float in[2][3] = { { 1, 1, 1 }, { 2, 2, 2 } };
    const uint32_t extra[2][3] = { { 0x11111111, 0x22222222, 0 }, { 0x33333333, 0x44444444, 0 } };
    // Two vertices of 12 + 8 bytes fill 40 of the 44 bytes. The last four keep their fill and
    // reveal a kernel that stores more than 20 bytes for a vertex.
    unsigned char out[44];
    std::memset(out, 0xEE, sizeof(out));
    // The stride of 12 also applies to the extra rows, of which only the first 8 bytes are copied.
    // The second vertex starts at byte 20, with (2, 2, 2) + (1, 2, 3) = (3, 4, 5), and its extra
    // bytes start at 32.
    VertexTransformKernels[VertexTransformKernelIndex(8, false, false)](in, in + 2, extra, &m, out, 12, nullptr);
    float p[3];
    std::memcpy(p, out + 20, sizeof(p));
    EXPECT_EQ(Vector3f(p[0], p[1], p[2]), Vector3f(3, 4, 5));
    EXPECT_EQ(0, std::memcmp(out + 32, extra[1], 8));
    EXPECT_EQ(out[40], 0xEE);
}

TEST(VectorKernels, SpriteKernelsMatchScalar)
{
    const VectorKernelSet& scalar = GetScalarVectorKernels();
    for (const VectorKernelSet* simd : SimdSets())
    {
        const Matrix4x4f m = RandomMatrix();
        // Output bytes per vertex by form, made from 20 bytes of input. In form 2 the last 16 of
        // the 52 bytes, from offset 36, are the tangent.
        const int outSizes[3] = { 24, 36, 52 };
        for (int form = 0; form < 3; ++form)
        {
            for (size_t n : { 1u, 5u })
            {
                std::vector<float> v = RandomFloats(n * 5);
                Exact in(n * 20), out1(n * outSizes[form]), out2(n * outSizes[form]);
                std::memcpy(in.data, v.data(), in.size);
                scalar.sprite[form](in.data, in.data + in.size, &m, out1.data, 0xAABBCCDD);
                simd->sprite[form](in.data, in.data + in.size, &m, out2.data, 0xAABBCCDD);
                ASSERT_EQ(0, std::memcmp(out1.data, out2.data, out1.size)) << form;
                if (form == 2)
                {
                    float t[4];
                    std::memcpy(t, out2.data + 36, sizeof(t));
                    EXPECT_EQ(t[3], -1.0f);
                    // The tangent's x is element 0 of the matrix exactly. RandomMatrix does not
                    // give unit axes, so a kernel that normalized the tangent would fail.
                    EXPECT_EQ(t[0], m.m_Data[0]);
                }
            }
        }
    }
}

TEST(VectorKernels, SkinningMatchesScalarForAllBoneCountsAndForms)
{
    const VectorKernelSet& scalar = GetScalarVectorKernels();
    for (const VectorKernelSet* simd : SimdSets())
    {
        std::vector<Matrix4x4f> bones(6);
        for (Matrix4x4f& b : bones)
            b = RandomMatrix();
        std::uniform_int_distribution<int32_t> pick(0, 5);
        // Floats per vertex: a position, then a normal, then a four-component tangent. Skinning
        // keeps this layout, so the output blocks are as large as the input.
        const int floats[3] = { 3, 6, 10 };
        for (int form = 0; form < 3; ++form)
        {
            for (size_t n : { 1u, 4u, 9u })
            {
                std::vector<float> v = RandomFloats(n * floats[form]);
                std::vector<int32_t> idx(n);
                std::vector<BoneInfluence2> w2(n);
                std::vector<BoneInfluence4> w4(n);
                for (size_t i = 0; i < n; ++i)
                {
                    idx[i] = pick(g_Rng);
                    // The weights are arbitrary, may be negative and need not add up to 1, and a
                    // bone may occur twice in one vertex. The sets must agree even then. The
                    // indices stay within the six bones.
                    w2[i] = { { RandomFloat(), RandomFloat() }, { pick(g_Rng), pick(g_Rng) } };
                    w4[i] = { { RandomFloat(), RandomFloat(), RandomFloat(), RandomFloat() }, { pick(g_Rng), pick(g_Rng), pick(g_Rng), pick(g_Rng) } };
                }
                Exact in(n * floats[form] * 4), a(in.size), b(in.size);
                std::memcpy(in.data, v.data(), in.size);
                const char* end = in.data + in.size;
                scalar.skin1[form](bones.data(), in.data, end, idx.data(), a.data);
                simd->skin1[form](bones.data(), in.data, end, idx.data(), b.data);
                ASSERT_EQ(0, std::memcmp(a.data, b.data, a.size)) << "1 bone, form " << form;
                scalar.skin2[form](bones.data(), in.data, end, w2.data(), a.data);
                simd->skin2[form](bones.data(), in.data, end, w2.data(), b.data);
                ASSERT_EQ(0, std::memcmp(a.data, b.data, a.size)) << "2 bones, form " << form;
                scalar.skin4[form](bones.data(), in.data, end, w4.data(), a.data);
                simd->skin4[form](bones.data(), in.data, end, w4.data(), b.data);
                ASSERT_EQ(0, std::memcmp(a.data, b.data, a.size)) << "4 bones, form " << form;
                if (form == 2)
                {
                    // Float 9 of the first vertex is the tangent's w, which skinning must copy and
                    // not transform.
                    EXPECT_EQ(0, std::memcmp(b.data + 36, in.data + 36, 4)) << "tangent w";
                }
            }
        }
    }
}

TEST(VectorKernels, TwoBonesWithWeightsOneZeroEqualOneBone)
{
    std::vector<Matrix4x4f> bones = { RandomMatrix(), RandomMatrix() };
    std::vector<float> v = RandomFloats(10);
    const int32_t index = 1;
    // The first weight belongs to bone 1, the one the single-bone call uses. Blending gives 1 *
    // bone 1 + 0 * bone 0, which is exact for finite matrices, so the results can be compared as
    // bytes.
    const BoneInfluence2 w = { { 1.0f, 0.0f }, { 1, 0 } };
    float a[10], b[10];
    SkinVertices1Bone(bones.data(), v.data(), v.data() + 10, &index, a, kSkinPositionNormalTangent);
    SkinVertices2Bones(bones.data(), v.data(), v.data() + 10, &w, b, kSkinPositionNormalTangent);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof(a)));
}

TEST(VectorKernels, PartialTrailingVertexIsIgnored)
{
    for (const VectorKernelSet* k : AllSets())
    {
        // 1.5 vertices of position and normal: only the whole one is written.
        Exact in(36), out(24);
        std::vector<float> v = RandomFloats(9);
        std::memcpy(in.data, v.data(), in.size);
        // 36 bytes at stride 24 leave 12 over. A loop that runs until it reaches the end pointer
        // would start a second vertex and write past the 24-byte output.
        k->vertex[VertexTransformKernelIndex(0, true, false)](in.data, in.data + in.size, nullptr, &Matrix4x4f::identity, out.data, 24, nullptr);
        EXPECT_EQ(0, std::memcmp(out.data, in.data, 24)) << k->name;
        // 12 bytes are half a vertex of position and normal. The null indices and output show that
        // nothing is read or written for it.
        k->skin1[kSkinPositionNormal](&Matrix4x4f::identity, in.data, in.data + 12, nullptr, nullptr);
    }
}
