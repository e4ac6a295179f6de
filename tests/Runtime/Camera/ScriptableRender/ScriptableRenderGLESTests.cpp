// A pipeline written as script code renders the cameras through the render
// context: pixels on the software rasteriser show what it cleared and drew.

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/ScriptableRenderContext.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "tests/Runtime/Camera/CountedIntermediateRenderer.h"
#include "tests/Runtime/Camera/RenderLoops/LoopGLESTest.h"
#include "tests/Runtime/Camera/ScriptableRender/PipelineScripts.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

// Nothing reads this array; gnu::used keeps it in the object file, and with it the references that
// make a linker pull in the units defining these registrars when they sit in a static library.
[[gnu::used]] static ModuleClassRegistrar* const kPipelineRegistrars[] = { &gRendererClasses, &gScriptRuntimeManagerClass,
    &gScriptBehaviourClass, &gScriptAssetClass };

namespace
{
// Runs from SetUp before each test. The second image named here is the one in which the tests look
// up their asset class, so the names must stay in step.
void StartScriptsOnce()
{
    StartScriptingWith(&pipetest::RegisterPipelineTestScripts, { "VororEngine.dll", "PipelineTestScripts.dll" });
}

// Installs a script-made pipeline asset and places a red cube before a camera with a blue
// background. A pixel's colour then tells who painted it: red is the cube, blue the camera's own
// clear, and green the clear the test pipeline does by default.
class ScriptablePipelineGLESTest : public looptest::LoopGLESTest
{
protected:
    void SetUp() override
    {
        LoopGLESTest::SetUp();
        StartScriptsOnce();
        // The script side counts and reads its mode in this one shared state. Without the reset,
        // counters and a throwing mode from an earlier test would carry over.
        pipetest::GetState() = pipetest::State();
        settings = MakeObject<GraphicsSettings>();
        SetManagerInTable(kGraphicsSettingsIndex, settings);
        // All three tiers get the forward path, so the result does not depend on which of them is
        // in effect.
        for (int tier = 0; tier < 3; ++tier)
            settings->GetTierSettings(tier).renderingPath = kRenderPathForward;
        ScriptRuntime::Class* klass =
            ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("PipelineTestScripts.dll"), "PipeTest", "TestPipelineAsset");
        ASSERT_NE(klass, nullptr);
        ScriptingObjectPtr asset = Scripting::CreateScriptableObjectFromType(ScriptRuntime::SystemTypeFromClass(klass), true);
        ASSERT_NE(asset.Get(), nullptr);
        pipelineAsset = Scripting::GetCachedPtr(asset);
        // The settings take an instance ID, not a pointer, so they can go on naming an asset that
        // has since been destroyed.
        settings->SetCustomRenderPipeline(pipelineAsset->GetInstanceID());

        material = Material::CreateMaterial(color, 0);
        const float red[4] = { 1, 0, 0, 1 };
        material->SetColor(FastPropertyName::IdOfName("_Color"), red);
        cubeObject = std::make_unique<ComponentOnObject<MeshRenderer>>();
        // The tests read two pixels: (32, 32) must lie on the cube and (2, 2) beside it. A change
        // of scale or camera has to keep both true.
        cubeObject->transform->SetLocalScale(Vector3f(2, 2, 2));
        MeshRenderer& r = *cubeObject->component;
        r.SetSharedMesh(cube->GetInstanceID());
        r.SetMaterialCount(1);
        r.SetSharedMaterial(material->GetInstanceID(), 0);
        camera->component->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    }
    void TearDown() override
    {
        // The renderer goes first because it refers to the material, which is destroyed next.
        cubeObject.reset();
        Object::DestroySingle(material);
        settings->SetCustomRenderPipeline(0);
        ScriptingExceptionPtr ignored = nullptr;
        // The script side keeps its pipeline instance between frames, so it is told to let go
        // while the asset still exists. The first null is the instance, as for a static method; an
        // exception is caught and dropped so that the rest of the teardown still runs.
        ScriptRuntime::Invoke(Scripting::FindMethod("VororEngine.dll", "VororEngine.Experimental.Rendering", "RenderPipelineManager",
                                  "CleanupRenderPipeline"),
            nullptr, nullptr, &ignored);
        // Null when a test has destroyed the asset itself, or when an assertion ended SetUp early:
        // gtest runs TearDown in that case too.
        if (pipelineAsset != nullptr)
            Object::DestroySingle(pipelineAsset);
        // The slot is emptied before the object is destroyed, so the manager table does not keep a
        // pointer to a dead object.
        SetManagerInTable(kGraphicsSettingsIndex, nullptr);
        Object::DestroySingle(settings);
        LoopGLESTest::TearDown();
    }
    // Takes the route of a normal frame, through the camera registry, and finishes the device's
    // commands before a test reads pixels or counters.
    void RenderDisplay()
    {
        GetCameraRegistry().RenderCamerasForDisplay(0);
        device->FinishCommands();
    }

    GraphicsSettings* settings = nullptr;
    Object* pipelineAsset = nullptr;
    Material* material = nullptr;
    std::unique_ptr<ComponentOnObject<MeshRenderer>> cubeObject;
};
} // namespace

TEST_F(ScriptablePipelineGLESTest, TheScriptPipelineClearsAndDrawsACube)
{
    // Checked before rendering: the built-in path would also draw a red cube at the centre, so
    // that pixel alone would not show which path ran.
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    RenderDisplay();
    const std::vector<uint8_t> pixels = ReadMain();
    ExpectPixel(pixels, 32, 32, 255, 0, 0); // the cube
    ExpectPixel(pixels, 2, 2, 0, 255, 0);   // the pipeline's clear, not the camera's background
    EXPECT_EQ(pipetest::GetState().made, 1);
    EXPECT_EQ(pipetest::GetState().renderedCameras, 1);
    // The instance is kept for the next frame.
    RenderDisplay();
    EXPECT_EQ(pipetest::GetState().made, 1);
    EXPECT_EQ(pipetest::GetState().renderedCameras, 2);
}

TEST_F(ScriptablePipelineGLESTest, AClearOnlyPipelineDrawsNoRenderers)
{
    // Set after SetUp, which resets the state, and before the render that reads it.
    pipetest::GetState().mode = pipetest::kModeClearOnly;
    pipetest::GetState().clearColor = VororEngine::Color{ 1, 1, 0, 1 };
    RenderDisplay();
    const std::vector<uint8_t> pixels = ReadMain();
    // The cube still stands before the camera, so yellow instead of red at the centre shows that
    // no renderer was drawn over the clear.
    ExpectPixel(pixels, 32, 32, 255, 255, 0);
    ExpectPixel(pixels, 2, 2, 255, 255, 0);
}

// A camera rendered on its own (not through the display list) is handed to the pipeline too.
TEST_F(ScriptablePipelineGLESTest, AManualCameraRenderGoesThroughThePipeline)
{
    Camera& cam = *camera->component;
    CullingResults results;
    // Culling fills the results that the render call then takes, so the two calls cannot be
    // swapped.
    cam.Cull(results);
    cam.Render(results, kRenderFlagSetupTargets);
    device->FinishCommands();
    EXPECT_EQ(pipetest::GetState().renderedCameras, 1);
    ExpectPixel(ReadMain(), 32, 32, 255, 0, 0);
}

TEST_F(ScriptablePipelineGLESTest, WithoutALiveAssetTheBuiltInPathRenders)
{
    // The settings still hold the asset's ID here. The case tested is an ID whose object is gone,
    // not an ID of 0.
    Object::DestroySingle(pipelineAsset);
    // Keeps TearDown from destroying the asset a second time.
    pipelineAsset = nullptr;
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    RenderDisplay();
    const std::vector<uint8_t> pixels = ReadMain();
    ExpectPixel(pixels, 32, 32, 255, 0, 0);
    ExpectPixel(pixels, 2, 2, 0, 0, 255); // the camera's own background
    EXPECT_EQ(pipetest::GetState().renderedCameras, 0);
}

// The exception is logged; the context still goes and the camera's
// per-render renderers are still let go.
TEST_F(ScriptablePipelineGLESTest, AFailingPipelineIsLoggedAndTheCamerasAreStillCleanedUp)
{
    pipetest::GetState().mode = pipetest::kModeThrow;
    int destroyed = 0;
    // There is no delete in this test: the camera's list takes the renderer over, and its
    // destructor reports through the counter passed in.
    CountedRenderer* r = new CountedRenderer(destroyed);
    r->Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), material->GetInstanceID(), 0, 0, false);
    GetCameraIntermediateRenderers(*camera->component).Add(r);
    // Capturing starts right before the render, so messages from the set-up do not enter the
    // count.
    ConsoleCapture console;
    RenderDisplay();
    EXPECT_EQ(console.Count("the test pipeline fails"), 1u) << console.Get();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera->component).GetCount(), 0u);
    // The script saved the pointer it was given; once the render call is over, looking it up gives
    // null, even though the script threw.
    EXPECT_EQ(ScriptableRenderContext::FromScriptPointer(pipetest::GetState().lastContext.m_Ptr), nullptr);
}

// A context kept by the script past its render call names a context that is gone.
TEST_F(ScriptablePipelineGLESTest, AContextUsedAfterItsRenderCallIsRefused)
{
    RenderDisplay();
    VororEngine::ScriptableRenderContext kept = pipetest::GetState().lastContext;
    // The kept copy still holds a non-null pointer, so the refusals below cannot come from a
    // simple null check on it.
    ASSERT_NE(kept.m_Ptr, nullptr);
    const char* expected =
        "System.InvalidOperationException: The ScriptableRenderContext is not valid: it is used outside the render call it was given to.";
    EXPECT_EQ(RaisedBy([&] { kept.Submit(); }), expected);
    EXPECT_EQ(RaisedBy([&] { kept.ClearRenderTarget(true, true, VororEngine::Color{ 0, 0, 0, 1 }); }), expected);
    // The first argument is null as well, yet the message is the one about the context, so the
    // context is what gets refused.
    EXPECT_EQ(RaisedBy([&] { VororEngine::CullResults::Cull(nullptr, kept); }), expected);
}

TEST_F(ScriptablePipelineGLESTest, TheContextGivesBackWhatItCollected)
{
    CreateTempBufferPool();
    TempBufferPool* pool = GetTempBufferPool();
    {
        // The inner block bounds the context's life: its destructor has to give back the texture
        // and the culling results before the pool is checked again.
        ScriptableRenderContext context;
        RenderTextureDesc desc;
        desc.width = desc.height = 16;
        ASSERT_NE(context.GetTemporaryTexture(desc), nullptr);
        ASSERT_NE(context.Cull(*camera->component), nullptr);
        EXPECT_EQ(context.GetOwnedCullingResultCount(), 1u);
        EXPECT_EQ(pool->GetTakenCount(), 1);
    }
    EXPECT_EQ(pool->GetTakenCount(), 0);
    // The texture is back in the pool as a free one, ready for reuse, and not destroyed.
    // ReleaseAll then empties the pool before it is taken down.
    EXPECT_EQ(pool->GetFreeCount(), 1);
    pool->ReleaseAll();
    DestroyTempBufferPool();
}

// One instance per asset: switching assets releases the first asset's
// instances once; the entry without an asset answers false.
TEST_F(ScriptablePipelineGLESTest, SwitchingAssetsReleasesTheFirstOnesInstancesOnce)
{
    RenderDisplay();
    ScriptRuntime::Class* klass =
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("PipelineTestScripts.dll"), "PipeTest", "TestPipelineAsset");
    Object* second = Scripting::GetCachedPtr(Scripting::CreateScriptableObjectFromType(ScriptRuntime::SystemTypeFromClass(klass), true));
    ASSERT_NE(second, nullptr);
    settings->SetCustomRenderPipeline(second->GetInstanceID());
    RenderDisplay();
    RenderDisplay();
    // A reference, not a copy: the checks after the direct call below see the counters change
    // through it.
    const pipetest::State& s = pipetest::GetState();
    // Three renders so far: one with the first asset and two with the second. That makes two
    // instances and one release at the switch; the third render must not release again.
    EXPECT_EQ(s.made, 2);
    EXPECT_EQ(s.released, 1);
    EXPECT_EQ(s.renderedCameras, 3);

    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation entry(GetCoreScriptingClasses().doRenderLoop);
    // The arguments are added in the order of the method's parameters: no asset, an array of one
    // camera slot left null, and a null pointer.
    entry.AddObject(nullptr);
    entry.AddArray(ScriptRuntime::NewArray(GetScriptRuntimeManager().GetClassForNativeType(TypeOf<Camera>()), 1));
    entry.AddIntPtr(nullptr);
    EXPECT_FALSE(entry.InvokeBoolean(&exception));
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(s.released, 2) << "the active asset's instances go with it";
    EXPECT_EQ(s.renderedCameras, 3);
    // The fixture only knows the first asset, so this one is destroyed here; TearDown then clears
    // the ID the settings still hold.
    Object::DestroySingle(second);
}
