/*
 * Builds command buffers from raw records and checks their byte layout, their sharing of property
 * sheets and the effects of walking them against a recording device. Append copies a packed
 * argument struct into a buffer, and Execute then walks the records in order, changing the device,
 * the pass context and the node queue held by BufferDeviceScope. Damaged input may be refused when
 * it is appended or reported during the walk, and console captures tell the two apart. Tests that
 * set keywords use the scope's own context, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
    // Makes the recording device current for the scope's lifetime. The destructor body runs before
    // the members are destroyed, so the global pointer is cleared while the device still exists.
    struct BufferDeviceScope
    {
        RecordingGfxDevice device;
        ShaderFX::ShaderPassState context;
        RenderNodeQueue queue;
        BufferDeviceScope() { SetGfxDevice(&device); }
        ~BufferDeviceScope() { SetGfxDevice(nullptr); }
    };

    // Copies the object representation as it is, so T must be trivially copyable and packed to the
    // exact layout of the record kind.
    template<class T>
    void Append(RenderingCommandBuffer& b, CommandKind kind, const T& arguments)
    {
        b.AppendRecord(kind, &arguments, sizeof(T));
    }

#pragma pack(push, 1)
    struct DepthBias
    {
        float bias, slope;
    };
    // Five bytes when packed; unpacked it would be eight.
    struct Keyword
    {
        int32_t index;
        uint8_t enable;
    };
    // Two matrices of 64 bytes and two flag bytes make 130 bytes. The flags say which of the
    // matrices the record carries.
    struct ViewProjection
    {
        float projection[16], view[16];
        uint8_t hasProjection, hasView;
    };
    struct BufferDrawMeshArgs
    {
        float matrix[16];
        int32_t mesh, material;
        int16_t subMesh, pass;
        int32_t sheet;
    };
    struct DrawRendererArgs
    {
        int32_t renderer, material;
        int16_t subMesh, pass;
    };
    struct DrawInstancedArgs
    {
        int32_t mesh, material;
        int16_t subMesh, pass;
        int32_t sheet;
    };
    struct SetTargetArgs
    {
        int32_t object, type, name, mip, face, slice;
    };
#pragma pack(pop)

    // Copies the four bytes out rather than casting the pointer, which avoids alignment and
    // aliasing trouble at any offset. The caller must keep offset + 4 within the recorded bytes.
    uint32_t KindAt(const RenderingCommandBuffer& b, size_t offset)
    {
        uint32_t k;
        std::memcpy(&k, b.GetCommands() + offset, 4);
        return k;
    }
}

TEST(CommandBuffer, RecordsAlignAsTheirKindsAsk)
{
    RenderingCommandBuffer b("Layout");
    const uint8_t value[13] = {}; // compute shader, name, byte count 1, one value byte
    int32_t count = 1;
    uint8_t valueRecord[13];
    std::memcpy(valueRecord, value, 13);
    // The count sits after two four-byte fields. With a count of 1 the record needs 12 + 1 = 13
    // bytes, exactly what is passed.
    std::memcpy(valueRecord + 8, &count, 4);
    b.AppendRecord(kCommandSetComputeValueParam, valueRecord, 13);
    // Kind at 0, block 4..17: the next record starts at 20, its block at 24.
    const uint8_t copyCount[20] = {};
    // The first record ends at 4 + 13 = 17 and the next kind is rounded up to 20. Its block would
    // start at 24, already a multiple of eight, so no padding is added and the total is 24 + 20 =
    // 44.
    b.AppendRecord(kCommandCopyComputeBufferCount, copyCount, 20);
    EXPECT_EQ(KindAt(b, 20), uint32_t(kCommandCopyComputeBufferCount));
    EXPECT_EQ(b.GetCommandBytes(), 44u);
    // A kind already on an eight-byte boundary still pads its block to the next one.
    RenderingCommandBuffer c("Layout");
    // The kind ends at 4, the block is moved to 8, and 8 + 20 gives 28.
    c.AppendRecord(kCommandCopyComputeBufferCount, copyCount, 20);
    EXPECT_EQ(c.GetCommandBytes(), 28u);
}

TEST(CommandBuffer, CopiesShareSheetsByReference)
{
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    RenderingCommandBuffer* a = new RenderingCommandBuffer("A");
    DrawInstancedArgs args{ 1, 2, 0, -1, -1 };
    a->AppendRecord(kCommandDrawMeshInstanced, &args, sizeof(args), sheet);
    // One reference belongs to this test and one to the buffer, which takes its own when the
    // record is appended.
    EXPECT_EQ(sheet->RefCount(), 2);
    EXPECT_EQ(a->GetNodeCount(), 1u);
    RenderingCommandBuffer* copy = new RenderingCommandBuffer(*a);
    // Copying the buffer adds a reference to the same sheet instead of cloning it.
    EXPECT_EQ(sheet->RefCount(), 3);
    EXPECT_EQ(copy->GetCommandBytes(), a->GetCommandBytes());
    EXPECT_EQ(copy->GetNodeCount(), 1u);
    // Drops only this buffer's reference, from 3 to 2; the copy's record still needs the sheet.
    a->Clear();
    EXPECT_EQ(sheet->RefCount(), 2);
    EXPECT_EQ(a->GetCommandBytes(), 0u);
    // Clearing an already empty buffer must not release the sheet a second time.
    a->Clear();
    EXPECT_EQ(a->GetPropertySheetCount(), 0u);
    // Buffers are reference counted, so they are released and not deleted. The last reference of
    // the copy takes its hold on the sheet with it, leaving the test's own.
    copy->Release();
    a->Release();
    EXPECT_EQ(sheet->RefCount(), 1);
    sheet->Release();
}

TEST(CommandBuffer, UnknownKindsEndTheWalkNamingThePreviousKind)
{
    BufferDeviceScope s;
    struct Case
    {
        int validRecords;
        const char* message;
    };
    // After three depth-bias records the previous kind is 28. With no record before the unknown
    // one, the walk reports 33 as its starting value.
    const Case cases[] = {
        { 3, "Unknown RenderingCommandBuffer command: 40 (previous command: 28) in Walk" },
        { 0, "Unknown RenderingCommandBuffer command: 40 (previous command: 33) in Walk" },
    };
    for (const Case& c : cases)
    {
        RenderingCommandBuffer b("Walk");
        for (int i = 0; i < c.validRecords; ++i)
            Append(b, kCommandSetGlobalDepthBias, DepthBias{ float(i + 1), 0.5f });
        // Appending accepts a kind it does not know, here with no arguments at all; the error only
        // comes when Execute reaches it.
        b.AppendRecord(CommandKind(40), nullptr, 0);
        // Placed behind the unknown kind as a probe: the walk cannot know how long an unknown
        // record is, so this keyword must stay off.
        Append(b, kCommandSetShaderKeyword, Keyword{ 3, 1 });
        ConsoleCapture log;
        b.Execute(s.context, s.queue);
        EXPECT_EQ(log.Count(c.message), 1u) << c.message;
        EXPECT_FALSE(s.context.keywords.IsEnabled(3)) << "records after it are skipped";
    }
}

TEST(CommandBuffer, DamagedRecordsAreRefusedWithOneError)
{
    BufferDeviceScope s;
    // An array whose count runs past its block is never recorded.
    RenderingCommandBuffer b("Damaged");
    // The count claims 100 floats, 400 bytes, but after the two leading integers only 8 of the 16
    // bytes remain.
    const int32_t array[4] = { 5, 100, 0, 0 };
    {
        ConsoleCapture log;
        b.AppendRecord(kCommandSetGlobalFloatArray, array, sizeof(array));
        EXPECT_EQ(log.Count("RenderingCommandBuffer: command 23 of 16 bytes refused in Damaged"), 1u);
        // The refusal leaves nothing behind, not even the kind, so a later walk cannot meet half a
        // record.
        EXPECT_EQ(b.GetCommandBytes(), 0u);
    }
    RenderingCommandBuffer k("Keywords");
    // Well-formed as a record, so it is accepted here; its index is checked during the walk. That
    // error skips this record alone, and the valid index 70 after it still takes effect.
    Append(k, kCommandSetShaderKeyword, Keyword{ 256, 1 });
    Append(k, kCommandSetShaderKeyword, Keyword{ 70, 1 });
    ConsoleCapture log;
    k.Execute(s.context, s.queue);
    EXPECT_EQ(log.Count("CommandBuffer: shader keyword index 256 out of range in Keywords"), 1u);
    EXPECT_TRUE(s.context.keywords.IsEnabled(70));
    // Keywords are stored as bits in 64-bit words: 70 = 64 + 6, so word 1, bit 6.
    EXPECT_EQ(s.context.keywords.words[1], uint64_t(1) << 6);
    s.context.keywords.Reset();
}

TEST(CommandBuffer, DeviceStateComesBackWorldLast)
{
    BufferDeviceScope s;
    Matrix4x4f view, world, projection;
    view.SetTranslate(Vector3f(0, 0, -5));
    world.SetTranslate(Vector3f(1, 2, 3));
    projection.SetPerspective(60, 1, 0.1f, 50);
    s.device.SetProjectionMatrix(projection);
    s.device.SetViewMatrix(view);
    // World is set after view, the order that the restore is expected to follow too.
    s.device.SetWorldMatrix(world);
    s.device.SetGlobalDepthBias(1, 2);
    RenderingCommandBuffer b("Matrices");
    // Both matrices and the bias recorded below differ from the device's current state, so the
    // checks cannot pass merely because nothing changed.
    ViewProjection vp{};
    Matrix4x4f other;
    other.SetOrtho(-1, 1, -1, 1, 0, 10);
    std::memcpy(vp.projection, other.m_Data, 64);
    std::memcpy(vp.view, Matrix4x4f::identity.m_Data, 64);
    vp.hasProjection = vp.hasView = 1;
    Append(b, kCommandSetViewProjectionMatrices, vp);
    Append(b, kCommandSetGlobalDepthBias, DepthBias{ 7, 8 });
    b.Execute(s.context, s.queue);
    // A tolerance of 0 asks for the saved values themselves, not for matrices recomputed from
    // them.
    EXPECT_TRUE(s.device.GetProjectionMatrix().CompareApproximately(projection, 0));
    EXPECT_TRUE(s.device.GetViewMatrix().CompareApproximately(view, 0));
    EXPECT_TRUE(s.device.GetWorldMatrix().CompareApproximately(world, 0));
    float bias = 0, slope = 0;
    s.device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.0f);
    EXPECT_EQ(slope, 2.0f);
}

TEST(CommandBuffer, NodeDrawsReserveOneNodeEachInOrder)
{
    BufferDeviceScope s;
    RenderingCommandBuffer empty("Empty");
    empty.Execute(s.context, s.queue);
    EXPECT_EQ(s.queue.GetSize(), 0u);

    RenderingCommandBuffer b("Nodes");
    BufferDrawMeshArgs mesh{};
    // No object is created for these IDs. The draws must still reserve their nodes, since the node
    // count is fixed while recording.
    mesh.mesh = 12345;
    mesh.material = 12346;
    mesh.pass = -1;
    mesh.sheet = -1;
    Append(b, kCommandDrawMesh, mesh);
    Append(b, kCommandDrawRenderer, DrawRendererArgs{ 999, 998, 0, -1 });
    Append(b, kCommandDrawMeshInstanced, DrawInstancedArgs{ 1, 2, 0, -1, -1 });
    EXPECT_EQ(b.GetNodeCount(), 3u);
    b.Execute(s.context, s.queue);
    ASSERT_EQ(s.queue.GetSize(), 3u);
    // A draw that cannot find its objects leaves its node in the queue, but with no materials and
    // no cleanup to run.
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(s.queue.GetNode(i).cleanupCallback, nullptr);
        EXPECT_EQ(s.queue.GetNode(i).materialCount, 0);
    }
}

TEST(CommandBuffer, TargetsResolveBuiltinsAndTemporaries)
{
    BufferDeviceScope s;
    RenderingCommandBuffer b("Targets");
    {
        ConsoleCapture log;
        // Temporaries can only be looked up once Execute has set up their table; before that the
        // call logs an error and returns null.
        EXPECT_EQ(b.FindTempRT(5), nullptr);
        EXPECT_EQ(log.Count("called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)"), 1u);
    }
    // Type 2 resolves to a built-in target and type 5 does not. The third record asks by name for
    // temporary 77, which no record has created.
    Append(b, kCommandSetRenderTarget, SetTargetArgs{ 0, 2, -1, 0, 0, 0 });
    Append(b, kCommandSetRenderTarget, SetTargetArgs{ 0, 5, -1, 0, 0, 0 });
    Append(b, kCommandSetRenderTarget, SetTargetArgs{ 0, 0, 77, 0, 0, 0 });
    ConsoleCapture log;
    b.Execute(s.context, s.queue);
    EXPECT_EQ(log.Count("CommandBuffer: built-in render texture type 2 not found"), 0u);
    EXPECT_EQ(log.Count("CommandBuffer: built-in render texture type 5 not found while executing Targets (SetRenderTarget)"), 1u);
    // Two failures share this text, the built-in type 5 and the temporary 77. The second one shows
    // that the walk carries on after a failed target.
    EXPECT_EQ(log.Count("not found while executing Targets (SetRenderTarget)"), 2u);
    b.ReleaseAfterExecution();
}

TEST(CommandBuffer, EventListsCopyDeeplyAndRunByMask)
{
    BufferDeviceScope s;
    RenderingCommandBuffer keyword("Keyword");
    Append(keyword, kCommandSetShaderKeyword, Keyword{ 9, 1 });
    CameraEventCommandBuffers light(kLightEventCount);
    // Stores a copy of the buffer under event 4, to run only for passes whose mask shares a bit
    // with 1024.
    light.AddCopy(4, keyword, 1024);
    CameraEventCommandBuffers copy(light);
    EXPECT_EQ(copy.GetTotalCount(), 1);
    // Copying the list duplicates its buffers, so the two lists never hand out the same one.
    EXPECT_NE(copy.GetBuffers(4)[0], light.GetBuffers(4)[0]);
    // 63 covers bits 0 to 5 and 1024 is bit 10, so the masks do not overlap and the buffer is
    // skipped.
    copy.Execute(4, 63, s.context, s.queue);
    EXPECT_FALSE(s.context.keywords.IsEnabled(9)) << "a point-light face pass is not the spot pass";
    copy.Execute(4, 1024, s.context, s.queue);
    EXPECT_TRUE(s.context.keywords.IsEnabled(9));
    copy.ReleaseAfterExecution();
    copy.RemoveAll();
    EXPECT_EQ(copy.GetTotalCount(), 0);
    // Emptying the copy leaves the source list with its own buffer.
    EXPECT_EQ(light.GetTotalCount(), 1);
    s.context.keywords.Reset();
}

TEST(CommandBuffer, RandomRecordsRunWithoutHarm)
{
    BufferDeviceScope s;
    const char* env = std::getenv("VR_COMMAND_BUFFER_FUZZ_RUNS");
    // The variable overrides the default of 300. Text that atoi cannot read gives 0, and then no
    // run takes place.
    const int runs = env ? std::atoi(env) : 300;
    // A fixed seed repeats the same records every time, so a failing run number can be reproduced.
    std::mt19937 rng(0xC0B0u);
    ConsoleCapture quiet;
    const Matrix4x4f view = s.device.GetViewMatrix();
    for (int run = 0; run < runs; ++run)
    {
        RenderingCommandBuffer b("Fuzz");
        for (int records = int(rng() % 4) + 1; records > 0; --records)
        {
            // Gives 0 to 39, all below the kind 40 that would end the walk as unknown.
            uint32_t kind = rng() % 40;
            // Plug-in events carry a function to call: never made from random bytes.
            if (kind == kCommandIssuePluginEvent)
                kind = kCommandReserved31;
            // Lengths run from 0 to 159, so blocks may be too short, too long or empty for their
            // kind.
            std::vector<uint8_t> arguments(rng() % 160);
            // About two bytes in three stay zero. That keeps many counts and indices small enough
            // to get past the first checks and reach deeper code.
            for (uint8_t& byte : arguments)
                byte = (rng() % 3 == 0) ? uint8_t(rng()) : 0;
            b.AppendRecord(CommandKind(kind), arguments.data(), arguments.size());
        }
        b.Execute(s.context, s.queue);
        b.ReleaseAfterExecution();
        // Checked after each run, so the first buffer that leaves the view changed is the one
        // reported.
        ASSERT_TRUE(s.device.GetViewMatrix().CompareApproximately(view, 0)) << run;
    }
    s.context.keywords.Reset();
}
