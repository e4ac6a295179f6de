// Least stand-in for the app settings flag, behind the name the framework
// reads. It goes when the settings land; the analytics tracker it defined
// beside it is the real one now (services/AnalyticsTracker.h).
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/services/AnalyticsTracker.h"

namespace Kavrim
{
inline constexpr const char* kSettingsFlagPreference = "AppSettingsFlag";

// A stored on/off setting: on when its stored integer is 1 (default 0).
struct AppSettingsFlag
{
    static bool IsOn();
};

void DefineAppSettingsStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
