// The app manager's answers to the menu screens: the resume state and its
// one-shot question, the stored ad switch, the ad grace period, the news of
// a new version; AppPrefs' first-launch flag and first-run switches.
#include <filesystem>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// The keys below name values in the player prefs. A changed key makes the values stored by
// installed copies read as absent, so each getter would fall back to its default.
constexpr const char* kResumeFlagKey = "ResumeGame";
constexpr const char* kAdSwitchKey = "AdSwitch";
constexpr const char* kFirstLaunchKey = "FirstLaunch";
constexpr const char* kRunSwitchAKey = "RunSwitchA";
constexpr const char* kRunSwitchCKey = "RunSwitchC";
constexpr const char* kSeenVersionKey = "SeenVersion";
constexpr int32_t kAutoSaveSlot = -1;

std::string CurrentVersion() { return Utf8(EngineCall::Application_get_version()); }
} // namespace

// Two conditions must hold: the flag is exactly 1 and the slot has a file. The flag is tested
// first, so without it the services are not asked for and a missing instance does not throw.
bool AppManager::HasResumeState()
{
    if (Prefs::GetInt(kResumeFlagKey, 0) != 1) return false;
    AppServices* s = get_Services();
    if (!s) ScriptRuntime::ThrowNullReference();
    // SlotExists wants a regular file of more than zero bytes, so a flag left at 1 beside an empty
    // file still answers false.
    return s->SlotExists(kAutoSaveSlot);
}

void AppManager::SetResumeFlag(int32_t value) { Prefs::SetInt(kResumeFlagKey, value); }
bool AppManager::IsAdSwitchOn() { return Prefs::GetInt(kAdSwitchKey, 0) > 0; }

// A plain text comparison: an older version differs as much as a newer one, unlike
// PopupHost::CheckUpgrade, which orders the numbers. The answer stays true until
// MarkVersionSeen(false) stores the running version.
bool AppManager::IsNewVersion() { return Prefs::GetString(kSeenVersionKey, "") != CurrentVersion(); }

void AppManager::MarkVersionSeen(bool skip)
{
    if (!skip) Prefs::SetString(kSeenVersionKey, CurrentVersion());
}

// The periodic work is the update check, which runs once per run.
void AppManager::StartPeriodicCheck() {}

// With no stored value the default 1 makes this a first launch; SetFirstLaunch(0) ends that.
bool AppPrefs::IsFirstLaunch() { return Prefs::GetInt(kFirstLaunchKey, 1) == 1; }
void AppPrefs::SetFirstLaunch(int32_t value) { Prefs::SetInt(kFirstLaunchKey, value); }
void AppPrefs::SetRunSwitchA(int32_t value) { Prefs::SetInt(kRunSwitchAKey, value); }
// Writes the key that AppManager::IsAdSwitchOn reads, where 1 or more means on and 0 or less means
// off.
void AppPrefs::SetAdSwitch(int32_t value) { Prefs::SetInt(kAdSwitchKey, value); }
void AppPrefs::SetRunSwitchC(int32_t value) { Prefs::SetInt(kRunSwitchCKey, value); }

void DefineAppManagerScreens(ScriptRuntime::ModuleBuilder& m, ScriptRuntime::ClassBuilder<AppManager>& builder)
{
    using A = AppManager;
    builder.Field("resumeQuestion", &A::resumeQuestion)
        .Method<&A::HasResumeState>("HasResumeState")
        .Method<&A::SetResumeFlag>("SetResumeFlag", {"value"})
        .Method<&A::IsAdSwitchOn>("IsAdSwitchOn")
        .Method<&A::IsNewVersion>("IsNewVersion")
        .Method<&A::MarkVersionSeen>("MarkVersionSeen", {"skip"})
        .Method<&A::StartPeriodicCheck>("StartPeriodicCheck");
    using P = AppPrefs;
    m.DefineClass<P>(kAppNamespace, "AppPrefs")
        .Method<&P::IsFirstLaunch>("IsFirstLaunch")
        .Method<&P::SetFirstLaunch>("SetFirstLaunch", {"value"})
        .Method<&P::SetRunSwitchA>("SetRunSwitchA", {"value"})
        .Method<&P::SetAdSwitch>("SetAdSwitch", {"value"})
        .Method<&P::SetRunSwitchC>("SetRunSwitchC", {"value"});
}
} // namespace Kavrim
