/*
 * Packs known values into bit vectors, compressed meshes and compressed rotation curves, looks at
 * the stored widths and counts, then unpacks and compares. The first tests work on a lone
 * PackedBitVector, whose rounding explains the tolerances used further down. The mesh tests either
 * compress a quad or fill the vectors of a CompressedMesh by hand, then decompress, usually into a
 * new empty mesh so that nothing read back can come from the source. The fixture destroys the
 * meshes handed to Keep after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Sizes the result from the stored item count before unpacking, since UnpackFloats writes through
// a raw pointer. The floats land one per 4-byte step, starting at item 0.
std::vector<float> Unpack(const PackedBitVector& v)
{
    std::vector<float> out(v.m_NumItems);
    v.UnpackFloats(out.data(), 1, 4, 0, -1);
    return out;
}

// Reads a field least significant bit first, across byte borders. Bits(v, 3, 9) takes bits 3 to 7
// of byte 0 as value bits 0 to 4, then bits 0 to 3 of byte 1 as value bits 5 to 8. Nothing checks
// the range, so the caller must know that the data reaches first + width bits.
uint32_t Bits(const PackedBitVector& v, uint32_t first, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
    {
        uint32_t bit = first + uint32_t(i);
        value |= uint32_t((v.m_Data[bit / 8] >> (bit % 8)) & 1) << i;
    }
    return value;
}

class CompressedMeshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartMeshTests(); }
    void TearDown() override
    {
        for (Object* o : m_Made)
            Object::DestroySingle(o);
    }
    // Hands the mesh to TearDown and returns it, so creation and registration fit in one
    // expression. A kept mesh must not be destroyed by the test itself, or it would be destroyed
    // twice.
    Mesh* Keep(Mesh* m)
    {
        m_Made.push_back(m);
        return m;
    }
    std::vector<Object*> m_Made;
};
} // namespace

TEST(PackedBitVectorTest, FloatsOverTheirRange)
{
    // Eight bits give 255 steps over the range 2. The middle value lies at 0.5 * 255 = 127.5 and
    // is stored as 128, so it comes back as 1 + 2 * 128 / 255 = 2.00392, while both ends are
    // exact.
    const float values[3] = { 1, 2, 3 };
    PackedBitVector v;
    v.PackFloats(values, 1, 4, 3, 8, false);
    EXPECT_EQ(v.m_Start, 1.0f);
    EXPECT_EQ(v.m_Range, 2.0f);
    EXPECT_EQ(v.m_BitSize, 8);
    EXPECT_EQ(v.m_Data, (std::vector<uint8_t>{ 0, 128, 255 }));
    std::vector<float> back = Unpack(v);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_NEAR(back[1], 2.00392f, 1e-5);
    EXPECT_EQ(back[2], 3.0f);

    // Equal values have a range of zero, so no bits are stored at all and the start value alone
    // supplies the four items.
    const float same[4] = { 7, 7, 7, 7 };
    v.PackFloats(same, 1, 4, 4, 8, false);
    EXPECT_EQ(v.m_BitSize, 0);
    EXPECT_TRUE(v.m_Data.empty());
    EXPECT_EQ(Unpack(v), (std::vector<float>{ 7, 7, 7, 7 }));

    // With the last argument true the width follows the range: -1 to 3 spans 4, which adds two
    // bits to the 10 asked for.
    const float wide[2] = { -1, 3 };
    v.PackFloats(wide, 1, 4, 2, 10, true);
    EXPECT_EQ(v.m_BitSize, 12);
}

TEST(PackedBitVectorTest, IntsTakeTheWidthOfTheLargest)
{
    // The largest value, 5, is 101 in binary and sets a width of 3 for all items. When there are
    // only zeros the width drops to 0.
    const uint32_t values[3] = { 0, 5, 3 }, zeros[2] = { 0, 0 };
    PackedBitVector v(PackedBitVector::kIntForm);
    v.PackInts(values, 3);
    EXPECT_EQ(v.m_BitSize, 3);
    std::vector<uint32_t> back(3);
    v.UnpackInts(back.data());
    EXPECT_EQ(back, (std::vector<uint32_t>{ 0, 5, 3 }));
    v.PackInts(zeros, 2);
    EXPECT_EQ(v.m_BitSize, 0);
}

TEST(PackedBitVectorTest, QuaternionsKeepTheirLargestComponentImplicit)
{
    const float q[1][4] = { { 0, 0, 0, -1 } };
    PackedBitVector v(PackedBitVector::kQuatForm);
    v.PackQuats(q, 1);
    // The fields take 3 + 9 + 10 + 10 = 32 bits, so one quaternion fills exactly four bytes.
    ASSERT_EQ(v.m_Data.size(), 4u);
    EXPECT_EQ(Bits(v, 0, 3), 7u);
    // A component from -1 to 1 is spread over the whole field. Zero falls between two steps, at
    // 255.5 of 511, and is stored as 255, which reads back as 2 * 255 / 511 - 1 = -0.00196. In the
    // 10-bit fields 511 of 1023 gives -0.00098, hence the small negative values expected below.
    EXPECT_EQ(Bits(v, 3, 9), 255u);
    EXPECT_EQ(Bits(v, 12, 10), 511u);
    EXPECT_EQ(Bits(v, 22, 10), 511u);
    float back[1][4];
    v.UnpackQuats(back);
    EXPECT_NEAR(back[0][0], -0.002f, 0.0005f);
    EXPECT_NEAR(back[0][1], -0.001f, 0.0005f);
    // The component left out is rebuilt from the unit length of the other three, and its negative
    // sign has to survive.
    EXPECT_NEAR(back[0][3], -1.0f, 1e-5f);
}

TEST(PackedBitVectorTest, WidthsPastTheFormsLimitAreInconsistent)
{
    struct Case
    {
        PackedBitVector::Form form;
        uint8_t bits;
        bool ok;
    } cases[] = { { PackedBitVector::kFloatForm, 24, true }, { PackedBitVector::kFloatForm, 25, false },
        { PackedBitVector::kIntForm, 32, true }, { PackedBitVector::kIntForm, 33, false } };
    for (const Case& c : cases)
    {
        PackedBitVector v(c.form);
        v.m_NumItems = 2;
        v.m_BitSize = c.bits;
        // Two items of 33 bits need 66 bits and nine bytes hold 72, so the data is long enough in
        // each case and the width alone decides the answer.
        v.m_Data.assign(9, 0);
        EXPECT_EQ(v.IsConsistent(), c.ok) << int(c.bits);
    }
    // Here the width is allowed but the data is short: three items of 8 bits need three bytes and
    // only two are present.
    PackedBitVector shortData(PackedBitVector::kIntForm);
    shortData.m_NumItems = 3;
    shortData.m_BitSize = 8;
    shortData.m_Data.assign(2, 0);
    EXPECT_FALSE(shortData.IsConsistent());
}

TEST_F(CompressedMeshTest, CorruptDataIsRefusedWholeAndLeavesTheMesh)
{
    ConsoleCapture capture;
    Mesh* m = Keep(MakeQuad());
    CompressedMesh c;
    // Ten floats do not divide into positions of three. The vector is well formed in itself, and
    // so is the index list, so the refusal has to come from the count. The quad must keep its 4
    // vertices and 6 indices, with nothing half replaced.
    std::vector<float> ten(10, 1.0f);
    c.m_Vertices.PackFloats(ten.data(), 1, 4, 10, 16, false);
    const uint32_t indices[3] = { 0, 1, 2 };
    c.m_Triangles.PackInts(indices, 3);
    EXPECT_FALSE(c.Decompress(*m));
    EXPECT_EQ(capture.Count("Corrupt compressed mesh"), 1u);
    EXPECT_EQ(m->GetVertexCount(), 4u);
    EXPECT_EQ(m->GetSharedMeshData().GetIndexCount(), 6u);
}

TEST_F(CompressedMeshTest, SkinWeightsInThirtyFirsts)
{
    // Weights are stored as whole parts of 31, and writing stops once the sum is 31 or three
    // weights are out. Two halves give 15 and 16, with no third entry. Four quarters give 7, 7, 7,
    // since 0.25 * 31 = 7.75 is cut down, and the fourth is left to be worked out as 31 - 21 = 10.
    // Weights that are all zero are stored as a single 31, so the first bone takes everything.
    struct Case
    {
        BoneInfluence in;
        std::vector<uint32_t> weights;
        float lastWeight;
        int lastSlot;
    } cases[] = {
        { { { 0.5f, 0.5f, 0, 0 }, { 3, 4, 0, 0 } }, { 15, 16 }, 16 / 31.0f, 1 },
        { { { 0.25f, 0.25f, 0.25f, 0.25f }, { 1, 2, 3, 4 } }, { 7, 7, 7 }, 10 / 31.0f, 3 },
        { { { 0, 0, 0, 0 }, { 5, 6, 7, 8 } }, { 31 }, 1.0f, 0 },
    };
    for (const Case& k : cases)
    {
        Mesh* m = Keep(MakeQuad());
        m->GetSkinForWriting().assign(4, k.in);
        CompressedMesh c;
        MeshCompressionBits bits;
        ASSERT_TRUE(GetMeshCompressionBits(2, bits));
        c.Compress(*m, bits);
        std::vector<uint32_t> weights(c.m_Weights.m_NumItems);
        c.m_Weights.UnpackInts(weights.data());
        // The four vertices share one influence, so the list is the expected run four times over
        // and checking the first run is enough.
        ASSERT_EQ(weights.size(), 4 * k.weights.size());
        EXPECT_EQ(std::vector<uint32_t>(weights.begin(), weights.begin() + long(k.weights.size())), k.weights);
        Mesh* back = Keep(MakeObject<Mesh>());
        ASSERT_TRUE(c.Decompress(*back));
        const BoneInfluence& b = back->GetSharedMeshData().m_Skin[2];
        EXPECT_FLOAT_EQ(b.weight[k.lastSlot], k.lastWeight);
        EXPECT_EQ(b.boneIndex[k.lastSlot], k.in.boneIndex[k.lastSlot]);
        // Whatever the rounding did to single weights, the reader's remainder brings the sum back
        // to one.
        EXPECT_FLOAT_EQ(b.weight[0] + b.weight[1] + b.weight[2] + b.weight[3], 1.0f);
    }
}

TEST_F(CompressedMeshTest, GeometryRoundTripsWithinItsWidths)
{
    Mesh* m = Keep(MakeQuad());
    // The fourth value of each tangent is a sign of 1 or -1. It has to come back exactly (t[7]
    // belongs to vertex 1), while the direction may be off by the rounding (t[13] is y of vertex
    // 3).
    const float tangents[16] = { 1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 1, 0.6f, 0.8f, 0, -1 };
    m->SetTangents(tangents, 4);
    CompressedMesh c;
    MeshCompressionBits bits;
    ASSERT_TRUE(GetMeshCompressionBits(1, bits));
    c.Compress(*m, bits);
    EXPECT_EQ(c.m_UVInfo, 0x5u);
    Mesh* back = Keep(MakeObject<Mesh>());
    ASSERT_TRUE(c.Decompress(*back));
    EXPECT_EQ(back->GetChannelMask(), m->GetChannelMask());
    std::vector<Vector3f> p(4), n(4);
    back->GetVertices(p.data());
    back->GetChannelAsFloats(kChannelNormal, 3, &n[0].x);
    EXPECT_NEAR(p[2].x, 1.0f, 1e-5);
    EXPECT_NEAR(n[3].z, -1.0f, 1e-2);
    std::vector<float> t(16);
    back->GetChannelAsFloats(kChannelTangent, 4, t.data());
    EXPECT_EQ(t[7], -1.0f);
    EXPECT_NEAR(t[13], 0.8f, 1e-2);
    std::vector<uint8_t> colors(16);
    back->GetColors32(colors.data());
    // Byte 13 is the green of vertex 3. Colours that fit in bytes come back unchanged and in the
    // byte format.
    EXPECT_EQ(colors[13], 20);
    EXPECT_EQ(back->GetVertexData().GetChannel(kChannelColor).format, kChannelFormatColor);
    std::vector<int32_t> indices;
    back->GetIndices(0, indices);
    EXPECT_EQ(back->GetSharedMeshData().GetIndexCount(), 6u);
}

TEST_F(CompressedMeshTest, OutOfRangeColoursComeBackAsFloats)
{
    Mesh* m = Keep(MakeQuad());
    // 1.5 and -0.25 cannot be held in a byte, so the colour channel has to return as floats
    // instead of being clamped.
    const float colors[16] = { 1.5f, 0, 0, 1, -0.25f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    m->SetColors(colors, 4);
    CompressedMesh c;
    c.Compress(*m, MeshCompressionBits{ 20, 8, 16, 8 });
    Mesh* back = Keep(MakeObject<Mesh>());
    ASSERT_TRUE(c.Decompress(*back));
    EXPECT_EQ(back->GetVertexData().GetChannel(kChannelColor).format, kChannelFormatFloat);
}

TEST_F(CompressedMeshTest, UVInfoZeroWithFourValuesPerVertexMakesTwoChannels)
{
    CompressedMesh c;
    std::vector<float> positions(12, 0.5f), uvs(16);
    // One differing value gives the positions a range above zero, so real bits are stored for
    // them.
    positions[0] = 0;
    for (size_t i = 0; i < uvs.size(); ++i)
        uvs[i] = float(i) / 16;
    c.m_Vertices.PackFloats(positions.data(), 3, 12, 4, 16, false);
    // The 16 values go in as a single run, so the stride of 0 is never stepped. Over 4 vertices
    // they make 4 values each, read as two sets of 2. The sets lie one after the other: the second
    // starts at item 8, which is 8 / 16 = 0.5, where interleaved sets would give 2 / 16.
    c.m_UV.PackFloats(uvs.data(), 16, 0, 1, 16, true);
    Mesh* back = Keep(MakeObject<Mesh>());
    ASSERT_TRUE(c.Decompress(*back));
    EXPECT_EQ(back->GetVertexData().GetChannel(kChannelTexCoord0).dimension, 2);
    EXPECT_EQ(back->GetVertexData().GetChannel(kChannelTexCoord1).dimension, 2);
    std::vector<float> second(8);
    back->GetChannelAsFloats(kChannelTexCoord1, 2, second.data());
    EXPECT_NEAR(second[0], 0.5f, 1e-4);
}

TEST_F(CompressedMeshTest, NormalsOutsideTheUnitDiscAreNormalised)
{
    CompressedMesh c;
    // 0.9 squared twice is 1.62, more than a unit normal allows, so no real z exists. z becomes 0
    // and x and y are divided by the root of 1.62, giving 0.7071. The stored sign then makes no
    // difference.
    const float positions[3] = { 0, 0, 0 }, xy[2] = { 0.9f, 0.9f };
    const uint32_t sign[1] = { 1 };
    c.m_Vertices.PackFloats(positions, 3, 12, 1, 16, false);
    c.m_Normals.PackFloats(xy, 2, 8, 1, 8, false);
    c.m_NormalSigns.PackInts(sign, 1);
    Mesh* back = Keep(MakeObject<Mesh>());
    ASSERT_TRUE(c.Decompress(*back));
    Vector3f n;
    back->GetChannelAsFloats(kChannelNormal, 3, &n.x);
    EXPECT_NEAR(n.x, 0.7071f, 1e-3);
    EXPECT_EQ(n.z, 0.0f);
}

TEST(CompressedAnimationCurveTest, RotationCurvesRoundTripWithinTheirWidths)
{
    for (bool sameSlopes : { true, false })
    {
        QuaternionCurve curve;
        const float times[3] = { 0, 0.5f, 1.25f };
        for (int i = 0; i < 3; ++i)
        {
            QuaternionCurve::Keyframe k;
            k.time = times[i];
            k.value = i == 1 ? Quaternionf(0, 0.7071068f, 0, 0.7071068f) : Quaternionf(0, 0, 0, -1);
            k.inSlope = Quaternionf(0.5f, -0.5f, 0, 0);
            k.outSlope = sameSlopes ? k.inSlope : Quaternionf(0, 0.25f, 0, 0);
            curve.AddKey(k);
        }
        curve.SetPostInfinity(2);
        CompressedAnimationCurve c;
        c.CompressQuatCurve(core::string("Root/Arm"), curve);
        // Three keys of four components make 12 slopes. When the out slopes equal the in slopes
        // only one set is stored and serves for both on reading; otherwise both sets are, which
        // makes 24.
        EXPECT_EQ(c.m_Slopes.m_NumItems, sameSlopes ? 12u : 24u);
        EXPECT_EQ(c.m_Slopes.m_BitSize, 6);

        QuaternionCurve back;
        core::string path;
        ASSERT_TRUE(c.DecompressQuatCurve(path, back));
        EXPECT_EQ(path, core::string("Root/Arm"));
        ASSERT_EQ(back.GetKeyCount(), 3u);
        EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.25f);
        EXPECT_NEAR(back.GetKey(1).value.y, 0.7071f, 2e-3);
        EXPECT_NEAR(back.GetKey(0).value.w, -1.0f, 1e-4);
        // The slopes run from -0.5 to 0.5 in 6 bits, so a step is 1 / 63, about 0.016, and
        // rounding stays inside the 0.02 allowed.
        EXPECT_NEAR(back.GetKey(2).inSlope.x, 0.5f, 0.02f);
        EXPECT_NEAR(back.GetKey(2).outSlope.y, sameSlopes ? -0.5f : 0.25f, 0.02f);
        EXPECT_EQ(back.GetPostInfinity(), 2);
    }
    // Two times with no values or slopes to go with them do not describe a curve, so the read
    // reports failure.
    CompressedAnimationCurve mismatched;
    const uint32_t times[2] = { 0, 10 };
    mismatched.m_Times.PackInts(times, 2);
    QuaternionCurve untouched;
    core::string path;
    EXPECT_FALSE(mismatched.DecompressQuatCurve(path, untouched));
}
