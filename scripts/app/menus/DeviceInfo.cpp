#include "scripts/app/menus/DeviceInfo.h"

#include <string>

#include "Classes/Voror/DeviceInfo.h"
#include "EngineCallWrappers.h"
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
    const std::string code = HostCountryCode();
    return ScriptRuntime::NewStringWithLength(code.data(), code.size());
}

void DefineDeviceInfo(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<DeviceInfo>(kAppNamespace, "DeviceInfo")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&DeviceInfo::GetCountryCode>("GetCountryCode");
}
} // namespace Kavrim
