// The render loops' hold on the scene's lightmaps, drawn on the software rasteriser.

#include <gtest/gtest.h>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "tests/Runtime/Camera/RenderLoops/LoopGLESTest.h"

[[gnu::used]] static ModuleClassRegistrar* const kLightmapLoopsRegistrar = &gLightmapSettingsClass;

using looptest::Scene;
using looptest::TestLight;

namespace
{
// A lightmapped quad drawn by the forward and the deferred loop with the
// built-in Standard and deferred shading shaders, the active scene's
// lightmap settings giving the lightmaps.
class LightmapLoopsGLESTest : public looptest::LoopGLESTest
{
protected:
    void SetUp() override
    {
        LoopGLESTest::SetUp();
        savedDeferredShading = GetGraphicsCaps().hasDeferredShading;
        GetGraphicsCaps().hasDeferredShading = true;
        standard = looptest::LoadShader("voror default resources", 20001);
        shading = looptest::LoadShader("voror default resources", 20111);
        ASSERT_NE(standard, nullptr);
        ASSERT_NE(shading, nullptr);
        graphics = MakeObject<GraphicsSettings>();
        graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = shading->GetInstanceID();
        graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = 0;
        SetManagerInTable(kGraphicsSettingsIndex, graphics);
        ForgetBuiltinLoopMaterials();
        quad = looptest::MakeShape(PrimitiveShape::kQuad);
        settings = MakeObject<LightmapSettings>();
        SetManagerInTable(kLightmapSettingsIndex, settings);
    }
    void TearDown() override
    {
        device->ReleaseHeld();
        SetManagerInTable(kLightmapSettingsIndex, nullptr);
        if (settings != nullptr)
            Object::DestroySingle(settings);
        SetManagerInTable(kGraphicsSettingsIndex, nullptr);
        ForgetBuiltinLoopMaterials();
        for (Object* o : std::initializer_list<Object*>{ quad, graphics, shading, standard })
            if (o != nullptr)
                Object::DestroySingle(o);
        GetGraphicsCaps().hasDeferredShading = savedDeferredShading;
        LoopGLESTest::TearDown();
    }

    // One frame of the quad of `s` with its texel at lightmap index `index`:
    // the picture's middle pixel. Albedo `albedo`, a real-time main light of
    // `light` head-on. The scene outlives the loops that hold it.
    const uint8_t* Frame(Scene& s, int path, uint16_t index, float albedo, float light)
    {
        TestLight sun(kLightDirectional, light, Vector3f(0, 0, -10));
        const uint32_t node = s.AddNode({ Colored(s, standard, albedo, albedo, albedo) }, Vector3f(0, 0, 0), 0, quad, 2.0f);
        s.scene->queue.GetNode(node).lightmapIndex = index;
        s.scene->queue.GetNode(node).lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0, 0);
        auto cull = [&](CullingResults& r) {
            r.activeLights.Add(sun.active, kActiveDirectional);
            r.activeLights.hasMainLight = true;
        };
        if (path == kRenderPathForward)
        {
            Render(s, cull);
            pixels = ReadMain();
        }
        else
        {
            RenderTexture* target = NewDepthTarget();
            RenderInto(*target, s, path, cull);
            pixels = ReadTarget<uint8_t>(*target);
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            Object::DestroySingle(target);
        }
        return Pixel(pixels, 32, 32);
    }

    Shader* standard = nullptr;
    Shader* shading = nullptr;
    GraphicsSettings* graphics = nullptr;
    Mesh* quad = nullptr;
    LightmapSettings* settings = nullptr;
    bool savedDeferredShading = false;
    std::vector<uint8_t> pixels;
};

// A loop that is still held when the scene's lightmaps change, as the
// render thread of a threaded device holds it until it reaches its release:
// it keeps the lightmaps it started with (the change goes to a copy), the
// next loop binds the new ones, and the data goes when the last holder lets
// it go, also when the settings went with their scene first. Each loop
// shows the texel its lightmap has under the quad: albedo a, the light L
// head-on, a x (texel + L).
TEST_F(LightmapLoopsGLESTest, AHeldLoopKeepsItsLightmapsWhileTheSceneChangesThem)
{
    Texture2D* first = looptest::MakeLightmap();
    const ColorRGBAf greenFirst[4] = { { 0, 1, 0, 1 }, { 1, 0, 0, 1 }, { 0, 0, 1, 1 }, { 1, 1, 1, 1 } };
    Texture2D* second = looptest::MakeLightmap(greenFirst);
    const int32_t firstID = int32_t(first->GetTextureID()), secondID = int32_t(second->GetTextureID());
    LightmapData firstMap, secondMap;
    firstMap.m_Lightmap = first->GetInstanceID();
    secondMap.m_Lightmap = second->GetInstanceID();

    enum Change
    {
        kSceneLoad,
        kAdditiveScene,
        kRealtimeTextures,
        kSceneUnload,
    };
    struct Path
    {
        const char* name;
        int path;
        float albedo, light;
        int red[3], green[3];
    } const paths[] = {
        { "forward", kRenderPathForward, 0.5f, 0.5f, { 191, 64, 64 }, { 64, 191, 64 } },
        { "deferred", kRenderPathDeferred, 0.4f, 1.0f, { 204, 102, 102 }, { 102, 204, 102 } },
    };
    struct Case
    {
        const char* name;
        Change change;
        uint16_t nextIndex; // the quad's lightmap index in the next loop
        bool nextGreen;     // the next loop shows the second lightmap's texel
    } const cases[] = {
        { "a scene load replaces the lightmaps", kSceneLoad, 0, true },
        { "an additive scene appends its lightmaps", kAdditiveScene, 1, true },
        { "the GI writes the real-time lightmaps", kRealtimeTextures, 0, false },
        { "the scene unloads with its settings", kSceneUnload, 0, false },
    };
    for (const Path& p : paths)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            if (settings == nullptr)
            {
                settings = MakeObject<LightmapSettings>();
                SetManagerInTable(kLightmapSettingsIndex, settings);
            }
            settings->SetLightmaps({ firstMap });
            settings->SetRealtimeLightmapTextures(nullptr, 0);
            // What the first loop starts with, kept in view here.
            SharedLightmapSettingsData* started = settings->AcquireSharedData();
            ASSERT_EQ(started->RefCount(), 2);

            Scene firstScene;
            struct LetGo
            {
                looptest::LoopDeviceGLES& device;
                ~LetGo() { device.ReleaseHeld(); }
            } letGo{ *device };
            device->holdReleases = true;
            const uint8_t* shown = Frame(firstScene, p.path, 0, p.albedo, p.light);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(shown[k], p.red[k], 3) << "channel " << k;
            EXPECT_GT(started->RefCount(), 2) << "the held loops hold the data they bound";

            switch (c.change)
            {
            case kSceneLoad: settings->SetLightmaps({ secondMap }); break;
            case kAdditiveScene: settings->AppendLightmaps(2, { secondMap }); break;
            case kRealtimeTextures:
            {
                const LightmapTextureTriple realtime{ secondID, 0, 0 };
                settings->SetRealtimeLightmapTextures(&realtime, 1);
                EXPECT_EQ(settings->GetSharedData().m_RealtimeLightmaps.size(), 1u);
                break;
            }
            case kSceneUnload:
                SetManagerInTable(kLightmapSettingsIndex, nullptr);
                Object::DestroySingle(settings);
                settings = nullptr;
                break;
            }
            // The held loops still bind what they started with.
            ASSERT_EQ(started->m_Lightmaps.size(), 1u);
            EXPECT_EQ(started->m_Lightmaps[0].lightmap, firstID);
            EXPECT_TRUE(started->m_RealtimeLightmaps.empty());
            if (settings != nullptr)
            {
                EXPECT_NE(&settings->GetSharedData(), started);
                EXPECT_EQ(settings->GetSharedData().RefCount(), 1);
            }

            device->ReleaseHeld();
            if (settings != nullptr)
            {
                Scene next;
                shown = Frame(next, p.path, c.nextIndex, p.albedo, p.light);
                const int* expected = c.nextGreen ? p.green : p.red;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(shown[k], expected[k], 3) << "next loop, channel " << k;
                EXPECT_EQ(settings->GetSharedData().RefCount(), 1) << "the next loop let its data go";
            }
            EXPECT_EQ(started->RefCount(), 1) << "the held loops let their data go";
            started->Release();
        }
    Object::DestroySingle(second);
    Object::DestroySingle(first);
}
} // namespace
