// Texture-sheet frames: whole sheet and single rows, cycles, random rows,
// and the check of stored values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
void AgedStorage(ParticleStorage& s, size_t n, float age)
{
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        s.agePercent[i] = age;
        s.randomSeed[i] = uint32_t(i * 0x27D4EB2Fu + 11u);
    }
}

// Values are positions over the whole sheet. In row mode the result is (row + value) / tilesY: row
// 1 of 2 at 0.5 gives 0.75, and 0.75 × 8 tiles is frame 6. The default ramp is 0.49995 at half the
// life; times 3 cycles that is 1.49985, of which the fraction is kept. Wrapping the age before
// reading the curve would give 0.49995, outside the tolerance.
TEST(UVModule, FrameValues)
{
    struct Case
    {
        int32_t animationType;
        int32_t rowIndex;
        bool constant;
        float cycles, age, value;
    } cases[] = {
        { 0, 0, true, 1.0f, 30.0f, 0.5f },     // 4×2 at 0.5: frame 4
        { 1, 1, true, 1.0f, 30.0f, 0.75f },    // row 1: frame 6
        { 0, 0, false, 3.0f, 50.0f, 0.49985f }, // the ramp three times over the life
        { 1, 1, false, 1.0f, 50.0f, 0.5f + 0.49995f / 2.0f },
    };
    for (const Case& c : cases)
    {
        UVModule module;
        module.tilesX = 4;
        module.tilesY = 2;
        module.animationType = c.animationType;
        module.rowIndex = c.rowIndex;
        module.randomRow = false;
        module.cycles = c.cycles;
        if (c.constant)
            module.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
        ParticleStorage s;
        AgedStorage(s, 5, c.age);
        // Filled with −1, so an entry that Update skipped would fail.
        std::vector<float> frames(5, -1.0f);
        module.Update(s, frames.data());
        for (float f : frames)
            EXPECT_NEAR(f, c.value, 1e-5f) << c.animationType << " " << c.cycles;
        if (c.constant)
        {
            EXPECT_EQ(int(frames[0] * 8.0f), c.animationType == 0 ? 4 : 6);
        }
    }
}

TEST(UVModule, RandomRowsStayInTheirRow)
{
    UVModule module;
    module.tilesY = 4;
    module.animationType = 1;
    module.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
    ParticleStorage s;
    AgedStorage(s, 40, 10.0f);
    std::vector<float> frames(40);
    module.Update(s, frames.data());
    int rowsSeen[4] = {};
    for (size_t i = 0; i < 40; ++i)
    {
        // Repeats the module's draw from the same seed and constant, so the two must change
        // together. A draw of 0.6 gives row 2 and the value 0.5 + 0.125. Draws have to stay below
        // 1, or the row would index past rowsSeen.
        const float row = std::floor(4.0f * ParticleRandom(s.randomSeed[i], 0xAF502044u));
        EXPECT_FLOAT_EQ(frames[i], row / 4.0f + 0.5f / 4.0f) << i;
        ++rowsSeen[int(row)];
    }
    for (int r : rowsSeen)
        EXPECT_GT(r, 0);
    module.tilesY = 1;
    module.Update(s, frames.data());
    for (float f : frames)
        EXPECT_FLOAT_EQ(f, 0.5f) << "one row: row 0 for every draw below 1";
}

// The row limit follows the corrected tilesY: 0 rows become 1, and row 5 is then cut to 0. Cycles
// lose their fraction and are at least 1. The frame value stays below 1, since 1 would point past
// the last tile.
TEST(UVModule, StoredValuesAreChecked)
{
    struct Case
    {
        int32_t tilesY, rowIndex;
        float cycles, frameScalar;
        int32_t tilesYOut, rowOut;
        float cyclesOut, frameOut;
    } cases[] = {
        { 2, 5, 0.3f, 1.5f, 2, 1, 1.0f, 0.9999f },
        { 0, 5, 2.9f, -1.0f, 1, 0, 2.0f, 0.0f },
        { 3, -2, std::numeric_limits<float>::quiet_NaN(), 0.25f, 3, 0, 1.0f, 0.25f },
    };
    for (const Case& c : cases)
    {
        UVModule module;
        module.tilesY = c.tilesY;
        module.rowIndex = c.rowIndex;
        module.cycles = c.cycles;
        // Set directly, without Reset, so the check itself has to bring the curve's optimized
        // state in line.
        module.frameOverTime.scalar = c.frameScalar;
        module.animationType = 7;
        module.tilesX = -3;
        module.flipU = 2.0f;
        module.CheckConsistency();
        EXPECT_EQ(module.tilesY, c.tilesYOut);
        EXPECT_EQ(module.rowIndex, c.rowOut);
        EXPECT_EQ(module.cycles, c.cyclesOut);
        EXPECT_EQ(module.frameOverTime.scalar, c.frameOut);
        EXPECT_TRUE(module.frameOverTime.IsOptimized()) << "the fast path follows the new scalar";
        EXPECT_EQ(module.animationType, 1);
        EXPECT_EQ(module.tilesX, 1);
        EXPECT_EQ(module.flipU, 1.0f);
    }
}
}
