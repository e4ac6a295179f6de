#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ProjectorNode.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Runtime/Camera/RenderLoops/LoopGLESTest.h"
#include "tests/Runtime/Camera/RenderLoops/ShadowScene.h"

using looptest::Scene;
using looptest::TestLight;

// A grey plane with a cube above it, seen straight down from 10 above, with
// shadows on; the lights come from the tests.
// (Tests of one program share one GL context only within one fixture: these
// are the forward tests' own.)
class ForwardGLESTest : public looptest::LoopGLESTest
{
protected:
    // `shader` draws the plane and the cube: the loop test shader unless given.
    // A cube "RenderType", when given, is its material's own value of the tag.
    void StageShadows(Shader* shader = nullptr, const char* cubeRenderType = "")
    {
        staged = true;
        collector = looptest::LoadShader("voror default resources", 20110);
        ASSERT_NE(collector, nullptr);
        graphics = MakeObject<GraphicsSettings>();
        graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = collector->GetInstanceID();
        SetManagerInTable(kGraphicsSettingsIndex, graphics);
        shadowScene = std::make_unique<looptest::ShadowScene>(*device, *camera->transform);
        quality = shadowScene->quality;
        ownPool = GetTempBufferPool() == nullptr;
        if (ownPool)
            CreateTempBufferPool();
        Material* material = Colored(scene, shader != nullptr ? shader : lit, 0.5f, 0.5f, 0.5f);
        Material* cubeMaterial = nullptr;
        if (cubeRenderType[0] != '\0')
        {
            cubeMaterial = Colored(scene, shader != nullptr ? shader : lit, 0.5f, 0.5f, 0.5f);
            cubeMaterial->SetOverrideTag(GetShaderTagID("RenderType"), GetShaderTagID(cubeRenderType));
        }
        looptest::ShadowScene::AddObjects(scene, material, cube, cubeMaterial);
        scene.Finish();
        litPoint = looptest::ShadowScene::LitPoint(*camera->component);
        shadowPoint = looptest::ShadowScene::ShadowPoint(*camera->component);
    }
    void TearDown() override
    {
        if (staged)
            EndShadowStage();
        LoopGLESTest::TearDown();
    }
    void EndShadowStage()
    {
        staged = false;
        shadowScene.reset();
        SetManagerInTable(kGraphicsSettingsIndex, nullptr);
        Object::DestroySingle(graphics);
        ForgetBuiltinLoopMaterials();
        if (collector != nullptr)
            Object::DestroySingle(collector);
        if (ownPool)
            DestroyTempBufferPool();
    }
    QualitySetting& Level() { return quality->m_QualitySettings[size_t(quality->m_CurrentQuality)]; }
    static void ShineDown(TestLight& light) { looptest::ShadowScene::ShineDown(light); }
    // Depth textures, clear and the forward loop, as a camera render does.
    void RenderScene(CullingResults& results)
    {
        Camera& cam = *camera->component;
        cam.SetupDepthTextures(results, scene.scene);
        cam.SetupRender(kRenderFlagSetupTargets);
        cam.Clear();
        RenderLoopHolder holder;
        CreateRenderLoopContext(cam, *scene.scene, holder);
        holder.context->replacementShader = results.replacementShader;
        holder.context->replacementTag = results.replacementTag;
        ExecuteRenderLoop(holder, kRenderPathForward, results, nullptr, false);
        ReleaseRenderLoopContext(holder);
        device->FinishCommands();
    }
    // The forward loop with `sun` as the shadowed main light, drawn with
    // `replacement` (picked by `tag`) when given.
    void RenderSunScene(TestLight& sun, Shader* replacement = nullptr, const char* tag = "")
    {
        CullingResults results;
        results.replacementShader = replacement;
        results.replacementTag = tag[0] != '\0' ? GetShaderTagID(tag) : 0;
        results.renderingPath = kRenderPathForward;
        results.activeLights.Add(sun.active, kActiveDirectional);
        results.activeLights.hasMainLight = true;
        results.activeLights.hasDirectionalShadows = true;
        RenderScene(results);
    }
    // Renders the staged scene lit by `sun` on the depth and screen-space paths
    // with both fits, checks the lit and shadowed pixels, then calls `after`.
    void ForEachShadowPath(TestLight& sun, const std::function<void(bool screenSpace)>& after)
    {
        const struct
        {
            const char* name;
            bool screenSpace;
            int projection; // 1 stable fit, 0 close fit
        } paths[] = { { "depth", false, 1 }, { "screen space", true, 1 }, { "depth, close fit", false, 0 }, { "screen space, close fit", true, 0 } };
        for (const auto& path : paths)
        {
            SCOPED_TRACE(path.name);
            graphics->GetTierSettings(0).useCascadedShadowMaps = path.screenSpace;
            Level().shadowProjection = path.projection;
            RenderSunScene(sun);
            EXPECT_EQ(camera->component->GetDepthTexture() != nullptr, path.screenSpace);
            camera->component->ReleaseDepthTextures();
            ExpectLitAndShadowed();
            after(path.screenSpace);
        }
    }
    // The plane at x = -2 is lit: 0.5 × (0.2 + 1); at x = 2, under the cube, only the ambient term: 0.5 × 0.2.
    void ExpectLitAndShadowed()
    {
        const std::vector<uint8_t> pixels = ReadMain();
        ExpectPixel(pixels, int(litPoint.x * kSize), int(litPoint.y * kSize), 153, 153, 153, 3);
        ExpectPixel(pixels, int(shadowPoint.x * kSize), int(shadowPoint.y * kSize), 26, 26, 26, 3);
    }

    Shader* collector = nullptr;
    GraphicsSettings* graphics = nullptr;
    std::unique_ptr<looptest::ShadowScene> shadowScene;
    QualitySettings* quality = nullptr;
    bool ownPool = false;
    bool staged = false;
    Scene scene;
    Vector3f litPoint, shadowPoint;
};


TEST_F(ForwardGLESTest, AnOpaqueCubeIsDrawnWhereTheCameraSeesIt)
{
    Scene s;
    s.AddNode({ Colored(s, color, 1, 0, 0) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
    Render(s);
    const std::vector<uint8_t> pixels = ReadMain();
    ExpectPixel(pixels, 32, 32, 255, 0, 0);
    ExpectPixel(pixels, 2, 2, 0, 0, 0);
}

namespace
{
Material* s_Sky = nullptr;
int s_SkyEvents = 0;
Material* SkyOfTheTest(Camera&) { return s_Sky; }
} // namespace

// A camera that clears with its sky draws it around the opaque objects, behind
// them, between its skybox events; one that clears with its colour shows that.
TEST_F(ForwardGLESTest, TheSkyFillsWhatTheOpaqueObjectsLeave)
{
    struct Case
    {
        int clearFlags;
        bool sky;
        int around[3];
        int events;
    } const cases[] = {
        { kCameraClearSkybox, true, { 0, 0, 255 }, 2 },
        { kCameraClearSkybox, false, { 0, 0, 0 }, 0 },
        { kCameraClearSolidColor, true, { 0, 0, 0 }, 0 },
    };
    InstallCameraEventHooks();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clearFlags);
        Scene s;
        s.AddNode({ Colored(s, color, 1, 0, 0) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
        s_Sky = c.sky ? Colored(s, color, 0, 0, 1) : nullptr;
        SetSkyboxMaterialLookup(&SkyOfTheTest);
        camera->component->SetClearFlags(c.clearFlags);
        int events = 0;
        const int32_t cameraID = camera->component->GetInstanceID();
        for (const int event : { kCameraEventBeforeSkybox, kCameraEventAfterSkybox })
        {
#pragma pack(push, 1)
            const struct
            {
                void (*callback)(int);
                int32_t event;
            } plugin{ [](int) { ++s_SkyEvents; }, event };
#pragma pack(pop)
            RenderingCommandBuffer buffer("Sky");
            buffer.AppendRecord(kCommandIssuePluginEvent, &plugin, sizeof(plugin));
            GetCameraCommandBuffers(cameraID).AddCopy(event, buffer);
        }
        // A target with depth: the sky is drawn only where nothing nearer stands.
        RenderTexture* target = NewDepthTarget();
        s_SkyEvents = 0;
        RenderInto(*target, s, kRenderPathForward);
        events = s_SkyEvents;
        RemoveCameraCommandBuffers(cameraID);
        SetSkyboxMaterialLookup(&LookupSkyboxMaterial);
        const std::vector<uint8_t> pixels = ReadTarget<uint8_t>(*target);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        Object::DestroySingle(target);
        ExpectPixel(pixels, 32, 32, 255, 0, 0);
        ExpectPixel(pixels, 2, 2, c.around[0], c.around[1], c.around[2]);
        EXPECT_EQ(events, c.events);
    }
}

namespace
{
int s_PluginEvents = 0;
void CountPluginEvent(int) { ++s_PluginEvents; }
#pragma pack(push, 1)
struct PluginArgs
{
    void (*callback)(int);
    int32_t event;
};
#pragma pack(pop)
} // namespace

// A command buffer draws the scene's own cube again at the same depth: with a
// less-or-equal depth test the later draw shows, so the colour tells whether
// the event ran before or after the opaque objects. A plug-in event comes
// first in the buffer: whatever it did to GL, the draws after it are as before.
TEST_F(ForwardGLESTest, CommandBuffersDrawAtTheirForwardEvents)
{
    struct Case
    {
        int event;
        int expectedRed, expectedGreen;
    } const cases[] = {
        { kCameraEventBeforeForwardOpaque, 255, 0 },
        { kCameraEventBeforeForwardAlpha, 0, 255 },
        { kCameraEventAfterForwardAlpha, 0, 255 },
    };
    InstallCameraEventHooks();
    for (const Case& c : cases)
    {
        Scene s;
        s.AddNode({ Colored(s, color, 1, 0, 0) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
        Material* green = Colored(s, color, 0, 1, 0);
#pragma pack(push, 1)
        struct DrawMeshArgs
        {
            float matrix[16];
            int32_t mesh, material;
            int16_t subMesh, pass;
            int32_t sheet;
        } args{};
#pragma pack(pop)
        for (int i = 0; i < 4; ++i)
            args.matrix[i * 5] = i < 3 ? 2.0f : 1.0f;
        args.mesh = cube->GetInstanceID();
        args.material = green->GetInstanceID();
        args.pass = -1;
        args.sheet = -1;
        RenderingCommandBuffer buffer("Redraw");
        const PluginArgs plugin{ &CountPluginEvent, c.event };
        buffer.AppendRecord(kCommandIssuePluginEvent, &plugin, sizeof(plugin));
        buffer.AppendRecord(kCommandDrawMesh, &args, sizeof(args));
        const int32_t cameraID = camera->component->GetInstanceID();
        GetCameraCommandBuffers(cameraID).AddCopy(c.event, buffer);
        Render(s);
        FinishCameraEvents(*camera->component);
        RemoveCameraCommandBuffers(cameraID);
        ExpectPixel(ReadMain(), 32, 32, c.expectedRed, c.expectedGreen, 0);
    }
}

// A replacement shader handed through the culling results draws the objects
// in its place; with a tag only those whose tag value one of its subshaders shares.
TEST_F(ForwardGLESTest, AReplacementShaderReachesTheLoopWithItsTag)
{
    struct Case
    {
        const char* tag;
        int expected;
    } const cases[] = {
        { "", 128 },          // no tag: every object takes the flat colour
        { "RenderType", 0 },  // the lit object is "Opaque"; the flat shader has no such tag
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.AddNode({ Colored(s, lit, 0.5f, 0.5f, 0.5f) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
        s.Finish();
        Camera& cam = *camera->component;
        cam.SetupRender(kRenderFlagSetupTargets);
        cam.Clear();
        CullingResults results;
        s.scene->AddRef(); // the culling results release theirs
        results.sharedScene = s.scene;
        results.replacementShader = color;
        results.replacementTag = c.tag[0] != '\0' ? GetShaderTagID(c.tag) : 0;
        RenderCameraNodes(cam, results);
        device->FinishCommands();
        ExpectPixel(ReadMain(), 32, 32, c.expected, c.expected, c.expected);
    }
}

TEST_F(ForwardGLESTest, TransparentObjectsDrawAfterOpaqueOnesFarthestFirst)
{
    Scene s;
    // Listed near first: the loop must still blend the far one first.
    s.AddNode({ Colored(s, blend, 0, 1, 0, 0.5f) }, Vector3f(0, 0, -2), 0, cube, 1.0f);
    s.AddNode({ Colored(s, blend, 0, 0, 1, 0.5f) }, Vector3f(0, 0, -1), 0, cube, 1.0f);
    s.AddNode({ Colored(s, color, 1, 0, 0) }, Vector3f(0, 0, 1), 0, cube, 4.0f);
    Render(s);
    const std::vector<uint8_t> pixels = ReadMain();
    // red, then blue at half, then green at half: (0.25, 0.5, 0.25).
    ExpectPixel(pixels, 32, 32, 64, 128, 64, 3);
}

TEST_F(ForwardGLESTest, IdenticalCubesShareOneBatch)
{
    Scene s;
    Material* red = Colored(s, color, 1, 0, 0);
    for (int i = 0; i < 3; ++i)
        s.AddNode({ red }, Vector3f(float(i) - 1.0f, 0, 0), 0, cube, 0.5f);
    Render(s);
    ASSERT_EQ(Scene::Calls().size(), 1u);
    EXPECT_EQ(Scene::Calls()[0].size(), 3u);
    const std::vector<uint8_t> pixels = ReadMain();
    ExpectPixel(pixels, 32, 32, 255, 0, 0);
}

TEST_F(ForwardGLESTest, AHalfAlbedoCubeLitHeadOnReadsHalfTheLight)
{
    for (const float intensity : { 1.0f, 0.5f })
    {
        Scene s;
        s.AddNode({ Colored(s, lit, 0.5f, 0.5f, 0.5f) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
        TestLight sun(kLightDirectional, intensity, Vector3f(0, 0, -10)); // shining along +z, onto the face the camera sees
        Render(s, [&](CullingResults& r) {
            r.activeLights.Add(sun.active, kActiveDirectional);
            r.activeLights.hasMainLight = true;
        });
        const std::vector<uint8_t> pixels = ReadMain();
        ExpectPixel(pixels, 32, 32, int(std::lround(255 * 0.5f * intensity)), int(std::lround(255 * 0.5f * intensity)),
            int(std::lround(255 * 0.5f * intensity)), 2);
        ExpectPixel(pixels, 2, 2, 0, 0, 0);
    }
}

TEST_F(ForwardGLESTest, APointLightAddsThroughTheAdditivePass)
{
    Scene s;
    s.AddNode({ Colored(s, lit, 0.5f, 0.5f, 0.5f) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
    TestLight sun(kLightDirectional, 0.5f, Vector3f(0, 0, -10));
    TestLight lamp(kLightPoint, 1.0f, Vector3f(0, 0, -2), kLightRenderModeImportant);
    Render(s, [&](CullingResults& r) {
        r.activeLights.Add(sun.active, kActiveDirectional);
        r.activeLights.Add(lamp.active, kActiveOnScreenPoint);
        r.activeLights.hasMainLight = true;
    });
    const std::vector<uint8_t> pixels = ReadMain();
    // The base pass gives 64; the point light's additive pass brings it to 64 + 128.
    ExpectPixel(pixels, 32, 32, 192, 192, 192, 3);
}

TEST_F(ForwardGLESTest, LinearFogAtMidDepthHalvesTowardTheFogColour)
{
    RenderSettings* settings = MakeObject<RenderSettings>();
    settings->m_Fog = true;
    settings->m_FogMode = kFogLinear;
    settings->m_FogColor = ColorRGBAf(1, 1, 1, 1);
    settings->m_LinearFogStart = 0;
    settings->m_LinearFogEnd = 8; // the lit face is 4 in front of the camera
    settings->UpdateFog();
    Scene s;
    s.AddNode({ Colored(s, lit, 0.5f, 0.5f, 0.5f) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
    TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 0, -10));
    Render(s, [&](CullingResults& r) {
        r.activeLights.Add(sun.active, kActiveDirectional);
        r.activeLights.hasMainLight = true;
    });
    settings->m_Fog = false;
    settings->UpdateFog();
    Object::DestroySingle(settings);
    // Half of the lit 128 and half of the white fog.
    ExpectPixel(ReadMain(), 32, 32, 191, 191, 191, 2);
}

// Both shadow paths read the same map: the depth path in the lit pass, the
// screen-space path through the collector's mask built from the camera's depth
// (with the light's command buffers around the mask).
TEST_F(ForwardGLESTest, ACubeAboveAPlaneLitStraightDownShadowsItOnBothPaths)
{
    StageShadows();
    TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 20, 0));
    ShineDown(sun);
    // Buffers before and after the mask each set a global of their own.
    const int32_t probes[2] = { FastPropertyName::IdOfName("_BeforeMaskProbe"), FastPropertyName::IdOfName("_AfterMaskProbe") };
    for (const int event : { 2, 3 })
    {
#pragma pack(push, 1)
        struct FloatArgs
        {
            int32_t name;
            float value;
        };
#pragma pack(pop)
        RenderingCommandBuffer buffer;
        const FloatArgs args{ probes[event - 2], 1.0f };
        buffer.AppendRecord(kCommandSetGlobalFloat, &args, sizeof(args));
        sun.data.m_CommandBuffers.Get().AddCopy(event, buffer);
    }
    ForEachShadowPath(sun, [&](bool screenSpace) {
        ShaderPropertySheet& globals = *ShaderFX::GetShaderPassState().globals;
        for (const int32_t probe : probes)
        {
            const int index = globals.FindPropertyIndex(probe, kSheetFloat);
            EXPECT_EQ(index >= 0 && globals.GetFloat(index) == 1.0f, screenSpace);
            globals.SetFloat(probe, 0);
        }
    });
}

// A camera whose near plane is oblique (as a reflection's is) has no
// straight ray to its far plane: the collector brings its pixels back
// through the camera's inverse projection instead, and finds what it finds
// for the same camera without the oblique plane, hard or soft.
TEST_F(ForwardGLESTest, AnObliqueCameraCollectsItsShadowsThroughTheInverseProjection)
{
    StageShadows();
    TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 20, 0));
    ShineDown(sun);
    Camera& cam = *camera->component;
    // The near plane 2 in front of the camera, tilted: camera-space (0, 0.2, -1, -2).
    const Matrix4x4f straight = cam.GetProjectionMatrix();
    Matrix4x4f projection = straight, inverse;
    InvertMatrix4x4Full(projection, inverse);
    const float plane[4] = { 0, 0.2f, -1, -2 };
    float q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = inverse.Get(r, 0) * (plane[0] < 0 ? -1.0f : 1.0f) + inverse.Get(r, 1) * (plane[1] < 0 ? -1.0f : 1.0f) + inverse.Get(r, 2) +
               inverse.Get(r, 3);
    const float scale = 2.0f / (plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3] * q[3]);
    for (int c = 0; c < 4; ++c)
        projection.Get(2, c) = plane[c] * scale - projection.Get(3, c);
    graphics->GetTierSettings(0).useCascadedShadowMaps = true;
    Level().shadows = 2;
    for (int type : { int(kLightShadowsHard), int(kLightShadowsSoft) })
    {
        SCOPED_TRACE(type == kLightShadowsHard ? "hard" : "soft");
        sun.data.m_Shadows.m_Type = type;
        sun.data.Precalc();
        std::vector<uint8_t> seen[2];
        for (int i = 0; i < 2; ++i)
        {
            cam.SetProjectionMatrix(i == 0 ? straight : projection);
            RenderSunScene(sun);
            cam.ReleaseDepthTextures();
            seen[i] = ReadMain();
        }
        if (type == kLightShadowsHard)
            ExpectLitAndShadowed();
        for (const Vector3f& p : { litPoint, shadowPoint })
        {
            const uint8_t* want = Pixel(seen[0], int(p.x * kSize), int(p.y * kSize));
            ExpectPixel(seen[1], int(p.x * kSize), int(p.y * kSize), want[0], want[1], want[2], 3);
        }
    }
    cam.ResetProjectionMatrix();
}

// With a replacement shader the casters draw with the replacement's
// subshader that the tag picks, not with their own shader: objects whose own
// shader has no caster pass cast through the replacement's, and an object
// the tag picks no subshader for neither draws nor casts.
TEST_F(ForwardGLESTest, ShadowCastersDrawWithTheReplacementsSubshader)
{
    struct Case
    {
        const char* what;
        Shader* own;          // the plane's and the cube's own shader
        const char* cubeType; // the cube material's "RenderType", when it sets one
        const char* tag;
        int shadowed;         // the plane under the cube
    } const cases[] = {
        { "no caster pass of their own, no tag", color, "", "", 26 },
        { "their own caster pass, by RenderType", lit, "", "RenderType", 26 },
        { "the cube's RenderType has no subshader", lit, "Special", "RenderType", 153 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StageShadows(c.own, c.cubeType);
        TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 20, 0));
        ShineDown(sun);
        RenderSunScene(sun, lit, c.tag);
        const std::vector<uint8_t> pixels = ReadMain();
        ExpectPixel(pixels, int(litPoint.x * kSize), int(litPoint.y * kSize), 153, 153, 153, 3);
        ExpectPixel(pixels, int(shadowPoint.x * kSize), int(shadowPoint.y * kSize), c.shadowed, c.shadowed, c.shadowed, 3);
        EndShadowStage();
        scene = Scene();
    }
}

// A billboard shader turns its quad across the view by the billboard normal
// that the camera's set-up writes: wherever the camera looks from, and after
// the shadow map has drawn with its own, the quad (1 wide) shows its full width.
TEST_F(ForwardGLESTest, ABillboardFacesTheCameraWhereverItLooksFrom)
{
    Shader* billboard = looptest::LoadShader("loop test shaders", 5);
    ASSERT_NE(billboard, nullptr);
    const struct
    {
        const char* what;
        Vector3f position;
        float yaw; // degrees about y; 0 looks along +z
        bool shadows;
    } cases[] = {
        { "from the front", Vector3f(0, 3, -5), 0, false },
        { "from the side", Vector3f(5, 3, 0), -90, false },
        { "at an angle", Vector3f(-3, 3, 4), 143.130102f, false },
        { "from the side, after the shadows", Vector3f(5, 3, 0), -90, true },
    };
    const Vector3f centre(0, 3, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scene own;
        Scene& s = c.shadows ? scene : own;
        TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 20, 0));
        if (c.shadows)
        {
            StageShadows();
            ShineDown(sun);
        }
        s.AddNode({ Colored(s, billboard, 1, 0, 0) }, centre, 0, cube);
        s.Finish();
        const float half = c.yaw * 0.5f * 3.14159265f / 180.0f;
        camera->transform->SetPosition(c.position);
        camera->transform->SetRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
        if (c.shadows)
            RenderSunScene(sun);
        else
            Render(s);
        const std::vector<uint8_t> pixels = ReadMain();
        const float yaw = 2 * half;
        const Vector3f right(std::cos(yaw), 0, -std::sin(yaw));
        for (const float along : { 0.0f, 0.3f, -0.3f })
        {
            const Vector3f p = camera->component->WorldToViewportPoint(centre + right * along);
            ExpectPixel(pixels, int(p.x * kSize), int(p.y * kSize), 255, 0, 0);
        }
        const Vector3f outside = camera->component->WorldToViewportPoint(centre + right * 0.8f);
        EXPECT_LT(int(Pixel(pixels, int(outside.x * kSize), int(outside.y * kSize))[0]), 250) << "beside the quad";
        if (c.shadows)
            EndShadowStage();
    }
    Object::DestroySingle(billboard);
}

// The built-in Standard shader receives the main light's shadow on both paths
// and writes the casters' depth into the map: the same lit and shadowed values.
TEST_F(ForwardGLESTest, TheStandardShaderCastsAndReceivesShadowsOnBothPaths)
{
    Shader* standard = looptest::LoadShader("voror default resources", 20001);
    ASSERT_NE(standard, nullptr);
    StageShadows(standard);
    TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 20, 0));
    ShineDown(sun);
    ForEachShadowPath(sun, [](bool) {});
    EndShadowStage();
    Object::DestroySingle(standard);
}

// The collector's soft pass averages the map's comparisons around each
// point: along a row across the cube's shadow a hard shadow steps straight
// from lit to shadowed, a soft one passes through values in between. A
// quality level that allows hard shadows only collects a soft light hard.
TEST_F(ForwardGLESTest, ASoftShadowsEdgeGoesThroughValuesWhereAHardOneSteps)
{
    StageShadows();
    graphics->GetTierSettings(0).useCascadedShadowMaps = true;
    const struct
    {
        const char* name;
        int shadowType;
        int qualityShadows; // 1 hard only, 2 hard and soft
        bool graded;
    } cases[] = { { "hard", kLightShadowsHard, 2, false }, { "soft", kLightShadowsSoft, 2, true },
        { "soft, quality hard only", kLightShadowsSoft, 1, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Level().shadows = c.qualityShadows;
        TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 20, 0));
        ShineDown(sun);
        sun.data.m_Shadows.m_Type = c.shadowType;
        RenderSunScene(sun);
        camera->component->ReleaseDepthTextures();
        const std::vector<uint8_t> pixels = ReadMain();
        const int y = int(shadowPoint.y * kSize), litX = int(litPoint.x * kSize), shadowX = int(shadowPoint.x * kSize);
        ExpectPixel(pixels, litX, y, 153, 153, 153, 3);
        int between = 0, darkest = 255;
        std::string row;
        for (int x = litX; x <= std::min(kSize - 1, 2 * shadowX - litX); ++x)
        {
            const int v = Pixel(pixels, x, y)[0];
            row += std::to_string(v) + " ";
            darkest = std::min(darkest, v);
            between += v > 26 + 8 && v < 153 - 8;
        }
        SCOPED_TRACE(row);
        EXPECT_EQ(between > 0, c.graded);
        if (c.graded)
            EXPECT_LT(darkest, 153 - 40);
        else
            EXPECT_NEAR(darkest, 26, 3);
    }
}

// Plug-in events at every light event (around the map, each of its passes and
// the screen-space mask) leave the device drawing where it drew before them.
TEST_F(ForwardGLESTest, PluginEventsAroundTheShadowsLeaveItsPixelsAsTheyWere)
{
    StageShadows();
    TestLight sun(kLightDirectional, 1.0f, Vector3f(0, 20, 0));
    ShineDown(sun);
    for (int event = 0; event < kLightEventCount; ++event)
    {
        RenderingCommandBuffer buffer;
        const PluginArgs plugin{ &CountPluginEvent, event };
        buffer.AppendRecord(kCommandIssuePluginEvent, &plugin, sizeof(plugin));
        sun.data.m_CommandBuffers.Get().AddCopy(event, buffer);
    }
    s_PluginEvents = 0;
    ForEachShadowPath(sun, [](bool) {});
    EXPECT_GT(s_PluginEvents, 8);
}

// A shadowed spot light besides the main light draws its own map, received in
// its additive pass: the same lit and shadowed values with no directional light.
TEST_F(ForwardGLESTest, ASpotLightBesidesTheMainOneShadowsThroughItsAdditivePass)
{
    StageShadows();
    TestLight lamp(kLightSpot, 1.0f, Vector3f(0, 20, 0), kLightRenderModeImportant);
    lamp.data.m_Range = 30;
    lamp.data.m_SpotAngle = 90;
    ShineDown(lamp);
    lamp.active.boundingSphere = Vector4f(0, 20, 0, 30);
    lamp.active.positionRange = lamp.active.boundingSphere;
    lamp.active.bounds = AABB(Vector3f(0, 5, 0), Vector3f(30, 15, 30));
    lamp.active.shadowsVisible = true;
    CullingResults results;
    results.renderingPath = kRenderPathForward;
    results.activeLights.Add(lamp.active, kActiveOnScreenSpot);
    RenderScene(results);
    ExpectLitAndShadowed();
}

// A point light above and beside the cube shadows the plane through the
// Standard shader: its casters write distances into a cube map (their
// SHADOWS_CUBE variant), the additive pass compares against them. From the
// lamp at (0, 10, -1) the cube's shadow falls around (4, 0, 1); the point
// mirrored through the lamp's foot is lit, which a face drawn turned or
// flipped would swap. Lit, the plane reads ambient 26 + 255 × 0.5 × lambert
// 0.903 × attenuation 0.767 (range 100) = 114; in the shadow only the
// ambient remains, hard or soft.
TEST_F(ForwardGLESTest, APointLightsShadowFallsWhereItsCubeFacesPutItThroughTheStandardShader)
{
    Shader* standard = looptest::LoadShader("voror default resources", 20001);
    ASSERT_NE(standard, nullptr);
    StageShadows(standard);
    // Only the cube casts: the plane facing the lamp at a slant across a coarse
    // face texel would shadow itself with the light's small bias.
    scene.scene->queue.GetNode(0).rendererFlags = kReceiveShadowsBit;
    const Vector3f shadowed = camera->component->WorldToViewportPoint(Vector3f(4.2f, 0.05f, 1.2f));
    const Vector3f mirrored = camera->component->WorldToViewportPoint(Vector3f(-4.2f, 0.05f, -3.2f));
    for (int type : { int(kLightShadowsHard), int(kLightShadowsSoft) })
    {
        SCOPED_TRACE(type == kLightShadowsHard ? "hard" : "soft");
        const Vector3f position(0, 10, -1);
        TestLight lamp(kLightPoint, 1.0f, position, kLightRenderModeImportant);
        lamp.data.m_Range = 100;
        lamp.data.m_Shadows.m_Type = type;
        lamp.data.m_Shadows.m_Strength = 1;
        lamp.data.Precalc();
        lamp.active.boundingSphere = Vector4f(position.x, position.y, position.z, 100);
        lamp.active.positionRange = lamp.active.boundingSphere;
        lamp.active.bounds = AABB(position, Vector3f(100, 100, 100));
        lamp.active.shadowsVisible = true;
        CullingResults results;
        results.renderingPath = kRenderPathForward;
        results.activeLights.Add(lamp.active, kActiveOnScreenPoint);
        RenderScene(results);
        const std::vector<uint8_t> pixels = ReadMain();
        ExpectPixel(pixels, int(mirrored.x * kSize), int(mirrored.y * kSize), 114, 114, 114, 4);
        ExpectPixel(pixels, int(shadowed.x * kSize), int(shadowed.y * kSize), 26, 26, 26, 3);
    }
    EndShadowStage();
    Object::DestroySingle(standard);
}

// A projector draws the renderers in its frustum again with its own material,
// after the opaque objects (its node's key 2001); a renderer on an ignored
// layer, or a projector that sees nothing, adds nothing.
TEST_F(ForwardGLESTest, AProjectorRedrawsTheRenderersItReaches)
{
    struct Case
    {
        const char* name;
        Vector3f target; // where the projector looks from the camera's place
        uint32_t ignoreLayers;
        bool node;
        int green;
    } cases[] = {
        { "reaching the cube", Vector3f(0, 0, 1), 0, true, 255 },
        { "ignoring the cube's layer", Vector3f(0, 0, 1), 1u << 3, false, 0 },
        { "looking away", Vector3f(0, 0, -1), 0, false, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene s;
        const uint32_t cubeNode = s.AddNode({ Colored(s, color, 1, 0, 0) }, Vector3f(0, 0, 0), 0, cube, 2.0f);
        s.scene->queue.GetNode(cubeNode).layer = 3;
        ProjectorDescription projector;
        Matrix4x4f toWorld;
        toWorld.SetPositionAndBasis(Vector3f(0, 0, -5), Vector3f(c.target.z, 0, 0), Vector3f(0, 1, 0), c.target);
        InvertMatrix4x4Full(toWorld, projector.parameters.worldToLocal);
        projector.parameters.nearClip = 0.5f;
        projector.parameters.farClip = 20;
        projector.parameters.fieldOfView = 30;
        projector.ignoreLayers = c.ignoreLayers;
        projector.material = Colored(s, color, 0, 1, 0);
        s.Finish();
        GetCameraRegistry().SetCurrentCamera(camera->component);
        RenderNodeQueue& queue = s.scene->queue;
        const uint32_t index = queue.AppendNodeIndex();
        RenderNodeMemoryCursor cursor = queue.MakeCursor();
        const bool built = BuildProjectorNode(2001, projector, queue, queue.GetNode(index), cursor);
        GetCameraRegistry().SetCurrentCamera(nullptr);
        EXPECT_EQ(built, c.node);
        if (built)
            queue.SetNodeCounts(index, 1);
        else
            queue.SetSize(index);
        RunLoop(s, kRenderPathForward, nullptr);
        ExpectPixel(ReadMain(), 32, 32, 255 - c.green, c.green, 0);
    }
}

namespace
{
int32_t s_LightmapTexture = 0;
bool OneLightmap(LoopLightmaps& out)
{
    SharedLightmapSettingsData* shared = new SharedLightmapSettingsData();
    shared->m_LightmapsMode = 0; // non-directional: the lightmap alone
    shared->m_Lightmaps.push_back({ s_LightmapTexture, 0, 0 });
    out.Hold(shared);
    return true;
}
} // namespace

// A lightmapped quad shows the lightmap's texel that its scale-offset puts
// under it, plus the main light; a mixed light that is not the main one,
// baked into the lightmap, does not light it again, while a quad without a
// lightmap takes that light as its main light. Half albedo, a light of 0.5
// head-on: 0.5 x (texel + 0.5).
TEST_F(ForwardGLESTest, ALightmappedQuadShowsItsTexelAndOnlyItsRealtimeLights)
{
    Texture2D* lightmap = looptest::MakeLightmap();
    s_LightmapTexture = int32_t(lightmap->GetTextureID());
    SetSceneLightmapsSource(&OneLightmap);
    Shader* standard = looptest::LoadShader("voror default resources", 20001);
    ASSERT_NE(standard, nullptr);
    Mesh* quad = looptest::MakeShape(PrimitiveShape::kQuad);
    struct Case
    {
        const char* name;
        uint16_t lightmapIndex;
        Vector4f scaleOffset;
        int bakeType;
        bool mainLight;
        int r, g, b;
    } cases[] = {
        { "red texel, real-time main light", 0, Vector4f(0.5f, 0.5f, 0, 0), kLightBakeRealtime, true, 191, 64, 64 },
        { "white texel, real-time main light", 0, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kLightBakeRealtime, true, 191, 191, 191 },
        { "green texel, real-time main light", 0, Vector4f(0.5f, 0.5f, 0.5f, 0), kLightBakeRealtime, true, 64, 191, 64 },
        { "blue texel, a mixed light", 0, Vector4f(0.5f, 0.5f, 0, 0.5f), kLightBakeMixed, false, 0, 0, 128 },
        { "no lightmap, a mixed light", 0xFFFE, Vector4f(0.5f, 0.5f, 0, 0.5f), kLightBakeMixed, false, 64, 64, 64 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestLight sun(kLightDirectional, 0.5f, Vector3f(0, 0, -10));
        sun.active.bakeType = c.bakeType;
        Scene s;
        const uint32_t index = s.AddNode({ Colored(s, standard, 0.5f, 0.5f, 0.5f) }, Vector3f(0, 0, 0), 0, quad, 2.0f);
        RenderNode& node = s.scene->queue.GetNode(index);
        node.lightmapIndex = c.lightmapIndex;
        node.lightmapScaleOffset = c.scaleOffset;
        Render(s, [&](CullingResults& r) {
            r.activeLights.Add(sun.active, kActiveDirectional);
            r.activeLights.hasMainLight = c.mainLight;
        });
        const std::vector<uint8_t> pixels = ReadMain();
        for (const auto& [x, y] : { std::pair{ 27, 27 }, std::pair{ 37, 27 }, std::pair{ 27, 37 }, std::pair{ 37, 37 } })
            ExpectPixel(pixels, x, y, c.r, c.g, c.b, 3);
    }
    SetSceneLightmapsSource(nullptr);
    Object::DestroySingle(quad);
    Object::DestroySingle(standard);
    Object::DestroySingle(lightmap);
}

// A metallic white sphere mirrors the environment: at its centre the face
// behind the camera (-z), near its top the face above (+y). Under a probe
// whose box holds it, the probe's cube; elsewhere, and with the probe's box
// away from it, the scene's default reflection; without reflection probes
// on the renderer, the default reflection too.
TEST_F(ForwardGLESTest, AReflectiveSphereMirrorsItsProbeOrTheDefaultReflection)
{
    Shader* standard = looptest::LoadShader("voror default resources", 20001);
    ASSERT_NE(standard, nullptr);
    const ColorRGBAf sky[6] = { { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, { 0, 0, 1, 1 }, { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, { 1, 0, 0, 1 } };
    const ColorRGBAf room[6] = { { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, { 1, 1, 0, 1 }, { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, { 0, 1, 0, 1 } };
    Cubemap* skyCube = looptest::MakeFaceCubemap(sky);
    Cubemap* roomCube = looptest::MakeFaceCubemap(room);
    Mesh* sphere = looptest::MakeShape(PrimitiveShape::kSphere);
    const bool ownManager = GetReflectionProbesPtr() == nullptr;
    if (ownManager)
        ReflectionProbes::Create();
    ReflectionProbes& manager = *GetReflectionProbesPtr();
    manager.SetDefaultReflection(skyCube->GetInstanceID(), 1);
    struct Case
    {
        const char* name;
        bool probe;
        Vector3f boxCentre;
        uint32_t usage;
        ColorRGBAf centre, top;
    } cases[] = {
        { "inside the probe's box", true, Vector3f(0, 0, 0), kReflectionProbeUsageBlendProbes, room[5], room[2] },
        { "outside the probe's box", true, Vector3f(20, 0, 0), kReflectionProbeUsageBlendProbes, sky[5], sky[2] },
        { "no probe in the scene", false, Vector3f(0, 0, 0), kReflectionProbeUsageBlendProbes, sky[5], sky[2] },
        { "the renderer uses no probes", true, Vector3f(0, 0, 0), kReflectionProbeUsageOff, sky[5], sky[2] },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReflectionProbe probe;
        probe.bakedTexture = roomCube->GetInstanceID();
        probe.localToWorld.SetTranslate(c.boxCentre);
        probe.boxSize = Vector3f(4, 4, 4);
        if (c.probe)
            manager.AddProbe(probe);
        manager.RebuildProbeData();
        Scene s;
        Material* mirror = Colored(s, standard, 1, 1, 1);
        mirror->SetFloat(FastPropertyName::IdOfName("_Metallic"), 1.0f);
        const uint32_t index = s.AddNode({ mirror }, Vector3f(0, 0, 0), 0, sphere, 3.0f);
        RenderNode& node = s.scene->queue.GetNode(index);
        node.rendererFlags |= c.usage << kReflectionProbeUsageShift;
        node.probeSelectionBounds = node.worldAABB;
        node.anchorReflectionProbe = -1;
        Render(s);
        const std::vector<uint8_t> pixels = ReadMain();
        auto byte = [](float v) { return int(std::lround(v * 255)); };
        ExpectPixel(pixels, 32, 32, byte(c.centre.r), byte(c.centre.g), byte(c.centre.b), 3);
        // Near the top the normal leans up by about 70 degrees: the mirror direction points up.
        ExpectPixel(pixels, 32, 46, byte(c.top.r), byte(c.top.g), byte(c.top.b), 3);
        manager.RemoveProbe(probe);
    }
    manager.SetDefaultReflection(0, 1);
    manager.RebuildProbeData();
    if (ownManager)
        ReflectionProbes::Destroy();
    Object::DestroySingle(sphere);
    Object::DestroySingle(roomCube);
    Object::DestroySingle(skyCube);
    Object::DestroySingle(standard);
}
