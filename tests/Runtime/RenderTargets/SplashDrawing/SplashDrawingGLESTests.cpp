// The splash drawn into a render texture on the software rasteriser.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/Splash.h"
#include "Runtime/RenderTargets/SplashDrawing/SplashDrawing.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

namespace
{
constexpr int64_t kUIDefaultLocalID = 20004;

void RegisterClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

class SplashDrawingTest : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        StartObjectModel(nullptr, &RegisterClasses);
        InitializeShaderData();
        SetGfxDevice(device.get());
        Shader* shader = LoadPackedBuiltinShader(kUIDefaultLocalID);
        ASSERT_NE(shader, nullptr);
        made.push_back(shader);
        target = MakeObject<RenderTexture>();
        target->SetWidth(8);
        target->SetHeight(8);
        made.push_back(target);
        ASSERT_TRUE(target->Create());
    }
    void TearDown() override
    {
        renderer.reset();
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            Object::DestroySingle(*it);
        made.clear();
        ShaderFX::ReleaseShaderPassState();
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }
    std::vector<uint8_t> DrawAt(Splash& splash, double now)
    {
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        const float black[4] = { 0, 0, 0, 1 };
        device->Clear(7, black, 1.0f, 0);
        EXPECT_TRUE(renderer->Draw(splash, now, 8, 8, false));
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID())));
        return ReadTexture(name, 8, 8);
    }
    std::unique_ptr<SplashRenderer> renderer = std::make_unique<SplashRenderer>();
    RenderTexture* target = nullptr;
    std::vector<Object*> made;
};
} // namespace

TEST_F(SplashDrawingTest, BackgroundShowsThenFadesOut)
{
    SplashSettings settings;
    settings.enabled = true;
    settings.showEngineLogo = false;
    settings.overlayOpacity = 0.0f;
    settings.backgroundColor = ColorRGBAf(1, 0, 0, 1);
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0.0);
    const std::vector<uint8_t> shown = DrawAt(splash, 0.5);
    EXPECT_EQ(shown[0], 255);
    EXPECT_EQ(shown[size_t(63) * 4], 255); // the whole screen
    splash.BeginFadeOut(1.0);
    const std::vector<uint8_t> half = DrawAt(splash, 1.125); // smoothstep(0.25) = 0.156
    EXPECT_NEAR(half[0], 255 * (1 - 0.15625), 3);
    const std::vector<uint8_t> gone = DrawAt(splash, 1.49);
    EXPECT_LE(gone[0], 1);
}
