// Least stand-ins for the app settings flag and the analytics tracker, behind the
// names the framework reads. They go when the services land.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kSettingsFlagPreference = "AppSettingsFlag";

// A stored on/off setting: on when its stored integer is 1 (default 0).
struct AppSettingsFlag
{
    static bool IsOn();
};

// The analytics tracker as the reachability monitor reaches it: told every
// change of connectivity, and doing nothing with it until analytics land.
struct AnalyticsTracker : VororEngine::ScriptBehaviour
{
    void OnConnectivityChanged(bool) {}
};

void DefineAppSettingsStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
