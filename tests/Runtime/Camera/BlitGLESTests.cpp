// Blits drawn on the software rasteriser with the built-in copy shader.

#include <gtest/gtest.h>

#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

namespace
{
void RegisterBlitClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

class BlitGLESTest : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        StartObjectModel(nullptr, &RegisterBlitClasses);
        InitializeShaderData();
        SetGfxDevice(device.get());
        Shader* shader = LoadPackedBuiltinShader(kBlitCopyLocalID);
        ASSERT_NE(shader, nullptr);
        made.push_back(shader);
    }
    void TearDown() override
    {
        ImageBlit::ForgetCachedMaterials();
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            Object::DestroySingle(*it);
        made.clear();
        ShaderFX::ReleaseShaderPassState();
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }
    template<class T>
    T* Keep(T* object)
    {
        made.push_back(object);
        return object;
    }
    std::vector<Object*> made;
};
} // namespace

TEST_F(BlitGLESTest, PointFilteredCopyKeepsEveryQuadrant)
{
    const ColorRGBAf texels[4] = { ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1) };
    Texture2D* source = Keep(Texture2D::CreateFromScript(2, 2, 4, false, true, nullptr));
    ASSERT_NE(source, nullptr);
    source->SetPixels(0, 0, 2, 2, 4, texels, 0, 0);
    source->Apply(false, false);
    source->SetFilterMode(0);

    RenderTexture* target = Keep(MakeObject<RenderTexture>());
    target->SetWidth(2);
    target->SetHeight(2);
    ASSERT_TRUE(target->Create());

    Material* copy = ImageBlit::GetBlitCopyMaterial(false);
    ASSERT_NE(copy, nullptr);
    Keep(copy);
    ImageBlit::BlitCopy(source, target);

    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID())));
    ASSERT_NE(name, 0u);
    const std::vector<uint8_t> pixels = ReadTexture(name, 2, 2);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixels[size_t(i) * 4 + 0], uint8_t(texels[i].r * 255));
        EXPECT_EQ(pixels[size_t(i) * 4 + 1], uint8_t(texels[i].g * 255));
        EXPECT_EQ(pixels[size_t(i) * 4 + 2], uint8_t(texels[i].b * 255));
    }
}
