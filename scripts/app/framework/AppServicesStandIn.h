// Least stand-ins for the app services that are not built yet, behind the
// names the framework reads. They go when the services land.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
inline constexpr const char* kSettingsFlagPreference = "AppSettingsFlag";

// A stored on/off setting: on when its stored integer is 1 (default 0).
struct AppSettingsFlag
{
    static bool IsOn();
};

void DefineAppServicesStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
