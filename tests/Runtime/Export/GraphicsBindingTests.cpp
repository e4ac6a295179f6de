// The immediate draw, blit and culling-group script calls reaching the engine.
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoops/CullingGroup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGraphicsApi.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

// Calls the script-facing graphics classes directly and checks the outcome in the test device, in
// the native objects behind the script handles, or in the console. Refusals take two forms: some
// calls raise an exception, read through RaisedBy, while others log a line, counted through
// ConsoleCapture. Draw checks compare counts taken before and after a call, so earlier draws in
// the fixture do not matter. The array itself keeps a reference to gShaderObjectClasses, and the
// used attribute stops the compiler from dropping the otherwise unreferenced static.
[[gnu::used]] static ModuleClassRegistrar* const kGraphicsBindingRegistrars[] = {&gShaderObjectClasses};

namespace
{
class GraphicsBindings : public DeviceBindingTest
{
protected:
    // Builds the script object and its native group by hand and links them through m_NativePtr.
    // The native group comes from plain new and is released by Dispose or Finalize on the script
    // object, so a test that calls this must run one of the two.
    VororEngine::CullingGroup* NewCullingGroup()
    {
        ScriptRuntime::Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "CullingGroup");
        auto* group = static_cast<VororEngine::CullingGroup*>(ScriptRuntime::NewObject(klass));
        auto* native = new CullingGroup();
        native->SetRegistered(true);
        group->m_NativePtr = native;
        return group;
    }
};
} // namespace

TEST_F(GraphicsBindings, ImmediatePrimitivesAcceptOnlyTheFiveModesAndDrawAtEnd)
{
    // A check against an upper limit alone would let 0, 3 and -1 through; all three must be
    // refused although 4 is accepted below.
    for (int32_t mode : {0, 3, 6, 8, -1})
        EXPECT_EQ(RaisedBy([&] { VororEngine::GL::Begin(mode); }), "VororEngine.VororException: Invalid mode for GL.Begin") << mode;

    m_Device.shaderActive = true;
    const size_t before = m_Device.Vbo().draws.size();
    VororEngine::GL::Begin(4); // triangles
    // Coordinates are given ahead of the vertex they belong to. Three vertices complete one
    // triangle, so End has a whole primitive to submit.
    VororEngine::GL::TexCoord2(0.0f, 0.0f);
    VororEngine::GL::Vertex3(0.0f, 0.0f, 0.0f);
    VororEngine::GL::MultiTexCoord2(1, 1.0f, 0.0f);
    VororEngine::GL::Vertex3(1.0f, 0.0f, 0.0f);
    VororEngine::GL::Vertex3(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(m_Device.Vbo().draws.size(), before) << "nothing is drawn before End";
    VororEngine::GL::End();
    EXPECT_EQ(m_Device.Vbo().draws.size(), before + 1);
}

TEST_F(GraphicsBindings, ProjectionMatricesReachTheDeviceAndTheDeviceConvention)
{
    VororEngine::Matrix4x4 m{};
    float* cells = reinterpret_cast<float*>(&m);
    // Cell i holds i + 1, so an expected number tells which cell it came from: index 5 must read
    // 6.
    for (int i = 0; i < 16; ++i)
        cells[i] = float(i + 1);
    VororEngine::GL::LoadProjectionMatrix(m);
    EXPECT_EQ(m_Device.GetProjectionMatrix().m_Data[5], 6.0f);

    // The capability flag is shared state and decides whether the conversion does anything, so it
    // is set before each of the two calls.
    GetGraphicsCaps().usesOpenGLClipSpace = true;
    VororEngine::Matrix4x4 same = VororEngine::GL::GetGPUProjectionMatrix(m, true);
    EXPECT_EQ(reinterpret_cast<float*>(&same)[1], 2.0f) << "clip space of the device already matches";

    GetGraphicsCaps().usesOpenGLClipSpace = false;
    VororEngine::Matrix4x4 flipped = VororEngine::GL::GetGPUProjectionMatrix(m, true);
    const float* f = reinterpret_cast<float*>(&flipped);
    EXPECT_EQ(f[1], -2.0f) << "rendering into a texture flips Y";
    // The new z row is half the old z row plus half the old w row. In the first column that is 0.5
    // * 3 + 0.5 * 4 = 3.5, which a float holds exactly, so plain equality works.
    EXPECT_EQ(f[2], 0.5f * 3.0f + 0.5f * 4.0f) << "depth -1..1 becomes 0..1";
    EXPECT_EQ(reinterpret_cast<float*>(&m)[1], 2.0f) << "the argument is a copy";
}

TEST_F(GraphicsBindings, BlitsRefuseAMissingMaterialAndABadPassBeforeDrawing)
{
    // Runs the static initialisation by hand before the static limit is read.
    VororEngine::Graphics::ClassConstructor();
    EXPECT_EQ(VororEngine::Graphics::s_MaxDrawMeshInstanceCount, 1023);

    EXPECT_EQ(RaisedBy([] { VororEngine::Graphics::Blit(nullptr, nullptr, nullptr, 0); }), "System.ArgumentException: material is null");
    EXPECT_EQ(RaisedBy([] { VororEngine::Graphics::BlitMultiTap(nullptr, nullptr, nullptr, nullptr); }), "System.ArgumentException: material is null");
    auto* material = reinterpret_cast<VororEngine::Object*>(MakeKept<Material>());
    const size_t before = m_Device.drawCalls.size();
    {
        ConsoleCapture console;
        // Unlike a missing material, a bad pass index is logged and the call returns normally.
        VororEngine::Graphics::Blit(nullptr, nullptr, material, 5);
        EXPECT_EQ(console.Count("Invalid pass number (5) for Graphics.Blit"), 1u) << console.Get();
        // No offsets and a material without passes: nothing to draw, nothing to read.
        VororEngine::Graphics::BlitMultiTap(nullptr, nullptr, material, nullptr);
        VororEngine::Graphics::DrawProceduralIndirect(0, nullptr, 0);
        EXPECT_EQ(console.Count("Graphics.DrawProceduralIndirect with null buffer"), 1u) << console.Get();
    }
    EXPECT_EQ(m_Device.drawCalls.size(), before);
    VororEngine::Graphics::Blit(nullptr, nullptr); // the same (no) texture on both sides: nothing happens
    VororEngine::Graphics::ClearRandomWriteTargets();
}

TEST_F(GraphicsBindings, CullingGroupsAreDestroyedOnceAndAFinalizedOneIsReported)
{
    VororEngine::CullingGroup* group = NewCullingGroup();
    ASSERT_EQ(GetCullingGroupRegistry().size(), 1u);
    group->Dispose();
    EXPECT_EQ(group->m_NativePtr, nullptr);
    EXPECT_TRUE(GetCullingGroupRegistry().empty()) << "a destroyed group leaves the registry";
    group->Dispose(); // nothing left to destroy

    VororEngine::CullingGroup* forgotten = NewCullingGroup();
    ConsoleCapture console;
    // Finalize is called directly instead of waiting for a collection. It still destroys the
    // native group, but logs the missing Dispose.
    forgotten->Finalize();
    EXPECT_EQ(console.Count("Culling group was not disposed. You have to call Dispose explicitly from the main thread."), 1u) << console.Get();
    EXPECT_EQ(forgotten->m_NativePtr, nullptr);
    EXPECT_TRUE(GetCullingGroupRegistry().empty());
    forgotten->Finalize(); // already released: silent
    // The same capture spans both Finalize calls, so a count of one shows that the second call
    // added nothing.
    EXPECT_EQ(console.Count("Culling group was not disposed"), 1u);
}

TEST_F(GraphicsBindings, RenderTargetsComeFromLiveBuffersOnly)
{
    ScriptRuntime::Object* script = MakeKept<RenderTexture>();
    // The script object and the native texture are two views of one render texture; the instance
    // ID and surface checks below rely on that.
    auto* texture = static_cast<RenderTexture*>(Scripting::GetCachedPtr(ScriptingObjectPtr(script)));
    texture->SetWidth(16);
    texture->SetHeight(8);
    auto* rt = reinterpret_cast<VororEngine::RenderTexture*>(script);

    VororEngine::RenderBuffer color{}, depth{};
    EngineCall::RenderTexture_GetColorBuffer(rt, &color);
    EngineCall::RenderTexture_GetDepthBuffer(rt, &depth);
    EXPECT_TRUE(texture->IsCreated()) << "asking for a buffer creates the surfaces";
    EXPECT_EQ(color.m_RenderTextureInstanceID, texture->GetInstanceID());
    EXPECT_EQ(color.m_BufferPtr, texture->GetColorSurface());

    VororEngine::Graphics::SetRenderTarget(rt);
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    VororEngine::Graphics::SetRenderTarget(nullptr);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "no texture: the screen";

    // Two words made up by script code never reach the device.
    VororEngine::RenderBuffer forged{texture->GetInstanceID(), &color};
    // The forged buffer carries a real instance ID with a pointer that is not one of the texture's
    // surfaces, so a matching ID alone must not be enough. It is tried once per slot beside a
    // genuine buffer, so the message names the slot at fault.
    EXPECT_EQ(RaisedBy([&] { EngineCall::Graphics_Internal_SetRTSimple(&color, &forged, 0, -1, 0); }),
              "System.ArgumentException: Graphics.SetRenderTarget called with bad depth RenderBuffer.");
    EXPECT_EQ(RaisedBy([&] { EngineCall::Graphics_Internal_SetRTSimple(&forged, &depth, 0, -1, 0); }),
              "System.ArgumentException: Graphics.SetRenderTarget called with bad color RenderBuffer.");
}
