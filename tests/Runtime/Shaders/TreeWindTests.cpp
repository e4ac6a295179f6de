/*
 * Checks the wind of trees from the shader property names up to the moving gusts. Sources that
 * have joined the global list and the manager's entries feed a target strength and direction into
 * a TreeWind, which Advance and UpdateGust then move along with the clock. Tests on the Wind
 * fixture need the shared shader data and the manager; the others work on objects of their own.
 * Since the list and the manager outlive a single test, each test that adds to them takes its
 * additions out again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "Runtime/Shaders/TreeWind.h"

namespace
{
class Wind : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The shader data comes up before the wind manager, and the
    // teardown goes the other way round.
    static void SetUpTestSuite()
    {
        InitializeShaderData();
        InitializeWindManager();
    }
    static void TearDownTestSuite()
    {
        CleanupWindManager();
        CleanupShaderData();
    }
};

TEST_F(Wind, RepeatedNamesShareTheirIds)
{
    const TerrainPropertyIds& t = GetTerrainPropertyIds();
    ASSERT_TRUE(t.mainTex.IsValid());
    EXPECT_EQ(t.mainTex, t.detailMainTex);
    EXPECT_EQ(t.mainTex, t.baseMainTex);
    EXPECT_EQ(t.windQuality, GetTreePropertyIds().windQuality);
    EXPECT_EQ(t.windEnabled, gWindProperties[16]);
    EXPECT_STREQ(gWindProperties[15].GetName(), "_ST_WindAnimation");
    EXPECT_STREQ(t.layerSmoothness[3].GetName(), "_Smoothness3");
    EXPECT_EQ(kTreeNeighbourOffsets[2], Vector3f(1, 0, 1));
    EXPECT_EQ(kTreeNeighbourOffsets[6], Vector3f(-1, 0, -1));
}

TEST_F(Wind, TemplatesHoldTheirPropertiesAtZero)
{
    struct Case
    {
        bool reduced;
        int floats, vectors;
    };
    for (const Case c : { Case { false, 1, 15 }, Case { true, 1, 3 } })
    {
        ShaderPropertySheet sheet;
        BuildWindPropertyTemplate(sheet, c.reduced);
        EXPECT_EQ(sheet.GetPropertyCount(), c.floats + c.vectors);
        bool animation = false;
        // Names are compared by index. Property 15, the animation vector, must be in neither
        // template.
        for (int i = 0; i < sheet.GetPropertyCount(); ++i)
            animation |= sheet.GetName(i) == gWindProperties[15].index;
        EXPECT_FALSE(animation);
        // The hashes are computed after the last property is in, and before the content hash is
        // read. A freshly built sheet then has to match the hash the manager keeps for that
        // template.
        sheet.ComputeHashes();
        EXPECT_EQ(sheet.GetContentHash(), c.reduced ? WindManager::ReducedSheetHash() : WindManager::FullSheetHash());
    }
    EXPECT_NE(WindManager::FullSheetHash(), WindManager::ReducedSheetHash());
}

TEST(WindRandomTest, SeedZeroGivesTheKnownSequence)
{
    WindRandom r;
    const uint32_t expected[3] = { 1900725526u, 1900725046u, 559298752u };
    for (uint32_t e : expected)
        EXPECT_EQ(r.Next(), e);
    WindRandom f;
    // A fresh generator starts from the same first draw, 1900725526. Its low 23 bits are 4900118,
    // and divided by 8388608 that is about 0.58414.
    EXPECT_FLOAT_EQ(f.NextFloat(), 0.58413964f);
    for (int i = 0; i < 1000; ++i)
    {
        const float v = f.NextFloat();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(WindCurve, SamplesClampAndInterpolate)
{
    float curve[10];
    for (int i = 0; i < 10; ++i)
        curve[i] = float(i * 10);
    // Ten points span the range 0 to 1, so 0.5 falls at 4.5, halfway between 40 and 50. Positions
    // outside the range take the nearest end.
    EXPECT_FLOAT_EQ(SampleWindCurve(curve, 0.5f), 45.0f);
    EXPECT_FLOAT_EQ(SampleWindCurve(curve, 1.0f), 90.0f);
    EXPECT_FLOAT_EQ(SampleWindCurve(curve, 2.0f), 90.0f);
    EXPECT_FLOAT_EQ(SampleWindCurve(curve, -0.5f), 0.0f);
}

TEST_F(Wind, SphericalSourceBlowsWithinItsRadiusOnly)
{
    TreeLocalWind* local = WindManager::Get()->CreateLocalWind();
    ASSERT_NE(local, nullptr);
    local->center = Vector3f(0, 0, 0);
    local->extents = Vector3f(1, 2, 1);
    WindSource source;
    source.mode = 1;
    source.radius = 10;
    source.strength = 3;
    struct Case
    {
        float x;
        bool blows;
    };
    for (const Case c : { Case { 9, true }, Case { 13, false } }) // box face at x = 1: 8 and 12 units
    {
        source.position = Vector3f(c.x, 0, 0);
        Vector3f direction;
        float force = 0;
        EXPECT_EQ(source.ComputeForce(local, direction, force), c.blows) << c.x;
        if (c.blows)
        {
            EXPECT_FLOAT_EQ(force, 3.0f);
            EXPECT_NEAR(Magnitude(direction), 1.0f, 1e-6f);
            EXPECT_LT(direction.x, 0.0f) << "towards the box";
        }
    }
    // The loop left the source at 13, out of reach, so it is moved back before it joins.
    source.position = Vector3f(9, 0, 0);
    source.Join();
    EXPECT_EQ(GetWindSources().size(), 1u);
    EXPECT_EQ(ComputeWindAt(local, 0), Vector3f(0, 0, 0)) << "spherical sources are not global wind";
    // Update recomputes the target for dirty winds only, so without this the strength would not
    // change.
    local->dirty = true;
    WindManager::Get()->Update(1.0f);
    EXPECT_FLOAT_EQ(local->wind.targetStrength, 3.0f);
    source.Leave();
    EXPECT_TRUE(GetWindSources().empty());
    WindManager::Get()->DestroyLocalWind(local);
}

TEST_F(Wind, WithoutSourcesTheTargetStrengthFallsToZero)
{
    TreeWind wind;
    wind.targetDirection = Vector3f(0, 0, 1);
    wind.targetStrength = 0.5f;
    WindManager& manager = *WindManager::Get();
    // The entry points at a wind on the stack, so the list has to be cleared before this test
    // returns.
    manager.entries.push_back({ &wind, true });
    manager.Update(2.0f);
    EXPECT_EQ(wind.targetStrength, 0.0f);
    EXPECT_EQ(wind.targetDirection, Vector3f(0, 0, 1));
    EXPECT_FALSE(manager.entries.back().dirty);
    manager.Update(3.0f);
    EXPECT_EQ(wind.lastTime, 3.0) << "a clean wind only moves its clock";
    manager.entries.clear();
}

TEST(TreeWindTest, DirectionChangesTakeTheirShareOfTheResponse)
{
    struct Case
    {
        Vector3f to;
        double duration;
    };
    const Case cases[] = { { Vector3f(-1, 0, 0), 4.0 }, { Vector3f(1, 0, 0.0001f), 2.0 } };
    for (const Case& c : cases)
    {
        TreeWind wind;
        wind.params.directionResponse = 4;
        wind.lastTime = 10;
        wind.SetTarget(c.to, 0);
        EXPECT_NEAR(wind.directionChangeEnd - wind.directionChangeStart, c.duration, 1e-3);
        // Setting an unchanged target again must not push the end back, or a caller that repeats
        // it every frame would never see the turn finish.
        const double end = wind.directionChangeEnd;
        wind.SetTarget(c.to, 0);
        EXPECT_EQ(wind.directionChangeEnd, end) << "the same direction again starts nothing";
    }
}

TEST(TreeWindTest, FirstStepMovesNothingAndDisabledResets)
{
    TreeWind wind;
    // A flat curve gives the frequency 2 at whatever strength it is sampled.
    for (int k = 0; k < kWindOscillators; ++k)
        std::fill(wind.params.frequencies[k], wind.params.frequencies[k] + kWindCurveSize, 2.0f);
    wind.params.displacementScale = 1;
    // Start, current and target strength are equal, so no change of strength disturbs the numbers
    // below.
    wind.strength = wind.targetStrength = wind.strengthStartValue = 1;
    wind.Advance(true, 5.0);
    EXPECT_EQ(wind.phases[0], 0.0f);
    EXPECT_EQ(wind.displacement[0], 0.0f);
    wind.Advance(true, 5.5);
    // Half a second at frequency 2 moves the phase by 1. The step at 5.0 added nothing, although
    // the clock jumped there from its initial value.
    EXPECT_FLOAT_EQ(wind.phases[0], 1.0f);
    EXPECT_FLOAT_EQ(wind.outputs[0][3], 1.0f);
    wind.Advance(false, 6.0);
    const float reset0[4] = { 1, 0, 0, 0 }, reset14[4] = { 0, 0, 0, 1 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(wind.outputs[0][i], reset0[i]);
        EXPECT_EQ(wind.outputs[14][i], reset14[i]);
    }
    EXPECT_FLOAT_EQ(wind.phases[0], 1.0f) << "a disabled step moves no phase";
}

TEST(TreeWindTest, GustsStartOnlyWhenAllowed)
{
    TreeWind wind;
    wind.params.gustStrength[0] = wind.params.gustStrength[1] = 0.5f;
    wind.params.gustDuration[0] = wind.params.gustDuration[1] = 1;
    wind.params.gustRise = wind.params.gustFall = 1;
    wind.params.strengthResponse = 1;
    wind.params.gustFrequency = 0;
    wind.UpdateGust(1.0, 0.1);
    EXPECT_EQ(wind.gustStart, 0.0) << "frequency 0 never starts a gust";
    wind.params.gustFrequency = 100;
    wind.UpdateGust(1.0, 0.1);
    // The gust starts on this very call and takes the call's time as its start.
    EXPECT_EQ(wind.gustStart, 1.0);
    EXPECT_GT(wind.riseEnd, 1.0);
    const double riseEnd = wind.riseEnd;
    // Halfway between the start and riseEnd, so the gust has some strength but is still rising.
    wind.UpdateGust((1.0 + riseEnd) / 2, 0.1);
    EXPECT_EQ(wind.gustStart, 1.0) << "no new gust while one rises";
    EXPECT_GT(wind.gustStrength, 0.0f);
    wind.UpdateGust(wind.fallEnd + 1, 0.1);
    EXPECT_GT(wind.gustStart, riseEnd) << "after the fall a new gust starts";

    // A rise of no length with the clock before its start does not divide by zero.
    TreeWind flat;
    flat.gustTarget = 0.7;
    // The rise begins and ends at 5 while the update runs at 4, so its progress would be a
    // division by zero.
    flat.gustStart = flat.riseEnd = 5;
    flat.holdEnd = flat.fallEnd = 6;
    flat.UpdateGust(4.0, 0.0);
    EXPECT_TRUE(std::isfinite(flat.gustStrength));
    // The curve is taken at its upper end, where 1 / (1 + exp(-6)) is about 0.9975, so the
    // strength is about 0.698 and not the full 0.7.
    EXPECT_FLOAT_EQ(flat.gustStrength, 0.7f * (1.0f / (1.0f + std::exp(-6.0f))));
}
} // namespace
