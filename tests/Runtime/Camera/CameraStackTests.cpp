/*
 * Checks how cameras are grouped into stacks, which target a stack renders into, and how image
 * effects are chained, all without a graphics device. BuildCameraStacks turns a list of camera IDs
 * into stacks; a CameraStackRenderState then picks the screen, the camera's own texture or an
 * intermediate one, and hands out temporaries until the stack ends. Temporaries come from one
 * global pool, so many tests end by checking that none is still taken. Two fixtures share the
 * work: the base one supplies the object model, pool and screen size, and the derived one adds
 * quality and graphics settings. The camera registry is global too, so tests that give it a
 * function or a local state take it out again.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/support/ConsoleCapture.h"

// Nothing else uses this pointer. The attribute makes the compiler keep it, and with it a
// reference that forces the render target classes to be linked in.
[[gnu::used]] static ModuleClassRegistrar* const kStackRenderTargets = &gRenderTargetClasses;

namespace
{
class CameraStackTest : public ::testing::Test
{
protected:
    // Makes the screen 64 by 64 while MakeTarget makes textures of 32 by 32, so a width tells
    // which of the two a target was sized from.
    void SetUp() override
    {
        StartObjectModel();
        CreateTempBufferPool();
        SetCameraScreenSize(64, 64);
    }
    void TearDown() override
    {
        GetTempBufferPool()->ReleaseAll();
        DestroyTempBufferPool();
        for (Object* o : made)
            Object::DestroySingle(o);
    }
    RenderTexture* MakeTarget(int format = 0, int samples = 1)
    {
        RenderTexture* t = MakeObject<RenderTexture>();
        t->SetWidth(32);
        t->SetHeight(32);
        t->SetFormat(format);
        t->SetAntiAliasing(samples);
        made.push_back(t);
        return t;
    }
    std::vector<Object*> made;
};

// Reduces each stack to its camera IDs, so that a whole grouping can be compared with one nested
// list.
std::vector<std::vector<int32_t>> StackCameras(const std::vector<CameraStack>& stacks)
{
    std::vector<std::vector<int32_t>> out;
    for (const CameraStack& s : stacks)
        out.push_back(s.cameras);
    return out;
}
} // namespace

TEST_F(CameraStackTest, OnlyNeighboursWithEqualKeysShareAStack)
{
    ComponentOnObject<Camera> a, b, a2, a3;
    b.component->SetTargetTexture(MakeTarget());
    const int32_t ia = a.component->GetInstanceID(), ib = b.component->GetInstanceID(), ia2 = a2.component->GetInstanceID(),
                  ia3 = a3.component->GetInstanceID();
    std::vector<CameraStack> stacks;
    BuildCameraStacks({ ia, ib, ia2, ia3 }, stacks);
    // a has the same key as a2 and a3, yet b lies between them. Joining them would change the
    // drawing order, so a stays alone.
    EXPECT_EQ(StackCameras(stacks), (std::vector<std::vector<int32_t>>{ { ia }, { ib }, { ia2, ia3 } }));
    a3.component->SetEnabled(false);
    // The disabled a3 now stands between two equal cameras and must not split them. The output
    // vector is reused, and the earlier stacks must be gone from it.
    BuildCameraStacks({ ia, ia3, ia2 }, stacks);
    EXPECT_EQ(StackCameras(stacks), (std::vector<std::vector<int32_t>>{ { ia, ia2 } })) << "disabled cameras are left out";
}

TEST_F(CameraStackTest, TargetTypeFollowsTheTargetAndTheNeedForAnIntermediate)
{
    struct Case
    {
        const char* what;
        bool target, forceIntoRT;
        int expected;
    };
    const Case cases[] = {
        { "forward to the screen", false, false, kCameraTargetBackBuffer },
        { "forced into a texture", false, true, kCameraTargetIntermediate },
        { "own target", true, false, kCameraTargetOwn },
        { "own target, forced", true, true, kCameraTargetOwn },
    };
    for (const Case& c : cases)
    {
        ComponentOnObject<Camera> o;
        o.component->SetTargetTexture(c.target ? MakeTarget() : nullptr);
        o.component->SetForceIntoRT(c.forceIntoRT);
        // Declared after the camera, so it is destroyed before it in each round.
        CameraStackRenderState state;
        state.InitFromCamera(*o.component);
        EXPECT_EQ(state.GetTargetType(), c.expected) << c.what;
        // Only a stack that draws straight to the screen has no target texture.
        EXPECT_EQ(state.GetStackTarget() != nullptr, c.expected != kCameraTargetBackBuffer) << c.what;
        if (c.expected == kCameraTargetIntermediate)
        {
            EXPECT_EQ(state.GetStackTarget(), state.GetIntermediate());
            // The intermediate is sized from the 64 pixel screen, as the camera has no texture of
            // its own.
            EXPECT_EQ(state.GetIntermediate()->GetDataWidth(), 64) << "the whole target";
        }
    }
}

TEST_F(CameraStackTest, TemporaryBuiltinTexturesLiveUntilTheStackEnds)
{
    ComponentOnObject<Camera> o;
    CameraStackRenderState state;
    state.InitFromCamera(*o.component);
    RenderTexture* first = state.GetTemporaryBuiltinTexture(11, 16, 16, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    // A second request for the same type returns the same texture, so only one is taken from the
    // pool.
    EXPECT_EQ(state.GetTemporaryBuiltinTexture(11, 16, 16, 0, 0, 0), first);
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 1);

    ConsoleCapture console;
    // Cube faces have to be square, so 100 by 50 cannot be made. The failure is remembered for
    // type 3: even the valid 64 by 64 request after it gets nothing.
    EXPECT_EQ(state.GetTemporaryBuiltinTexture(3, 100, 50, 0, 0, kTempBufferCube), nullptr);
    EXPECT_EQ(state.GetTemporaryBuiltinTexture(3, 64, 64, 0, 0, kTempBufferCube), nullptr) << "a failed slot stays empty";
    EXPECT_EQ(console.Count("Failed to create temporary builtin render texture (type 3 size 100x50 color format 0 depth format 0)"), 1u);

    state.ReleaseTemporaries();
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0);
}

TEST_F(CameraStackTest, TheRegistryRendersEachStackInOrderWithItsState)
{
    ComponentOnObject<Camera> a, b, c;
    b.component->SetDepth(1);
    c.component->SetDepth(2);
    // The viewport is part of the stack key. a and b share a stack, while c, with half the screen,
    // gets its own.
    c.component->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    // Registered by hand in the order a, b, c, which is also their depth order.
    a.component->UpdateRegistration();
    b.component->UpdateRegistration();
    c.component->UpdateRegistration();
    struct Seen
    {
        int32_t camera, first, last;
    };
    static std::vector<Seen> seen;
    seen.clear();
    GetCameraRegistry().SetRenderOneCameraFunction([](Camera& camera) {
        CameraStackRenderState* state = GetCurrentCameraStackState();
        ASSERT_NE(state, nullptr);
        // The state is shared by the cameras of a stack, and its current camera must move on with
        // each one, while first and last stay fixed.
        EXPECT_EQ(state->GetCurrentCamera(), &camera);
        seen.push_back({ camera.GetInstanceID(), state->GetFirstCamera()->GetInstanceID(), state->GetLastCamera()->GetInstanceID() });
    });
    GetCameraRegistry().RenderCamerasForDisplay(0);
    GetCameraRegistry().SetRenderOneCameraFunction(nullptr);
    const int32_t ia = a.component->GetInstanceID(), ib = b.component->GetInstanceID(), ic = c.component->GetInstanceID();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].camera, ia);
    EXPECT_EQ(seen[0].last, ib);
    EXPECT_EQ(seen[1].camera, ib);
    EXPECT_EQ(seen[1].first, ia);
    EXPECT_EQ(seen[2].camera, ic);
    EXPECT_EQ(seen[2].first, ic);
    // No stack state may stay current once the display has been rendered.
    EXPECT_EQ(GetCurrentCameraStackState(), nullptr);
}

TEST_F(CameraStackTest, AScopeRestoresTheRegistrysCameraAndState)
{
    ComponentOnObject<Camera> outer, inner;
    // Forces an intermediate target, so the scope has a pooled texture to give back at its end.
    inner.component->SetForceIntoRT(true);
    CameraStackRenderState outerState;
    GetCameraRegistry().SetCurrentCamera(outer.component, &outerState);
    {
        // Makes the inner camera and the scope's own state current until the closing brace, then
        // puts the outer pair back.
        CameraStackRenderScope scope(*inner.component);
        EXPECT_EQ(GetCameraRegistry().GetCurrentCamera(), inner.component);
        EXPECT_EQ(GetCurrentCameraStackState(), &scope.GetState());
        EXPECT_NE(inner.component->GetCurrentTargetTexture(), nullptr);
    }
    EXPECT_EQ(GetCameraRegistry().GetCurrentCamera(), outer.component);
    EXPECT_EQ(GetCurrentCameraStackState(), &outerState);
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0);
    // The registry holds the address of the local outerState, so it must be cleared before that
    // variable goes out of scope.
    GetCameraRegistry().SetCurrentCamera(nullptr, nullptr);
}

// ---- Image effects ----

namespace
{
struct Call
{
    Voror::Component* component;
    RenderTexture *source, *destination;
};
// The log has to be reachable from Record, a plain function that gets no user data. It lasts for
// the whole process, so tests clear it before running a chain.
std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}
// Stands in for an effect: it notes what it was given and writes nothing to the destination.
void Record(Voror::Component& component, RenderTexture* source, RenderTexture* destination)
{
    Calls().push_back({ &component, source, destination });
}
// Takes opaque before toLDR, while ImageFilter lists toLDR first. Mind the swap when passing bare
// true or false.
ImageFilter Filter(Voror::Component* component, bool opaque = false, bool toLDR = false)
{
    return ImageFilter{ component, &Record, toLDR, opaque };
}
} // namespace

TEST_F(CameraStackTest, FiltersAreKeptInComponentOrderOncePerComponent)
{
    ComponentOnObject<Camera> o; // transform at 0, camera at 1
    Camera& camera = *o.component;
    // Added as camera, transform, camera. The result must be transform then camera: sorted by
    // place on the object, with the repeat not stored twice.
    AddImageFilter(camera, Filter(o.component));
    AddImageFilter(camera, Filter(o.transform));
    AddImageFilter(camera, Filter(o.component));
    ASSERT_EQ(GetFinalImageFilters(camera).size(), 2u);
    EXPECT_EQ(GetFinalImageFilters(camera)[0].component, o.transform);
    EXPECT_EQ(GetFinalImageFilters(camera)[1].component, o.component);
    EXPECT_TRUE(CameraHasImageEffects(camera));

    AddImageFilter(camera, Filter(o.transform, true));
    EXPECT_EQ(GetFinalImageFilters(camera).size(), 1u) << "moved to the opaque list";
    EXPECT_EQ(GetOpaqueImageFilters(camera).size(), 1u);
    // This filter is built as not opaque although the stored one is in the opaque list. Removal
    // therefore has to go by component.
    RemoveImageFilter(camera, Filter(o.transform));
    RemoveImageFilter(camera, Filter(o.component));
    EXPECT_FALSE(CameraHasImageEffects(camera));
}

TEST_F(CameraStackTest, AChainPassesTemporariesAndGivesThemBack)
{
    ComponentOnObject<Camera> o;
    // Format 2 is an HDR one, so temporaries that simply followed the source would be HDR too.
    RenderTexture* source = MakeTarget(2);
    RenderTexture* destination = MakeTarget();
    Calls().clear();
    // The first step converts to LDR, and both temporaries after it must be LDR. The transform
    // appears twice and runs twice: a chain runs the list as given, without the once-per-component
    // rule of AddImageFilter.
    RunImageFilters(source, destination, { Filter(o.transform, false, true), Filter(o.component), Filter(o.transform) });
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0].source, source);
    // Three steps need two temporaries, each written by one step and read by the next.
    EXPECT_EQ(Calls()[1].source, Calls()[0].destination);
    EXPECT_EQ(Calls()[2].source, Calls()[1].destination);
    EXPECT_EQ(Calls()[2].destination, destination);
    for (int i : { 0, 1 })
    {
        ASSERT_NE(Calls()[i].destination, nullptr);
        // The textures can still be read after the chain, because giving one back moves it to the
        // pool's free list.
        EXPECT_STREQ(Calls()[i].destination->GetName(), "ImageEffects Temp");
        EXPECT_FALSE(IsHDRRenderTextureFormat(Calls()[i].destination->GetColorFormat())) << "after the LDR step";
    }
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0);
}

TEST_F(CameraStackTest, WithoutFiltersOnlyADifferentDestinationIsCopied)
{
    RenderTexture* texture = MakeTarget();
    ConsoleCapture console;
    RunImageFilters(texture, texture, {});
    // A copy would need the blit shader, which is absent here, and would print an error. An empty
    // console shows that no copy was tried.
    EXPECT_EQ(console.Get(), "") << "nothing drawn";
}

TEST_F(CameraStackTest, AChainIntoItsOwnSourceWritesATemporaryFirst)
{
    ComponentOnObject<Camera> o;
    RenderTexture* texture = MakeTarget();
    Calls().clear();
    ConsoleCapture console; // the copy back needs the blit shader, absent here
    RunImageFilters(texture, texture, { Filter(o.component, true) });
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].source, texture);
    ASSERT_NE(Calls()[0].destination, nullptr);
    // The effect would otherwise read the texture it is writing. It gets a temporary, which is
    // copied back to the texture afterwards.
    EXPECT_NE(Calls()[0].destination, texture);
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0);
    // A single temporary was enough, and it is back in the pool.
    EXPECT_EQ(GetTempBufferPool()->GetFreeCount(), 1);
}

TEST_F(CameraStackTest, DestroyingACamerasTargetSendsItToTheScreen)
{
    ComponentOnObject<Camera> o;
    // Not made with MakeTarget, since the test destroys it itself and TearDown would destroy it a
    // second time.
    RenderTexture* target = MakeObject<RenderTexture>();
    o.component->SetTargetTexture(target);
    o.component->UpdateRegistration();
    const int32_t id = o.component->GetInstanceID();
    const auto& offscreen = GetCameraRegistry().GetOffscreenCameras();
    ASSERT_NE(std::find(offscreen.begin(), offscreen.end(), id), offscreen.end());
    ConsoleCapture console;
    // Destroying the texture has to detach it from the camera, print one message and move the
    // camera from the offscreen list to the display list without another call to
    // UpdateRegistration.
    Object::DestroySingle(target);
    EXPECT_EQ(console.Count("Releasing render texture that is set as Camera.targetTexture!"), 1u);
    EXPECT_EQ(o.component->GetTargetTextureID(), 0);
    const auto& display = GetCameraRegistry().GetDisplayCameras();
    EXPECT_NE(std::find(display.begin(), display.end(), id), display.end());
}

// ---- Formats, samples and target types under the project's settings ----

namespace
{
// Adds a quality and a graphics manager to the base fixture, so tests can change the settings that
// decide sample counts, formats and target types.
class CameraSettingsTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        // The base goes first, as it starts the object model the two managers are made in.
        CameraStackTest::SetUp();
        quality = MakeObject<QualitySettings>();
        quality->Reset();
        graphics = MakeObject<GraphicsSettings>();
        SetManagerInTable(kQualitySettingsIndex, quality);
        SetManagerInTable(kGraphicsSettingsIndex, graphics);
        made.push_back(quality);
        made.push_back(graphics);
    }
    void TearDown() override
    {
        // The managers are taken out of the table before the base TearDown destroys them, so the
        // table holds no pointer to a dead object. The device capabilities are global and a test
        // changes them, so they return to their defaults.
        SetManagerInTable(kQualitySettingsIndex, nullptr);
        SetManagerInTable(kGraphicsSettingsIndex, nullptr);
        GetGraphicsCaps() = GraphicsCaps();
        CameraStackTest::TearDown();
    }
    // Writes into the entry of the level currently in use, as that is the one the sample count is
    // read from.
    void SetAntiAliasing(int value) { quality->m_QualitySettings[size_t(quality->GetCurrentIndex())].antiAliasing = value; }
    QualitySettings* quality = nullptr;
    GraphicsSettings* graphics = nullptr;
};
} // namespace

TEST_F(CameraSettingsTest, SampleCountsComeFromTheQualityLevelWithinOneToEight)
{
    // Pairs of setting and expected count: 16 is cut to 8, while 0 and -3 are raised to 1.
    static const int kCases[][2] = { { 16, 8 }, { 0, 1 }, { 4, 4 }, { -3, 1 } };
    for (const auto& c : kCases)
    {
        SetAntiAliasing(c[0]);
        EXPECT_EQ(GetCameraMSAASampleCount(), c[1]) << c[0];
    }
    // Without multisampled render textures the setting of 4, kept as it is above, must give 1.
    GetGraphicsCaps().hasMultisampledRenderTextures = false;
    SetAntiAliasing(4);
    EXPECT_EQ(GetCameraMSAASampleCount(), 1) << "no multisampled render textures";
}

TEST_F(CameraSettingsTest, TargetFormatsFollowTheTiersHDRMode)
{
    // The HDR request alone is not enough: the tier must allow it too. Once it does, the tier's
    // mode chooses between formats 2 and 22, and a request without HDR still gets 7.
    EXPECT_EQ(GetCameraTargetFormat(true, false, true), 7) << "the tier does not use HDR";
    graphics->GetTierSettings(0).useHDR = true;
    graphics->GetTierSettings(0).hdrMode = 1;
    EXPECT_EQ(GetCameraTargetFormat(true, false, true), 2);
    graphics->GetTierSettings(0).hdrMode = 2;
    EXPECT_EQ(GetCameraTargetFormat(true, false, true), 22);
    EXPECT_EQ(GetCameraTargetFormat(false, false, true), 7) << "not asked for";
}

TEST_F(CameraSettingsTest, TargetTypesOfStacks)
{
    // Must be on, or the HDR rows would get an ordinary format and need no intermediate.
    graphics->GetTierSettings(0).useHDR = true;
    struct Case
    {
        const char* what;
        int targetFormat, targetSamples; // -1: no target texture
        bool deferred, hdr, needsIntermediate;
        int expected;
    };
    // needsIntermediate is false in each row, so the result follows from the other columns.
    // Deferred stacks need an intermediate for the screen and for a 4x texture. HDR needs one
    // unless the target is itself an HDR format, as the last two rows show.
    const Case cases[] = {
        { "deferred to the screen", -1, 1, true, false, false, kCameraTargetIntermediate },
        { "forward to the screen", -1, 1, false, false, false, kCameraTargetBackBuffer },
        { "HDR to the screen", -1, 1, false, true, false, kCameraTargetIntermediate },
        { "deferred into a 4x texture", 0, 4, true, false, false, kCameraTargetIntermediate },
        { "forward into a 4x texture", 0, 4, false, false, false, kCameraTargetOwn },
        { "HDR into an 8-bit texture", 0, 1, false, true, false, kCameraTargetIntermediate },
        { "HDR into a half-float texture", 2, 1, false, true, false, kCameraTargetOwn },
    };
    for (const Case& c : cases)
    {
        // Built by hand and holding no cameras: the target type must follow from the stack's own
        // fields.
        CameraStack stack;
        stack.deferred = c.deferred;
        stack.hdr = c.hdr;
        stack.needsIntermediate = c.needsIntermediate;
        // The whole target, so that a partial viewport plays no part in the outcome.
        stack.key.viewport = Rectf(0, 0, 1, 1);
        stack.key.targetTexture = c.targetFormat >= 0 ? MakeTarget(c.targetFormat, c.targetSamples) : nullptr;
        CameraStackRenderState state;
        state.InitFromStack(stack, true);
        EXPECT_EQ(state.GetTargetType(), c.expected) << c.what;
    }
}

TEST_F(CameraSettingsTest, StacksKeepMSAAOnlyForwardWithSamples)
{
    ComponentOnObject<Camera> o;
    const std::vector<int32_t> ids{ o.component->GetInstanceID() };
    std::vector<CameraStack> stacks;
    SetAntiAliasing(4);
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(stacks.size(), 1u);
    // A forward camera with 4 samples keeps MSAA. With 1 sample, set below, there is nothing to
    // resolve and the flag must go when the stacks are rebuilt.
    EXPECT_TRUE(stacks[0].msaa);
    EXPECT_FALSE(stacks[0].hdr) << "the tier does not use HDR";
    SetAntiAliasing(1);
    BuildCameraStacks(ids, stacks);
    EXPECT_FALSE(stacks[0].msaa);
}
