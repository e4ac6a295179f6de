/*
 * Checks behaviour of the graphics device and its helpers through a RecordingGfxDevice, which logs
 * calls that reach its platform side. The tests cover matrices and built-in shader values, program
 * creation, surfaces, the native texture map, statistics, name lookup, plug-in events and reloads.
 * Some touch process-wide state: CapsScope restores the capabilities, while factories, reload
 * hooks and the global texture map are cleared by hand at the end of the test that sets them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Must be declared before a test changes the caps, or the changed values are what it saves and
// writes back.
struct CapsScope
{
    GraphicsCaps saved = GetGraphicsCaps();
    ~CapsScope() { GetGraphicsCaps() = saved; }
};
} // namespace

// ---- Device projection ----

struct ProjectionCase
{
    const char* name;
    bool openGLClip;
    bool reversedZ;
    bool invertY;
    float row1[4]; // second row after conversion
    float row2[4]; // third row after conversion
};

TEST(GfxDeviceProjection, ConvertsRowsForTheClipConventions)
{
    // A perspective projection: rows as the GL convention writes them.
    Matrix4x4f proj;
    proj.SetPerspective(90.0f, 1.0f, 1.0f, 3.0f);
    const float r2[4] = { proj.Get(2, 0), proj.Get(2, 1), proj.Get(2, 2), proj.Get(2, 3) };
    const float r3[4] = { proj.Get(3, 0), proj.Get(3, 1), proj.Get(3, 2), proj.Get(3, 3) };
    const float r1[4] = { proj.Get(1, 0), proj.Get(1, 1), proj.Get(1, 2), proj.Get(1, 3) };
    // Converted depth row: the z row times s plus half the w row. In GL form, near 1 and far 3
    // give (0, 0, -2, -3) and (0, 0, -1, 0), so s 0.5 yields (0, 0, -1.5, -1.5): z = -1 lands on 0
    // / 1 = 0 and z = -3 on 3 / 3 = 1. With s -0.5 the two ends swap.
    auto mix = [&](float s, int c) { return r2[c] * s + r3[c] * 0.5f; };
    const ProjectionCase cases[] = {
        { "gl clip space unchanged", true, false, false, { r1[0], r1[1], r1[2], r1[3] }, { r2[0], r2[1], r2[2], r2[3] } },
        { "depth 0..1", false, false, false, { r1[0], r1[1], r1[2], r1[3] }, { mix(0.5f, 0), mix(0.5f, 1), mix(0.5f, 2), mix(0.5f, 3) } },
        { "reversed depth 1..0", false, true, false, { r1[0], r1[1], r1[2], r1[3] }, { mix(-0.5f, 0), mix(-0.5f, 1), mix(-0.5f, 2), mix(-0.5f, 3) } },
        { "inverted y", false, false, true, { -r1[0], -r1[1], -r1[2], -r1[3] }, { mix(0.5f, 0), mix(0.5f, 1), mix(0.5f, 2), mix(0.5f, 3) } },
    };
    CapsScope caps;
    RecordingGfxDevice device;
    for (const ProjectionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reversed depth is read from the global caps, while clip space and y inversion are passed
        // as arguments.
        GetGraphicsCaps().usesReversedZBuffer = c.reversedZ;
        Matrix4x4f m = proj;
        device.CalculateDeviceProjectionMatrix(m, c.openGLClip, c.invertY);
        for (int col = 0; col < 4; ++col)
        {
            EXPECT_FLOAT_EQ(m.Get(1, col), c.row1[col]);
            EXPECT_FLOAT_EQ(m.Get(2, col), c.row2[col]);
            EXPECT_FLOAT_EQ(m.Get(3, col), r3[col]);
        }
    }
}

// Half the z row (0, 0, 1, 0) plus half the w row (0, 0, 0, 1) is (0, 0, 0.5, 0.5), which takes
// depth -1 to 0 and leaves 1 at 1.
TEST(GfxDeviceProjection, IdentityMapsDepthToHalfRange)
{
    CapsScope caps;
    GetGraphicsCaps().usesReversedZBuffer = false;
    RecordingGfxDevice device;
    Matrix4x4f m = Identity();
    device.CalculateDeviceProjectionMatrix(m, false, false);
    EXPECT_FLOAT_EQ(m.Get(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 2), 0.5f);
    EXPECT_FLOAT_EQ(m.Get(2, 3), 0.5f);
}

TEST(GfxDeviceProjection, InvertingFlipsTheWholeSecondRowAndRestoresIt)
{
    CapsScope caps;
    GetGraphicsCaps().usesOpenGLClipSpace = true;
    RecordingGfxDevice device;
    Matrix4x4f proj;
    // An off-centre frustum: its second row has a non-zero z element too.
    proj.SetFrustum(-1.0f, 1.0f, 2.0f, -0.5f, 1.0f, 10.0f);
    device.SetProjectionMatrix(proj);
    // A copy, not a reference: the device rewrites this matrix below, and the old values are
    // needed for comparison.
    const Matrix4x4f before = device.GetDeviceProjectionMatrix();
    // A centred frustum has 0 here, and then flipping the diagonal element alone would pass for
    // flipping the whole row.
    ASSERT_NE(before.Get(1, 2), 0.0f);

    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& flipped = device.GetDeviceProjectionMatrix();
    for (int col = 0; col < 4; ++col)
        EXPECT_FLOAT_EQ(flipped.Get(1, col), -before.Get(1, col));
    EXPECT_FLOAT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x, -1.0f);
    EXPECT_EQ(device.GetMatrixDirtyFlags() & 2, 2u);

    device.SetInvertProjectionMatrix(true); // already inverted: nothing changes
    // A second negation would bring back the original sign, so this shows that the repeat was
    // ignored.
    EXPECT_FLOAT_EQ(device.GetDeviceProjectionMatrix().Get(1, 1), -before.Get(1, 1));

    device.SetInvertProjectionMatrix(false);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(device.GetDeviceProjectionMatrix().m_Data[i], before.m_Data[i]);
    EXPECT_FLOAT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x, 1.0f);
}

// Setting the view puts the world matrix back to identity, so the world has to be set after the
// view. World-view then equals the view until the world is set again, when its x translation
// becomes 1 + 5 = 6.
TEST(GfxDeviceMatrices, ViewResetsWorldAndWorldViewFollows)
{
    RecordingGfxDevice device;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5, 6, 7));
    device.SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    device.SetViewMatrix(view);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(device.GetWorldMatrix().m_Data[i], Identity().m_Data[i]);
        EXPECT_FLOAT_EQ(device.GetWorldViewMatrix().m_Data[i], view.m_Data[i]);
    }
    EXPECT_FLOAT_EQ(device.GetBuiltinParamValues().matrices[kShaderMatInvView].Get(0, 3), -1.0f);
    device.SetWorldMatrixAndType(world, 4);
    EXPECT_TRUE(device.backface);
    EXPECT_FLOAT_EQ(device.GetWorldViewMatrix().Get(0, 3), 6.0f);
}

TEST(GfxDeviceMatrices, ViewProjectionFollowsWhicheverIsSetLast)
{
    RecordingGfxDevice device;
    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(1, 2, 3));
    projection.SetOrtho(0, 2, 0, 4, -1, 100);
    for (bool viewFirst : { true, false })
    {
        SCOPED_TRACE(viewFirst);
        // Without this reset the second round would start with the right product left over from
        // the first and could pass without any recomputation.
        device.SetViewMatrix(Identity());
        device.SetProjectionMatrix(Identity());
        if (viewFirst)
        {
            device.SetViewMatrix(view);
            device.SetProjectionMatrix(projection);
        }
        else
        {
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
        }
        // Uses the device's converted projection rather than the matrix passed in, so the check
        // holds under either clip convention.
        Matrix4x4f expected = device.GetDeviceProjectionMatrix();
        expected *= view;
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(device.GetBuiltinParamValues().matrices[kShaderMatViewProj].m_Data[i], expected.m_Data[i]) << i;
    }
}

// CopyStateFrom has to carry depth bias, cull mode and inversion to a device that never set them.
// Invalidating then drops the forced cull mode to -1.
TEST(GfxDeviceState, SnapshotRoundTripsAndInvalidateResetsCullState)
{
    RecordingGfxDevice a, b;
    a.SetGlobalDepthBias(1.5f, 2.5f);
    a.SetForceCullMode(2);
    a.SetInvertProjectionMatrix(true);
    b.CopyStateFrom(a);
    float bias, slope;
    b.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.5f);
    EXPECT_EQ(slope, 2.5f);
    EXPECT_EQ(b.GetForcedCullMode(), 2);
    EXPECT_TRUE(b.GetInvertProjection());
    b.InvalidateState();
    EXPECT_EQ(b.GetForcedCullMode(), -1);
}

TEST(GfxDeviceState, BuiltinDefaults)
{
    RecordingGfxDevice device;
    const BuiltinShaderParamValues& v = device.GetBuiltinParamValues();
    EXPECT_EQ(v.vectors[8].x, 1.0f);
    EXPECT_EQ(v.vectors[15].w, 1.0f);
    EXPECT_EQ(v.vectors[16].x, 0.0f);
    EXPECT_EQ(v.vectors[kShaderVecStereoScaleOffset].x, 1.0f);
    EXPECT_EQ(v.vectors[kShaderVecStereoScaleOffset].z, 0.0f);
    // Index 22 is the slot that the name tables give to voror_ProbeVolumeSH.
    EXPECT_EQ(v.textures[22].words[2], 1);
    EXPECT_EQ(v.textures[22].words[4], -1);
}

// ---- GPU program creation ----

TEST(GfxDeviceGpuPrograms, TypesWithoutAProgramAnswerNullAndOnlyUnknownOnesWarn)
{
    const char* kText = "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Voror version.";
    // Every case gives null, so the console message is what separates them: 0, 26 and 1000 are
    // unknown and warn, while the types tried from 1 to 25 fail quietly.
    struct Case
    {
        int type;
        bool warns;
    } cases[] = { { 0, true }, { 1, false }, { 5, false }, { 9, false }, { 22, false }, { 23, false }, { 25, false }, { 26, true }, { 1000, true } };
    RecordingGfxDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ConsoleCapture console;
        GpuProgramCreationRequest request;
        EXPECT_EQ(device.CreateGpuProgram(c.type, "", request), nullptr);
        EXPECT_EQ(console.Count(kText), c.warns ? 1u : 0u);
    }
}

TEST(GfxDeviceGpuPrograms, GlslTypesNeedAGlRendererAndTheCaps)
{
    CapsScope caps;
    static int made = 0;
    SetGpuProgramFactory(kGpuProgramFamilyGLSL, [](int, const char*, GpuProgramCreationRequest&) -> GpuProgram* {
        ++made;
        return new GpuProgram();
    });
    // Only type 5 is listed as supported, so the GL device refuses 6, and the Metal device refuses
    // 5 in spite of the caps. The final count of 1 shows that neither refusal reached the factory.
    GetGraphicsCaps().supportedProgramTypeCount = 1;
    GetGraphicsCaps().supportedProgramTypes[0] = 5;
    RecordingGfxDevice gl(kGfxRendererOpenGLES3x), metal(kGfxRendererMetal);
    GpuProgramCreationRequest request;
    GpuProgram* p = gl.CreateGpuProgram(5, "", request);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsSupported());
    gl.DestroyGpuProgram(p);
    gl.DestroyGpuProgram(nullptr);
    EXPECT_EQ(gl.CreateGpuProgram(6, "", request), nullptr);
    EXPECT_EQ(metal.CreateGpuProgram(5, "", request), nullptr);
    EXPECT_EQ(made, 1);
    // The registration outlives the test, so it has to be removed for tests that run later.
    SetGpuProgramFactory(kGpuProgramFamilyGLSL, nullptr);
}

// ---- Surfaces and targets ----

TEST(GfxDeviceSurfaces, FlipRectVertically)
{
    // The flipped y is height - (y + h). A negative result becomes 0 and the height shrinks by as
    // much: y 95, h 10 gives -5, hence 0 and 5, while y 120 gives -30, hence height 0 rather than
    // -20. The other edge is not cut: y -10, h 20 gives 90 and 20, reaching past 100.
    struct Case
    {
        RectInt in;
        int height;
        int y, h;
    } cases[] = {
        { { 0, 0, 5, 10 }, 100, 90, 10 },
        { { 0, 95, 5, 10 }, 100, 0, 5 },
        { { 0, 90, 5, 10 }, 100, 0, 10 },
        { { 0, -10, 5, 20 }, 100, 90, 20 },
        { { 0, 120, 5, 10 }, 100, 0, 0 },
    };
    for (const Case& c : cases)
    {
        RectInt r = FlipRectVertically(c.in, c.height);
        EXPECT_EQ(r.y, c.y) << c.in.y << "," << c.in.height;
        EXPECT_EQ(r.height, c.h) << c.in.y << "," << c.in.height;
        EXPECT_EQ(r.x, c.in.x);
    }
}

TEST(GfxDeviceSurfaces, SetRenderTargetsRefusesMisuseAndKeepsThePreviousTargets)
{
    RecordingGfxDevice device;
    RenderSurfaceBase* c0 = device.CreateRenderColorSurface(20, 64, 32, 1, 1, 2, 0, 0);
    RenderSurfaceBase* d0 = device.CreateRenderDepthSurface(20, 64, 32, 1, 1, 2, 0, 0);
    RenderTargetSetup good{};
    good.color[0] = c0;
    good.depth = d0;
    good.colorCount = 1;
    good.cubeFace = 3;
    good.mipLevel = 1;
    device.SetRenderTargets(good);
    ASSERT_EQ(device.setTargetsCount, 1);
    EXPECT_EQ(device.GetActiveCubeFace(), 3);
    EXPECT_EQ(device.GetCurrentTargetWidth(), 64);
    EXPECT_FALSE(device.IsCurrentTargetBackBuffer());

    struct Case
    {
        const char* error;
        RenderTargetSetup setup;
    };
    // The wrong or null color goes in slot 1, behind a valid slot 0, so a check of the first
    // target alone would miss it.
    RenderTargetSetup depthAsColor = good, colorAsDepth = good, nullColor = good, tooMany = good;
    depthAsColor.colorCount = 2;
    depthAsColor.color[1] = d0;
    colorAsDepth.depth = c0;
    nullColor.colorCount = 2;
    nullColor.color[1] = nullptr;
    tooMany.colorCount = 9;
    const Case cases[] = {
        { "SetRenderTargets: Cannot set a depth surface as a color render target", depthAsColor },
        { "SetRenderTargets: Cannot set a color surface as a depth render target", colorAsDepth },
        { "SetRenderTargets: Color render target is null", nullColor },
        { "SetRenderTargets: Too many color render targets", tooMany },
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        device.SetRenderTargets(c.setup);
        EXPECT_EQ(console.Count(c.error), 1u) << c.error;
        // Still the 1 from the good setup: a refused setup never reaches the platform call, so the
        // earlier targets stay in place.
        EXPECT_EQ(device.setTargetsCount, 1);
    }
    device.DestroyRenderSurface(c0);
    device.DestroyRenderSurface(d0);
    EXPECT_EQ(c0, nullptr);
    EXPECT_EQ(device.CountCalls("DestroyRenderSurfacePlatform"), 2u);
}

TEST(GfxDeviceSurfaces, BackBufferSurvivesDestroyAndFailedSurfacesAreMarked)
{
    RecordingGfxDevice device;
    // The host hands over records of the back end's own size.
    RecordingSurface host{};
    host.isColor = 1;
    host.width = 800;
    RecordingSurface depth{};
    device.SetBackBufferColorDepthSurface(&host, &depth);
    RenderSurfaceBase* back = device.GetBackBufferColorSurface();
    EXPECT_EQ(back->width, 800);
    EXPECT_EQ(back->isBackBuffer, 1);
    device.DestroyRenderSurface(back);
    // Destroying the back buffer does nothing: the pointer is not cleared and the platform is not
    // asked to free anything.
    EXPECT_EQ(back, device.GetBackBufferColorSurface());
    EXPECT_EQ(device.CountCalls("DestroyRenderSurfacePlatform"), 0u);

    device.failSurfaces = true;
    // A platform failure still returns a surface. Its flags keep the requested 0x1 and gain 0x40
    // as the failure mark, so callers must test the flag, not for null.
    RenderSurfaceBase* s = device.CreateRenderColorSurface(30, 4, 4, 1, 1, 2, 0, 0x1);
    EXPECT_EQ(s->flags, 0x41u);
    // The alias takes over the source's size but has its own texture id, and it is destroyed
    // separately.
    RenderSurfaceBase* alias = device.CreateAliasedRenderSurface(31, s);
    EXPECT_EQ(alias->textureID, 31);
    EXPECT_EQ(alias->width, 4);
    device.DestroyRenderSurface(s);
    device.DestroyRenderSurface(alias);
}

TEST(GfxDeviceSurfaces, ValidRenderTextureSizeIncludesTheMaximum)
{
    CapsScope caps;
    GetGraphicsCaps().maxRenderBufferSize = 2048;
    RecordingGfxDevice device;
    EXPECT_TRUE(device.IsValidRenderTextureSize(2048, 2048));
    EXPECT_FALSE(device.IsValidRenderTextureSize(2049, 16));
    RenderSurfaceBase* handle = nullptr;
    device.FreeRenderSurfaceHandle(handle);
    EXPECT_EQ(handle, nullptr);
}

// ---- Native texture map ----

TEST(NativeTextureMapTests, GrowsAtTheThresholdAndShrinksAfterErasures)
{
    NativeTextureMap map;
    EXPECT_EQ(map.BucketCount(), 32u);
    for (int i = 0; i < 16; ++i)
        map.Set(100 + i, reinterpret_cast<void*>(uintptr_t(i + 1)));
    EXPECT_EQ(map.BucketCount(), 32u);
    // Sixteen entries fill half of the 32 buckets and fit; the seventeenth doubles the table, and
    // the lookups that follow show the old entries survived the move.
    map.Set(200, reinterpret_cast<void*>(uintptr_t(99)));
    EXPECT_EQ(map.BucketCount(), 64u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(map.Find(100 + i), reinterpret_cast<void*>(uintptr_t(i + 1)));

    // An existing key is overwritten in place, so the live count stays at 16 + 1 = 17.
    map.Set(105, reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_EQ(map.Find(105), reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_EQ(map.LiveCount(), 17u);
    EXPECT_FALSE(map.Erase(12345));

    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(map.Erase(100 + i));
    // Erased entries stay behind as marked buckets. The next Set, with 1 live entry against 16
    // deleted ones, rebuilds the table at 32 buckets without marks.
    EXPECT_EQ(map.DeletedCount(), 16u);
    map.Set(300, nullptr);
    EXPECT_EQ(map.BucketCount(), 32u);
    EXPECT_EQ(map.DeletedCount(), 0u);
    EXPECT_EQ(map.Find(200), reinterpret_cast<void*>(uintptr_t(99)));
    // The marker keys are never stored.
    map.Set(-1, &map);
    // Null is also what an absent key gives, so Find cannot tell a missing entry from one stored
    // with a null value, such as 300 above.
    EXPECT_EQ(map.Find(-1), nullptr);
}

TEST(NativeTextureMapTests, DeviceRegistersThroughTheGlobalMap)
{
    // Registration goes to a global map, which is created first. Registering id 40 again replaces
    // its pointer, so one unregister removes it and the second finds nothing.
    CreateNativeTextureMap();
    RecordingGfxDevice device;
    int a = 0, b = 0;
    device.RegisterNativeTexture(40, &a);
    device.RegisterNativeTexture(40, &b);
    EXPECT_EQ(FindNativeTexture(40), &b);
    EXPECT_TRUE(device.UnregisterNativeTexture(40));
    EXPECT_FALSE(device.UnregisterNativeTexture(40));
    EXPECT_EQ(FindNativeTexture(40), nullptr);
    DestroyNativeTextureMap();
}

// ---- Statistics ----

TEST(GfxDeviceStatsTests, ScreenMemoryFigures)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.screenMemory, 49152);
    // Each -1 counts as 4 bytes per pixel: 1024 * 768 * (4 + 4 + 4) = 9437184. In the next call
    // only the middle value is defaulted, giving 1000 * 14 = 14000.
    stats.UpdateScreenMemory(1024, 768, -1, -1, -1);
    EXPECT_EQ(stats.screenMemory, 9437184);
    stats.UpdateScreenMemory(100, 10, 2, -1, 8);
    EXPECT_EQ(stats.screenMemory, 100 * 10 * (2 + 4 + 8));
}

TEST(GfxDeviceStatsTests, ResetKeepsIntervalsAndSaveRestoreBringsThemBack)
{
    RecordingGfxDevice device;
    GfxDeviceStats& s = device.GetFrameStats();
    s.counters.calls = 5;
    s.intervalTime = 2.0f;
    s.renderThreadIntervalTime = 3.0f;
    s.UpdateScreenMemory(10, 10, -1, -1, -1);
    device.SaveStats();
    device.ResetFrameStats();
    EXPECT_EQ(s.counters.calls, 0);
    EXPECT_EQ(s.intervalTime, 2.0f);
    s.intervalTime = 9.0f;
    s.UpdateScreenMemory(20, 20, -1, -1, -1);
    device.RestoreStats();
    EXPECT_EQ(s.counters.calls, 5);
    EXPECT_EQ(s.intervalTime, 2.0f);
    EXPECT_EQ(s.renderThreadIntervalTime, 3.0f);
    // Screen size is not part of what is restored: it keeps the later 20 instead of going back to
    // 10.
    EXPECT_EQ(s.screenWidth, 20);
    device.AddBatchingStat();
    EXPECT_EQ(s.counters.batchingEvents, 1);

    GfxDeviceStats client;
    client.intervalTime = 1.0f;
    // The client keeps its own interval time and takes over the counters and the render thread
    // time.
    client.CopyClientFieldsFrom(s);
    EXPECT_EQ(client.intervalTime, 1.0f);
    EXPECT_EQ(client.renderThreadIntervalTime, 3.0f);
    EXPECT_EQ(client.counters.calls, 5);
}

// ---- Built-in names ----

TEST(BuiltinParamNames, SlotsAliasesAndArraySizes)
{
    // An index suffix counts from the array's first slot: voror_LightColor covers 0 to 7, so
    // suffix 8 is absent. Two spellings can share an array: voror_WorldToShadow starts at 6 and
    // _World2Shadow3 is 6 + 3 = 9. Program matrices have their own numbering, so voror_MatrixVP is
    // 3 in one table and 5 in the other.
    struct Case
    {
        bool (*find)(const char*, int&);
        const char* name;
        int slot; // -1: absent
    } cases[] = {
        { FindBuiltinVector, "glstate_light2_position", 10 },
        { FindBuiltinVector, "voror_LightColor", 0 },
        { FindBuiltinVector, "voror_LightColor7", 7 },
        { FindBuiltinVector, "voror_LightColor8", -1 },
        { FindBuiltinVector, "_ProjectionParams", 38 },
        { FindBuiltinVector, "voror_StereoScaleOffset", 112 },
        { FindBuiltinVector, "voror LightIndicesOffsetAndCount", 113 },
        { FindBuiltinMatrix, "voror_MatrixVP", 3 },
        { FindBuiltinMatrix, "_World2Shadow3", 9 },
        { FindBuiltinMatrix, "voror_WorldToShadow", 6 },
        { FindBuiltinMatrix, "_Object2World", -1 },
        { FindBuiltinTexture, "voror_ProbeVolumeSH", 22 },
        { FindBuiltinTexture, "white", 0 },
        { FindBuiltinProgramMatrix, "_Object2World", 0 },
        { FindBuiltinProgramMatrix, "voror_MatrixVP", 5 },
        { FindBuiltinProgramMatrix, "glstate_matrix_projection", 4 },
    };
    for (const Case& c : cases)
    {
        // No real slot is -7, so a lookup that reports success without writing the slot is caught.
        int slot = -7;
        const bool found = c.find(c.name, slot);
        EXPECT_EQ(found, c.slot >= 0) << c.name;
        if (found)
        {
            EXPECT_EQ(slot, c.slot) << c.name;
        }
    }
    // The length is reported at the first slot of an array: slot 0 gives 8, while slot 1, inside
    // the same array, gives 1.
    EXPECT_EQ(GetBuiltinVectorArraySize(0), 8);
    EXPECT_EQ(GetBuiltinVectorArraySize(87), 6);
    EXPECT_EQ(GetBuiltinVectorArraySize(1), 1);
    EXPECT_EQ(GetBuiltinMatrixArraySize(6), 4);
    EXPECT_STREQ(GetBuiltinTextureName(22), "voror_ProbeVolumeSH");
    // An index just past the end of a table, or -1, gives this placeholder instead of a null or an
    // out-of-range read.
    EXPECT_STREQ(GetBuiltinTextureName(23), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorName(113), "voror LightIndicesOffsetAndCount");
    EXPECT_STREQ(GetBuiltinVectorName(114), "<noninit>");
    EXPECT_STREQ(GetBuiltinMatrixName(18), "voror_ProbeVolumeWorldToObject");
    EXPECT_STREQ(GetBuiltinMatrixName(19), "<noninit>");
    EXPECT_STREQ(GetBuiltinMatrixName(-1), "<noninit>");
}

// ---- Plug-in events ----

TEST(GfxDevicePlugins, CustomEventsAreBracketed)
{
    RecordingGfxDevice device;
    static int seen = 0;
    // The callback runs before this call returns, so seen can be read at once. The device logs
    // just the bracketing pair, begin first.
    device.InsertCustomPluginEvent([](int id) { seen = id; }, 42);
    EXPECT_EQ(seen, 42);
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[0], "BeginPluginEvent");
    EXPECT_EQ(device.calls[1], "EndPluginEvent");
}

TEST(GfxDeviceResources, ReloadRunsTexturesThenReportsShadersThenRenderTextures)
{
    static std::string order;
    order.clear();
    SetResourceReloadHooks([] { order += "T"; }, [] { order += "R"; });
    ConsoleCapture console;
    // The value 7 selects all three steps, in the order textures, shader message, render textures.
    // The later 4 runs the texture hook alone, so one T is added and the message count stays at 1.
    ReloadDeviceResources(7);
    EXPECT_EQ(order, "TR");
    EXPECT_EQ(console.Count("Cannot reload shaders on this platform"), 1u);
    ReloadDeviceResources(4);
    EXPECT_EQ(order, "TRT");
    EXPECT_EQ(console.Count("Cannot reload shaders on this platform"), 1u);
    SetResourceReloadHooks(nullptr, nullptr);
}
