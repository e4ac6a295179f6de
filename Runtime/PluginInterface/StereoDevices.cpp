/*
 * Lets native plug-ins announce stereo devices and keeps the descriptors whose names the build
 * enables. The interface table goes into the plug-in registry at start-up; each announcement is
 * then checked against the names from a replaceable source and stored in one static list. Names
 * are compared in lower case throughout, while the stored descriptors keep their original bytes.
 */
#include "Runtime/PluginInterface/StereoDevices.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Misc/BuildSettings.h"

namespace
{
std::vector<std::string> BuildSettingsDevices()
{
    std::vector<std::string> names;
    // Without build settings the list is empty, and so every device is refused.
    if (BuildSettings* settings = GetBuildSettingsPtr())
        for (const core::string& name : settings->enabledVRDevices)
            names.emplace_back(name.c_str(), name.size());
    return names;
}

std::atomic<EnabledStereoDeviceSource> s_EnabledSource{&BuildSettingsDevices};
std::vector<StereoDeviceDescriptor> s_Devices;

// The name, bounded by the descriptor: a name without its NUL ends at the record's end.
std::string NameOf(const StereoDeviceDescriptor& descriptor)
{
    const size_t length = strnlen(descriptor.bytes, sizeof(descriptor.bytes));
    std::string name(descriptor.bytes, length);
    for (char& c : name)
        c = ToLower(c);
    return name;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = ToLower(c);
    return text;
}

void RegisterStereoDevice(const StereoDeviceDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return;
    const std::string name = NameOf(*descriptor);
    // The source is asked anew for each announcement, so replacing it affects later registrations
    // and leaves descriptors already stored alone.
    const std::vector<std::string> enabled = s_EnabledSource.load()();
    if (std::none_of(enabled.begin(), enabled.end(), [&](const std::string& e) { return Lower(e) == name; }))
        return;
    // The newest descriptor replaces an older one of the same name and moves to the end: after
    // "A", "B" and then "a", the list holds "B", "a".
    auto same = std::find_if(s_Devices.begin(), s_Devices.end(), [&](const StereoDeviceDescriptor& d) { return NameOf(d) == name; });
    if (same != s_Devices.end())
        s_Devices.erase(same);
    s_Devices.push_back(*descriptor);
}

// No stereo device is ever active in this player.
int QueryStereoDevice()
{
    return 0;
}

IPluginStereoDevices s_Interface = { &RegisterStereoDevice, &QueryStereoDevice };
} // namespace

void RegisterStereoDeviceInterface(void*)
{
    GetPluginInterfaceRegistry()->AddInterface(kPluginStereoDevicesGUID, &s_Interface);
}

void SetEnabledStereoDeviceSource(EnabledStereoDeviceSource source)
{
    // Null brings back the build settings' list, so the stored pointer can be called without a
    // check.
    s_EnabledSource = source ? source : &BuildSettingsDevices;
}

const std::vector<StereoDeviceDescriptor>& GetRegisteredStereoDevices()
{
    // This is the live list, so a later registration or clear can invalidate iterators and element
    // references taken from it.
    return s_Devices;
}

void ClearRegisteredStereoDevices()
{
    s_Devices.clear();
    s_Devices.shrink_to_fit();
}
