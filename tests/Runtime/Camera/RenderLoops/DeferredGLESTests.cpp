// The deferred paths and motion vectors drawn on the software rasteriser.

#include <gtest/gtest.h>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/Camera/RenderLoops/LoopGLESTest.h"
#include "tests/Runtime/Camera/RenderLoops/ShadowScene.h"

using looptest::Scene;
using looptest::TestLight;

namespace
{
// The values serve as indices into the shaders array, and the first four are also the ids passed
// to LoadShader. The shadow collector is loaded under a different id, so its value is an index
// alone.
enum DeferredShaderID
{
    kDeferredLit = 1,
    kDeferredShading = 2,
    kMotionVectorShader = 3,
    kLegacyLighting = 4,
    kScreenShadows = 5,
};

// Gives the tests a camera background, graphics settings that name the deferred shaders, and
// render targets that live until tear-down. The capability flag and the settings manager are
// global and are put back afterwards.
class DeferredGLESTest : public looptest::LoopGLESTest
{
protected:
    void SetUp() override
    {
        LoopGLESTest::SetUp();
        // A device that renders deferred passes: the shaders keep them.
        savedDeferredShading = GetGraphicsCaps().hasDeferredShading;
        // Has to be set before the shaders are loaded below, as it decides whether they keep their
        // deferred passes.
        GetGraphicsCaps().hasDeferredShading = true;
        for (int id : { kDeferredLit, kDeferredShading, kMotionVectorShader, kLegacyLighting })
        {
            shaders[id] = looptest::LoadShader("deferred test shaders", id);
            ASSERT_NE(shaders[id], nullptr) << id;
        }
        // The built-in screen-space shadow collector.
        shaders[kScreenShadows] = looptest::LoadShader("voror default resources", 20110);
        ASSERT_NE(shaders[kScreenShadows], nullptr);
        settings = MakeObject<GraphicsSettings>();
        settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = shaders[kDeferredShading]->GetInstanceID();
        settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader = shaders[kLegacyLighting]->GetInstanceID();
        settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader = shaders[kMotionVectorShader]->GetInstanceID();
        settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = 0;
        settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = shaders[kScreenShadows]->GetInstanceID();
        SetManagerInTable(kGraphicsSettingsIndex, settings);
        // As bytes this is 51, 102, 153 (0.2, 0.4 and 0.6 times 255), the values expected where no
        // object covers the background.
        camera->component->SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1));
    }
    void TearDown() override
    {
        SetManagerInTable(kGraphicsSettingsIndex, nullptr);
        // The loop materials are built from the shaders in the settings, so they are dropped
        // before those shaders are destroyed.
        ForgetBuiltinLoopMaterials();
        CleanupScreenSpaceShadows();
        for (RenderTexture* t : targets)
            Object::DestroySingle(t);
        Object::DestroySingle(settings);
        // An entry can still be null here: slot 0 is not used, and a failed assertion ends SetUp
        // early while TearDown still runs.
        for (Shader*& s : shaders)
            if (s != nullptr)
                Object::DestroySingle(s);
        GetGraphicsCaps().hasDeferredShading = savedDeferredShading;
        LoopGLESTest::TearDown();
    }
    // The fixture keeps ownership and destroys the target in TearDown, so a test must not destroy
    // it itself.
    RenderTexture& MakeTarget(int colorFormat = 0)
    {
        RenderTexture* t = NewDepthTarget(colorFormat);
        targets.push_back(t);
        return *t;
    }
    // A scene of a lit cube in the middle (layer `layer`) and a smaller one
    // to its right whose shader has no deferred pass.
    void FillScene(Scene& s, uint32_t layer = 0)
    {
        // The middle cube is added first and so becomes node 0, which the mixed light test relies
        // on when it changes that node's flags.
        const uint32_t middle = s.AddNode({ Colored(s, shaders[kDeferredLit], 0.5f, 0.5f, 0.5f) }, Vector3f(-0.5f, 0, 0), 0, cube, 2.0f);
        s.scene->queue.GetNode(middle).layer = layer;
        s.AddNode({ Colored(s, lit, 0.25f, 0.5f, 1.0f) }, Vector3f(2, 0, 0), 0, cube, 1.0f);
    }

    // Six slots, so that the enum values 1 to 5 can be used as indices directly.
    Shader* shaders[6] = {};
    bool savedDeferredShading = false;
    GraphicsSettings* settings = nullptr;
    std::vector<RenderTexture*> targets;
};

// Finds the largest difference first and reports that one place, where a check per byte would
// flood the log. Alpha, the fourth byte of each pixel, is ignored. A byte index of 4097 is
// reported as pixel 1024, channel 1.
void ExpectSamePicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    // Different sizes end the function here, before the loop could read past the shorter picture.
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3 && std::abs(int(a[i]) - int(b[i])) > worst)
        {
            worst = std::abs(int(a[i]) - int(b[i]));
            at = i;
        }
    EXPECT_LE(worst, tolerance) << "pixel " << at / 4 << " channel " << at % 4 << ": " << int(a[at]) << " vs " << int(b[at]);
}
} // namespace

// Both deferred paths light the cube as the forward path does, hand the cube
// without a deferred pass to the forward path, and keep the clear colour.
TEST_F(DeferredGLESTest, LitCubesMatchTheForwardPicture)
{
    TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 0, -10));
    // RenderInto is handed this callback to fill the culling results. It adds the light and also
    // flags that a main light exists.
    auto cull = [&](CullingResults& r) {
        r.activeLights.Add(sun.active, kActiveDirectional);
        r.activeLights.hasMainLight = true;
    };
    RenderTexture& forwardTarget = MakeTarget();
    {
        Scene s;
        FillScene(s);
        RenderInto(forwardTarget, s, kRenderPathForward, cull);
    }
    const std::vector<uint8_t> forward = ReadTarget<uint8_t>(forwardTarget);
    // Column 24 of row 32 at four bytes per pixel. The cube sits at x = -0.5, so the sample lies
    // left of the middle column.
    const uint8_t* centre = &forward[(size_t(32) * kSize + 24) * 4];
    // The reference is checked first; otherwise two pictures that are equally black would pass as
    // a match.
    ASSERT_NEAR(centre[0], 128, 2); // half albedo, lit head-on
    for (int path : { kRenderPathDeferred, kRenderPathLegacyDeferred })
    {
        // Makes sure the path can run on this device before its picture is held against the
        // forward one.
        ASSERT_TRUE(IsDeferredPathAvailable(path));
        RenderTexture& target = MakeTarget();
        Scene s;
        FillScene(s);
        RenderInto(target, s, path, cull);
        const std::vector<uint8_t> pixels = ReadTarget<uint8_t>(target);
        ExpectSamePicture(forward, pixels, 3);
        // Pixel (2, 2) lies outside both cubes and shows the clear colour.
        const uint8_t* corner = &pixels[(size_t(2) * kSize + 2) * 4];
        EXPECT_NEAR(corner[0], 51, 1) << path;
        EXPECT_NEAR(corner[1], 102, 1) << path;
        EXPECT_NEAR(corner[2], 153, 1) << path;
    }
}

// A light that excludes the cube's layer leaves it dark: the G-buffer gave the
// layer a stencil bit the light's pass tests.
TEST_F(DeferredGLESTest, ALightSkipsTheLayersItExcludes)
{
    // The cube on layer 5 goes dark when the mask lacks bit 5 and stays lit when it lacks bit 6.
    // That shows the light tests the cube's own layer and is not switched off by a partial mask.
    // The last case is the plain one: layer 0 with a full mask.
    struct Case
    {
        uint32_t layer;
        uint32_t lightMask;
        int expected;
    } const cases[] = {
        { 5, ~(1u << 5), 0 },
        { 5, ~(1u << 6), 128 },
        { 0, 0xFFFFFFFFu, 128 },
    };
    for (const Case& c : cases)
    {
        TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 0, -10));
        sun.active.cullingMask = c.lightMask;
        RenderTexture& target = MakeTarget();
        Scene s;
        FillScene(s, c.layer);
        RenderInto(target, s, kRenderPathDeferred, [&](CullingResults& r) {
            r.activeLights.Add(sun.active, kActiveDirectional);
            r.activeLights.hasMainLight = true;
        });
        const std::vector<uint8_t> pixels = ReadTarget<uint8_t>(target);
        EXPECT_NEAR(pixels[(size_t(32) * kSize + 24) * 4], c.expected, 2) << c.layer << " " << c.lightMask;
    }
}

// A mixed light lights only what is neither lightmapped nor lit by probes:
// once the scene has light probes, a cube that uses them gets no stencil
// bit 6 in the G-buffer and the light passes it by.
TEST_F(DeferredGLESTest, AMixedLightSkipsProbeLitObjects)
{
    // The source is a lambda without captures, so the switch it reads has to be static. The cell
    // is static too, because the context receives a pointer to it.
    static bool s_SceneHasProbes = false;
    static const LightProbeCell kCell = { { 0, 0, 0, 0 }, { -1, -1, -1, -1 }, {} };
    SetSceneLightProbesSource([](LightProbeContext& c) {
        // Returning false tells the renderer that the scene has no light probes; the context is
        // then left untouched.
        if (!s_SceneHasProbes)
            return false;
        c.probeCount = 1;
        c.cells = &kCell;
        c.cellCount = 1;
        return true;
    });
    // The node asks for light probes in both passes, so the change from 128 to 0 comes from the
    // scene having probes and not from the flag alone.
    for (bool probes : { false, true })
    {
        s_SceneHasProbes = probes;
        TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 0, -10));
        sun.active.bakeType = kLightBakeMixed;
        RenderTexture& target = MakeTarget();
        Scene s;
        FillScene(s);
        s.scene->queue.GetNode(0).rendererFlags |= 1u << 16; // blends light probes
        // The main light flag stays unset here. A mixed main light is a case of its own, which the
        // lightmapped quad test below covers.
        RenderInto(target, s, kRenderPathDeferred, [&](CullingResults& r) { r.activeLights.Add(sun.active, kActiveDirectional); });
        const std::vector<uint8_t> pixels = ReadTarget<uint8_t>(target);
        EXPECT_NEAR(pixels[(size_t(32) * kSize + 24) * 4], probes ? 0 : 128, 2) << probes;
    }
    // The source is global and would otherwise supply probes to later tests.
    SetSceneLightProbesSource(nullptr);
}

// A cube moving 0.1 in normalised device x per frame: 0.05 of the screen's
// width in its motion vectors; forced to none, or left to the camera, nothing.
TEST_F(DeferredGLESTest, MovingObjectsWriteTheirScreenMotion)
{
    struct Case
    {
        int mode;
        float expected;
    } const cases[] = {
        { kMotionVectorsObject, 0.05f },
        { kMotionVectorsForceNoMotion, 0.0f },
        { kMotionVectorsCamera, 0.0f },
    };
    Camera& cam = *camera->component;
    cam.SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    // Stores the current matrices as the previous ones, so the camera counts as still and adds no
    // motion of its own.
    cam.UpdatePreviousViewProjection();
    // The cube's front face lies 4 in front of the camera.
    const float shift = 0.1f * 4.0f / cam.GetProjectionMatrix().Get(0, 0);
    for (const Case& c : cases)
    {
        RenderTexture& target = MakeTarget();
        Scene s;
        const uint32_t node = s.AddNode({ Colored(s, color, 1, 0, 0) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
        RenderNode& n = s.scene->queue.GetNode(node);
        n.previousWorldMatrix = n.worldMatrix;
        // Element (0, 3) is the x translation. The old position lies further left, which makes the
        // motion to the current one positive.
        n.previousWorldMatrix.Get(0, 3) -= shift;
        n.rendererFlags = uint32_t(c.mode) << kMotionVectorsShift;
        std::vector<float> motion;
        RenderInto(target, s, kRenderPathForward, nullptr, [&](CameraStackRenderState& stack) {
            // Read inside the callback, while the camera stack still holds its temporary textures.
            // If there is none, the vector stays empty and the size assertion below fails.
            if (RenderTexture* vectors = stack.GetTemporaryBuiltinTexture(15, -1, -1, 0, 13, 0))
                motion = ReadTarget<float>(*vectors);
        });
        // Four floats per pixel; the first is motion in x and the second motion in y.
        ASSERT_EQ(motion.size(), size_t(kSize) * kSize * 4);
        EXPECT_NEAR(motion[(size_t(32) * kSize + 32) * 4], c.expected, 0.005f) << c.mode;
        EXPECT_NEAR(motion[(size_t(32) * kSize + 32) * 4 + 1], 0.0f, 0.005f) << c.mode;
        EXPECT_NEAR(motion[(size_t(2) * kSize + 2) * 4], 0.0f, 0.005f) << c.mode; // background: the still camera
    }
}

// A command buffer that names a built-in target type reads the texture the
// running deferred loop made for it; on this renderer both paths copy their
// depth into "Deferred Depth" (type 5).
TEST_F(DeferredGLESTest, CommandBuffersReadTheLoopsBuiltinTargets)
{
    // Pairs a path with the built-in target types its loop creates. Type 5 is tested under both
    // paths, the others under one.
    struct Case
    {
        int path, type;
    } const cases[] = {
        { kRenderPathDeferred, 10 }, { kRenderPathDeferred, 11 }, { kRenderPathDeferred, 12 }, { kRenderPathDeferred, 5 },
        { kRenderPathLegacyDeferred, 7 }, { kRenderPathLegacyDeferred, 8 }, { kRenderPathLegacyDeferred, 5 },
    };
    TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 0, -10));
    auto cull = [&](CullingResults& r) {
        r.activeLights.Add(sun.active, kActiveDirectional);
        r.activeLights.hasMainLight = true;
    };
    InstallCameraEventHooks();
    const int32_t probe = FastPropertyName::IdOfName("_BuiltinTargetProbe");
    const int32_t cameraID = camera->component->GetInstanceID();
    for (const Case& c : cases)
    {
        const int32_t args[4] = { probe, 0, c.type, -1 };
        RenderingCommandBuffer buffer("Probe");
        buffer.AppendRecord(kCommandSetGlobalTexture, args, sizeof(args));
        GetCameraCommandBuffers(cameraID).AddCopy(kCameraEventBeforeFinalPass, buffer);
        ShaderPropertySheet& globals = *ShaderFX::GetShaderPassState().globals;
        // The global keeps its value between cases, so it is reset to texture 0; a texture bound
        // by an earlier case cannot pass for this one's.
        globals.SetTextureWithID(probe, 0, 0, -1);
        RenderTexture& target = MakeTarget();
        Scene s;
        FillScene(s);
        // Starts at -1, which differs from the reset value 0. If the loop made no such texture,
        // the comparison fails and does not match an untouched global by accident.
        int32_t expected = -1;
        RenderInto(target, s, c.path, cull, [&](CameraStackRenderState& stack) {
            if (RenderTexture* made = stack.GetTemporaryBuiltinTexture(c.type, -1, -1, 0, 0, 0))
                expected = int32_t(made->GetTextureID());
        });
        FinishCameraEvents(*camera->component);
        // The buffers are stored by camera id and the camera is shared by the cases, so this
        // case's buffer has to go before the next is added.
        RemoveCameraCommandBuffers(cameraID);
        const int offset = globals.FindPropertyOffset(probe, kSheetTexture);
        ASSERT_GE(offset, 0);
        // 0 is the value the global was reset to, so a match on it would not prove that the
        // command wrote anything.
        EXPECT_NE(expected, 0) << c.type;
        EXPECT_EQ(globals.TextureEntryAt(offset)->textureID, expected) << "path " << c.path << " type " << c.type;
    }
}

// The forward shadow test's scene: both deferred paths shadow the plane to
// the forward values. The camera's depth texture (this device cannot read
// the G-buffer's depth) feeds the screen-space mask.
TEST_F(DeferredGLESTest, ALightsShadowMatchesTheForwardValues)
{
    looptest::ShadowScene shadows(*device, *camera->transform);
    // The light needs a shadow index and the visible flag before its shadow is drawn; both are set
    // here because no real culling runs.
    shadows.sun.active.shadowIndex = 0;
    shadows.sun.active.shadowsVisible = true;
    Camera& cam = *camera->component;
    for (int path : { kRenderPathDeferred, kRenderPathLegacyDeferred })
    {
        RenderTexture& target = MakeTarget();
        Scene s;
        looptest::ShadowScene::AddObjects(s, Colored(s, shaders[kDeferredLit], 0.5f, 0.5f, 0.5f), cube);
        s.Finish();
        // Does by hand what RenderInto does for the other tests, because a depth texture has to be
        // made before the loop and the loop needs a shadow cache. The pool must exist before the
        // camera's targets are set up and is destroyed once the stack scope has closed.
        CreateTempBufferPool();
        cam.SetTargetTexture(&target);
        {
            CameraStackRenderScope scope(cam);
            cam.SetupRender(kRenderFlagSetupTargets);
            cam.Clear();
            CullingResults results;
            results.renderingPath = path;
            results.activeLights.Add(shadows.sun.active, kActiveDirectional);
            results.activeLights.hasMainLight = true;
            // Uses the same culling results as the loop, so it has to come after the path and the
            // light are filled in.
            cam.SetupDepthTextures(results, s.scene);
            ASSERT_NE(cam.GetDepthTexture(), nullptr);
            // Drawing the depth texture goes to another target, so the camera's own is set up
            // again before the loop draws.
            cam.SetupRender(kRenderFlagSetupTargets);
            CameraShadowCache cache;
            RenderLoopHolder holder;
            CreateRenderLoopContext(cam, *s.scene, holder);
            ExecuteRenderLoop(holder, path, results, &cache, false);
            ReleaseRenderLoopContext(holder);
            device->FinishCommands();
            // The depth textures are released inside the scope, while the pool they are returned
            // to still exists.
            cam.ReleaseDepthTextures();
        }
        // The camera outlives this pass, so it is detached from the target before the next path
        // installs its own.
        cam.SetTargetTexture(nullptr);
        DestroyTempBufferPool();
        const std::vector<uint8_t> pixels = ReadTarget<uint8_t>(target);
        const Vector3f litPoint = looptest::ShadowScene::LitPoint(cam), shadowPoint = looptest::ShadowScene::ShadowPoint(cam);
        // The points are fractions of the screen, hence the factor kSize. 153 is 0.6 of 255 and 26
        // about 0.1; the gap of 0.5 matches the plane's albedo, the light's share that the shadow
        // takes away.
        ExpectPixel(pixels, int(litPoint.x * kSize), int(litPoint.y * kSize), 153, 153, 153, 3);
        ExpectPixel(pixels, int(shadowPoint.x * kSize), int(shadowPoint.y * kSize), 26, 26, 26, 3);
    }
}

namespace
{
// The lightmap source is a plain function without user data, so the test hands it the texture id
// through this variable.
int32_t s_GBufferLightmap = 0;
bool OneGBufferLightmap(LoopLightmaps& out)
{
    SharedLightmapSettingsData* shared = new SharedLightmapSettingsData();
    shared->m_LightmapsMode = 0; // non-directional: the lightmap alone
    // The single entry gets index 0, the lightmap index that the lightmapped cases use.
    shared->m_Lightmaps.push_back({ s_GBufferLightmap, 0, 0 });
    out.Hold(shared);
    return true;
}
} // namespace

// The G-buffer pass draws a lightmapped quad with its texel (the built-in
// Standard and deferred shading shaders): the lightmap where the ambient
// goes, the real-time light added by the light pass. Under a mixed main
// light the quad goes forward, where it is lit the same way. Albedo 0.4, the
// light head-on: 0.4 x (texel + 1).
TEST_F(DeferredGLESTest, TheGBufferDrawsALightmappedQuadWithItsTexel)
{
    Texture2D* lightmap = looptest::MakeLightmap();
    s_GBufferLightmap = int32_t(lightmap->GetTextureID());
    SetSceneLightmapsSource(&OneGBufferLightmap);
    Shader* standard = looptest::LoadShader("voror default resources", 20001);
    Shader* shading = looptest::LoadShader("voror default resources", 20111);
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(shading, nullptr);
    // Replaces the test shader chosen in SetUp. Materials already built from the old one have to
    // be forgotten, or the loop could go on using them.
    settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = shading->GetInstanceID();
    ForgetBuiltinLoopMaterials();
    Mesh* quad = looptest::MakeShape(PrimitiveShape::kQuad);
    struct Case
    {
        const char* name;
        // 0xFFFE does not name a lightmap, so that quad shows the real-time light alone: 0.4 x 255
        // = 102.
        uint16_t lightmapIndex;
        // A scale of 0.5 maps the whole quad into one quarter of the lightmap and the offset picks
        // the quarter: (0, 0) red, (0.5, 0) green, (0, 0.5) blue.
        Vector4f scaleOffset;
        int bakeType;
        // For the red texel, red is 0.4 x (1 + 1) = 0.8, or 204, while green and blue get 0.4 x (0
        // + 1) = 0.4, or 102.
        int r, g, b;
    } cases[] = {
        { "red texel", 0, Vector4f(0.5f, 0.5f, 0, 0), kLightBakeRealtime, 204, 102, 102 },
        { "green texel", 0, Vector4f(0.5f, 0.5f, 0.5f, 0), kLightBakeRealtime, 102, 204, 102 },
        { "no lightmap", 0xFFFE, Vector4f(0.5f, 0.5f, 0, 0), kLightBakeRealtime, 102, 102, 102 },
        { "blue texel, a mixed main light: drawn forward", 0, Vector4f(0.5f, 0.5f, 0, 0.5f), kLightBakeMixed, 102, 102, 204 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 0, -10));
        sun.active.bakeType = c.bakeType;
        RenderTexture& target = MakeTarget();
        Scene s;
        const uint32_t index = s.AddNode({ Colored(s, standard, 0.4f, 0.4f, 0.4f) }, Vector3f(0, 0, 0), 0, quad, 2.0f);
        RenderNode& node = s.scene->queue.GetNode(index);
        node.lightmapIndex = c.lightmapIndex;
        node.lightmapScaleOffset = c.scaleOffset;
        RenderInto(target, s, kRenderPathDeferred, [&](CullingResults& r) {
            r.activeLights.Add(sun.active, kActiveDirectional);
            r.activeLights.hasMainLight = true;
        });
        const std::vector<uint8_t> pixels = ReadTarget<uint8_t>(target);
        // One point in each quarter of the quad, around the middle at 32. Equal colours show that
        // the scale and offset were applied; an unscaled quad would show different texels.
        for (const auto& [x, y] : { std::pair{ 27, 27 }, std::pair{ 37, 27 }, std::pair{ 27, 37 }, std::pair{ 37, 37 } })
            ExpectPixel(pixels, x, y, c.r, c.g, c.b, 3);
    }
    // The source goes first, since it hands out the id of the lightmap destroyed below.
    SetSceneLightmapsSource(nullptr);
    Object::DestroySingle(quad);
    // The materials refer to the shading shader, so they are dropped before it is destroyed.
    ForgetBuiltinLoopMaterials();
    Object::DestroySingle(shading);
    Object::DestroySingle(standard);
    Object::DestroySingle(lightmap);
}
