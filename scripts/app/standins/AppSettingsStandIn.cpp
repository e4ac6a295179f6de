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

int32_t AnalyticsTracker::GetLaunchCount() { return EngineCall::PlayerPrefs_GetInt(ScriptRuntime::InternString(kLaunchCountPreference), 0); }

bool AppSettingsFlag::IsOn() { return EngineCall::PlayerPrefs_GetInt(ScriptRuntime::InternString(kSettingsFlagPreference), 0) == 1; }

void DefineAppSettingsStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<StaticClass>(kAppNamespace, "AppSettingsFlag").Method<&AppSettingsFlag::IsOn>("IsOn");
    m.DefineClass<AnalyticsTracker>(kAppNamespace, "AnalyticsTracker")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&AnalyticsTracker::OnConnectivityChanged>("OnConnectivityChanged", {"online"})
        .Method<&AnalyticsTracker::GetLaunchCount>("GetLaunchCount")
        .Method<&AnalyticsTracker::ReportAge>("ReportAge", {"age", "first", "second"});
}
} // namespace Kavrim
