// DeviceInfo: facts about the device the menus read. The country code comes
// from the host's locale on the platform that has one (the player's own).
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct DeviceInfo : VororEngine::ScriptBehaviour
{
    // The locale's country code ("FR"); the empty text on other platforms.
    static ScriptRuntime::String* GetCountryCode();
};

void DefineDeviceInfo(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
