// Custom data streams: vector components, colours as floats, the streams'
// own draws, the count check and the stored field names.
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/CustomDataModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "tests/support/StoredForm.h"

namespace
{
// Fills the two custom data streams of a small storage through Update and reads the floats back by
// stream, component and particle. The helper enables both streams, then sizes the storage and
// gives the particles one common age and distinct seeds, so curves agree between particles while
// random draws differ. Vector streams write only the particle range passed to Update; colour
// streams rewrite the whole storage whatever the range. The remaining tests cover the count check,
// animated writes by index and the stored form.
void StreamStorage(ParticleStorage& s, size_t n)
{
    ASSERT_TRUE(s.EnableCustomData(ParticleStorage::kCustomData1));
    ASSERT_TRUE(s.EnableCustomData(ParticleStorage::kCustomData2));
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        s.agePercent[i] = 20.0f;
        s.randomSeed[i] = uint32_t(i * 0x165667B1u + 5u);
    }
}

TEST(CustomDataModule, ComponentCountsAreChecked)
{
    const struct
    {
        // Counts are held to 1..4: both 0 and -5 become 1, and 7 becomes 4.
        int32_t in, out;
    } cases[] = { { 0, 1 }, { 7, 4 }, { -5, 1 }, { 3, 3 } };
    for (const auto& c : cases)
    {
        CustomDataModule module;
        module.vectorComponentCount[1] = c.in;
        module.CheckConsistency();
        EXPECT_EQ(module.vectorComponentCount[1], c.out) << c.in;
    }
}

TEST(CustomDataModule, VectorWritesOnlyItsComponentsInTheRange)
{
    CustomDataModule module;
    module.enabled = true;
    module.mode[0] = kCustomDataVector;
    module.vectorComponentCount[0] = 2;
    for (MinMaxCurve& c : module.vectors[0])
        c.Reset(kMinMaxCurveScalar, 2.5f);
    ParticleStorage s;
    StreamStorage(s, 6);
    // The range is half open, so particles 1 to 5 are written. It starts off a multiple of four,
    // and particle 0 must keep its zero.
    module.Update(s, 1, 6);
    EXPECT_EQ(s.customData[0][0][0], 0.0f) << "before the range";
    for (size_t i = 1; i < 6; ++i)
    {
        EXPECT_EQ(s.customData[0][0][i], 2.5f);
        EXPECT_EQ(s.customData[0][1][i], 2.5f);
        EXPECT_EQ(s.customData[0][2][i], 0.0f);
        EXPECT_EQ(s.customData[0][3][i], 0.0f);
        EXPECT_EQ(s.customData[1][0][i], 0.0f) << "the disabled stream";
    }
}

TEST(CustomDataModule, TwoStreamsDrawDifferently)
{
    CustomDataModule module;
    for (int stream = 0; stream < 2; ++stream)
    {
        module.mode[stream] = kCustomDataVector;
        module.vectors[stream][0].Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
        // With bounds 0 and 1 the stored value is the random draw itself, so it can be compared
        // directly with ParticleRandom.
        module.vectors[stream][0].minScalar = 0.0f;
    }
    ParticleStorage s;
    StreamStorage(s, 5);
    module.Update(s, 0, 5);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_NE(s.customData[0][0][i], s.customData[1][0][i]) << i;
        // The offset of 4 belongs to stream 1, component 0. Offsets must differ between streams,
        // or both would give a particle the same value.
        EXPECT_FLOAT_EQ(s.customData[1][0][i], ParticleRandom(s.randomSeed[i], 0x73A7F7BBu + 4u));
    }
}

TEST(CustomDataModule, ColourIsUnclampedAndRewritesEveryParticle)
{
    CustomDataModule module;
    module.mode[1] = kCustomDataColor;
    // Red 2.0 lies outside the usual 0..1 and must arrive as it is, since custom data is kept as
    // floats and not as colour bytes.
    module.colors[1].maxColor = ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f);
    ParticleStorage s;
    StreamStorage(s, 7);
    module.Update(s, 5, 7); // only the new particles of an emission step
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(s.customData[1][0][i], 2.0f) << i;
        EXPECT_EQ(s.customData[1][1][i], 0.5f);
        EXPECT_EQ(s.customData[1][2][i], 0.0f);
        EXPECT_EQ(s.customData[1][3][i], 1.0f);
    }
    // Between two colours by the stream's own draw.
    module.colors[1].SetMode(kMinMaxGradientRandomBetweenColors);
    module.colors[1].minColor = ColorRGBAf(0, 0, 0, 0);
    // Even an empty range rewrites the colours: particle 3, checked below, lies outside 0..0 and
    // still has to show the new mode.
    module.Update(s, 0, 0);
    // With a minimum of 0 and a maximum of 2 the red value is 2 × r. The constant must match the
    // one the module uses for stream 1's colour, which is not the one used for vectors.
    const float r = ParticleRandom(s.randomSeed[3], 0x73A7F7BAu - 1u);
    EXPECT_FLOAT_EQ(s.customData[1][0][3], 2.0f * r);
}

TEST(CustomDataModule, AScalarWrittenThroughTheBindingsReachesTheNextUpdate)
{
    CustomDataModule module;
    module.mode[0] = kCustomDataVector;
    module.vectorComponentCount[0] = 1;
    module.vectors[0][0].Reset(kMinMaxCurveCurve, 1.0f); // the ramp, on its fast path
    ParticleStorage s;
    StreamStorage(s, 4);
    module.Update(s, 0, 4);
    // An age of 20 percent on a ramp from 0 to 1 gives 0.2.
    EXPECT_FLOAT_EQ(s.customData[0][0][0], 0.2f);
    // Index 1 is the scalar of stream 0's first component. The next update must give 5 × 0.2 =
    // 1.0; a scalar baked into the fast path and not refreshed would still give 0.2.
    CustomDataModulePropertyBindings::SetFloatValue(nullptr, module, 1, 5.0f);
    EXPECT_EQ(module.vectors[0][0].GetMode(), kMinMaxCurveCurve);
    module.Update(s, 0, 4);
    EXPECT_FLOAT_EQ(s.customData[0][0][3], 1.0f) << "the polynomial carries the new scalar";
    // The indices fit eight vector scalars from 1, then eight floats per colour pair from 9: the
    // second pair starts at 17 and ends at 24 with maxColor.a. Index 25 is past the end, so a
    // write does nothing and a read gives 0.
    CustomDataModulePropertyBindings::SetFloatValue(nullptr, module, 24, -2.0f);
    EXPECT_EQ(module.colors[1].maxColor.a, -2.0f);
    EXPECT_EQ(CustomDataModulePropertyBindings::GetFloatValue(module, 9), 1.0f) << "colour 0's minColor.r";
    CustomDataModulePropertyBindings::SetFloatValue(nullptr, module, 25, 3.0f);
    EXPECT_EQ(CustomDataModulePropertyBindings::GetFloatValue(module, 25), 0.0f);
}

TEST(CustomDataModule, StoredFieldsKeepTheirNames)
{
    CustomDataModule written;
    written.enabled = true;
    // The values sit at uneven places, such as mode 1 but colour 0, so streams swapped while
    // reading would show up. Mode 0 is left alone and must come back disabled.
    written.mode[1] = kCustomDataColor;
    written.vectorComponentCount[0] = 3;
    written.vectors[1][2].Reset(kMinMaxCurveScalar, 4.0f);
    written.colors[0].maxColor = ColorRGBAf(0.25f, 0, 0, 1);
    CustomDataModule read;
    testsupport::ReadThroughTypeTreeInPlace(read, written);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.mode[0], kCustomDataDisabled);
    EXPECT_EQ(read.mode[1], kCustomDataColor);
    EXPECT_EQ(read.vectorComponentCount[0], 3);
    EXPECT_EQ(read.vectors[1][2].scalar, 4.0f);
    EXPECT_EQ(read.colors[0].maxColor.r, 0.25f);
}
}
