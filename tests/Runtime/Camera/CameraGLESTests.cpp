/*
 * Renders cameras through the camera registry into a GLES device and checks the pixels read back.
 * The fixture installs its device as the global one and sets the screen size, which has to happen
 * before a test renders. Tests only create and configure cameras; the registry call for display 0
 * finds them and draws.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

class CameraGLESTest : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        StartObjectModel();
        SetGfxDevice(device.get());
        SetCameraScreenSize(kSize, kSize);
    }
    void TearDown() override
    {
        // The global pointer was borrowed from the fixture's device, so it is cleared before the
        // base teardown.
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }
    const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) { return &pixels[(size_t(y) * kSize + size_t(x)) * 4]; }
};

TEST_F(CameraGLESTest, DefaultBackgroundIsCleared)
{
    ComponentOnObject<Camera> o;
    o.component->SetClearFlags(kCameraClearSolidColor);
    GetCameraRegistry().RenderCamerasForDisplay(0);
    const std::vector<uint8_t> pixels = ReadMain();
    static const int kPoints[][2] = { { 0, 0 }, { 63, 63 }, { 20, 40 } };
    for (const auto& at : kPoints)
    {
        const uint8_t* p = Pixel(pixels, at[0], at[1]);
        EXPECT_EQ(p[0], 49);
        EXPECT_EQ(p[1], 77);
        EXPECT_EQ(p[2], 121);
    }
}

TEST_F(CameraGLESTest, TwoCamerasSplitTheScreen)
{
    ComponentOnObject<Camera> left, right;
    left.component->SetClearFlags(kCameraClearSolidColor);
    left.component->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    left.component->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    right.component->SetClearFlags(kCameraClearSolidColor);
    right.component->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    right.component->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    // The higher depth draws the right camera second; each must stay inside its own viewport.
    right.component->SetDepth(1);
    GetCameraRegistry().RenderCamerasForDisplay(0);
    const std::vector<uint8_t> pixels = ReadMain();
    for (int y : { 0, 31, 63 })
    {
        // The halves meet between columns 31 and 32, so both sides of the seam are sampled.
        for (int x : { 0, 31 })
            EXPECT_EQ(Pixel(pixels, x, y)[0], 255) << x << "," << y;
        for (int x : { 32, 63 })
        {
            EXPECT_EQ(Pixel(pixels, x, y)[0], 0) << x << "," << y;
            EXPECT_EQ(Pixel(pixels, x, y)[2], 255) << x << "," << y;
        }
    }
}
