/*
 * Checks what a mesh derives from its skin: the bone weights reduced to fewer bones per vertex,
 * and whether the bone names fit the bind poses. SkinnedMesh builds a mesh with one vertex per
 * influence, and each test destroys its mesh itself, as there is no fixture here.
 */
#include <gtest/gtest.h>

#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
    // Starts the object model itself, so a test needs no setup of its own. The vertices are set
    // before the skin, giving one influence per vertex. An empty list gives a mesh without
    // vertices or skin. The caller owns the result.
    Mesh* SkinnedMesh(const std::vector<BoneInfluence>& skin)
    {
        StartMeshTests();
        Mesh* m = MakeObject<Mesh>();
        std::vector<Vector3f> positions(skin.size(), Vector3f(0, 0, 0));
        m->SetVertices(positions.data(), uint32_t(positions.size()));
        m->GetSkinForWriting() = skin;
        return m;
    }
}

TEST(MeshSkinning, ReducedWeightForms)
{
    Mesh* m = SkinnedMesh({ { { 0.6f, 0.2f, 0.2f, 0.0f }, { 3, 5, 7, 0 } }, { { 0.0f, 0.0f, 0.7f, 0.3f }, { 1, 2, 3, 4 } } });
    const auto* two = static_cast<const BoneInfluence2*>(m->GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    // The two weights kept are scaled to sum to one again: 0.6 / 0.8 = 0.75 and 0.2 / 0.8 = 0.25.
    // The third influence is dropped.
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[0], 3);
    EXPECT_EQ(two[0].boneIndex[1], 5);
    // The first two weights summing to zero give the first bone everything.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    const auto* one = static_cast<const int32_t*>(m->GetBoneWeights(1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 3);
    // The one-bone form takes the first slot without looking for the largest weight, so bone 1 is
    // chosen although its weight is 0 and bone 3 has 0.7.
    EXPECT_EQ(one[1], 1);
    EXPECT_NE(m->GetBoneWeights(4), nullptr);
    // There is no form for three bones, and without a skin every form asked for below is null.
    EXPECT_EQ(m->GetBoneWeights(3), nullptr);
    Object::DestroySingle(m);

    Mesh* bare = SkinnedMesh({});
    EXPECT_EQ(bare->GetBoneWeights(4), nullptr);
    EXPECT_EQ(bare->GetBoneWeights(2), nullptr);
    Object::DestroySingle(bare);
}

TEST(MeshSkinning, BoneNamesMustMatchBindposes)
{
    Mesh* m = SkinnedMesh({ { { 1, 0, 0, 0 }, { 0, 0, 0, 0 } } });
    m->GetBindPoseForWriting().assign(3, Matrix4x4f::identity);
    // Two names against three bind poses fail and log the message; a third name is enough to make
    // them match.
    m->SetBoneNameHashes({ 11, 22 });
    {
        ConsoleCapture console;
        EXPECT_FALSE(m->BonesMatchBindposes());
        EXPECT_NE(console.Get().find("Bones do not match bindpose."), std::string::npos);
    }
    m->SetBoneNameHashes({ 11, 22, 33 });
    EXPECT_TRUE(m->BonesMatchBindposes());
    Object::DestroySingle(m);
}
