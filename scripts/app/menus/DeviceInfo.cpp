/*
 * Reads the country code from the native services on one platform value, gives the empty text
 * everywhere else, and registers the class with the script runtime.
 */
#include "scripts/app/menus/DeviceInfo.h"

#include <cstdlib>
#include <cstring>

#include "EngineCallWrappers.h"
#include "Libraries/Plugins/NativeServices.h"
#include "scripts/app/AppModule.h"

namespace Kavrim
{
namespace
{
constexpr int32_t kPlatformWithCountryCode = 8;
}

ScriptRuntime::String* DeviceInfo::GetCountryCode()
{
    if (EngineCall::Application_get_platform() != kPlatformWithCountryCode) return ScriptRuntime::InternString("");
    // A locale without a country reads as no country, not as a missing text.
    char* code = ::GetCountryCode();
    if (code == nullptr) return ScriptRuntime::InternString("");
    ScriptRuntime::String* text = ScriptRuntime::NewStringWithLength(code, std::strlen(code));
    // The buffer belongs to this method once the native call returns, so it is freed here, after
    // its characters went into the script string. Nothing may read code past this line.
    std::free(code);
    return text;
}

void DefineDeviceInfo(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<DeviceInfo>(kAppNamespace, "DeviceInfo")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&DeviceInfo::GetCountryCode>("GetCountryCode");
}
} // namespace Kavrim
