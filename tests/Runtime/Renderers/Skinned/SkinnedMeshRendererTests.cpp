// The skinned renderer without a device: the bind-pose check of the binding,
// the skin matrices of a pose, and the skin-data record the particle shape
// module samples.
#include <gtest/gtest.h>

#include "Runtime/Meshes/MeshRenderingData.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Renderers/Skinned/SkinnedMeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"

extern ModuleClassRegistrar gMeshClass;
[[gnu::used]] static ModuleClassRegistrar* const kSkinnedRendererRegistrars[] = { &gMeshClass, &gSkinnedMeshRendererClass };

using namespace skinnedtest;

namespace
{
class SkinnedMeshRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        mesh = &MakeBentQuadMesh();
    }
    void TearDown() override { DestroyObjectChecked(mesh); }
    Mesh* mesh = nullptr;
};
} // namespace

TEST_F(SkinnedMeshRendererTest, MoreBindPosesThanBoneNamesLeaveTheRendererUnbound)
{
    mesh->GetBindPoseForWriting().resize(3, Matrix4x4f().SetIdentity());
    SkinnedQuad quad(*mesh);
    ConsoleCapture console;
    quad.renderer->CreateCachedAnimatorBinding();
    EXPECT_EQ(console.Count("Bones do not match bindpose."), 1u) << console.Get();
    EXPECT_FALSE(quad.renderer->HasAnimatorBinding());
}

TEST_F(SkinnedMeshRendererTest, SkinMatricesAreBaseTimesBoneTimesBindPose)
{
    mesh->GetBindPoseForWriting()[1].SetTranslate(Vector3f(0, -1, 0)); // bone 1 bound at y 1
    SkinnedQuad quad(*mesh);
    quad.bones[1]->GetTransformPtr()->SetPosition(Vector3f(3, 1, 0));
    quad.go->GetTransformPtr()->SetPosition(Vector3f(0, 0, 2));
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
    EXPECT_EQ(skin->weightCount, 0);
    EXPECT_EQ(skin->blendShapes, nullptr);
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
    EXPECT_EQ(skin->weightCount, 2);
    ASSERT_NE(skin->weights, nullptr);
    EXPECT_EQ(skin->weights[1], 50.0f);
    EXPECT_EQ(skin->blendShapes, &mesh->GetBlendShapes());
    EXPECT_EQ(skin->bonesPerVertex, 2);
    EXPECT_EQ(skin->skinWeights, mesh->GetBoneWeights(2));
    ReleaseSkinData(skin);
}
