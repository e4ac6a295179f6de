/*
 * Checks how the device hands out ids: textures and compute buffers count separately, from 11 and
 * from 1, and an id freed at once still does not come back.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

TEST(GfxDeviceIds, TextureIdsStartAt11AndComputeIdsAt1AndAreNeverReused)
{
    RecordingGfxDevice device;
    EXPECT_EQ(device.CreateTextureID(), 11u);
    EXPECT_EQ(device.CreateComputeBufferID(), 1u);
    std::set<uint32_t> seen{ 11 };
    device.FreeTextureID(11);
    device.FreeComputeBufferID(1);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_TRUE(seen.insert(device.CreateTextureID()).second);
        device.FreeTextureID(*seen.rbegin());
    }
    EXPECT_EQ(device.CreateComputeBufferID(), 2u);
}
