/*
 * Checks how instanced drawing sizes its batches, fills the per-instance arrays and decides
 * whether a draw can be instanced at all. InstancedProgram builds a program layout,
 * BuildInstancingLayout reduces it to limits and flags, and the draw functions then run on a
 * RecordingGfxDevice, whose drawCalls and appliedSheets are compared with the expected batches.
 * The last test drives the support flag, which depends on process-wide capabilities and their
 * callbacks.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// The first count sizes the matrix array, the second the tint and fade arrays, so a test can make
// them disagree. g_Global is declared outside the instancing buffer to give a value that can't
// vary per instance.
GpuProgramParamLayout InstancedProgram(int first, int second)
{
    GpuProgramParamLayout p;
    const int cb = DeclareConstantBuffer(p, "VororInstancing_Props", 0, 0, kConstantBufferInstancing);
    DeclareMatrixValue(p, "voror_ObjectToWorldArray", 0, first, 0, 4, 4, cb, 1, nullptr);
    DeclareVectorValue(p, "inst_Tint", 1, second, 0, 4, cb, nullptr);
    DeclareVectorValue(p, "voror_LODFadeArray", 2, second, 0, 1, cb, nullptr);
    DeclareVectorValue(p, "g_Global", 3, 0, 0, 4, -1, nullptr);
    CompleteLayout(p);
    return p;
}

bool PrepareTriangles(const RenderNode&, int subMesh, uint32_t, MeshDrawBuffers& out)
{
    // The index count grows with the sub-mesh, 3 for sub-mesh 0 and 4 for sub-mesh 1, so a
    // recorded draw tells which one it came from.
    out.range = { kPrimitiveTriangles, 0, 3 + subMesh, 0, 0, 3, 0, 0 };
    out.streamCount = 1;
    return true;
}

const MeshDrawData kTriangles{ &PrepareTriangles, nullptr, nullptr };

float FloatOf(const ShaderPropertySheet& s, int32_t name)
{
    const int i = s.FindPropertyIndex(name, kSheetFloat);
    float f = -1;
    // A missing property returns -1, which none of the expected values equal, so it fails the
    // comparison instead of passing as 0.
    if (i >= 0)
        std::memcpy(&f, s.GetValueBytes() + s.GetValueOffset(i), 4);
    return f;
}
} // namespace

TEST(Instancing, LayoutTakesTheSmallestArray)
{
    GpuProgramParamLayout vs = InstancedProgram(500, 250);
    const GpuProgramParamLayout* programs[6] = { &vs, nullptr, nullptr, nullptr, nullptr, nullptr };
    InstancingLayout layout;
    BuildInstancingLayout(layout, programs);
    // A batch must fit the shortest array: the matrices would allow 500 instances, the tint and
    // fade only 250.
    EXPECT_EQ(layout.maxInstances, 250);
    EXPECT_TRUE(layout.hasObjectToWorld);
    EXPECT_TRUE(layout.hasLODFade);
    EXPECT_EQ(layout.propertyCount, 3);
    // Tint 16, matrix 64 and fade 4 bytes; g_Global adds nothing to this sum or to the property
    // count.
    EXPECT_EQ(layout.bytesPerInstance, 16 + 64 + 4);

    ShaderPropertySheet global;
    global.SetVector(GetPropertyNameID("g_Global"), std::array<float, 4>{}.data());
    EXPECT_FALSE(CanInstanceWithProperties(layout, &global)); // read outside the instancing buffer
    ShaderPropertySheet tint;
    tint.SetVector(GetPropertyNameID("inst_Tint"), std::array<float, 4>{}.data());
    EXPECT_TRUE(CanInstanceWithProperties(layout, &tint));
    ShaderPropertySheet textured;
    textured.SetTextureWithID(GetPropertyNameID("_MainTex"), 12, 2, 0);
    // A texture rules out instancing even though this program doesn't declare _MainTex.
    EXPECT_FALSE(CanInstanceWithProperties(layout, &textured));
    ResetInstancingLayout(layout);
    EXPECT_EQ(layout.maxInstances, 0);
}

TEST(Instancing, SixHundredItemsSplitIntoThreeBatches)
{
    GpuProgramParamLayout vs = InstancedProgram(500, 250);
    const GpuProgramParamLayout* programs[6] = { &vs };
    InstancingLayout layout;
    BuildInstancingLayout(layout, programs);
    std::vector<RenderNode> nodes(600);
    std::vector<InstanceItem> items(600);
    for (uint32_t i = 0; i < 600; ++i)
    {
        // The x position equals the node index, so a matrix found in a sheet identifies the item
        // it was filled from.
        nodes[i].worldMatrix.SetTranslate(Vector3f(float(i), 0, 0));
        // typeData is not const, but kTriangles is, so nothing may write through this pointer.
        nodes[i].typeData = const_cast<MeshDrawData*>(&kTriangles);
        nodes[i].lodFade = 0.5f;
        items[i] = { i, 0 };
    }
    RecordingGfxDevice device;
    DrawInstancedMeshNodes(device, layout, nodes.data(), items.data(), 600, 1);
    ASSERT_EQ(device.drawCalls.size(), 3u);
    EXPECT_EQ(device.drawCalls[0].ranges[0].instanceCount, 250);
    EXPECT_EQ(device.drawCalls[1].ranges[0].instanceCount, 250);
    EXPECT_EQ(device.drawCalls[2].ranges[0].instanceCount, 100);
    // Each batch: its instance sheet, then the base-instance sheet.
    ASSERT_EQ(device.appliedSheets.size(), 6u);
    // Sheets come in pairs per batch, so index 2 is the instance sheet of the second batch.
    const ShaderPropertySheet& second = device.appliedSheets[2];
    const int o2w = second.FindPropertyIndex(GetInstancingNames().objectToWorld, kSheetMatrix);
    ASSERT_GE(o2w, 0);
    float x;
    // Skips three 64-byte matrices, then 12 floats to reach the x translation. The second batch
    // starts at item 250, so its element 3 is item 253.
    std::memcpy(&x, second.GetValueBytes() + second.GetValueOffset(o2w) + 64 * 3 + 12 * 4, 4);
    EXPECT_EQ(x, 253.0f);
    // The base instance is stored with a half added, 0 as 0.5 and 4 as 4.5 in the next test;
    // truncating either gives back the index.
    EXPECT_EQ(FloatOf(device.appliedSheets[1], GetInstancingNames().baseInstanceID), 0.5f);
}

TEST(Instancing, SubmeshChangeMakesASecondDrawInTheSameBatch)
{
    GpuProgramParamLayout vs = InstancedProgram(100, 100);
    const GpuProgramParamLayout* programs[6] = { &vs };
    InstancingLayout layout;
    BuildInstancingLayout(layout, programs);
    std::vector<RenderNode> nodes(6);
    std::vector<InstanceItem> items(6);
    for (uint32_t i = 0; i < 6; ++i)
    {
        nodes[i].worldMatrix.SetIdentity();
        nodes[i].typeData = const_cast<MeshDrawData*>(&kTriangles);
        // Items 0 to 3 use sub-mesh 0, items 4 and 5 sub-mesh 1. All six fit one batch of 100, so
        // only the change of sub-mesh can split the draw.
        items[i] = { i, i < 4 ? 0 : 1 };
    }
    RecordingGfxDevice device;
    DrawInstancedMeshNodes(device, layout, nodes.data(), items.data(), 6, 1);
    ASSERT_EQ(device.drawCalls.size(), 2u);
    EXPECT_EQ(device.drawCalls[1].ranges[0].indexCount, 4);
    // Here `reserved` carries the draw's first instance in the shared sheet. It equals the index
    // count above by coincidence: one is 3 + 1, the other the four items before it.
    EXPECT_EQ(device.drawCalls[1].ranges[0].reserved, 4);
    ASSERT_EQ(device.appliedSheets.size(), 3u); // one instance sheet shared by both draws
    EXPECT_EQ(FloatOf(device.appliedSheets[2], GetInstancingNames().baseInstanceID), 4.5f);
}

TEST(Instancing, FadeAndFlipValues)
{
    const struct
    {
        // The results are sixteenths of the fade's magnitude: the sign is dropped, and a full fade
        // stops at 15/16 instead of reaching 1.
        float in, out;
    } fades[] = { { 0.5f, 0.5f }, { 0.99f, 0.9375f }, { 1.0f, 0.9375f }, { -0.25f, 0.25f }, { 0.0f, 0.0f } };
    for (auto f : fades)
        EXPECT_EQ(QuantizeLODFade(f.in), f.out) << f.in;

    InstancingLayout layout;
    layout.maxInstances = 4;
    layout.hasSpriteFlip = 1;
    layout.hasWorldToObject = 1;
    layout.propertyCount = 2;
    // Set by hand, so it has to match the flags: a 64-byte matrix and a 16-byte flip vector.
    layout.bytesPerInstance = 80;
    ShaderPropertySheet* sheet = CreateInstanceSheet(layout, 4);
    SpriteRenderNodeData sprite{ 1, {}, { 1, 0, 0, 1 }, 1, 0 };
    RenderNode node{};
    node.worldMatrix.SetTranslate(Vector3f(2, 0, 0));
    MeshDrawData spriteData{ nullptr, nullptr, &sprite };
    node.typeData = &spriteData;
    const InstanceItem item{ 0, 0 };
    // The values land in element 1 of the four, so the reads below skip one vector (16 bytes) and
    // one matrix (64 bytes).
    FillInstanceValues(layout, *sheet, 1, &item, 1, &node);
    const int flip = sheet->FindPropertyIndex(GetInstancingNames().spriteFlip, kSheetVector);
    float v[4];
    std::memcpy(v, sheet->GetValueBytes() + sheet->GetValueOffset(flip) + 16, 16);
    // A flipped axis becomes -1 and an unflipped one 1; the sprite sets the flip for x alone.
    EXPECT_EQ(v[0], -1.0f);
    EXPECT_EQ(v[1], 1.0f);
    const int w2o = sheet->FindPropertyIndex(GetInstancingNames().worldToObject, kSheetMatrix);
    float m[16];
    std::memcpy(m, sheet->GetValueBytes() + sheet->GetValueOffset(w2o) + 64, 64);
    // The inverse of a translation by 2 along x.
    EXPECT_EQ(m[12], -2.0f);
    sheet->Release();
}

TEST(Instancing, FromArraysBatchesAndFillsMissingValues)
{
    GpuProgramParamLayout vs = InstancedProgram(250, 250);
    const GpuProgramParamLayout* programs[6] = { &vs };
    InstancingLayout layout;
    BuildInstancingLayout(layout, programs);
    ShaderPropertySheet arrays;
    std::vector<Matrix4x4f> matrices(600);
    for (Matrix4x4f& m : matrices)
        m.SetIdentity();
    RecordingGfxDevice device;
    MeshDrawBuffers mesh;
    // Without an object-to-world array there is no instance count, so nothing is drawn.
    DrawInstancedFromArrays(device, layout, arrays, mesh, 1);
    EXPECT_TRUE(device.drawCalls.empty());

    // The length of this array sets the number of instances: 600 in batches of 250, 250 and 100.
    arrays.SetArray(GetInstancingNames().objectToWorld, kSheetMatrix, matrices.data(), 600);
    DrawInstancedFromArrays(device, layout, arrays, mesh, 1);
    ASSERT_EQ(device.drawCalls.size(), 3u);
    EXPECT_EQ(device.drawCalls[2].ranges[0].instanceCount, 100);
    // The base-instance sheet, then the missing tint as zeros.
    const ShaderPropertySheet& missing = device.appliedSheets.at(1);
    const int tint = missing.FindPropertyIndex(GetPropertyNameID("inst_Tint"), kSheetVector);
    ASSERT_GE(tint, 0);
    // The substitute covers a whole batch of 250 elements, so each instance can index it.
    EXPECT_EQ(missing.GetArraySize(tint), 250);
}

TEST(Instancing, SupportFollowsTheCapabilitiesOnceKnown)
{
    InitializeInstancing();
    GetGraphicsCaps().hasInstancing = true;
    // Setting the capability is not enough; the answer changes when the callbacks run.
    EXPECT_FALSE(IsInstancingSupported());
    AfterGraphicsCapsCallbacks().Invoke();
    EXPECT_TRUE(IsInstancingSupported());
    CleanupInstancing();
    GetGraphicsCaps().hasInstancing = false;
    AfterGraphicsCapsCallbacks().Invoke();
    // After cleanup the callback no longer runs, so the earlier answer stays although the
    // capability is now off.
    EXPECT_TRUE(IsInstancingSupported());
    GetGraphicsCaps().hasInstancing = true;
}
