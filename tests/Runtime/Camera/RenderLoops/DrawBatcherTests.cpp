/*
 * Checks when the draw batcher joins nodes into one draw call and when it has to split them. A
 * test adds nodes to a scene, finishes it, prepares a batcher for a material and pass, adds the
 * nodes by index and flushes, then compares the recorded calls, each a list of node indices.
 * Values set per draw, such as lightmap placement or probe occlusion, go through small caches that
 * flush the pending nodes before a value changes. The shader pass state is shared by all batchers,
 * so keywords left on by one step are visible to the next. The second fixture adds a shader with
 * an instanced variant for the instancing rules.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"

using looptest::Scene;

// Holds one scene, shader and material for a test. The material data is acquired in the setup and
// must be released in the teardown, before the shader is destroyed.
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
    // Prepares with the fixture's material and pass unless a test brings its own pass. The request
    // is 0, so these batches do not ask for instancing.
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
    // A value of -1 would mean that no pass was applied, and the nodes added below would then draw
    // nothing.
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
    // With its batch flags cleared this node can join no batch. The pair waiting before it has to
    // be flushed first, or the nodes would be drawn out of order.
    const uint32_t lone = s.AddNode({ material }, Vector3f(2, 0, 5));
    s.scene->queue.GetNode(lone).batchFlags = 0;
    // This node could be batched with the first pair, but the lone node has been drawn in between,
    // so it starts over. The next node's different batch word then leaves it alone in its call.
    s.AddNode({ material }, Vector3f(3, 0, 5));
    const uint32_t other = s.AddNode({ material }, Vector3f(4, 0, 5), 6);
    s.AddNode({ material }, Vector3f(5, 0, 5), 6);
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    Prepare(b);
    // Nodes are numbered in the order they were added, so the index after this one is the last
    // node.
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
    // Only the middle node fades. Its neighbours could share a batch but end up alone because it
    // is drawn between them.
    s.scene->queue.GetNode(faded).lodFade = 0.5f;
    s.AddNode({ material }, Vector3f(2, 0, 5));
    s.Finish();
    // Has to be set before the batcher is prepared and stay in force until the flush.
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
    // The value is set although no pass was applied. It must not survive into a later batch, so
    // the sheet has to be empty after the flush, with no entries pending either.
    b.GetSheet().SetVector(FastPropertyName::IdOfName("_Anything"), v, kPropertyFlagNoLookup);
    b.Add(0, 0);
    b.Flush();
    EXPECT_TRUE(Scene::Calls().empty());
    EXPECT_EQ(b.GetSheet().GetPropertyCount(), 0);
    EXPECT_FALSE(b.GetSheet().HasPendingEntries());
    // The test made this pass itself and gives up its own reference.
    ShaderFX::Pass::Release(grab);
}

TEST_F(DrawBatcherTest, ImmediateDrawsUseTheirOwnPassAndKeepTheBatch)
{
    s.AddNode({ material }, Vector3f(0, 0, 5));
    s.AddNode({ material }, Vector3f(1, 0, 5));
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    Prepare(b);
    // Switched on by hand to show that an immediate draw turns instancing off in the shared state,
    // whatever was left there.
    ShaderFX::GetShaderPassState().keywords.Enable(kKeywordInstancingOn);
    b.DrawImmediate(ShaderFX::GetShaderPassState(), data, shader, pass, 0, 1, 0, false);
    EXPECT_FALSE(ShaderFX::GetShaderPassState().keywords.IsEnabled(kKeywordInstancingOn));
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 1 } }));
    // The batcher is not prepared again: the immediate draw has left its batch usable, so this
    // node becomes the second call.
    b.Add(0, 0);
    b.Flush();
    EXPECT_EQ(Scene::Calls().size(), 2u);
}

TEST_F(DrawBatcherTest, LODFadeValuesAndKeywords)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    const int slot = BuiltinVectorSlot("voror_LODFade");
    // The slot is used as an array index below, so the test must stop here if the name is not
    // found.
    ASSERT_GE(slot, 0);
    // A negative fade selects the percentage keyword and sends its magnitude twice. A positive one
    // selects crossfade and sends y rounded down to sixteenths: 0.99 * 16 = 15.84 gives 15/16. A
    // fade of 1 would give 16/16 but is held at 15/16 as well.
    struct Case
    {
        float fade, x, y;
        bool percentage, crossfade;
    } cases[] = { { -0.5f, 0.5f, 0.5f, true, false }, { 0.99f, 0.99f, 15.0f / 16.0f, false, true }, { 1.0f, 1, 15.0f / 16.0f, false, true },
        { 0, 0, 0, false, false } };
    // The cases share one keyword state, so each call must also switch off what the one before it
    // left on. The last case proves this by clearing crossfade.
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

// The lightmap scale-offset a draw gets, node after node (as a vector, and as
// the vertex-lit passes' matrix): its own when it is lightmapped and not
// statically batched, else (1, 1, 0, 0); the pending
// draws are flushed (for the lightmaps) only when the value changes, so
// equal neighbours stay in one batch.
TEST_F(DrawBatcherTest, LightmapScaleOffsetsChangeOnlyWithTheNodesValue)
{
    const int slot = BuiltinVectorSlot("voror_LightmapST");
    ASSERT_GE(slot, 0);
    int matrixSlot = -1;
    ASSERT_TRUE(FindBuiltinMatrix("voror_LightmapMatrix", matrixSlot));
    // The second row changes the lightmap index but not the value, so nothing is flushed. The
    // fourth row falls back to (1, 1, 0, 0) because it has static submeshes. The fifth does so
    // because index 0xFFFE means no lightmap, and it finds that value already set.
    struct Case
    {
        const char* name;
        uint16_t lightmapIndex;
        Vector4f scaleOffset;
        uint32_t staticSubMeshes;
        Vector4f expected;
        bool flushes;
    } cases[] = {
        { "a lightmapped node", 0, Vector4f(0.5f, 0.5f, 0, 0.5f), 0, Vector4f(0.5f, 0.5f, 0, 0.5f), true },
        { "the same value again", 3, Vector4f(0.5f, 0.5f, 0, 0.5f), 0, Vector4f(0.5f, 0.5f, 0, 0.5f), false },
        { "another placement", 0, Vector4f(0.25f, 0.25f, 0.5f, 0), 0, Vector4f(0.25f, 0.25f, 0.5f, 0), true },
        { "in a static batch", 0, Vector4f(0.5f, 0.5f, 0, 0), 2, Vector4f(1, 1, 0, 0), true },
        { "no lightmap", 0xFFFE, Vector4f(0.5f, 0.5f, 0, 0), 0, Vector4f(1, 1, 0, 0), false },
    };
    for (const Case& c : cases)
    {
        // Case and node share one index, which the second loop relies on.
        const uint32_t n = s.AddNode({ material }, Vector3f(0, 0, 5));
        RenderNode& node = s.scene->queue.GetNode(n);
        node.lightmapIndex = c.lightmapIndex;
        node.lightmapScaleOffset = c.scaleOffset;
        node.subMeshCount = c.staticSubMeshes;
    }
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    LightmapSTCache cache;
    cache.Init(*device);
    Prepare(b);
    for (uint32_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const size_t calls = Scene::Calls().size();
        // The value must be set before the node is added. A flush in here then draws the earlier
        // nodes with the old value, and the new node waits for the new one.
        cache.Set(b, s.scene->queue.GetNode(i));
        // The first node does change the value, but nothing is pending yet, so no call can be
        // recorded.
        EXPECT_EQ(Scene::Calls().size() > calls, cases[i].flushes && i > 0) << "a change flushes what is pending";
        const BuiltinVector4& v = device->GetBuiltinParamValues().vectors[slot];
        EXPECT_EQ(Vector4f(v.x, v.y, v.z, v.w), cases[i].expected);
        // The vertex-lit passes' matrix says the same: scale on the diagonal, offset in the translation.
        SetLightmapMatrix(*device, s.scene->queue.GetNode(i));
        const Matrix4x4f& m = device->GetBuiltinParamValues().matrices[matrixSlot];
        EXPECT_EQ(Vector4f(m.Get(0, 0), m.Get(1, 1), m.Get(0, 3), m.Get(1, 3)), cases[i].expected);
        b.Add(i, 0);
    }
    b.Flush();
    // Nodes 0 and 1 share a value and one batch; each change after them starts a new one.
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 0, 1 }, { 2 }, { 3, 4 } }));
}

// The probe occlusion is sent only when it moves more than 1e-5 from the
// last value, and then after the pending draws, which keep theirs.
TEST_F(DrawBatcherTest, ProbeOcclusionChangesOnlyBeyondItsTolerance)
{
    const int slot = BuiltinVectorSlot("voror_ProbesOcclusion");
    ASSERT_GE(slot, 0);
    // The third row differs from the value last sent by 0.0000009, which is below the tolerance,
    // so the device keeps 0.5 and the node joins the batch. The last row moves a different
    // channel, so all four have to be compared.
    struct Case
    {
        const char* name;
        float occlusion[4];
        bool sent;
    } cases[] = {
        { "no occlusion, as the chunk starts", { 1, 1, 1, 1 }, false },
        { "half in one channel", { 0.5f, 1, 1, 1 }, true },
        { "within 1e-6", { 0.5000009f, 1, 1, 1 }, false },
        { "another channel", { 0.5f, 1, 0.25f, 1 }, true },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        s.AddNode({ material }, Vector3f(float(i), 0, 5));
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    ProbesOcclusionCache cache;
    cache.Init(*device);
    Prepare(b);
    // Mirrors what the device should hold. It follows a case only when that case is sent, so a
    // skipped value must leave the earlier one in place.
    float last[4] = { 1, 1, 1, 1 };
    for (uint32_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const size_t calls = Scene::Calls().size();
        cache.Set(b, cases[i].occlusion);
        EXPECT_EQ(Scene::Calls().size() > calls, cases[i].sent);
        if (cases[i].sent)
            std::memcpy(last, cases[i].occlusion, sizeof(last));
        const BuiltinVector4& v = device->GetBuiltinParamValues().vectors[slot];
        EXPECT_EQ(Vector4f(v.x, v.y, v.z, v.w), Vector4f(last[0], last[1], last[2], last[3]));
        b.Add(i, 0);
    }
    b.Flush();
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 0 }, { 1, 2 }, { 3 } }));
}

// A pass with an instanced variant whose programs read 100 matrices and
// colours per draw, drawn by an instancing material; nodes ask for instancing
// (batch flags bit 1) and carry their own property sheets.
class InstancedBatcherTest : public DrawBatcherTest
{
protected:
    // The program factory and the instancing setup come before the instanced shader is made, so
    // that its programs can come from that factory. The keyword is cleared last, so a test that
    // finds it on knows that its own prepare call did it.
    void SetUp() override
    {
        DrawBatcherTest::SetUp();
        ShaderFX::SetSubProgramDeviceFactory(&InstancedPrograms);
        InitializeInstancing();
        AfterGraphicsCapsCallbacks().Invoke();
        instanced = looptest::MakeShader("Test/Instanced", nullptr, { { .lightMode = "ForwardBase", .instancingVariant = true } });
        instancedMaterial = s.MakeMaterial(instanced);
        instancedData = instancedMaterial->AcquireSharedMaterialData();
        // The variant alone is not enough: without this flag on the material data the batcher does
        // not instance.
        instancedData->flags |= SharedMaterialData::kInstancing;
        instancedPass = instanced->GetRuntimeShader()->subShaders[0]->passes[0];
        ShaderFX::GetShaderPassState().keywords.Disable(kKeywordInstancingOn);
    }
    // Clears the keyword first because the pass state outlives the fixture and would carry it into
    // the next test. The fixture's own objects go before those of the base.
    void TearDown() override
    {
        ShaderFX::GetShaderPassState().keywords.Disable(kKeywordInstancingOn);
        instancedData->Release();
        Object::DestroySingle(instanced);
        DrawBatcherTest::TearDown();
    }
    uint32_t AddNode(ShaderPropertySheet* sheet = nullptr)
    {
        const uint32_t index = s.AddNode({ instancedMaterial }, Vector3f(0, 0, 5));
        RenderNode& node = s.scene->queue.GetNode(index);
        node.batchFlags = kBatchNodeBatchable | kBatchNodeNotStaticBatched;
        if (sheet != nullptr)
        {
            // The hashes have to be computed before they are copied to the node, which keeps only
            // their low 32 bits.
            sheet->ComputeHashes();
            node.customProperties = sheet;
            node.propertyContentHash = uint32_t(sheet->GetContentHash());
            node.propertyLayoutHash = uint32_t(sheet->GetLayoutHash());
        }
        return index;
    }
    // Sheets made here differ in red alone. They hold the same property and so can share one
    // per-instance array.
    static ShaderPropertySheet* ColorSheet(float red)
    {
        ShaderPropertySheet* sheet = new ShaderPropertySheet();
        const float c[4] = { red, 0, 0, 1 };
        sheet->SetVector(FastPropertyName::IdOfName("_Color"), c);
        return sheet;
    }
    // The default request asks for instancing, like the flags the nodes get above.
    void PrepareInstanced(DrawBatcher& b, uint32_t request = kBatchNodeNotStaticBatched)
    {
        b.Prepare(ShaderFX::GetShaderPassState(), instancedData, instanced, instancedPass, 0, request, false);
    }

    Shader* instanced = nullptr;
    Material* instancedMaterial = nullptr;
    SharedMaterialData* instancedData = nullptr;
    ShaderFX::Pass* instancedPass = nullptr;
};

TEST_F(InstancedBatcherTest, APassWithAnInstancedVariantDrawsInstancedWithWhatItsProgramsRead)
{
    AddNode();
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    PrepareInstanced(b);
    EXPECT_TRUE(ShaderFX::GetShaderPassState().keywords.IsEnabled(kKeywordInstancingOn));
    ASSERT_TRUE(b.IsInstanced());
    const InstancingLayout& layout = b.GetInstancingLayout();
    // The limit comes from the array size the programs declare.
    EXPECT_EQ(layout.maxInstances, 100);
    EXPECT_EQ(layout.hasObjectToWorld, 1);
    // Compares addresses: the layout has to refer to the material's own sheet and not to a copy of
    // it.
    EXPECT_EQ(layout.defaultSheet, &instancedData->sheet);
    // One node alone still goes out through the batch callback, which draws instanced.
    b.Add(0, 0);
    b.Flush();
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 0 } }));
}

TEST_F(InstancedBatcherTest, NoInstancingWithoutTheMaterialFlagTheRequestTheVariantOrTheDevice)
{
    Shader* plain = looptest::MakeShader("Test/NotInstanced", nullptr, { { "ForwardBase" } });
    Material* plainMaterial = s.MakeMaterial(plain);
    SharedMaterialData* plainData = plainMaterial->AcquireSharedMaterialData();
    // The flag is set so that the missing variant is the only thing that can stop instancing in
    // the first case. Each of the other cases likewise takes away a single condition.
    plainData->flags |= SharedMaterialData::kInstancing;
    SharedMaterialData* notFlagged = material->AcquireSharedMaterialData();
    AddNode();
    s.Finish();
    struct Case
    {
        const char* what;
        SharedMaterialData* data;
        Shader* shader;
        uint32_t request;
        bool instancingAllowed;
    } cases[] = {
        { "pass without an instanced variant", plainData, plain, kBatchNodeNotStaticBatched, true },
        { "node not asking for instancing", instancedData, instanced, 0, true },
        { "loop without instancing", instancedData, instanced, kBatchNodeNotStaticBatched, false },
    };
    for (const Case& c : cases)
    {
        // The fourth argument is the loop's permission to instance, which the last case withholds.
        DrawBatcher b(nullptr, s.scene->queue, true, c.instancingAllowed, false);
        b.Prepare(ShaderFX::GetShaderPassState(), c.data, c.shader, c.shader->GetRuntimeShader()->subShaders[0]->passes[0], 0, c.request, false);
        EXPECT_FALSE(b.IsInstanced()) << c.what;
        EXPECT_FALSE(ShaderFX::GetShaderPassState().keywords.IsEnabled(kKeywordInstancingOn)) << c.what;
    }
    // A material without the flag on the instancing shader.
    SharedMaterialData* saved = instancedData;
    // The helper reads the fixture's member, so the member is swapped for the unflagged data,
    // which is also pointed at the instanced shader. Only the flag is then missing.
    instancedData = notFlagged;
    notFlagged->shader = saved->shader;
    {
        DrawBatcher b(nullptr, s.scene->queue, true, true, false);
        PrepareInstanced(b);
        EXPECT_FALSE(b.IsInstanced());
    }
    // Must be put back before the teardown, which releases whatever this member points to.
    instancedData = saved;
    notFlagged->Release();
    plainData->Release();
    Object::DestroySingle(plain);
}

// Nodes join an instanced batch while their own sheets fold into the
// per-instance arrays; a sheet the arrays cannot hold breaks the batch.
TEST_F(InstancedBatcherTest, NodeSheetsThatFitTheArraysShareTheBatch)
{
    ShaderPropertySheet* textured = ColorSheet(0.5f);
    // A texture cannot be stored in a per-instance constant array, so this sheet does not fit
    // although its colour would.
    textured->SetTextureWithID(FastPropertyName::IdOfName("_MainTex"), 5, 2, 0);
    // The elements of a braced list are evaluated from left to right, so the nodes get the indices
    // 0 to 4 in the order written.
    const uint32_t nodes[] = { AddNode(ColorSheet(0.1f)), AddNode(ColorSheet(0.2f)), AddNode(ColorSheet(0.2f)), AddNode(textured),
        AddNode(ColorSheet(0.3f)) };
    s.Finish();
    DrawBatcher b(nullptr, s.scene->queue, true, true, false);
    PrepareInstanced(b);
    std::vector<int> reasons;
    for (uint32_t n : nodes)
    {
        // The check comes before the node is added. On a break the pending nodes are flushed with
        // the reason and the batcher is prepared again, so that the node starts a batch of its
        // own. With a reason of 0 it simply joins.
        const int reason = CheckBatchProperties(b, s.scene->queue.GetNode(n));
        reasons.push_back(reason);
        if (reason != 0)
        {
            b.Flush(reason);
            PrepareInstanced(b);
        }
        b.Add(n, 0);
    }
    b.Flush();
    // The first check meets no batch yet (its hash differs from none): it
    // joins the empty batch. The textured node breaks in; the next breaks out.
    EXPECT_EQ(reasons, (std::vector<int>{ 0, 0, 0, kBatchBreakInstancingLayout, kBatchBreakInstancingLayout }));
    EXPECT_EQ(Scene::Calls(), (std::vector<std::vector<uint32_t>>{ { 0, 1, 2 }, { 3 }, { 4 } }));

    // Without instancing a different sheet always breaks the batch.
    DrawBatcher plain(nullptr, s.scene->queue, true, true, false);
    // Uses the fixture's plain material, so this batch is not instanced and has no arrays to hold
    // a node's colour.
    Prepare(plain);
    EXPECT_EQ(CheckBatchProperties(plain, s.scene->queue.GetNode(nodes[0])), kBatchBreakInstancingOff);
    // Under an instanced pass a node asking otherwise breaks it too.
    PrepareInstanced(b);
    RenderNode& other = s.scene->queue.GetNode(nodes[1]);
    // Dropping the second flag withdraws the node's request for instancing while the batch was
    // prepared with it. The node's colour sheet would still fit, so the reason reported is the
    // state and not the layout.
    other.batchFlags = kBatchNodeBatchable;
    EXPECT_EQ(CheckBatchProperties(b, other), kBatchBreakState);
}
