#pragma once

// The software rasteriser's context and device, the loop test shaders and a
// camera, shared by the loops' pixel tests.

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <GLES3/gl32.h>
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/support/OffscreenGLES.h"

namespace looptest
{
inline Shader* LoadShader(const char* file, int64_t localID)
{
    Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    if (!ReadPackedShader(file, localID, *s))
    {
        Object::DestroySingle(s);
        return nullptr;
    }
    s->Awake(0);
    return s;
}

// The GLES device with a threaded device's way with the records the loops
// hand back: a test may hold them as a render thread that has not reached
// their release yet does, and let them go later.
class LoopDeviceGLES : public GfxDeviceGLES
{
public:
    void ReleaseThreadSharedObject(ThreadSharedObject* object) override
    {
        if (holdReleases && object != nullptr)
            held.push_back(object);
        else
            GfxDeviceGLES::ReleaseThreadSharedObject(object);
    }
    void ReleaseHeld()
    {
        holdReleases = false;
        for (ThreadSharedObject* o : held)
            o->Release();
        held.clear();
    }
    bool holdReleases = false;
    std::vector<ThreadSharedObject*> held;
};

// One context and device for the whole program: meshes keep their vertex
// declarations per format, which must not outlive the device that made them.
class LoopGLESTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 64;

    static void SetUpTestSuite()
    {
        std::string error;
        s_Offscreen = new OffscreenGLES();
        if (!s_Offscreen->Open(kSize, error))
            return;
        s_Device = new LoopDeviceGLES();
        if (!s_Device->Init(kGLLevelES31AEP))
            return;
        looptest::Start();
        SetGfxDevice(s_Device);
        // What unset texture properties read ("white" and the rest): the
        // object model's start made them before this device existed, so they
        // never reached it and every such sample read an unbound texture.
        BuiltinTextures::Forget();
        BuiltinTextures::Create();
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
        RunLoop(s, kRenderPathForward, cull);
    }
    void RunLoop(Scene& s, int path, const std::function<void(CullingResults&)>& cull)
    {
        Camera& cam = *camera->component;
        cam.SetupRender(kRenderFlagSetupTargets);
        cam.Clear();
        CullingResults results;
        results.renderingPath = path;
        if (cull)
            cull(results);
        RenderLoopHolder holder;
        CreateRenderLoopContext(cam, *s.scene, holder);
        ExecuteRenderLoop(holder, path, results, nullptr, false);
        ReleaseRenderLoopContext(holder);
        device->FinishCommands();
    }
    // A target of the screen's size with depth and stencil, where depth decides
    // what shows; the caller destroys it.
    static RenderTexture* NewDepthTarget(int colorFormat = 0)
    {
        RenderTexture* target = MakeObject<RenderTexture>();
        RenderTextureDesc desc;
        desc.width = desc.height = kSize;
        desc.colorFormat = colorFormat;
        desc.depthFormat = 2;
        target->SetRenderTextureDesc(desc);
        target->Create();
        return target;
    }
    // Renders into `target` (with its own depth and stencil) through a path,
    // inside an isolated camera stack as a camera outside the frame's lists does.
    // `after` runs while the stack's temporaries still exist.
    void RenderInto(RenderTexture& target, Scene& s, int path, const std::function<void(CullingResults&)>& cull = nullptr,
        const std::function<void(CameraStackRenderState&)>& after = nullptr)
    {
        s.Finish();
        Camera& cam = *camera->component;
        const bool ownPool = GetTempBufferPool() == nullptr;
        if (ownPool)
            CreateTempBufferPool();
        cam.SetTargetTexture(&target);
        {
            CameraStackRenderScope scope(cam);
            RunLoop(s, path, cull);
            if (after)
                after(scope.GetState());
        }
        cam.SetTargetTexture(nullptr);
        if (ownPool)
            DestroyTempBufferPool();
    }
    // A render texture's level 0 as GL reads it back: RGBA bytes or floats.
    template<class T>
    static std::vector<T> ReadTarget(const RenderTexture& texture)
    {
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        const GLuint name = GLuint(uintptr_t(GetGfxDevice()->GetNativeTexturePointer(texture.GetTextureID())));
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<T> pixels(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, texture.GetDataWidth(), texture.GetDataHeight(), GL_RGBA, sizeof(T) == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT,
            pixels.data());
        glDeleteFramebuffers(1, &fb);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
        return pixels;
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
    static inline LoopDeviceGLES* s_Device = nullptr;
    static inline Shader* s_Color = nullptr;
    static inline Shader* s_Blend = nullptr;
    static inline Shader* s_Lit = nullptr;
    static inline Mesh* s_Cube = nullptr;
    LoopDeviceGLES* device = nullptr;
    Shader* color = nullptr;
    Shader* blend = nullptr;
    Shader* lit = nullptr;
    Mesh* cube = nullptr;
    std::unique_ptr<ComponentOnObject<Camera>> camera;
};

// A light's render data and its culled record, as light culling would make them.
struct TestLight
{
    SharedLightData data{ kMemBaseObject };
    ActiveLight active;
    TestLight(int type, float intensity, const Vector3f& position, int renderMode = kLightRenderModeAuto)
    {
        data.m_Type = type;
        data.m_Intensity = intensity;
        data.m_Range = 10;
        data.m_RenderMode = renderMode;
        data.m_LocalToWorld.SetTranslate(position);
        data.m_WorldToLocal.SetTranslate(position * -1.0f);
        data.Precalc();
        active.lightData = &data;
        active.type = type;
        active.renderMode = renderMode;
        active.luminance = data.GetLuminance();
        active.boundingSphere = Vector4f(position.x, position.y, position.z, data.m_Range);
        active.positionRange = active.boundingSphere;
        active.bounds = AABB(position, Vector3f(data.m_Range, data.m_Range, data.m_Range));
        active.onScreen = true;
        active.screenRects[0] = Rectf(0, 0, 1, 1); // the whole view: the additive pass scissors to it
        active.fade = 1;
    }
};
// A built-in shape whose second texture coordinates (the lightmap's) are its first.
inline Mesh* MakeShape(PrimitiveShape shape)
{
    Mesh* mesh = MakeObject<Mesh>();
    BuildPrimitiveMesh(*mesh, shape);
    std::vector<float> uvs(size_t(mesh->GetVertexCount()) * 2);
    mesh->GetChannelAsFloats(kChannelTexCoord0, 2, uvs.data());
    mesh->SetUVs(1, uvs.data(), 2, mesh->GetVertexCount());
    return mesh;
}

inline const ColorRGBAf kLightmapTexels[4] = { { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 1 }, { 1, 1, 1, 1 } };

// A 2 x 2 lightmap, point filtered: by default red at (0, 0), green at
// (1, 0), blue at (0, 1), white at (1, 1).
inline Texture2D* MakeLightmap(const ColorRGBAf (&texels)[4] = kLightmapTexels)
{
    Texture2D* t = Texture2D::CreateFromScript(2, 2, 4, false, true, nullptr);
    t->SetPixels(0, 0, 2, 2, 4, texels, 0, 0);
    t->GetSettingsForWriting().m_FilterMode = 0;
    t->ApplySettings();
    t->UploadTexture();
    return t;
}

// A point-filtered cube map of one colour per face (+x, -x, +y, -y, +z, -z).
inline Cubemap* MakeFaceCubemap(const ColorRGBAf (&faces)[6])
{
    Cubemap* cube = MakeObject<Cubemap>();
    EXPECT_TRUE(cube->InitTexture(1, 1, 4, 0, 6, 1, nullptr));
    for (int f = 0; f < 6; ++f)
        cube->SetPixels(0, 0, 1, 1, 1, &faces[f], 0, f);
    cube->GetSettingsForWriting().m_FilterMode = 0;
    cube->UploadTexture();
    return cube;
}
} // namespace looptest
