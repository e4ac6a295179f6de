#include "scripts/app/standins/AppSettingsStandIn.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct StaticClass : ScriptRuntime::Object
{
};
} // namespace

bool AppSettingsFlag::IsOn() { return EngineCall::PlayerPrefs_GetInt(ScriptRuntime::InternString(kSettingsFlagPreference), 0) == 1; }

void DefineAppSettingsStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<StaticClass>(kAppNamespace, "AppSettingsFlag").Method<&AppSettingsFlag::IsOn>("IsOn");
    // Defined here, where the framework that reads it expects it.
    DefineAnalyticsTracker(m);
}
} // namespace Kavrim
