#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"

using looptest::Scene;

class DrawBatcherTest : public looptest::RecordingTest
{
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        shader = looptest::MakeShader("Test/Batch", nullptr, { { "ForwardBase" } });
        material = s.MakeMaterial(shader);
        data = material->AcquireSharedMaterialData();
        pass = shader->GetRuntimeShader()->subShaders[0]->passes[0];
    }
    void TearDown() override
    {
        data->Release();
        Object::DestroySingle(shader);
        RecordingTest::TearDown();
    }
    void Prepare(DrawBatcher& b, ShaderFX::Pass* p = nullptr)
    {
        b.Prepare(ShaderFX::GetShaderPassState(), data, shader, p != nullptr ? p : pass, 0, 0, false);
    }

    Scene s;
    Shader* shader = nullptr;
    Material* material = nullptr;
    SharedMaterialData* data = nullptr;
    ShaderFX::Pass* pass = nullptr;
};

TEST_F(DrawBatcherTest, CompatiblePairsEndInOneBatchCall)
{
    for (int i = 0; i < 3; ++i)
        s.AddNode({ material }, Vector3f(float(i), 0, 5));
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    Prepare(b);
    ASSERT_NE(b.GetCurrentPass(), -1);
    for (uint32_t i = 0; i < 3; ++i)
        b.Add(i, 0);
    EXPECT_TRUE(Scene::Calls().empty()); // nothing is drawn before the flush
    b.Flush();
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 0, 1, 2 } }));
}

TEST_F(DrawBatcherTest, WhatBreaksABatch)
{
    s.AddNode({ material }, Vector3f(0, 0, 5));
    s.AddNode({ material }, Vector3f(1, 0, 5));
    const uint32_t lone = s.AddNode({ material }, Vector3f(2, 0, 5));
    s.scene->queue.GetNode(lone).batchFlags = 0;
    s.AddNode({ material }, Vector3f(3, 0, 5));
    const uint32_t other = s.AddNode({ material }, Vector3f(4, 0, 5), 6);
    s.AddNode({ material }, Vector3f(5, 0, 5), 6);
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    Prepare(b);
    for (uint32_t i = 0; i <= other + 1; ++i)
        b.Add(i, 0);
    b.Flush();
    // The unbatchable node goes alone after the pending pair; a new batch word starts a new batch.
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 0, 1 }, { 2 }, { 3 }, { 4, 5 } }));
}

TEST_F(DrawBatcherTest, LODFadedNodesDrawAloneUnderBatchingModeTwo)
{
    s.AddNode({ material }, Vector3f(0, 0, 5));
    const uint32_t faded = s.AddNode({ material }, Vector3f(1, 0, 5));
    s.scene->queue.GetNode(faded).lodFade = 0.5f;
    s.AddNode({ material }, Vector3f(2, 0, 5));
    s.Finish();
    shader->GetRuntimeShader()->disableBatching = 2;
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    Prepare(b);
    for (uint32_t i = 0; i < 3; ++i)
        b.Add(i, 0);
    b.Flush();
    shader->GetRuntimeShader()->disableBatching = 0;
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 0 }, { 1 }, { 2 } }));
}

TEST_F(DrawBatcherTest, AFailedPrepareDrawsNothingAndDropsProperties)
{
    s.AddNode({ material }, Vector3f(0, 0, 5));
    s.Finish();
    ShaderFX::Pass* grab = ShaderFX::NewPass();
    grab->kind = ShaderFX::Pass::kGrab; // grab passes never apply here
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    Prepare(b, grab);
    EXPECT_EQ(b.GetCurrentPass(), -1);
    const float v[4] = { 1, 2, 3, 4 };
    b.GetSheet().SetVector(FastPropertyName::IdOfName("_Anything"), v, kPropertyFlagNoLookup);
    b.Add(0, 0);
    b.Flush();
    EXPECT_TRUE(Scene::Calls().empty());
    EXPECT_EQ(b.GetSheet().GetPropertyCount(), 0);
    EXPECT_FALSE(b.GetSheet().HasPendingEntries());
    ShaderFX::Pass::Release(grab);
}

TEST_F(DrawBatcherTest, ImmediateDrawsUseTheirOwnPassAndKeepTheBatch)
{
    s.AddNode({ material }, Vector3f(0, 0, 5));
    s.AddNode({ material }, Vector3f(1, 0, 5));
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    Prepare(b);
    ShaderFX::GetShaderPassState().keywords.Enable(kKeywordInstancingOn);
    b.DrawImmediate(ShaderFX::GetShaderPassState(), data, shader, pass, 0, 1, 0, false);
    EXPECT_FALSE(ShaderFX::GetShaderPassState().keywords.IsEnabled(kKeywordInstancingOn));
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 1 } }));
    b.Add(0, 0);
    b.Flush();
    EXPECT_EQ(Scene::Calls().size(), 2u);
}

TEST_F(DrawBatcherTest, LODFadeValuesAndKeywords)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    const int slot = BuiltinVectorSlot("voror_LODFade");
    ASSERT_GE(slot, 0);
    struct Case
    {
        float fade, x, y;
        bool percentage, crossfade;
    } cases[] = { { -0.5f, 0.5f, 0.5f, true, false }, { 0.99f, 0.99f, 15.0f / 16.0f, false, true }, { 1.0f, 1, 15.0f / 16.0f, false, true },
        { 0, 0, 0, false, false } };
    for (const Case& c : cases)
    {
        SetupLODFade(*device, state, c.fade);
        const BuiltinVector4& v = device->GetBuiltinParamValues().vectors[slot];
        EXPECT_FLOAT_EQ(v.x, c.x);
        EXPECT_FLOAT_EQ(v.y, c.y);
        EXPECT_EQ(state.keywords.IsEnabled(kKeywordLODFadePercentage), c.percentage);
        EXPECT_EQ(state.keywords.IsEnabled(kKeywordLODFadeCrossfade), c.crossfade);
    }
}
