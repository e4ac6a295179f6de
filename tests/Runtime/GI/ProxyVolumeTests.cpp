/*
 * Drives proxy volumes through a ProxyVolumeManager on a recording graphics device, and separately
 * checks the rules that turn sizes and densities into resolutions. Each fixture test registers its
 * volume and calls Update once per simulated frame; the refill counter then tells whether the
 * volume was refreshed, and the manager's record tells which texture it points at. The device, the
 * graphics settings and the probe override are global state, which the fixture installs before
 * each test and takes out again afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/ProbeSetLookups.h"
#include "Runtime/GI/ProxyVolumes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

// The attribute keeps this otherwise unreferenced array in the object file, and with it the
// references to both registrars, so that a linker drawing on static libraries can't leave them
// out.
[[gnu::used]] static ModuleClassRegistrar* const kProxyRegistrars[] = { &gTextureClasses, &gCameraClasses };

namespace
{
constexpr int kProxyCapableRenderer = 2;

class ProxyVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        device = std::make_unique<RecordingGfxDevice>(kProxyCapableRenderer);
        SetGfxDevice(device.get());
        graphics = MakeObject<GraphicsSettings>();
        graphics->GetTierSettings(0).enableLPPV = true;
        SetManagerInTable(kGraphicsSettingsIndex, graphics);
        probes.probeCount = 8;
        SetSceneLightProbesOverride(&probes);
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, volume before manager, so the volume is taken
        // out of the manager while both still exist.
        manager.Unregister(volume);
        SetSceneLightProbesOverride(nullptr);
        SetManagerInTable(kGraphicsSettingsIndex, nullptr);
        Object::DestroySingle(graphics);
        SetGfxDevice(nullptr);
    }
    std::unique_ptr<RecordingGfxDevice> device;
    GraphicsSettings* graphics = nullptr;
    GILightProbeSource probes;
    ProxyVolumeManager manager;
    ProxyVolume volume;
};
} // namespace

TEST(ProxyVolumeResolution, AutomaticAndCustomRules)
{
    EXPECT_EQ(ProxyVolumeAutomaticResolution(10, 0.3f), 4) << "3 rounds to 4";
    // 1.5 * 0.3 is 0.45, which would round to no probe at all; the result is held at 1 or more.
    EXPECT_EQ(ProxyVolumeAutomaticResolution(1.5f, 0.3f), 1);
    EXPECT_EQ(ProxyVolumeAutomaticResolution(10, 0.6f), 8) << "6 lies as near 4 as 8: the larger";
    EXPECT_EQ(ProxyVolumeAutomaticResolution(10, 0.5f), 4) << "5 is nearer 4";
    EXPECT_EQ(ProxyVolumeAutomaticResolution(1000, 5.0f), 32) << "density clamped to 1, then at most 32";
    EXPECT_EQ(ProxyVolumeCustomResolution(64), 32);
    EXPECT_EQ(ProxyVolumeCustomResolution(1), 1);
    EXPECT_EQ(ProxyVolumeCustomResolution(-3), 1);
}

TEST_F(ProxyVolumeTest, OnlyDevicesWithTheRendererCodeRefresh)
{
    EXPECT_TRUE(ProxyVolumesSupported(*device));
    RecordingGfxDevice gles(kGfxRendererOpenGLES3x);
    EXPECT_FALSE(ProxyVolumesSupported(gles));

    volume.refreshMode = 1;
    volume.resolutionMode = 1;
    volume.customResolution[0] = 2;
    volume.customResolution[1] = 3;
    volume.customResolution[2] = 64;
    manager.Register(volume);
    manager.Update();
    ASSERT_TRUE(manager.IsEnabled());
    ASSERT_NE(volume.textures[0], nullptr);
    // An x resolution of 2 gives a texture 8 wide, while y keeps its 3 and z is cut from 64 to 32.
    EXPECT_EQ(volume.textures[0]->GetDataWidth(), 8);
    EXPECT_EQ(volume.textures[0]->GetDataHeight(), 3);
    EXPECT_EQ(volume.textures[0]->GetDepth(), 32);
    EXPECT_STREQ(volume.textures[0]->GetName(), "LPPV_SHCoefficients");
    ASSERT_EQ(manager.Records().size(), 1u);
    // Copied by value, because the next Update changes the record in place.
    const ProxyVolumeRecord first = manager.Records()[0];
    // The figures follow from a box of size 1: 2 / (2 - 1) = 2 for x and 3 / (3 - 1) = 1.5 for y.
    EXPECT_FLOAT_EQ(first.boxSize.x, 2.0f) << "widened by n / (n - 1)";
    EXPECT_FLOAT_EQ(first.boxSize.y, 1.5f);
    manager.Update();
    EXPECT_NE(manager.Records()[0].textureID, first.textureID) << "refreshed every frame into the other texture";
    // The third refresh comes back to the first texture, so two textures take turns.
    manager.Update();
    EXPECT_EQ(manager.Records()[0].textureID, first.textureID);
    EXPECT_EQ(volume.refills, 3);
}

TEST_F(ProxyVolumeTest, WithTheTierSwitchedOffNothingIsRefreshed)
{
    volume.refreshMode = 1;
    manager.Register(volume);
    manager.Update();
    const int32_t texture = manager.Records()[0].textureID;
    graphics->GetTierSettings(0).enableLPPV = false;
    manager.Update();
    manager.Update();
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_EQ(volume.refills, 1);
    EXPECT_EQ(manager.Records()[0].textureID, texture) << "the record keeps its last texture";

    // Registered second, hence record 1. It is local to this test, so it must be unregistered
    // before it goes out of scope.
    ProxyVolume never;
    manager.Register(never);
    manager.Update();
    EXPECT_EQ(manager.Records()[1].textureID, BuiltinTextures::GetDefaultTextureID(3)) << "the default record";
    manager.Unregister(never);
}

TEST_F(ProxyVolumeTest, OnDemandVolumesRefillOnlyWhenDirty)
{
    volume.refreshMode = 0;
    manager.Register(volume);
    manager.Update();
    manager.Update();
    EXPECT_EQ(volume.refills, 1);
    manager.MarkOnDemandVolumesDirty();
    manager.Update();
    EXPECT_EQ(volume.refills, 2);
}
