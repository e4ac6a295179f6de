#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"

namespace
{
    int s_Destroyed = 0;
}

TEST(TrailRenderer, PointsFollowTheMinimumDistanceAndTheLifetime)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    EXPECT_EQ(t.GetRendererType(), kRendererTrail);
    EXPECT_FALSE(t.HasGeometry());
    t.SetMinVertexDistance(0.5f);
    t.SamplePosition(Vector3f(0, 0, 0), 10.0f);
    t.SamplePosition(Vector3f(0.5f, 0, 0), 10.5f); // exactly the minimum distance: no point
    EXPECT_EQ(t.GetPointCount(), 1u);
    EXPECT_TRUE(t.HasGeometry());
    t.SamplePosition(Vector3f(0.75f, 0, 0), 11.0f);
    EXPECT_EQ(t.GetPointCount(), 2u);
    Vector3f lo, hi;
    t.GetPointBounds(lo, hi);
    EXPECT_EQ(lo, Vector3f(0, 0, 0));
    EXPECT_EQ(hi, Vector3f(0.75f, 0, 0));
    // A point recorded at 10 goes at the first expiry strictly after 15.
    t.ExpirePoints(15.0f, false);
    EXPECT_EQ(t.GetPointCount(), 2u);
    t.ExpirePoints(15.5f, false);
    EXPECT_EQ(t.GetPointCount(), 1u);
    EXPECT_TRUE(t.HadPoints());
}

TEST(TrailRenderer, VertexCountsWithCornersAndCaps)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    for (int i = 0; i < 3; ++i)
        t.SamplePosition(Vector3f(float(i), 0, 0), 1.0f);
    t.GetParametersForWrite().numCornerVertices = 2;
    EXPECT_EQ(t.GetVertexCount(), 16u);
    t.GetParametersForWrite().numCapVertices = 1;
    EXPECT_EQ(t.GetVertexCount(), 28u);
}

TEST(TrailRenderer, ConsistencyRepairsTheParametersOfItsOwnCopy)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    LineParameters* held = const_cast<LineParameters*>(&t.GetParameters());
    held->AddRef(); // a geometry job still reads them
    t.GetParametersForWrite().numCornerVertices = 120;
    t.GetParametersForWrite().widthMultiplier = -1.0f;
    t.CheckConsistency();
    EXPECT_EQ(t.GetParameters().numCornerVertices, 90);
    EXPECT_EQ(t.GetParameters().widthMultiplier, 0.0f);
    // The job's record never changed under it.
    EXPECT_NE(&t.GetParameters(), held);
    EXPECT_EQ(held->numCornerVertices, 0);
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    held->Release();
}

TEST(TrailRenderer, AutodestructOnlyAfterItHadPoints)
{
    TrailRenderer::SetAutodestructHandler([](GameObject&) { ++s_Destroyed; });
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    t.SetAutodestruct(true);
    s_Destroyed = 0;
    t.ExpirePoints(1.0f, false);
    EXPECT_EQ(s_Destroyed, 0); // never had a point
    t.SamplePosition(Vector3f(0, 0, 0), 1.0f);
    t.ExpirePoints(7.0f, true); // the transform update never destroys
    EXPECT_EQ(s_Destroyed, 0);
    t.ExpirePoints(7.0f, false);
    EXPECT_EQ(s_Destroyed, 1);
    TrailRenderer::SetAutodestructHandler(nullptr);
}

TEST(TrailRenderer, TransformUpdateSamplesAndBoundsTheStrip)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    t.GetParametersForWrite().widthMultiplier = 2.0f;
    o.transform->SetLocalTRS(Vector3f(4, 0, 0), Quaternionf(), Vector3f(1, 1, 1));
    AABB scene[1];
    RendererUpdateJobData data{ scene, 1 };
    Renderer* list[] = { &t };
    TrailRenderer::UpdateTransforms(data, list, 1);
    EXPECT_EQ(t.GetPointCount(), 1u);
    o.transform->SetLocalTRS(Vector3f(0, 2, 0), Quaternionf(), Vector3f(1, 1, 1));
    TrailRenderer::UpdateTransforms(data, list, 1);
    EXPECT_EQ(t.GetPointCount(), 2u);
    // Points (4, 0, 0) and (0, 2, 0), widened by half the width.
    EXPECT_EQ(t.m_WorldAABB.m_Center, Vector3f(2, 1, 0));
    EXPECT_EQ(t.m_WorldAABB.m_Extent, Vector3f(3, 2, 1));
    EXPECT_EQ(t.m_WorldMatrix.GetPosition(), Vector3f(0, 2, 0));
}

TEST(TrailRenderer, WidthIsAnimatableByName)
{
    RendererOnObject<TrailRenderer> o;
    GenericPropertyBinding binding;
    AddTrailRendererGenericProperties(binding);
    GenericBoundCurve curve;
    curve.targetObject = o.renderer;
    ASSERT_TRUE(binding.GenerateBinding("m_Parameters.widthMultiplier", false, curve));
    ASSERT_NE(binding.BindValue(curve), nullptr);
    binding.SetFloatValue(curve, 3.5f);
    EXPECT_EQ(o.renderer->GetParameters().widthMultiplier, 3.5f);
    EXPECT_EQ(binding.GetFloatValue(curve), 3.5f);
}
