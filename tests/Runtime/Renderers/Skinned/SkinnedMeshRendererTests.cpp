// The skinned renderer without a device: the bind-pose check of the binding,
// the skin matrices of a pose, the skin-data record the particle shape module
// samples, and the matrix and bounds culling reads.
#include <gtest/gtest.h>

#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Renderers/Skinned/SkinnedMeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"

extern ModuleClassRegistrar gMeshClass;
// Nothing reads this array; the attribute keeps it in the object file, and with it the references
// that link in both class registrars.
[[gnu::used]] static ModuleClassRegistrar* const kSkinnedRendererRegistrars[] = { &gMeshClass, &gSkinnedMeshRendererClass };

using namespace skinnedtest;

namespace
{
// Each test gets a freshly built mesh, so it may edit bind poses and blend shapes without
// affecting the others.
class SkinnedMeshRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        mesh = &MakeBentQuadMesh();
    }
    // A quad is local to its test body, so its renderer is already gone when the mesh is destroyed
    // here.
    void TearDown() override { DestroyObjectChecked(mesh); }
    Mesh* mesh = nullptr;
};
} // namespace

TEST_F(SkinnedMeshRendererTest, MoreBindPosesThanBoneNamesLeaveTheRendererUnbound)
{
    // The mesh comes with two bone name hashes, so a third bind pose has no name to match.
    mesh->GetBindPoseForWriting().resize(3, Matrix4x4f().SetIdentity());
    SkinnedQuad quad(*mesh);
    // Capturing starts after the quad is built, so the count of exactly one belongs to the binding
    // call alone.
    ConsoleCapture console;
    quad.renderer->CreateCachedAnimatorBinding();
    EXPECT_EQ(console.Count("Bones do not match bindpose."), 1u) << console.Get();
    EXPECT_FALSE(quad.renderer->HasAnimatorBinding());
}

TEST_F(SkinnedMeshRendererTest, SkinMatricesAreBaseTimesBoneTimesBindPose)
{
    // A bind pose is the inverse of the bone's place at binding: a bone bound at y 1 takes a
    // translation of -1.
    mesh->GetBindPoseForWriting()[1].SetTranslate(Vector3f(0, -1, 0)); // bone 1 bound at y 1
    SkinnedQuad quad(*mesh);
    quad.bones[1]->GetTransformPtr()->SetPosition(Vector3f(3, 1, 0));
    quad.go->GetTransformPtr()->SetPosition(Vector3f(0, 0, 2));
    // The renderer stands at z 2, so this base shifts world points by -2 along z into its space.
    const Matrix4x4f base = quad.go->GetTransformPtr()->GetWorldToLocalMatrix();
    SkinData* skin = quad.renderer->PrepareSkinData(base);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->boneCount, 2);
    EXPECT_EQ(skin->vertexCount, 6);
    EXPECT_EQ(skin->bonesPerVertex, 4) << "no quality settings: all four";
    EXPECT_EQ(skin->skinWeights, mesh->GetBoneWeights(4));
    // The top row (at y 1, bound to bone 1) lands where bone 1 is, in the renderer's space.
    const Vector3f top = skin->matrices[1].MultiplyPoint3(Vector3f(1, 1, 0));
    EXPECT_NEAR(top.x, 4, 1e-5f);
    EXPECT_NEAR(top.y, 1, 1e-5f);
    EXPECT_NEAR(top.z, -2, 1e-5f);
    // The mesh has no blend shape channels, so the record carries neither weights nor shapes.
    EXPECT_EQ(skin->weightCount, 0);
    EXPECT_EQ(skin->blendShapes, nullptr);
    // Each record obtained from PrepareSkinData is handed back through ReleaseSkinData once the
    // checks are done.
    ReleaseSkinData(skin);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsUpToTheLastActiveOneAndTheQualitysBones)
{
    mesh->GetBlendShapes().channels.resize(4);
    SkinnedQuad quad(*mesh);
    for (uint32_t i = 0; i < 4; ++i)
        quad.renderer->SetBlendShapeWeight(i, i == 1 ? 50.0f : 0.0f);
    quad.renderer->SetQuality(2);
    SkinData* skin = quad.renderer->PrepareSkinData(Matrix4x4f().SetIdentity());
    ASSERT_NE(skin, nullptr);
    // The count is the last non-zero index plus one: channel 1 is active, so two weights are kept.
    // Channel 0 stays although it is zero, so that a weight's index is still its channel's index.
    EXPECT_EQ(skin->weightCount, 2);
    ASSERT_NE(skin->weights, nullptr);
    EXPECT_EQ(skin->weights[1], 50.0f);
    EXPECT_EQ(skin->blendShapes, &mesh->GetBlendShapes());
    // The quality set on the renderer lowers the influences per vertex from four to two, and the
    // weights must come from the mesh's matching two-bone set.
    EXPECT_EQ(skin->bonesPerVertex, 2);
    EXPECT_EQ(skin->skinWeights, mesh->GetBoneWeights(2));
    ReleaseSkinData(skin);
}

// The renderer's world matrix is its own transform's, the space its vertices
// are skinned into, and its bounds in the scene table hold the quad as its
// bones pose it, wherever the renderer, its parent and its bones stand, and
// after any of them moves.
TEST_F(SkinnedMeshRendererTest, WorldMatrixAndBoundsFollowTheRendererAndItsPose)
{
    // Sine and cosine of 45 degrees, half the angle, give a quarter turn about z.
    const Quaternionf quarterAboutZ(0, 0, 0.70710678f, 0.70710678f);
    // One rig and what it should produce. The parent's values and the renderer's position set up
    // the transforms; worldPosition and bounds are the results expected in the world.
    struct Case
    {
        const char* what;
        Vector3f parentPosition;
        Quaternionf parentRotation;
        float parentScale;
        Vector3f rendererPosition; // in the parent
        // In the world.
        Vector3f bonePositions[2];
        // False empties the renderer's bone list, so the bone positions of that case have no
        // effect.
        bool bones;
        bool rootBone;
        Vector3f worldPosition;
        AABB bounds;
    };
    const Vector3f o(0, 0, 0);
    // In the raised-bone case the lower rows span y -1 to 0 while the top row moves from 1 to 3,
    // so the box runs from -1 to 3: centre 1, extent 2. Under the turned parent the box stays
    // unscaled, because the renderer's own matrix cancels out of the skinned result.
    const Case cases[] = {
        { "all at the origin", o, Quaternionf(), 1, o, { o, o }, true, false, o, AABB(o, Vector3f(1, 1, 0)) },
        { "renderer and bones away from the origin", o, Quaternionf(), 1, Vector3f(3, 0, 0), { Vector3f(3, 0, 0), Vector3f(3, 0, 0) }, true,
            false, Vector3f(3, 0, 0), AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 0)) },
        { "the top bone raised: the top row lifts the box", o, Quaternionf(), 1, Vector3f(3, 0, 0), { Vector3f(3, 0, 0), Vector3f(3, 2, 0) }, true,
            false, Vector3f(3, 0, 0), AABB(Vector3f(3, 1, 0), Vector3f(1, 2, 0)) },
        { "a turned, scaled parent: the bones alone place the quad", Vector3f(-2, 0, 0), quarterAboutZ, 2, o, { o, o }, true, false,
            Vector3f(-2, 0, 0), AABB(o, Vector3f(1, 1, 0)) },
        { "a root bone changes nothing drawn", o, Quaternionf(), 1, Vector3f(0, 4, 0), { Vector3f(1, 4, 0), Vector3f(1, 4, 0) }, true, true,
            Vector3f(0, 4, 0), AABB(Vector3f(1, 4, 0), Vector3f(1, 1, 0)) },
        { "no bones: the mesh is drawn unposed in the renderer's place", o, Quaternionf(), 1, Vector3f(0, 0, 5), { o, o }, false, false,
            Vector3f(0, 0, 5), AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 0)) },
    };
    RendererUpdateManager& manager = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    // Runs one whole frame, then checks the matrix and the table together. The position is
    // compared exactly; the bounds get a tolerance because they pass through skinning arithmetic.
    auto expectCurrent = [&](const SkinnedQuad& quad, const Vector3f& position, const AABB& bounds) {
        manager.AdvanceFrame();
        manager.UpdateAll(table);
        EXPECT_EQ(quad.renderer->m_WorldMatrix.GetPosition(), position);
        const AABB& got = table.GetBounds(quad.renderer->GetSceneHandle());
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(got.m_Center[k], bounds.m_Center[k], 1e-5f) << "centre " << k;
            EXPECT_NEAR(got.m_Extent[k], bounds.m_Extent[k], 1e-5f) << "extent " << k;
        }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SkinnedQuad quad(*mesh);
        GameObject& parent = CreateGameObject("parent", "Transform", nullptr);
        Transform& t = *quad.go->GetTransformPtr();
        parent.GetTransformPtr()->SetLocalTRS(c.parentPosition, c.parentRotation, Vector3f(c.parentScale, c.parentScale, c.parentScale));
        t.SetParent(parent.GetTransformPtr(), 0);
        // Set after SetParent, so the value is read in the parent's space, as the table of cases
        // gives it.
        t.SetLocalPosition(c.rendererPosition);
        for (int i = 0; i < 2; ++i)
            quad.bones[i]->GetTransformPtr()->SetPosition(c.bonePositions[i]);
        if (!c.bones)
            quad.renderer->SetBones({});
        if (c.rootBone)
            quad.renderer->SetRootBone(quad.bones[0]->GetTransformPtr()->GetInstanceID());
        quad.renderer->RefreshSceneState();
        ASSERT_TRUE(quad.renderer->IsInScene());
        expectCurrent(quad, c.worldPosition, c.bounds);

        // Moved in play: the whole rig, then one bone without the renderer.
        const Vector3f step(0, 0, 7);
        // The bones are not children of this parent, so the loop below has to move them by the
        // same step to shift the rig as a whole.
        parent.GetTransformPtr()->SetPosition(c.parentPosition + step);
        for (GameObject* bone : quad.bones)
            bone->GetTransformPtr()->SetPosition(bone->GetTransformPtr()->GetPosition() + step);
        const AABB movedBounds(c.bounds.m_Center + step, c.bounds.m_Extent);
        expectCurrent(quad, c.worldPosition + step, movedBounds);
        // With an empty bone list, moving a bone would not change the box.
        if (c.bones)
        {
            // The renderer's transform stays still here, so the new bounds have to come from the
            // bone's change alone. The flat box at z 7 grows to span 7 to 8.
            quad.bones[1]->GetTransformPtr()->SetPosition(quad.bones[1]->GetTransformPtr()->GetPosition() + Vector3f(0, 0, 1));
            // The top row follows: the box now reaches one further along z.
            expectCurrent(quad, c.worldPosition + step, AABB(movedBounds.m_Center + Vector3f(0, 0, 0.5f), movedBounds.m_Extent + Vector3f(0, 0, 0.5f)));
        }
        DestroyObjectChecked(&parent);
    }
}
