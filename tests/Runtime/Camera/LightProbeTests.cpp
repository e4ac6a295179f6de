/*
 * Checks the light probe lookup and the lightmap bindings on small data whose results can be
 * worked out by hand. ProbeMesh lays out two tetrahedra and one outer cell; the search tests walk
 * it from a starting hint to the cell that holds a point, and the sampling tests blend the values
 * of that cell's probes by weight. The last test binds lightmaps on a recording device and reads
 * back keywords and textures; its calls share one keyword set, so each starts from what the one
 * before left enabled.
 */
#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
    // Two tetrahedra sharing the face (p1, p2, p3): cell 0 with p0 = origin,
    // cell 1 with p4 = (1, 1, 1); plus one outer cell on p1, p2, p3 (quadratic).
    struct ProbeMesh
    {
        std::vector<Vector3f> positions = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 1, 1 } };
        std::vector<Vector3f> rays = std::vector<Vector3f>(5, Vector3f(0, 0, 0));
        std::vector<LightProbeCell> cells;
        std::vector<SphericalHarmonicsL2> sh;
        std::vector<LightProbeOcclusion> occlusion;
        // Points into the vectors above, so they must not be resized once the constructor has
        // filled it, and a copied mesh would still refer to the data of the original.
        LightProbeContext context;

        // Builds a tetrahedron from four probe indices and four neighbours, where neighbour i lies
        // across the face opposite vertex i and -1 means none. The inverted matrix turns the
        // offset of a point from probe d into the weights of a, b and c; the fourth weight is 1
        // minus their sum. For cell 0 the columns are the unit axes, so (0.1, 0.2, 0.3) gives 0.1,
        // 0.2, 0.3 and 0.4.
        static LightProbeCell Inner(const std::vector<Vector3f>& p, int a, int b, int c, int d, int nA, int nB, int nC, int nD)
        {
            LightProbeCell cell{ { a, b, c, d }, { nA, nB, nC, nD }, {} };
            // Columns: the offsets of the first three probes from the fourth; inverted.
            Matrix3x3f m;
            const Vector3f cols[3] = { p[size_t(a)] - p[size_t(d)], p[size_t(b)] - p[size_t(d)], p[size_t(c)] - p[size_t(d)] };
            for (int col = 0; col < 3; ++col)
            {
                m.Get(0, col) = cols[col].x;
                m.Get(1, col) = cols[col].y;
                m.Get(2, col) = cols[col].z;
            }
            // Fails for a flat tetrahedron, whose three offsets lie in one plane and have no
            // inverse.
            EXPECT_TRUE(m.Invert());
            for (int i = 0; i < 9; ++i)
                cell.matrix[i] = m.m_Data[i];
            return cell;
        }

        ProbeMesh()
        {
            // The shared face is opposite the fourth vertex of both cells, so only their last
            // neighbour is set: cell 0 leads to 1 and cell 1 back to 0.
            cells.push_back(Inner(positions, 1, 2, 3, 0, -1, -1, -1, 1));
            cells.push_back(Inner(positions, 1, 2, 3, 4, -1, -1, -1, 0));
            LightProbeCell outer{ { 1, 2, 3, -2 }, { -1, -1, -1, 1 }, {} };
            cells.push_back(outer);
            sh.resize(5);
            for (int i = 0; i < 5; ++i)
            {
                sh[size_t(i)].SetZero();
                // Probe i carries i + 1, so a blended value shows which probes went into it.
                sh[size_t(i)].sh[0] = float(i + 1);
            }
            occlusion.resize(5);
            // Each probe records light 7 with occlusion 0.5 in channel 1; -1 marks the three
            // unused entries. The context does not get this array here, so that a test can also
            // check the case without occlusion data.
            for (LightProbeOcclusion& o : occlusion)
                o = LightProbeOcclusion{ { 7, -1, -1, -1 }, { 0.5f, 0, 0, 0 }, { 1, -1, -1, -1 } };
            context.cells = cells.data();
            context.cellCount = int(cells.size());
            context.positions = positions.data();
            context.positionCount = int(positions.size());
            context.hullRays = rays.data();
            context.probeSH = sh.data();
            context.probeCount = 5;
        }
    };

    float Sum(const float w[4]) { return w[0] + w[1] + w[2] + w[3]; }
}

TEST(LightProbeSearch, InsideTheStartCellReturnsAtOnce)
{
    ProbeMesh mesh;
    int32_t hint = 0;
    ProbeCellResult r;
    SearchProbeCell(mesh.context, Vector3f(0.1f, 0.2f, 0.3f), hint, r);
    EXPECT_EQ(hint, 0);
    for (float w : r.weights)
        EXPECT_GE(w, 0.0f);
    EXPECT_NEAR(Sum(r.weights), 1.0f, 1e-6f);
    EXPECT_NEAR(r.weights[0], 0.1f, 1e-6f); // probe 1 = (1, 0, 0)
}

TEST(LightProbeSearch, WalksToTheNeighbourAndClampsTheHint)
{
    ProbeMesh mesh;
    // The hints -5 and 99 name no cell and must be brought into range first; 1 already is the
    // answer. From cell 0 the fourth weight is 1 - 1.8 = -0.8, which sends the walk across the
    // shared face. In cell 1 the weights are 0.2, 0.2, 0.2 and 0.4.
    for (int32_t start : { -5, 1, 99 })
    {
        int32_t hint = start;
        ProbeCellResult r;
        SearchProbeCell(mesh.context, Vector3f(0.6f, 0.6f, 0.6f), hint, r);
        EXPECT_EQ(hint, 1) << start;
        for (float w : r.weights)
            EXPECT_GE(w, -1e-6f);
    }
}

TEST(LightProbeSearch, InnerSideOfAnOuterCellStepsAcrossVertexThree)
{
    ProbeMesh mesh;
    ProbeCellResult r;
    // The triangle (p1, p2, p3) faces away from the origin.
    ProbeCellWeights(mesh.context, 2, Vector3f(0, 0, 0), r);
    EXPECT_EQ(r.weights[0], 0.0f);
    // The -1 in the last weight makes the search step to neighbour 3, just as a negative weight of
    // a tetrahedron would.
    EXPECT_EQ(r.weights[3], -1.0f);
    EXPECT_LT(r.t, 0.0f);
    // From there the walk crosses to cell 1, then to cell 0, which holds the origin.
    int32_t hint = 2;
    SearchProbeCell(mesh.context, Vector3f(0, 0, 0), hint, r);
    // In cell 1 the origin has weights 0.5, 0.5, 0.5 and -0.5, so the walk goes on to cell 0,
    // where it coincides with the fourth probe.
    EXPECT_EQ(hint, 0);
    EXPECT_NEAR(r.weights[3], 1.0f, 1e-6f);
}

TEST(LightProbeSearch, QuadraticCellWithoutCoefficientsHasZeroT)
{
    ProbeMesh mesh;
    ProbeCellResult r;
    // The matrix and the hull rays of this cell are all zero, so there is nothing to solve for; t
    // has to come out as 0 and the weights must still add up to 1.
    ProbeCellWeights(mesh.context, 2, Vector3f(1, 1, 1), r);
    EXPECT_EQ(r.t, 0.0f);
    EXPECT_EQ(r.weights[3], 0.0f);
    EXPECT_NEAR(r.weights[0] + r.weights[1] + r.weights[2], 1.0f, 1e-5f);
}

TEST(LightProbeSampling, OuterCellsInterpolateThreeProbes)
{
    ProbeMesh mesh;
    // The weight of 100 would swamp the result if it were used; the expected value is 1 + 0.75 + 1
    // = 2.75.
    LightProbeSample sample{ { 0.5f, 0.25f, 0.25f, 100.0f }, 0, 2 };
    SphericalHarmonicsL2 out;
    InterpolatedProbeSH(mesh.context, sample, out);
    // Probes 1, 2, 3 carry 2, 3, 4; the fourth weight is ignored.
    EXPECT_FLOAT_EQ(out.sh[0], 0.5f * 2 + 0.25f * 3 + 0.25f * 4);
    // The mesh has three cells, so 7 names none and the output must be zeroed instead of keeping
    // the 2.75 from the call before.
    sample.tetrahedron = 7;
    InterpolatedProbeSH(mesh.context, sample, out);
    EXPECT_EQ(out.sh[0], 0.0f);
}

TEST(LightProbeSampling, OcclusionDefaultsAndChannels)
{
    ProbeMesh mesh;
    float v[4];
    ProbeOcclusionVector(mesh.context, 0, v);
    for (float x : v)
        EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(ProbeOcclusionForLight(mesh.context, 0, 7), 1.0f);

    mesh.context.occlusion = mesh.occlusion.data();
    LightProbeSample sample{ { 0.25f, 0.25f, 0.25f, 0.25f }, 0, 0 };
    float w[4] = { 1, 1, 1, 1 };
    InterpolatedOcclusionVector(mesh.context, sample, w);
    // Channels that no probe uses stay at 1, not at the 0 stored in the unused entries. Channel 1
    // is 4 * 0.25 * 0.5 = 0.5.
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_FLOAT_EQ(w[1], 0.5f);
    EXPECT_EQ(w[2], 1.0f);
    // Light -1 must not match the unused entries, which also hold -1; a match would return their
    // 0.
    EXPECT_EQ(ProbeOcclusionForLight(mesh.context, 0, -1), 1.0f);
    EXPECT_EQ(ProbeOcclusionForLight(mesh.context, 0, 7), 0.5f);
    EXPECT_FLOAT_EQ(InterpolatedOcclusionForLight(mesh.context, sample, 7), 0.5f);
}

TEST(LightmapSetup, KeywordsTexturesAndSelector)
{
    // Has to come before the GetIndex calls below, which look up the built-in names.
    ShaderKeywordRegistry::Initialize();
    RecordingGfxDevice device;
    ShaderKeywordSet k;
    auto on = [&k](const char* name) { return k.IsEnabled(ShaderKeywordRegistry::GetIndex(name)); };
    const LightmapTextureTriple maps[] = { { 11, 12, 13 } };
    const LightmapTextureTriple realtime[] = { { 21, 22, 0 } };
    LightmapBindings b;
    b.modeB = 1;
    b.lightmaps = maps;
    b.lightmapCount = 1;
    b.realtime = realtime;
    b.realtimeCount = 1;
    // Enabled beforehand to show that a call without any lightmap switches the keyword off and
    // does not merely leave it alone.
    k.Enable(ShaderKeywordRegistry::GetIndex("LIGHTMAP_ON"));
    SetupLightmaps(b, kNoLightmapIndex, kNoLightmapIndexDynamic, k, device);
    EXPECT_FALSE(on("LIGHTMAP_ON"));
    EXPECT_FALSE(on("DYNAMICLIGHTMAP_ON"));
    EXPECT_FALSE(on("DIRLIGHTMAP_COMBINED"));

    int slot = 0;
    ASSERT_TRUE(FindBuiltinTexture("voror_Lightmap", slot));
    // Index 5 is a real index but lies past the single map: the keywords still go on, while the
    // texture is bound as 0.
    SetupLightmaps(b, 5, kNoLightmapIndexDynamic, k, device);
    EXPECT_TRUE(on("LIGHTMAP_ON"));
    EXPECT_TRUE(on("DIRLIGHTMAP_COMBINED"));
    EXPECT_EQ(device.GetBuiltinParamValues().textures[slot].words[0], 0); // beyond the count

    int dirSlot = 0;
    ASSERT_TRUE(FindBuiltinTexture("voror_DynamicDirectionality", dirSlot));
    // With modeB at 0 the directional texture 22 must stay unbound although the realtime entry has
    // one.
    b.modeB = 0;
    SetupLightmaps(b, 0, 0, k, device);
    EXPECT_TRUE(on("DYNAMICLIGHTMAP_ON"));
    EXPECT_EQ(device.GetBuiltinParamValues().textures[slot].words[0], 11);
    EXPECT_NE(device.GetBuiltinParamValues().textures[dirSlot].words[0], 22);

    SharedLightData light(kMemBaseObject);
    light.m_BakingOutput.occlusionMaskChannel = 2;
    light.m_BakingOutput.lightmappingMask = 8;
    SetupOcclusionMaskSelector(true, light, k, device);
    float v[4];
    ASSERT_TRUE(GetBuiltinVectorByName(device, "voror_OcclusionMaskSelector", v));
    // The selector is 1 in the component named by occlusionMaskChannel, here 2, and 0 in the first
    // one.
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_TRUE(on("SHADOWS_SHADOWMASK"));
    EXPECT_TRUE(on("LIGHTMAP_SHADOW_MIXING"));
}
