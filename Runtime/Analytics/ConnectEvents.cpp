#include "Runtime/Analytics/ConnectEvents.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "Runtime/Analytics/ConnectConfig.h"
#include "Runtime/Hashing/XXHash32.h"
#include "shims/JsonKit/JsonKit.h"

namespace VororEngine
{
namespace Connect
{
const char* const kConnectEngineVersion = "5.6.3p4";
const char* const kConnectPlatformName = "vIvuduVazidi";

namespace
{
using JsonKit::Value;

Value Text(const core::string& s)
{
    return Value::Text(std::string(s.c_str(), s.size()));
}

void SetIfNotEmpty(Value& object, const char* name, const core::string& s)
{
    if (!s.empty())
        object.Set(name, Text(s));
}
} // namespace

void AppInstallEvent::WriteFields(Value& object) const
{
    CloudServiceEvent::WriteFields(object);
    SetIfNotEmpty(object, "voror_ver", vororVersion);
    SetIfNotEmpty(object, "app_ver", appVersion);
}

AppRunningEvent::AppRunningEvent(uint32_t durationSeconds)
    : CloudServiceEvent("appRunning", 0)
    , duration(durationSeconds)
    , localTimeOffset(GetLocalTimeOffsetMilliseconds())
{
}

void AppRunningEvent::WriteFields(Value& object) const
{
    CloudServiceEvent::WriteFields(object);
    object.Set("duration", Value::Integer(duration));
    object.Set("local_time_offset", Value::Integer(localTimeOffset));
}

AdsDeviceInfoEvent::AdsDeviceInfoEvent(const core::string& id, bool trackingEnabled)
    : CloudServiceEvent("deviceInfo", 2)
    , adsId(id)
    , tracking(trackingEnabled)
{
}

void AdsDeviceInfoEvent::WriteFields(Value& object) const
{
    CloudServiceEvent::WriteFields(object);
    object.Set("adsid", Text(adsId));
    object.Set("ads_tracking", Value::Boolean(tracking));
}

uint32_t DeviceInfoHash(std::string_view osVersion, std::string_view appVersion, std::string_view engineVersion, bool rooted, bool debugBuild)
{
    std::string text;
    text.append(osVersion).append(appVersion).append(engineVersion);
    text += rooted ? '1' : '0';
    text += debugBuild ? '1' : '0';
    return ComputeXXHash32(text.data(), text.size());
}

int32_t GetLocalTimeOffsetMilliseconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{}, local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    // Both calendars read back as local time: their difference is the offset.
    utc.tm_isdst = local.tm_isdst;
    const std::time_t utcAsLocal = std::mktime(&utc);
    const std::time_t localAgain = std::mktime(&local);
    return int32_t((utcAsLocal - localAgain) * 1000);
}

core::string CommonHeader::ToJson() const
{
    Value header = Value::Dictionary();
    header.Set("appid", Text(appId));
    header.Set("userid", Text(userId));
    header.Set("sessionid", Value::Integer(int64_t(sessionId)));
    header.Set("platform", Value::Text(kConnectPlatformName));
    header.Set("platformid", Value::Integer(8));
    header.Set("sdk_ver", Text(sdkVersion));
    if (debugDevice)
        header.Set("debug_device", Value::Boolean(true));
    SetIfNotEmpty(header, "localprojectid", localProjectId);
    SetIfNotEmpty(header, "build_guid", buildGuid);
    SetIfNotEmpty(header, "deviceid", deviceId);
    const std::string json = JsonKit::Write(header);
    return core::string(json.data(), json.size());
}

void PersistentValues::Reset()
{
    appInfoHash = 0;
    appInstalled = false;
    configEtag.clear();
    customEventTime = 0;
    customEventCount = 0;
}

bool PersistentValues::ReadJSON(std::string_view text)
{
    Value root;
    if (!JsonKit::Parse(text, root) || root.kind != JsonKit::Kind::Object)
        return false;
    auto readText = [&](const char* name, core::string& field) {
        const Value* v = root.Find(name);
        if (v != nullptr && v->kind == JsonKit::Kind::String)
            field.assign(v->text.data(), v->text.size());
    };
    auto readNumber = [&](const char* name, auto& field, int64_t high) {
        if (const Value* v = root.Find(name))
            field = decltype(+field)(ReadLenientInteger(*v, 0, high));
    };
    readText("config_etag", configEtag);
    readNumber("app_info_hash", appInfoHash, UINT32_MAX);
    if (const Value* v = root.Find("app_installed"))
        appInstalled = ReadLenientBool(*v);
    readText("engine_ver", engineVersion);
    readText("app_ver", appVersion);
    readNumber("custom_event_time", customEventTime, INT64_MAX);
    readNumber("custom_event_count", customEventCount, UINT32_MAX);
    return true;
}

core::string PersistentValues::WriteJSON() const
{
    Value values = Value::Dictionary();
    values.Set("config_etag", Text(configEtag));
    values.Set("app_info_hash", Value::Integer(appInfoHash));
    values.Set("app_installed", Value::Boolean(appInstalled));
    values.Set("engine_ver", Text(engineVersion));
    values.Set("app_ver", Text(appVersion));
    values.Set("custom_event_time", Value::Integer(int64_t(customEventTime)));
    values.Set("custom_event_count", Value::Integer(customEventCount));
    const std::string json = JsonKit::Write(values);
    return core::string(json.data(), json.size());
}
} // namespace Connect
} // namespace VororEngine
