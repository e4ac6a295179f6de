#include "Runtime/Analytics/ConnectEvents.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <ctime>
#include <string>

#include "Classes/Voror/ApplicationRecords.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"
#include "Runtime/Analytics/ConnectConfig.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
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

void AppInstallEvent::WriteFields(JsonKit::Writer& writer) const
{
    CloudServiceEvent::WriteFields(writer);
    if (!vororVersion.empty())
        WriteText(writer, "voror_ver", vororVersion);
    if (!appVersion.empty())
        WriteText(writer, "app_ver", appVersion);
}

AppRunningEvent::AppRunningEvent(uint32_t durationSeconds)
    : CloudServiceEvent("appRunning", 0)
    , duration(durationSeconds)
    , localTimeOffset(GetLocalTimeOffsetMilliseconds())
{
}

void AppRunningEvent::WriteFields(JsonKit::Writer& writer) const
{
    CloudServiceEvent::WriteFields(writer);
    writer.IntegerMember("duration", duration);
    writer.IntegerMember("local_time_offset", localTimeOffset);
}

AdsDeviceInfoEvent::AdsDeviceInfoEvent(const core::string& id, bool trackingEnabled)
    : CloudServiceEvent("deviceInfo", 2)
    , adsId(id)
    , tracking(trackingEnabled)
{
}

void AdsDeviceInfoEvent::WriteFields(JsonKit::Writer& writer) const
{
    CloudServiceEvent::WriteFields(writer);
    WriteText(writer, "adsid", adsId);
    writer.BooleanMember("ads_tracking", tracking);
}

DeviceInfoEvent::DeviceInfoEvent(const core::string& os, const core::string& app, bool rootedFlag, bool debugFlag)
    : CloudServiceEvent("deviceInfo", 2)
    , osVersion(os)
    , appVersion(app)
    , rooted(rootedFlag)
    , debugBuild(debugFlag)
    , deviceInfoHash(DeviceInfoHash(std::string_view(os.c_str(), os.size()), std::string_view(app.c_str(), app.size()),
                                    kConnectEngineVersion, rootedFlag, debugFlag))
{
}

core::string GraphicsVersionWithoutDriver(const core::string& version, const core::string& driver)
{
    const std::string text(version.c_str(), version.size());
    const size_t at = driver.empty() ? std::string::npos : text.find(driver.c_str());
    if (at == std::string::npos || at < 2)
        return version;
    std::string cut = text;
    cut.erase(at - 1, driver.size() + 1);
    return core::string(cut.data(), cut.size());
}

namespace
{
uint32_t BitsFromTable(const bool* table, size_t tableSize, const int* formats, size_t count)
{
    uint32_t bits = 1; // bit 0 always
    for (size_t i = 0; i < count; ++i)
        if (formats[i] >= 0 && size_t(formats[i]) < tableSize && table[formats[i]])
            bits |= 1u << (i + 1);
    return bits;
}

const char* InstallModeName(int32_t mode)
{
    static const char* const kNames[] = {"store", "dev_release", "adhoc", "enterprise", "editor"};
    return mode >= 1 && mode <= 5 ? kNames[mode - 1] : "";
}

core::string FromStd(const std::string& s)
{
    return core::string(s.data(), s.size());
}
} // namespace

void DeviceInfoEvent::FillFromHost()
{
    if (const BuildSettings* build = GetBuildSettingsPtr())
    {
        vrDevices = build->enabledVRDevices;
        buildTags = build->buildTags;
        appBuildVersion = build->m_Version;
    }
    model = HostDeviceModel();
    deviceName = HostDeviceName();
    const char* processor = SystemInfoGetProcessorType();
    cpu = processor != nullptr && *processor != 0 ? processor : "UNKNOWN";
    cpuCount = uint32_t(HostGetProcessorCount());
    ram = uint32_t(GetPhysicalMemoryMB());
    // The graphics facts have no memory size here: the host's estimate stands in.
    vram = uint32_t(GetGraphicsMemoryMB());
    if (ScreenManager* screenManager = GetScreenManagerPtr())
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%u x %u", unsigned(screenManager->GetWidth()), unsigned(screenManager->GetHeight()));
        screen = text;
        dpi = uint32_t(screenManager->GetDPI());
    }
    else
        screen = "0 x 0";
    const char* languageTag = HostSystemLanguage();
    language = languageTag ? languageTag : "";
    // Bit 4: the view takes every finger the window reports.
    sensors = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 7);
    if (HostIsGyroAvailable())
        sensors |= 1u << 0;
    if (HostHeadingAvailable())
        sensors |= 1u << 3;
    if (model.size() >= 6 && std::string_view(model.c_str(), 6) == "iPhone")
        sensors |= 1u << 5;
    if (InputGetTouchPressureSupported())
        sensors |= 1u << 6;
    const GraphicsCaps& caps = GetGraphicsCaps();
    flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    if (caps.hasComputeShaders)
        flags |= 1u << 24;
    if (caps.hasInstancing)
        flags |= 1u << 25;
    if (ApplicationInfo* info = GetApplicationInfo())
    {
        appName = info->GetIdentifier();
        appInstallMode = InstallModeName(info->GetInstallMode());
        appInstallStore = info->GetInstallerName();
    }
    gfxName = FromStd(caps.deviceName);
    gfxVendor = FromStd(caps.vendorString);
    gfxDriver = FromStd(caps.driverVersionString);
    gfxVersion = GraphicsVersionWithoutDriver(FromStd(caps.versionString), gfxDriver);
    gfxShader = uint32_t(caps.shaderLevel);
    gfxApi = IsGfxDevice() ? uint32_t(GetGfxDeviceRef().GetRenderer()) : 0;
    static const int kTextureFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    gfxTextureFormats = BitsFromTable(caps.supportsTextureFormat, std::size(caps.supportsTextureFormat), kTextureFormats,
                                      std::size(kTextureFormats));
    static const int kRenderTextureFormats[] = {1, 3, 2, 11, 8, 14, 13};
    gfxRenderTextureFormats = BitsFromTable(caps.supportsRenderTextureFormat, std::size(caps.supportsRenderTextureFormat),
                                            kRenderTextureFormats, std::size(kRenderTextureFormats));
    if (caps.hasRenderTextureMips)
        gfxRenderTextureFormats |= 1u << 8;
    // Bits 0 and 14 always; the others one capability each, in a fixed order.
    const bool capabilities[] = {caps.hasInstancing, caps.hasComputeShaders, caps.has3DTexture, caps.has2DArrayTexture,
        caps.hasCubeArrayTexture, caps.hasRenderToCubemap, caps.hasShadowSamplers, caps.hasSRGBReadWrite,
        caps.hasDepthRenderTextures, caps.hasMultisampledRenderTextures, caps.hasSparseTextures != 0, caps.npot == 2,
        caps.hasGPUSkinning, caps.hasLinearRendering, caps.hasDeferredShading, caps.hasIndirectArguments,
        caps.hasSamplerObjects, caps.hasAnisoFilter, caps.hasFloatFilter, caps.hasHalfFilter, caps.hasPartialMipChains};
    gfxFlags = (1u << 0) | (1u << 14);
    int bit = 1;
    for (bool capability : capabilities)
    {
        if (bit == 14)
            ++bit;
        if (capability)
            gfxFlags |= 1u << bit;
        ++bit;
    }
    maxTextureSize = caps.maxTextureSize;
    copyTextureSupport = uint32_t(caps.copyTextureSupport);
    maxCubemapSize = caps.maxCubeMapSize;
    renderTargetCount = caps.maxMRTs;
}

void DeviceInfoEvent::WriteFields(JsonKit::Writer& writer) const
{
    CloudServiceEvent::WriteFields(writer);
    WriteText(writer, "os_ver", osVersion);
    WriteText(writer, "app_ver", appVersion);
    writer.BooleanMember("rooted_jailbroken", rooted);
    writer.BooleanMember("debug_build", debugBuild);
    const std::pair<const char*, const std::vector<core::string>*> lists[] = {{"vr_devices", &vrDevices}, {"build_tags", &buildTags}};
    for (const auto& [name, list] : lists)
    {
        if (list->empty())
            continue;
        writer.Key(name);
        writer.StartList();
        for (const core::string& item : *list)
            writer.Text(std::string_view(item.c_str(), item.size()));
        writer.EndList();
    }
    writer.IntegerMember("device_info_hash", deviceInfoHash);
    writer.TextMember("make", kConnectPlatformName);
    WriteText(writer, "model", model);
    WriteText(writer, "device_name", deviceName);
    WriteText(writer, "cpu", cpu);
    writer.IntegerMember("cpu_count", cpuCount);
    writer.IntegerMember("cpu_freq", 0);
    writer.IntegerMember("ram", ram);
    writer.IntegerMember("vram", vram);
    WriteText(writer, "screen", screen);
    writer.IntegerMember("dpi", dpi);
    WriteText(writer, "lang", language);
    writer.IntegerMember("sensors", sensors);
    writer.IntegerMember("flags", flags);
    WriteText(writer, "app_name", appName);
    WriteText(writer, "app_install_mode", appInstallMode);
    WriteText(writer, "app_install_store", appInstallStore);
    WriteText(writer, "app_build_ver", appBuildVersion);
    writer.IntegerMember("gfx_device_id", gfxDeviceId);
    writer.IntegerMember("gfx_device_vendor_id", gfxVendorId);
    WriteText(writer, "gfx_name", gfxName);
    WriteText(writer, "gfx_vendor", gfxVendor);
    WriteText(writer, "gfx_ver", gfxVersion);
    WriteText(writer, "gfx_driver", gfxDriver);
    writer.IntegerMember("gfx_shader", gfxShader);
    writer.IntegerMember("gfx_api", gfxApi);
    writer.IntegerMember("gfx_tex", gfxTextureFormats);
    writer.IntegerMember("gfx_rt", gfxRenderTextureFormats);
    writer.IntegerMember("gfx_flags", gfxFlags);
    writer.IntegerMember("max_texture_size", maxTextureSize);
    writer.IntegerMember("copy_texture_support", copyTextureSupport);
    writer.IntegerMember("max_cubemap_size", maxCubemapSize);
    writer.IntegerMember("render_target_count", renderTargetCount);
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
