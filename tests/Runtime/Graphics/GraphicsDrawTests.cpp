/*
 * Checks immediate drawing against a recording device: when a draw is refused, what it adds to the
 * frame counters, how matrices are restored and how shader values are laid out. Several tests
 * change global state, namely the current device, the last SetPass record and the graphics
 * capabilities, and put it back before they end. Refusals are recognised by their console message
 * together with the absence of a draw call or counter change. The last test needs no device, as it
 * inspects only the bytes prepared for each shader stage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
    // The device must be the current one before any Graphics or GL call. It is withdrawn in the
    // destructor body, before the member itself goes away.
    struct DeviceScope
    {
        RecordingGfxDevice device;
        DeviceScope() { SetGfxDevice(&device); }
        ~DeviceScope() { SetGfxDevice(nullptr); }
    };
}

TEST(GraphicsDraw, DrawMeshNowNeedsASuccessfulSetPass)
{
    StartObjectModel();
    DeviceScope scope;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Serves only as a live object whose instance ID can stand as the owner of a SetPass.
    GameObject* passOwner = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    struct Case
    {
        int32_t owner;
        int32_t result;
        const char* message;
    };
    // Owner 0 means that no SetPass was made, while a live owner with result -1 means that one was
    // made and failed. Each has its own message.
    const Case cases[] = {
        { 0, -1, "DrawMesh requires material.SetPass before!" },
        { passOwner->GetInstanceID(), -1, "DrawMesh requires a successful material.SetPass before!" },
    };
    for (const Case& c : cases)
    {
        // Writes the global record that SetPass would leave, so no material or shader is needed.
        GetLastSetPassRecord() = LastSetPassRecord{ c.owner, c.result };
        ConsoleCapture log;
        Graphics::DrawMeshNow(*mesh, Matrix4x4f::identity, -1);
        EXPECT_EQ(log.Count(c.message), 1u) << c.message;
        EXPECT_TRUE(scope.device.drawCalls.empty());
    }
    // The record is global and holds the ID of an object about to be destroyed, so it is reset
    // first.
    GetLastSetPassRecord() = LastSetPassRecord{};
    Object::DestroySingle(mesh);
    Object::DestroySingle(passOwner);
}

TEST(GraphicsDraw, ProceduralDrawsCountTheirPrimitives)
{
    DeviceScope scope;
    // A reference to the live counters; the copy taken next is the baseline. Comparing differences
    // keeps the test independent of earlier counts.
    GfxDeviceStats::Counters& c = scope.device.GetFrameStats().counters;
    const GfxDeviceStats::Counters before = c;
    Graphics::DrawProcedural(kPrimitiveTriangles, 3, 4);
    EXPECT_EQ(c.calls - before.calls, 1);
    EXPECT_EQ(c.ranges - before.ranges, 1);
    EXPECT_EQ(c.primitivesA - before.primitivesA, 12);
    EXPECT_EQ(c.primitivesB - before.primitivesB, 12);
    // Three vertices for each of four instances, 3 × 4 = 12, though only one call is counted.
    EXPECT_EQ(c.vertices - before.vertices, 12);

    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the whole struct is kept and written back before the
    // invalid-buffer check, which must not fail for lack of instancing instead.
    const GraphicsCaps saved = caps;
    caps.hasInstancing = false;
    {
        ConsoleCapture log;
        Graphics::DrawProcedural(kPrimitiveTriangles, 3, 2);
        Graphics::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
        EXPECT_EQ(log.Count("Can't do instanced Graphics.DrawProcedural"), 1u);
        EXPECT_EQ(log.Count("Can't do indirect Graphics.DrawProcedural"), 1u);
    }
    caps = saved;
    ConsoleCapture log;
    Graphics::DrawProceduralIndirect(kPrimitiveTriangles, 0, 0);
    EXPECT_EQ(log.Count("Graphics.DrawProceduralIndirect with invalid buffer"), 1u);
    // Still the single call from the first draw: refused draws leave the counter alone.
    EXPECT_EQ(c.calls - before.calls, 1);
}

TEST(GraphicsDraw, RenderBuffersAreChecked)
{
    RenderSurfaceBase screenColor{}, screenDepth{}, textureColor{}, textureDepth{};
    // The texture surfaces keep the zero from their initialisers, so this flag alone separates
    // screen from texture.
    screenColor.isBackBuffer = screenDepth.isBackBuffer = 1;
    const ScriptRenderBuffer sc{ 0, &screenColor }, sd{ 0, &screenDepth }, tc{ 7, &textureColor }, td{ 7, &textureDepth }, none{ 0, nullptr };
    struct Case
    {
        std::vector<ScriptRenderBuffer> colors;
        ScriptRenderBuffer depth;
        const char* message;
    };
    // Each rejected row breaks one rule, and a null message marks an accepted combination. Mixed
    // colours are reported as such: { tc, sc } with a texture depth gives the array message, not
    // one about the depth. Two textures with a texture depth pass, as does screen with screen.
    const Case cases[] = {
        { {}, td, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array." },
        { { tc }, none, "Graphics.SetRenderTarget called with bad depth RenderBuffer." },
        { { tc, none }, td, "Graphics.SetRenderTarget called with bad color RenderBuffer." },
        { { tc, sc }, td, "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers." },
        { { sc }, td, "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture" },
        { { tc }, sd, "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture" },
        { { tc, tc }, td, nullptr },
        { { sc }, sd, nullptr },
    };
    for (const Case& c : cases)
    {
        // An empty vector is passed as count 0 with a null pointer, covering both halves of the
        // first message.
        const char* got = ValidateRenderBuffers(int(c.colors.size()), c.colors.empty() ? nullptr : c.colors.data(), &c.depth);
        // This comparison treats two null pointers as equal, which the accepted rows depend on.
        EXPECT_STREQ(got, c.message);
    }
}

TEST(GraphicsDraw, GLPopRestoresTheMatricesAfterAnOrthoLoad)
{
    DeviceScope scope;
    Matrix4x4f view, world, projection;
    view.SetTranslate(Vector3f(1, 2, 3));
    world.SetTranslate(Vector3f(-4, 0, 0));
    projection.SetPerspective(60, 1.5f, 0.3f, 100);
    scope.device.SetProjectionMatrix(projection);
    scope.device.SetViewMatrix(view);
    scope.device.SetWorldMatrix(world);
    GL::PushMatrix();
    GL::LoadOrtho();
    // Proves that LoadOrtho really replaced the projection; without it the checks after the pop
    // would pass even if nothing had been saved.
    EXPECT_FALSE(scope.device.GetProjectionMatrix().CompareApproximately(projection, 0));
    GL::PopMatrix();
    EXPECT_TRUE(scope.device.GetProjectionMatrix().CompareApproximately(projection, 0));
    EXPECT_TRUE(scope.device.GetViewMatrix().CompareApproximately(view, 0));
    EXPECT_TRUE(scope.device.GetWorldMatrix().CompareApproximately(world, 0));
}

// On the devices that prefer it, a small mesh goes through one chunk of the
// dynamic vertex buffer, vertices and indices as stored; elsewhere its first
// sub-mesh draws from its own buffers.
TEST(GraphicsDraw, SmallMeshesTakeTheDynamicBufferWhereTheDevicePrefersIt)
{
    StartObjectModel();
    // A unit quad: triangles 0-1-2 and 2-3-0 share the edge between corners 0 and 2.
    const Vector3f positions[4] = { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } };
    const uint16_t indices[6] = { 0, 1, 2, 2, 3, 0 };
    // A mesh per device: its buffers go with it while its device is current.
    auto makeMesh = [&] {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(positions, 4);
        mesh->SetIndices(indices, 6, 0, 0, Mesh::kIndices16Bit);
        return mesh;
    };
    {
        // Metal is the renderer here that prefers the dynamic buffer; the second block uses the
        // default device, which does not.
        RecordingGfxDevice device(kGfxRendererMetal);
        SetGfxDevice(&device);
        Mesh* mesh = makeMesh();
        DrawMeshThroughDynamicVBO(1, *mesh);
        RecordingDynamicVBO& vbo = static_cast<RecordingDynamicVBO&>(device.GetDynamicVBO());
        // These counts must stop the test on failure, because element 0 is read right after.
        ASSERT_EQ(vbo.draws.size(), 1u);
        ASSERT_EQ(vbo.chunks.size(), 1u);
        EXPECT_EQ(vbo.chunks[0].usedVertices, 4u);
        EXPECT_EQ(vbo.chunks[0].usedIndices, 6u);
        // The chunk may be larger than what was used, so only a lower bound is asked. It keeps the
        // comparison of 4 × 12 = 48 bytes inside the storage.
        ASSERT_GE(vbo.chunks[0].vertices.size(), sizeof(positions));
        EXPECT_EQ(std::memcmp(vbo.chunks[0].vertices.data(), positions, sizeof(positions)), 0);
        EXPECT_EQ(std::vector<uint16_t>(vbo.chunks[0].indices.begin(), vbo.chunks[0].indices.begin() + 6), std::vector<uint16_t>(indices, indices + 6));
        // The ordinary draw path stays unused, so the mesh was not drawn a second time from its
        // own buffers.
        EXPECT_TRUE(device.drawCalls.empty());
        Object::DestroySingle(mesh);
        SetGfxDevice(nullptr);
    }
    {
        RecordingGfxDevice device;
        SetGfxDevice(&device);
        Mesh* mesh = makeMesh();
        DrawMeshThroughDynamicVBO(1, *mesh);
        ASSERT_EQ(device.drawCalls.size(), 1u);
        EXPECT_EQ(device.drawCalls[0].ranges[0].indexCount, 6);
        Object::DestroySingle(mesh);
        SetGfxDevice(nullptr);
    }
}

namespace
{
    // A stand-alone program whose layout declares a single vector, giving the preparation one
    // value to look up. The layout is a member returned by address, so the program must outlive
    // whoever reads it.
    class TintProgram : public GpuProgram
    {
    public:
        TintProgram()
        {
            DeclareVectorValue(layout, "_PrepareTint", 0, 0, 0, 4, -1, nullptr);
            // Completes the layout after its only value has been declared.
            CompleteLayout(layout);
        }
        const GpuProgramParamLayout* GetParamLayout() const override { return &layout; }
        GpuProgramParamLayout layout;
    };
}

// The stages a pass uses write their values one after another into one
// buffer; each stage's block points into it once it is complete.
TEST(GraphicsDraw, ShaderParametersArePreparedPerUsedStage)
{
    TintProgram vertex, fragment;
    ShaderFX::SubProgram vs("Test/Prepare", 0, {}, ShaderKeywordSet()), fs("Test/Prepare", 1, {}, ShaderKeywordSet());
    vs.gpuProgram = &vertex;
    fs.gpuProgram = &fragment;
    // One slot per stage; a null entry is a stage the pass does not use and must yield a null
    // program and block.
    ShaderFX::SubProgram* stages[6] = { &vs, &fs, nullptr, nullptr, nullptr, nullptr };
    ShaderPropertySheet sheet;
    const float tint[4] = { 0.5f, 1.5f, 2.5f, 3.5f };
    // The value comes from the sheet alone, since the pass context is left at its defaults.
    sheet.SetVector(GetPropertyNameID("_PrepareTint"), tint);
    ShaderFX::ShaderPassState context;
    std::vector<uint8_t> output;
    GraphicsHelper::StageParameters prepared;
    GraphicsHelper::PrepareShaderParameters(output, prepared, stages, &sheet, context);
    // The programs are locals of this test, so they are detached before the sub-programs are
    // destroyed.
    vs.gpuProgram = fs.gpuProgram = nullptr;

    EXPECT_EQ(prepared.programs[0], &vertex);
    EXPECT_EQ(prepared.programs[1], &fragment);
    EXPECT_EQ(prepared.programs[2], nullptr);
    EXPECT_EQ(prepared.blocks[2], nullptr);
    ASSERT_GT(prepared.sizes[0], 0u);
    EXPECT_EQ(prepared.sizes[0], prepared.sizes[1]);
    EXPECT_EQ(prepared.blocks[0], output.data());
    // Growing the output for the second stage may move its storage, so both pointers are compared
    // with the final data. With n bytes per stage the blocks start at 0 and n, and the total is
    // 2n.
    EXPECT_EQ(prepared.blocks[1], output.data() + prepared.sizes[0]);
    EXPECT_EQ(output.size(), prepared.sizes[0] + prepared.sizes[1]);
    // The tint is somewhere in each block.
    for (int s = 0; s < 2; ++s)
    {
        bool found = false;
        // Steps by the size of a float and stops while a whole vector still fits, so the
        // comparison never reads past the block.
        for (size_t at = 0; at + sizeof(tint) <= prepared.sizes[s] && !found; at += 4)
            found = std::memcmp(prepared.blocks[s] + at, tint, sizeof(tint)) == 0;
        EXPECT_TRUE(found) << "stage " << s;
    }
}
