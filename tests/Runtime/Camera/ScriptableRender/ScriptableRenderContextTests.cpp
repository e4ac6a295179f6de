// The render context's refusals and its hand-over rules, without a device.

#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/ScriptableRenderContext.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/CountedIntermediateRenderer.h"
#include "tests/support/ConsoleCapture.h"

TEST(ScriptableRenderContext, OnlyLiveContextsAreFoundFromAScriptPointer)
{
    StartObjectModel();
    {
        // This context stays alive throughout, to show that ending another one does not disturb
        // its lookup.
        ScriptableRenderContext outer;
        // The storage outlives the context, as a pointer kept by a script does.
        alignas(ScriptableRenderContext) static unsigned char storage[sizeof(ScriptableRenderContext)];
        ScriptableRenderContext* inner = new (storage) ScriptableRenderContext();
        EXPECT_EQ(ScriptableRenderContext::FromScriptPointer(storage), inner);
        EXPECT_EQ(ScriptableRenderContext::FromScriptPointer(&outer), &outer);
        // The destructor is called by hand because the object was built in place. The address
        // remains readable memory, so a null result below means the context itself is no longer
        // known, not that the pointer went bad.
        inner->~ScriptableRenderContext();
        EXPECT_EQ(ScriptableRenderContext::FromScriptPointer(storage), nullptr);
        EXPECT_EQ(ScriptableRenderContext::FromScriptPointer(&outer), &outer);
    }
    // An int is no context, so the lookup must refuse its address and not treat the memory behind
    // it as one.
    int notAContext = 0;
    EXPECT_EQ(ScriptableRenderContext::FromScriptPointer(&notAContext), nullptr);
    EXPECT_EQ(ScriptableRenderContext::FromScriptPointer(nullptr), nullptr);
}

// Culling results are drawn only by the context that made (and will free) them.
TEST(ScriptableRenderContext, DrawRenderersNeedsResultsOfTheSameContext)
{
    StartObjectModel();
    ComponentOnObject<Camera> camera;
    ScriptableRenderContext a, b;
    CullingResults* results = a.Cull(*camera.component);
    ASSERT_NE(results, nullptr);
    CullingResults foreign;
    ConsoleCapture console;
    const char* refusal = "ScriptableRenderContext: DrawRenderers needs culling results made by this context.";
    // Three kinds of wrong result are tried: one made by another context, a null pointer, and one
    // that no context made. Each logs the same message, hence the count of 3, and none adds a
    // command.
    EXPECT_FALSE(b.DrawRenderers(results));
    EXPECT_FALSE(a.DrawRenderers(nullptr));
    EXPECT_FALSE(a.DrawRenderers(&foreign));
    EXPECT_EQ(console.Count(refusal), 3u);
    EXPECT_EQ(a.GetCommandCount(), 0u);
    EXPECT_EQ(b.GetCommandCount(), 0u);
    // The same results are accepted by their maker after the refusals. Culling recorded no command
    // of its own, so this draw is the first.
    EXPECT_TRUE(a.DrawRenderers(results));
    EXPECT_EQ(a.GetCommandCount(), 1u);
}

TEST(ScriptableRenderContext, ACameraThatCannotRenderIsNotCulled)
{
    StartObjectModel();
    ComponentOnObject<Camera> camera;
    // A viewport without width or height is what makes this camera unable to render.
    camera.component->SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    ScriptableRenderContext context;
    ConsoleCapture console;
    EXPECT_EQ(context.Cull(*camera.component), nullptr);
    EXPECT_EQ(console.Count("ScriptableRenderContext: the camera cannot render, so nothing was culled."), 1u);
    // The refused cull leaves no half-made result behind for the context to own.
    EXPECT_EQ(context.GetOwnedCullingResultCount(), 0u);
}

// A camera destroyed between recording and submitting is skipped with an
// error; the other commands run and the list is emptied.
TEST(ScriptableRenderContext, CommandsOfADestroyedCameraAreSkippedAtSubmit)
{
    StartObjectModel();
    // Held by pointer so that the camera can be destroyed midway, while the context still has
    // commands naming it.
    auto camera = std::make_unique<ComponentOnObject<Camera>>();
    ScriptableRenderContext context;
    ASSERT_TRUE(context.SetupCameraProperties(*camera->component));
    CullingResults* results = context.Cull(*camera->component);
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(context.DrawRenderers(results));
    camera.reset();
    ConsoleCapture console;
    context.Submit();
    // Setup and draw were recorded as commands, which makes 2. Culling was carried out at once and
    // is not among them.
    EXPECT_EQ(console.Count("ScriptableRenderContext: a recorded command was skipped because its camera is gone."), 2u);
    EXPECT_EQ(context.GetSkippedCommandCount(), 2);
    EXPECT_EQ(context.GetExecutedCommandCount(), 0);
    EXPECT_EQ(context.GetCommandCount(), 0u);
    // The submit is counted even though none of its commands ran.
    EXPECT_EQ(context.GetSubmitCount(), 1);
}

// Without the script runtime the pipeline is never active, even with a live
// asset named, and handing cameras over does nothing.
TEST(ScriptableRenderContext, WithoutScriptingThereIsNoPipeline)
{
    StartObjectModel();
    GraphicsSettings* settings = MakeObject<GraphicsSettings>();
    SetManagerInTable(kGraphicsSettingsIndex, settings);
    ComponentOnObject<Camera> camera;
    // The setting takes an instance ID, so the ID of the camera serves as that of a live object.
    settings->SetCustomRenderPipeline(camera.component->GetInstanceID());
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    int destroyed = 0;
    GetCameraIntermediateRenderers(*camera.component).Add(new CountedRenderer(destroyed));
    Camera* cameras[] = { camera.component };
    RenderWithScriptableRenderPipeline(cameras, 1);
    // Still 0, so the call left the camera's renderer list alone. The list owns what is added to
    // it: clearing it destroys the renderer and raises the count to 1.
    EXPECT_EQ(destroyed, 0);
    ClearCameraIntermediateRenderers(*camera.component);
    EXPECT_EQ(destroyed, 1);
    // The table slot is emptied before the settings are destroyed, so the manager table never
    // points to a dead object.
    SetManagerInTable(kGraphicsSettingsIndex, nullptr);
    Object::DestroySingle(settings);
}
