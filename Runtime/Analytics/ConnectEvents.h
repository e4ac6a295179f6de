// The connect client's standard events, the common header of all analytics
// traffic and the values kept between runs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Runtime/Analytics/CloudServiceEvent.h"
#include "Runtime/Core/String.h"

namespace VororEngine
{
namespace Connect
{
using CloudWebService::CloudServiceEvent;

extern const char* const kConnectEngineVersion; // "5.6.3p4"
extern const char* const kConnectPlatformName;

class AppStartEvent : public CloudServiceEvent
{
public:
    AppStartEvent() : CloudServiceEvent("appStart", 1) {}
};

class AppStopEvent : public CloudServiceEvent
{
public:
    AppStopEvent() : CloudServiceEvent("appStop", 1) {}
};

class AppInstallEvent : public CloudServiceEvent
{
public:
    AppInstallEvent() : CloudServiceEvent("appInstall", 1) {}
    void WriteFields(JsonKit::Writer& writer) const override;

    core::string vororVersion; // written when not empty
    core::string appVersion;   // written when not empty

protected:
    explicit AppInstallEvent(const char* name) : CloudServiceEvent(name, 1) {}
};

// Only the versions that changed are filled.
class AppUpdateEvent : public AppInstallEvent
{
public:
    AppUpdateEvent() : AppInstallEvent("appUpdate") {}
};

class AppRunningEvent : public CloudServiceEvent
{
public:
    explicit AppRunningEvent(uint32_t durationSeconds);
    void WriteFields(JsonKit::Writer& writer) const override;

    uint32_t duration;
    int32_t localTimeOffset;
};

// The advertising-identifier form of the device facts: "ts", "adsid" and
// "ads_tracking", nothing else.
class AdsDeviceInfoEvent : public CloudServiceEvent
{
public:
    AdsDeviceInfoEvent(const core::string& adsId, bool trackingEnabled);
    void WriteFields(JsonKit::Writer& writer) const override;

    core::string adsId;
    bool tracking;
};

// The device facts: the quick ones and their hash at construction, the rest
// read from the host by FillFromHost when the event is to be sent.
class DeviceInfoEvent : public CloudServiceEvent
{
public:
    DeviceInfoEvent(const core::string& osVersion, const core::string& appVersion, bool rooted, bool debugBuild);
    void FillFromHost();
    void WriteFields(JsonKit::Writer& writer) const override;

    core::string osVersion;
    core::string appVersion;
    bool rooted;
    bool debugBuild;
    std::vector<core::string> vrDevices; // written when not empty
    std::vector<core::string> buildTags; // written when not empty
    uint32_t deviceInfoHash;
    core::string model, deviceName, cpu;
    uint32_t cpuCount = 0, ram = 0, vram = 0;
    core::string screen;
    uint32_t dpi = 0;
    core::string language;
    uint32_t sensors = 0, flags = 0;
    core::string appName, appInstallMode, appInstallStore, appBuildVersion;
    int32_t gfxDeviceId = 0, gfxVendorId = 0;
    core::string gfxName, gfxVendor, gfxVersion, gfxDriver;
    uint32_t gfxShader = 0, gfxApi = 0, gfxTextureFormats = 0, gfxRenderTextureFormats = 0, gfxFlags = 0;
    int32_t maxTextureSize = 0;
    uint32_t copyTextureSupport = 0;
    int32_t maxCubemapSize = 0, renderTargetCount = 0;
};

// The version text without the driver text and the one character before it,
// when the driver text is found at position 2 or later.
core::string GraphicsVersionWithoutDriver(const core::string& version, const core::string& driver);

// The quick device facts' hash: xxHash32 of the os and app versions, the
// engine version and the two flags as digits.
uint32_t DeviceInfoHash(std::string_view osVersion, std::string_view appVersion, std::string_view engineVersion, bool rooted,
                        bool debugBuild);

// The current UTC calendar time read as local time minus the local time, in
// milliseconds: -7,200,000 two hours east of UTC.
int32_t GetLocalTimeOffsetMilliseconds();

struct CommonHeader
{
    core::string appId;
    core::string userId;
    uint64_t sessionId = 0;
    core::string sdkVersion;
    bool debugDevice = false;
    core::string localProjectId;
    core::string buildGuid;
    core::string deviceId;

    // The header as a JSON object's text, members in their fixed order.
    core::string ToJson() const;
};

// Kept between runs in the file "values" (or a preference).
struct PersistentValues
{
    core::string configEtag;
    core::string engineVersion;
    core::string appVersion;
    uint32_t appInfoHash = 0;
    bool appInstalled = false;
    uint64_t customEventTime = 0;
    uint32_t customEventCount = 0;

    // The versions stay.
    void Reset();
    // Members of the text's object by name; absent ones keep their value. A
    // text that is not a JSON object changes nothing (false).
    bool ReadJSON(std::string_view text);
    core::string WriteJSON() const;
};
} // namespace Connect
} // namespace VororEngine
