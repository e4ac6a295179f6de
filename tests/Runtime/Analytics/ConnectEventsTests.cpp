// The connect client's standard events as they go out, the common header,
// the local time offset, and the values kept between runs (stored text read
// leniently; damaged text changes nothing).
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"
#include "Runtime/Analytics/ConnectEvents.h"
#include "shims/JsonKit/JsonKit.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/ScopedEnvironment.h"

using namespace VororEngine::Connect;
using VororEngine::CloudWebService::CloudServiceEvent;

namespace
{
// The prefix is fixed and the version defaults to 1, so the lines expected below start with
// "analytics." and carry ".v1" after the event's name.
std::string Line(const CloudServiceEvent& event, uint32_t version = 1)
{
    core::string text;
    CloudServiceEvent::ToJson(event, text, version, "analytics");
    return std::string(text.c_str(), text.size());
}

TEST(ConnectEvents, TheStandardEventsAsTheyGoOut)
{
    // The timestamps 5 to 9 differ from event to event, so a line made from the wrong one would
    // not match. The stop event has none set and shows 0.
    AppStartEvent start;
    start.SetTimestamp(5);
    AppInstallEvent install;
    install.SetTimestamp(6);
    install.vororVersion = kConnectEngineVersion;
    install.appVersion = "1.2";
    AppUpdateEvent update;
    update.SetTimestamp(7);
    update.appVersion = "1.3";
    AppRunningEvent running(42);
    running.SetTimestamp(8);
    // A negative value, as for a zone east of UTC, checks that the sign survives into the text.
    running.localTimeOffset = -7200000;
    AdsDeviceInfoEvent ads("abc-123", true);
    ads.SetTimestamp(9);
    const struct
    {
        // A reference, because copying into a CloudServiceEvent would cut off the derived part and
        // its WriteFields. The temporary AppStopEvent lives as long as the array, since it is
        // bound while the aggregate is being initialized.
        const CloudServiceEvent& event;
        int32_t flags;
        const char* line;
    } cases[] = {
        {start, 1, R"({"type":"analytics.appStart.v1","msg":{"ts":5}})"},
        {AppStopEvent(), 1, R"({"type":"analytics.appStop.v1","msg":{"ts":0}})"},
        {install, 1, R"({"type":"analytics.appInstall.v1","msg":{"ts":6,"voror_ver":"5.6.3p4","app_ver":"1.2"}})"},
        {update, 1, R"({"type":"analytics.appUpdate.v1","msg":{"ts":7,"app_ver":"1.3"}})"},
        {running, 0, R"({"type":"analytics.appRunning.v1","msg":{"ts":8,"duration":42,"local_time_offset":-7200000}})"},
        {ads, 2, R"({"type":"analytics.deviceInfo.v1","msg":{"ts":9,"adsid":"abc-123","ads_tracking":true}})"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Line(c.event), c.line);
        EXPECT_EQ(c.event.GetDispatchFlags(), c.flags) << c.line;
    }
}

TEST(ConnectEvents, TheLocalTimeOffsetIsNegativeEastOfUtc)
{
    // In a TZ text the sign counts westward, so "XST-2" is two hours ahead of UTC. The offset
    // keeps that sign: -2 hours are -7200000 ms, and -5:30 is -(5 * 3600 + 30 * 60) * 1000 =
    // -19800000.
    const struct
    {
        const char* zone;
        int32_t offset;
    } cases[] = {{"UTC0", 0}, {"XST-2", -7200000}, {"YST+3", 10800000}, {"ZST-5:30", -19800000}};
    for (const auto& c : cases)
    {
        testsupport::ScopedEnvironment tz("TZ", c.zone);
        // Makes the C library read the changed TZ; otherwise it could go on using the zone it had
        // loaded before.
        tzset();
        EXPECT_EQ(GetLocalTimeOffsetMilliseconds(), c.offset) << c.zone;
    }
    // The last scoped value is gone by now, but the C library still holds its zone until it is
    // told to read TZ again.
    tzset();
}

TEST(ConnectEvents, TheCommonHeaderKeepsItsOrderAndLeavesOutEmptyMembers)
{
    CommonHeader header;
    header.appId = "local.0123";
    header.userId = "u";
    // Far above 2^53, so an id that passed through a double would be rounded and its last digits
    // would differ.
    header.sessionId = 0x7FFFFFFF12345678ull;
    header.sdkVersion = "u5.6.3p4";
    EXPECT_EQ(std::string(header.ToJson().c_str()),
              R"({"appid":"local.0123","userid":"u","sessionid":9223372032865228408,"platform":"vIvuduVazidi","platformid":8,"sdk_ver":"u5.6.3p4"})");
    // Until now this flag was false and the three texts below were empty, and the header left all
    // four out.
    header.debugDevice = true;
    header.localProjectId = "l";
    header.buildGuid = "b";
    header.deviceId = "d";
    const std::string full = header.ToJson().c_str();
    // The searched text includes the closing brace, so it proves that these members follow
    // "sdk_ver" in this order and that nothing comes after them.
    EXPECT_NE(full.find(R"("sdk_ver":"u5.6.3p4","debug_device":true,"localprojectid":"l","build_guid":"b","deviceid":"d"})"), std::string::npos);
}

TEST(ConnectEvents, TheDeviceHashTakesEveryQuickFact)
{
    // The three calls that follow change one argument each, so a hash that ignored that argument
    // would still equal this one.
    const uint32_t base = DeviceInfoHash("17.1", "1.2", kConnectEngineVersion, false, false);
    EXPECT_NE(DeviceInfoHash("17.1", "1.3", kConnectEngineVersion, false, false), base);
    EXPECT_NE(DeviceInfoHash("17.1", "1.2", kConnectEngineVersion, true, false), base);
    EXPECT_NE(DeviceInfoHash("17.1", "1.2", kConnectEngineVersion, false, true), base);
    // The same facts have to give the same hash, or an unchanged device would look like a changed
    // one.
    EXPECT_EQ(DeviceInfoHash("17.1", "1.2", kConnectEngineVersion, false, false), base);
}

TEST(PersistentValues, StoredTextIsReadByNameAndLeniently)
{
    PersistentValues values;
    // Not named in the text that is read next, so it must come through unchanged.
    values.engineVersion = "4.0";
    ASSERT_TRUE(values.ReadJSON(R"({"app_installed":true})"));
    EXPECT_TRUE(values.appInstalled);
    EXPECT_EQ(values.appInfoHash, 0u);
    EXPECT_EQ(values.engineVersion, "4.0");
    // Text is accepted where a switch or a number is expected: "TRUE" gives true and "12" gives
    // 12. A list is no number, and the count becomes 0.
    ASSERT_TRUE(values.ReadJSON(R"({"app_installed":"TRUE","app_info_hash":"12","custom_event_count":[1],"config_etag":"e"})"));
    EXPECT_TRUE(values.appInstalled);
    EXPECT_EQ(values.appInfoHash, 12u);
    EXPECT_EQ(values.customEventCount, 0u);
    values.customEventTime = 1700000000123ull;
    PersistentValues again;
    // Reading back what was written and writing it again must give the same text, which compares
    // all stored members at once.
    ASSERT_TRUE(again.ReadJSON(std::string(values.WriteJSON().c_str())));
    EXPECT_EQ(std::string(again.WriteJSON().c_str()), std::string(values.WriteJSON().c_str()));
    // An empty "app_ver" is written here, whereas the common header leaves empty members out.
    EXPECT_EQ(std::string(values.WriteJSON().c_str()),
              R"({"config_etag":"e","app_info_hash":12,"app_installed":true,"engine_ver":"4.0","app_ver":"","custom_event_time":1700000000123,"custom_event_count":0})");
    // Clears the install state and the config tag but keeps the engine version, so it is not the
    // same as starting from a new object.
    values.Reset();
    EXPECT_FALSE(values.appInstalled);
    EXPECT_EQ(values.configEtag, "");
    EXPECT_EQ(values.engineVersion, "4.0");
}

TEST(PersistentValues, DamagedStoredTextNeverCrashesAndUnreadableTextChangesNothing)
{
    // The tag contains escaped quotes, and the hash is too large for a signed 32-bit number, so
    // damage also lands next to these harder values.
    const std::string stored =
        R"({"config_etag":"\"x\"","app_info_hash":3735928559,"app_installed":true,"engine_ver":"5.6.3p4","app_ver":"1.0","custom_event_time":17,"custom_event_count":2})";
    testsupport::ForEachDamagedText(stored, "{}[]:,\"0123456789-.etruafls\\", "VR_ANALYTICS_FUZZ_RUNS", 2000, 0x7A15u, [](const std::string& damaged) {
        PersistentValues values;
        // Neither the default nor the stored "1.0", so it can remain only if a refused text left
        // the values alone.
        values.appVersion = "kept";
        if (!values.ReadJSON(damaged))
        {
            EXPECT_EQ(values.appVersion, "kept");
        }
        (void)values.WriteJSON();
    });
}
} // namespace

TEST(DeviceInfoEvent, TheFullFormFromTheHostInItsOrder)
{
    DeviceInfoEvent event("Linux 6.1", "1.2", false, true);
    // The constructor already computes the hash from its own arguments and the engine version,
    // before anything is asked of the host.
    EXPECT_EQ(event.deviceInfoHash, DeviceInfoHash("Linux 6.1", "1.2", kConnectEngineVersion, false, true));
    // Has to run before ToJson, since it supplies the members that the constructor arguments do
    // not.
    event.FillFromHost();
    event.SetTimestamp(5);
    core::string text;
    VororEngine::CloudWebService::CloudServiceEvent::ToJson(event, text, 1, "analytics");
    JsonKit::Value root;
    // Stops the test here if the line is not valid JSON, as the lookups below would have nothing
    // to work on.
    ASSERT_TRUE(JsonKit::Parse(std::string_view(text.c_str(), text.size()), root)) << text.c_str();
    const JsonKit::Value* msg = root.Find("msg");
    ASSERT_NE(msg, nullptr);
    // Collected in the order of the text, so the comparison covers the order of the members as
    // well as their presence.
    std::vector<std::string> names;
    for (const JsonKit::Member& member : msg->members)
        names.push_back(member.name);
    // No build settings here: no VR devices or build tags.
    const std::vector<std::string> expected = {"ts", "os_ver", "app_ver", "rooted_jailbroken", "debug_build", "device_info_hash",
        "make", "model", "device_name", "cpu", "cpu_count", "cpu_freq", "ram", "vram", "screen", "dpi", "lang", "sensors", "flags",
        "app_name", "app_install_mode", "app_install_store", "app_build_ver", "gfx_device_id", "gfx_device_vendor_id", "gfx_name",
        "gfx_vendor", "gfx_ver", "gfx_driver", "gfx_shader", "gfx_api", "gfx_tex", "gfx_rt", "gfx_flags", "max_texture_size",
        "copy_texture_support", "max_cubemap_size", "render_target_count"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(msg->Find("make")->text, "vIvuduVazidi");
    EXPECT_EQ(msg->Find("cpu_freq")->integer, 0);
    EXPECT_GT(msg->Find("cpu_count")->integer, 0);
    EXPECT_FALSE(msg->Find("cpu")->text.empty());
    // Bits that are always set.
    EXPECT_EQ(msg->Find("sensors")->integer & 0x86, 0x86);
    // The mask is bits 6, 11, 30 and 31. The cast keeps the low 32 bits, so the check works
    // whether bit 31 was written as part of a positive or a negative number.
    EXPECT_EQ(uint32_t(msg->Find("flags")->integer) & 0xC0000840u, 0xC0000840u);
    EXPECT_EQ(msg->Find("gfx_tex")->integer & 1, 1);
    // 0x4001 is bits 0 and 14.
    EXPECT_EQ(msg->Find("gfx_flags")->integer & 0x4001, 0x4001);
}

TEST(DeviceInfoEvent, TheSensorBitsFollowTheDevicesTheHostFound)
{
    // Bits 1, 2 and 7 always; 4 for the view's touches, every finger taken;
    // 3 never: no compass here.
    const struct
    {
        // The base value 0x96 is bits 1, 2, 4 and 7: 2 + 4 + 16 + 128 = 150. A gyroscope adds bit
        // 0 and gives 0x97, touch pressure adds bit 6 and gives 0xD6, and both together give 0xD7.
        bool gyroscope, pressure;
        int64_t sensors;
    } cases[] = {
        {false, false, 0x96},
        {true, false, 0x97},
        {false, true, 0xD6},
        {true, true, 0xD7},
    };
    for (const auto& c : cases)
    {
        // Both settings come before FillFromHost, which turns the host's state at that moment into
        // the bits.
        HostSetGyroAvailable(c.gyroscope);
        SetTouchForceAvailable(c.pressure);
        DeviceInfoEvent event("Linux 6.1", "1.2", false, true);
        event.FillFromHost();
        EXPECT_EQ(event.sensors, c.sensors) << "gyroscope " << c.gyroscope << ", pressure " << c.pressure;
    }
    // The two settings belong to the process and not to the event, so they are put back to false
    // for the tests that run after this one.
    HostSetGyroAvailable(false);
    SetTouchForceAvailable(false);
}

TEST(DeviceInfoEvent, TheVersionTextLosesTheDriverTextAndTheCharacterBeforeIt)
{
    // The text is cut one character before the driver's name, but only where that name starts at
    // position 2 or later. In the first case it starts at 14, so the 13 characters of "OpenGL ES
    // 3.2" remain and the space goes too. A driver text that does not occur changes nothing.
    const struct
    {
        const char* version;
        const char* driver;
        const char* result;
    } cases[] = {
        {"OpenGL ES 3.2 Mesa 23.2", "Mesa 23.2", "OpenGL ES 3.2"},
        {"Mesa OpenGL", "Mesa", "Mesa OpenGL"}, // at position 0: kept
        {"X Mesa", "Mesa", "X"},                // at position 2: the one before it goes too
        {"XMesa", "Mesa", "XMesa"},             // at position 1: kept
        {"3.0", "", "3.0"},
        {"3.0", "none", "3.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(GraphicsVersionWithoutDriver(c.version, c.driver).c_str()), c.result) << c.version;
}
