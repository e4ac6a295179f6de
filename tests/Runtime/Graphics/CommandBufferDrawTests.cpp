// Mesh draws of command buffers on a recording device, with shaders built
// from their parsed form.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
#pragma pack(push, 1)
// Raw bytes of one mesh draw record, 80 in all when packed: 64 for the matrix, 8 for the two ids,
// 4 for sub-mesh and pass, 4 for the sheet.
struct DrawMeshArgs
{
    float matrix[16];
    int32_t mesh, material;
    int16_t subMesh, pass;
    int32_t sheet;
};
#pragma pack(pop)

class CommandBufferDraws : public looptest::RecordingTest
{
};
} // namespace

// The mesh's data stays referenced by its node until the queue is cleaned;
// the record's sheet goes on after the pass; a sub-mesh past the last draws
// the last one.
TEST_F(CommandBufferDraws, AMeshDrawHoldsItsMeshUntilTheQueueIsCleaned)
{
    Shader* shader = looptest::MakeShader("Test/CommandBufferMesh", nullptr, { { nullptr } });
    Material* material = Material::CreateMaterial(shader, 0);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } };
    // The two sub-meshes have 3 and 6 indices, so the index count of a draw tells which one was
    // used.
    const uint16_t first[3] = { 0, 1, 2 }, second[6] = { 0, 1, 2, 2, 3, 0 };
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(2, false);
    mesh->SetIndices(first, 3, 0, 0, Mesh::kIndices16Bit);
    mesh->SetIndices(second, 6, 1, 0, Mesh::kIndices16Bit);

    const int32_t tint = FastPropertyName::IdOfName("_CommandBufferTint");
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    sheet->SetFloat(tint, 0.25f);
    DrawMeshArgs args{};
    std::memcpy(args.matrix, Matrix4x4f::identity.m_Data, 64);
    args.mesh = mesh->GetInstanceID();
    args.material = material->GetInstanceID();
    // The mesh has sub-meshes 0 and 1, so 7 is out of range and must come down to 1.
    args.subMesh = 7;
    args.pass = 0;
    RenderingCommandBuffer b("Mesh");
    b.AppendRecord(kCommandDrawMesh, &args, sizeof(args), sheet);
    // The record keeps its own reference, so the sheet survives until the buffer has run.
    sheet->Release();

    // Baseline for the checks below, taken before the draw adds its reference.
    const int held = mesh->GetSharedMeshData().RefCount();
    {
        RenderNodeQueue queue;
        ShaderFX::ShaderPassState& context = ShaderFX::GetShaderPassState();
        b.Execute(context, queue);
        ASSERT_EQ(queue.GetSize(), 1u);
        EXPECT_EQ(queue.GetNode(0).cleanupCallback, &MeshNodeCleanup);
        // The node holds one more reference while it sits in the queue, so the mesh data can't go
        // away under a draw that still needs it.
        EXPECT_EQ(mesh->GetSharedMeshData().RefCount(), held + 1);
        ASSERT_EQ(device->drawCalls.size(), 1u);
        EXPECT_EQ(device->drawCalls[0].ranges[0].indexCount, 6) << "the last sub-mesh";
        ASSERT_FALSE(device->appliedSheets.empty());
        const ShaderPropertySheet& applied = device->appliedSheets.back();
        // A negative index means the sheet lacks the property; reading with it would be out of
        // range, hence the assert.
        const int index = applied.FindPropertyIndex(tint, kSheetFloat);
        ASSERT_GE(index, 0);
        EXPECT_EQ(applied.GetFloat(index), 0.25f);
        b.ReleaseAfterExecution();
    }
    // The queue ended with the scope and ran its nodes' cleanup, which gave the reference back.
    EXPECT_EQ(mesh->GetSharedMeshData().RefCount(), held);
    Object::DestroySingle(mesh);
    Object::DestroySingle(material);
    Object::DestroySingle(shader);
}

// 250 matrices in the record's sheet draw as three instanced calls of at most
// the 100 instances the pass reads; a material without instancing is refused
// once and draws nothing.
TEST_F(CommandBufferDraws, InstancedMeshDrawsSplitTheRecordsArraysByWhatThePassReads)
{
    // Installed before the shader is made, so that its programs come from this factory.
    ShaderFX::SetSubProgramDeviceFactory(&InstancedPrograms);
    Shader* shader = looptest::MakeShader("Test/CommandBufferInstanced", nullptr, { { nullptr } });
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetName("Plain");
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } };
    const uint16_t indices[3] = { 0, 1, 2 };
    mesh->SetVertices(positions, 3);
    mesh->SetIndices(indices, 3, 0, 0, Mesh::kIndices16Bit);

    std::vector<Matrix4x4f> matrices(250);
    for (Matrix4x4f& m : matrices)
        m.SetIdentity();
    ShaderPropertySheet* arrays = new ShaderPropertySheet();
    // The record has no instance count of its own; the length of this array supplies it.
    arrays->SetArray(GetInstancingNames().objectToWorld, kSheetMatrix, matrices.data(), 250);
#pragma pack(push, 1)
    // Unlike a single mesh draw there is no matrix here, since the transforms travel in the sheet.
    struct InstancedArgs
    {
        int32_t mesh, material;
        int16_t subMesh, pass;
        int32_t sheet;
    } args{ mesh->GetInstanceID(), material->GetInstanceID(), 0, 0, 0 };
#pragma pack(pop)
    RenderingCommandBuffer b("Instanced");
    b.AppendRecord(kCommandDrawMeshInstanced, &args, sizeof(args), arrays);
    arrays->Release();

    ShaderFX::ShaderPassState& context = ShaderFX::GetShaderPassState();
    {
        ConsoleCapture log;
        RenderNodeQueue queue;
        b.Execute(context, queue);
        b.ReleaseAfterExecution();
        // The refusal is logged once for the record, not once per instance.
        EXPECT_EQ(log.Count("CommandBuffer: material 'Plain' cannot be used with DrawMeshInstanced because it doesn't enable instancing."), 1u);
        EXPECT_TRUE(device->drawCalls.empty());
    }
    // The flag is set on the material's shared data, and the acquired reference must be released
    // again.
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    shared->flags |= SharedMaterialData::kInstancing;
    shared->Release();
    {
        RenderNodeQueue queue;
        // The same record runs a second time, so neither the refusal nor ReleaseAfterExecution may
        // have consumed its arguments or its arrays.
        b.Execute(context, queue);
        b.ReleaseAfterExecution();
    }
    // 250 splits into 100, 100 and 50.
    ASSERT_EQ(device->drawCalls.size(), 3u);
    EXPECT_EQ(device->drawCalls[0].ranges[0].instanceCount, 100);
    EXPECT_EQ(device->drawCalls[2].ranges[0].instanceCount, 50);
    // The keyword is switched on for the instanced draws and must be off afterwards, or later
    // draws with this shared context would pick instanced variants.
    EXPECT_FALSE(context.keywords.IsEnabled(25)) << "INSTANCING_ON only for the record";
    Object::DestroySingle(mesh);
    Object::DestroySingle(material);
    Object::DestroySingle(shader);
}
