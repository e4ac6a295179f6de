/*
 * Checks how the depth pass and the shader replacement pass choose, order and split their work.
 * The first tests call the sort key, the comparison functions and the chunk count directly with
 * made-up values. The last one builds a scene, lets both passes gather their items from the same
 * render queue, and runs the depth pass to count its draw calls.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"

using looptest::Scene;

class DepthPassTest : public looptest::RecordingTest
{
};

TEST_F(DepthPassTest, SortKeyBits)
{
    // The inputs are wider than their fields, so each check also proves that the surplus is cut
    // off and does not spill into the next field. Mesh id 0x12345 leaves 0x2345, submesh 0x1FF
    // leaves 0xFF, and material id 0x2FF is halved to 0x17F and leaves 0x7F.
    RenderNode node = RenderNode();
    node.meshID = 0x12345;
    node.firstSubMesh = 0x1FF;
    const float depth = -2.0f;
    uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    uint64_t key = DepthPassSortKey(node, 0x2FF, depth, 0x103);
    EXPECT_EQ(key & 0xFFFF, 0x2345u);
    EXPECT_EQ((key >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ((key >> 24) & 0xFF, 0x7Fu); // material id >> 1
    EXPECT_EQ((key >> 32) & 0x3FF, bits >> 22);
    EXPECT_EQ((key >> 42) & 0x3FFF, 0x3FFFu); // not in a static batch
    EXPECT_EQ(key >> 56, 0x03u);
    // A submesh count above zero marks the node as part of a static batch. The field then holds
    // the low 14 bits of the mesh id in place of all ones.
    node.subMeshCount = 2;
    key = DepthPassSortKey(node, 0, depth, 0);
    EXPECT_EQ((key >> 42) & 0x3FFF, 0x2345u & 0x3FFF);
}

TEST_F(DepthPassTest, ItemOrders)
{
    // The two items with key 5 are tied, and the smaller material index goes first. Key 3 beats
    // both in spite of its material index of 7.
    std::vector<DepthItem> depth = { { 5, 0, 0, nullptr, 2 }, { 5, 1, 0, nullptr, 1 }, { 3, 2, 0, nullptr, 7 } };
    std::sort(depth.begin(), depth.end(), &DepthItemLess);
    EXPECT_EQ(depth[0].nodeIndex, 2u);
    EXPECT_EQ(depth[1].materialIndex, 1);
    std::vector<ReplacementItem> items = { { 5, 0, 0, nullptr, 0, 0, 1, 0, 1 }, { 5, 1, 0, nullptr, 0, 0, 1, 0, 9 },
        { 9, 2, 0, nullptr, 0, 0, 0, 0, 0 } };
    std::sort(items.begin(), items.end(), &ReplacementItemLess);
    EXPECT_EQ(items[0].nodeIndex, 2u); // smaller sorting key first
    EXPECT_EQ(items[1].nodeIndex, 1u); // larger secondary sort word first
}

TEST_F(DepthPassTest, ChunkCounts)
{
    EXPECT_EQ(DepthPassChunkCount(300, 4), 2);
    // The second argument is an upper limit: the same 1001 items make four chunks here and a
    // single one below.
    EXPECT_EQ(DepthPassChunkCount(1001, 4), 4);
    EXPECT_EQ(DepthPassChunkCount(1001, 1), 1);
}

TEST_F(DepthPassTest, WhatReachesTheDepthAndReplacementPasses)
{
    Shader* caster = looptest::MakeShader("Test/Caster", nullptr, { { "ForwardBase" }, { "ShadowCaster" } }, { { "RenderType", "Opaque" } });
    Shader* noCaster = looptest::MakeShader("Test/NoCaster", nullptr, { { "ForwardBase" } }, { { "RenderType", "Opaque" } });
    Shader* replacement = looptest::MakeShader("Test/DepthNormals", nullptr, { { nullptr } }, { { "RenderType", "Opaque" } });
    Scene s;
    // 2500 is the last queue value the depth pass accepts, and the next node at 2501 is already
    // out. The third node fails for lack of a ShadowCaster pass, the fourth because of its
    // renderer flags.
    const uint32_t opaque = s.AddNode({ s.MakeMaterial(caster, 2500) }, Vector3f(0, 0, 5));
    s.AddNode({ s.MakeMaterial(caster, 2501) }, Vector3f(0, 0, 6));
    s.AddNode({ s.MakeMaterial(noCaster) }, Vector3f(0, 0, 7));
    const uint32_t shadowsOnly = s.AddNode({ s.MakeMaterial(caster) }, Vector3f(0, 0, 8));
    s.scene->queue.GetNode(shadowsOnly).rendererFlags = 0xC0u;
    s.Finish();
    DepthPass depth(s.scene->queue, Matrix4x4f::identity, ReplacementShader(), true);
    depth.PrepareForScene();
    ASSERT_EQ(depth.GetItems().size(), 1u);
    EXPECT_EQ(depth.GetItems()[0].nodeIndex, opaque);
    depth.Run(ShaderFX::GetShaderPassState());
    EXPECT_EQ(Scene::Calls().size(), 1u);

    // Items are matched by the RenderType tag, which both scene shaders set to Opaque like the
    // replacement. Neither the queue value nor a missing ShadowCaster pass keeps a node out.
    ReplacementPass normals(s.scene->queue, Matrix4x4f::identity, ReplacementShader{ replacement, GetShaderTagID("RenderType") }, true);
    normals.PrepareForScene();
    EXPECT_EQ(normals.GetItems().size(), 4u); // every node, shadows-only ones too
    for (Shader* sh : { caster, noCaster, replacement })
        Object::DestroySingle(sh);
}
