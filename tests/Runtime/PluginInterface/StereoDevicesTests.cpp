// The stereo devices plug-ins announce: found under their identifier, kept
// only when the build enables them, one per name whatever its letter case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/PluginInterface/StereoDevices.h"

namespace
{
// Spelt in mixed case on purpose: the tests register other spellings, which match only if case is
// ignored.
std::vector<std::string> EnabledDevices() { return {"Cardboard", "daydream"}; }

StereoDeviceDescriptor Descriptor(const char* name, char filler)
{
    StereoDeviceDescriptor d;
    // The filler goes in before the name, so the bytes behind the terminator differ between
    // descriptors. The name and its terminator must fit in the record.
    std::memset(d.bytes, filler, sizeof(d.bytes));
    std::strcpy(d.bytes, name);
    return d;
}

class StereoDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunStaticInitializers();
        SetEnabledStereoDeviceSource(&EnabledDevices);
        // The device list outlives a test, so it is emptied both here and in TearDown.
        ClearRegisteredStereoDevices();
        devices = static_cast<IPluginStereoDevices*>(GetPluginInterfaceRegistry()->FindInterface(kPluginStereoDevicesGUID));
        ASSERT_NE(devices, nullptr);
    }
    void TearDown() override
    {
        SetEnabledStereoDeviceSource(nullptr);
        ClearRegisteredStereoDevices();
    }
    IPluginStereoDevices* devices = nullptr;
};

TEST_F(StereoDevicesTest, OnlyEnabledDevicesOnePerNameWhateverItsCase)
{
    // Traced: cardboard is kept, Oculus is dropped as not enabled, DayDream is kept, then
    // CARDBOARD takes the place of cardboard at the end of the list.
    const StereoDeviceDescriptor cases[] = {
        Descriptor("cardboard", 'a'), Descriptor("Oculus", 'b'), Descriptor("DayDream", 'c'), Descriptor("CARDBOARD", 'd')};
    for (const StereoDeviceDescriptor& d : cases)
        devices->RegisterStereoDevice(&d);
    const std::vector<StereoDeviceDescriptor>& kept = GetRegisteredStereoDevices();
    ASSERT_EQ(kept.size(), 2u);
    // The later cardboard replaced the earlier one, moving behind daydream; the bytes are copied whole.
    EXPECT_STREQ(kept[0].bytes, "DayDream");
    EXPECT_STREQ(kept[1].bytes, "CARDBOARD");
    // Covers the 'd' filler behind the terminator as well, which copying only the string would
    // lose.
    EXPECT_EQ(std::memcmp(&kept[1], &cases[3], sizeof(StereoDeviceDescriptor)), 0);
    EXPECT_EQ(devices->QueryStereoDevice(), 0);
}

TEST_F(StereoDevicesTest, ANameWithoutItsEndIsBoundedByTheRecord)
{
    // Every byte is 'x', so no terminator exists inside the record and the name's length has to be
    // limited by the record's size. Neither this entry nor the null one is kept.
    StereoDeviceDescriptor unended;
    std::memset(unended.bytes, 'x', sizeof(unended.bytes));
    devices->RegisterStereoDevice(&unended);
    devices->RegisterStereoDevice(nullptr);
    EXPECT_TRUE(GetRegisteredStereoDevices().empty());
}
} // namespace
