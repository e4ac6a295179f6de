/*
 * Checks how intermediate renderers, kept either in one scene-wide list or in a list of a single
 * camera, store their settings, pass culling and get destroyed. MakeAt builds counted renderers,
 * which the tests hand to a list with Add; from then on the list owns them, and the destroyed
 * counter shows when it frees them. The scene list is shared between tests, so a test that fills
 * it has to empty it again.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/CountedIntermediateRenderer.h"

namespace
{
// Returns a raw pointer that the caller must delete or give to a list. The counter must outlive
// the renderer, whose destruction raises it. The box reaches 0.5 to each side of position.
CountedRenderer* MakeAt(int& destroyed, const Vector3f& position, int layer, int castShadows = 1)
{
    CountedRenderer* r = new CountedRenderer(destroyed);
    Matrix4x4f world;
    world.SetTranslate(position);
    r->Initialize(world, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), 1234, layer, castShadows, true);
    return r;
}
} // namespace

TEST(IntermediateRenderers, InitializeStoresLayerShadowsAndWorldBounds)
{
    int destroyed = 0;
    struct Case
    {
        int layer, storedLayer;
    };
    // Layers 40 and -1 lie outside 0 to 31 and are expected to be stored as 0, giving mask 1;
    // layer 5 gives mask 32.
    for (const Case c : { Case{ 5, 5 }, Case{ 40, 0 }, Case{ -1, 0 } })
    {
        CountedRenderer* r = MakeAt(destroyed, Vector3f(1, 2, 3), c.layer, 2);
        EXPECT_EQ(r->GetLayer(), c.storedLayer);
        EXPECT_EQ(r->GetLayerMask(), 1u << c.storedLayer);
        EXPECT_EQ(r->GetCastShadows(), 2);
        EXPECT_TRUE(r->GetReceiveShadows());
        EXPECT_TRUE(r->IsVisibleInScene());
        EXPECT_EQ(r->GetMaterialCount(), 1);
        EXPECT_EQ(r->GetMaterialID(0), 1234);
        EXPECT_FLOAT_EQ(r->m_WorldAABB.m_Center.z, 3.0f);
        EXPECT_EQ(r->GetRendererType(), 10);
        delete r;
    }
}

TEST(IntermediateRenderers, CamerasCullTheSceneListAndOnlyTheirOwn)
{
    ComponentOnObject<Camera> a, b;
    a.component->SetAspect(1.0f);
    b.component->SetAspect(1.0f);
    int destroyed = 0;
    GetSceneIntermediateRenderers().Add(MakeAt(destroyed, Vector3f(0, 0, 10), 0));
    GetSceneIntermediateRenderers().Add(MakeAt(destroyed, Vector3f(0, 0, -10), 0));
    GetCameraIntermediateRenderers(*a.component).Add(MakeAt(destroyed, Vector3f(0, 0, 5), 0));
    // Shadow-only entries never draw.
    GetCameraIntermediateRenderers(*a.component).Add(MakeAt(destroyed, Vector3f(0, 0, 6), 0, 3));
    {
        CullingResults results;
        a.component->Cull(results);
        // Of the two scene renderers only the one at z = 10 is in front of the camera; the one at
        // z = -10 lies behind it.
        EXPECT_EQ(results.visibleCount[kSourceSceneIntermediate], 1);
        EXPECT_EQ(results.visibleCount[kSourceCameraIntermediate], 1);
    }
    {
        CullingResults results;
        b.component->Cull(results);
        EXPECT_EQ(results.visibleCount[kSourceSceneIntermediate], 1);
        EXPECT_EQ(results.visibleCount[kSourceCameraIntermediate], 0);
    }
    ClearCameraIntermediateRenderers(*a.component);
    // The shadow-only renderer counts as well: it was not visible, but the list owned it.
    EXPECT_EQ(destroyed, 2);
    GetSceneIntermediateRenderers().Clear();
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(GetSceneIntermediateRenderers().GetCount(), 0u);
}

// Canvases hand their renderers to cameras every frame: a camera's list must not outlive its render.
TEST(IntermediateRenderers, ACameraOfTheListDropsItsRenderersOnceRendered)
{
    ComponentOnObject<Camera> camera;
    camera.component->SetAspect(1.0f);
    int destroyed = 0;
    GetCameraIntermediateRenderers(*camera.component).Add(MakeAt(destroyed, Vector3f(0, 0, 5), 0));
    RenderCameraOfList(*camera.component);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera.component).GetCount(), 0u);
}
