// Stereo device descriptors announced by native plug-ins: one per device
// name (letter case aside), kept only for devices the build enables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/PluginInterface/PluginInterface.h"

// A descriptor: the device name as a NUL-terminated text, then bytes the
// engine copies unchanged.
struct StereoDeviceDescriptor
{
    char bytes[1216];
};

struct IPluginStereoDevices
{
    void (*RegisterStereoDevice)(const StereoDeviceDescriptor* descriptor);
    int (*QueryStereoDevice)();
};
constexpr PluginInterfaceGUID kPluginStereoDevicesGUID = { 0x3C1FEEFF22F14E65ULL, 0x80CCBA4F19682DF3ULL };

// Adds the interface to the plug-in registry (at start-up).
void RegisterStereoDeviceInterface(void*);

// The enabled devices' names; by default the build settings'. Tests install their own.
typedef std::vector<std::string> (*EnabledStereoDeviceSource)();
void SetEnabledStereoDeviceSource(EnabledStereoDeviceSource source);
// The registered descriptors, in registration order.
const std::vector<StereoDeviceDescriptor>& GetRegisteredStereoDevices();
void ClearRegisteredStereoDevices();
