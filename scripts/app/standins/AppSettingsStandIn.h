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

// The analytics tracker as the reachability monitor, the app root and the age
// prompt reach it: told every change of connectivity and the age given, doing
// nothing with either until analytics land; its launch count is a stored number.
inline constexpr const char* kLaunchCountPreference = "LaunchCount";
struct AnalyticsTracker : VororEngine::ScriptBehaviour
{
    void OnConnectivityChanged(bool) {}
    static int32_t GetLaunchCount();
    void ReportAge(int32_t, bool, bool) {}
};

void DefineAppSettingsStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
