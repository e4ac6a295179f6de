#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"
#include <GLES3/gl32.h>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/support/OffscreenGLES.h"
#include "tests/Runtime/Shaders/PackedShaders.h"

using looptest::Scene;

namespace
{
Shader* LoadShader(const char* file, int64_t localID)
{
    Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    if (!ReadPackedShader(file, localID, s->GetRecord()))
    {
        Object::DestroySingle(s);
        return nullptr;
    }
    s->Awake(0);
    return s;
}
} // namespace

// One context and device for the whole program: meshes keep their vertex
// declarations per format, which must not outlive the device that made them.
class ForwardGLESTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 64;

    static void SetUpTestSuite()
    {
        std::string error;
        s_Offscreen = new OffscreenGLES();
        if (!s_Offscreen->Open(kSize, error))
            return;
        s_Device = new GfxDeviceGLES();
        if (!s_Device->Init(kGLLevelES31AEP))
            return;
        looptest::Start();
        SetGfxDevice(s_Device);
        SetCameraScreenSize(kSize, kSize);
        s_Color = LoadShader("loop test shaders", 1);
        s_Blend = LoadShader("loop test shaders", 2);
        s_Lit = LoadShader("loop test shaders", 3);
        s_Cube = looptest::MakeCube();
    }
    static void TearDownTestSuite()
    {
        for (Object* o : { static_cast<Object*>(s_Cube), static_cast<Object*>(s_Color), static_cast<Object*>(s_Blend), static_cast<Object*>(s_Lit) })
            if (o != nullptr)
                Object::DestroySingle(o);
        ShaderFX::ReleaseShaderPassState();
        SetGfxDevice(nullptr);
        delete s_Device;
        s_Offscreen->Close();
        delete s_Offscreen;
    }
    void SetUp() override
    {
        ASSERT_NE(s_Color, nullptr);
        ASSERT_NE(s_Blend, nullptr);
        ASSERT_NE(s_Lit, nullptr);
        Scene::Calls().clear();
        device = s_Device;
        color = s_Color;
        blend = s_Blend;
        lit = s_Lit;
        cube = s_Cube;
        device->SetViewport({ 0, 0, kSize, kSize });
        camera = std::make_unique<ComponentOnObject<Camera>>();
        camera->transform->SetPosition(Vector3f(0, 0, -5));
        camera->component->SetClearFlags(kCameraClearSolidColor);
        camera->component->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    }
    void TearDown() override { camera.reset(); }
    // The main framebuffer's pixels, RGBA, bottom row first.
    std::vector<uint8_t> ReadMain()
    {
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s_Offscreen->framebuffer);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    Material* Colored(Scene& s, Shader* shader, float r, float g, float b, float a = 1)
    {
        Material* m = s.MakeMaterial(shader);
        const float c[4] = { r, g, b, a };
        m->SetColor(FastPropertyName::IdOfName("_Color"), c);
        return m;
    }
    // Clears, then runs the loop over the scene as a camera render does; `cull`
    // stands in for the camera's culling (the lights it found).
    void Render(Scene& s, const std::function<void(CullingResults&)>& cull = nullptr)
    {
        s.Finish();
        Camera& cam = *camera->component;
        cam.SetupRender(kRenderFlagSetupTargets);
        cam.Clear();
        CullingResults results;
        if (cull)
            cull(results);
        RenderLoopHolder holder;
        CreateRenderLoopContext(cam, *s.scene, holder);
        ExecuteRenderLoop(holder, kRenderPathForward, results, nullptr, false);
        ReleaseRenderLoopContext(holder);
        device->FinishCommands();
    }
    const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) { return &pixels[(size_t(y) * kSize + size_t(x)) * 4]; }
    void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b, int tolerance = 2)
    {
        const uint8_t* p = Pixel(pixels, x, y);
        EXPECT_NEAR(p[0], r, tolerance) << x << "," << y;
        EXPECT_NEAR(p[1], g, tolerance) << x << "," << y;
        EXPECT_NEAR(p[2], b, tolerance) << x << "," << y;
    }

    static inline OffscreenGLES* s_Offscreen = nullptr;
    static inline GfxDeviceGLES* s_Device = nullptr;
    static inline Shader* s_Color = nullptr;
    static inline Shader* s_Blend = nullptr;
    static inline Shader* s_Lit = nullptr;
    static inline Mesh* s_Cube = nullptr;
    GfxDeviceGLES* device = nullptr;
    Shader* color = nullptr;
    Shader* blend = nullptr;
    Shader* lit = nullptr;
    Mesh* cube = nullptr;
    std::unique_ptr<ComponentOnObject<Camera>> camera;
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
