/*
 * Keeps the system's pending local notifications in line with one stored switch. When the app is
 * paused or loses focus, the old reminders are withdrawn first, then the scheduler walks the
 * configured list, works out a local fire time for each usable entry and hands it back to be
 * posted. The switch is read when rescheduling begins and again by the scheduler, so a changed
 * setting takes effect at the next pause or focus loss. The prompt's two flags share nothing with
 * this path except the preference store.
 */
#include "scripts/app/services/AppSettings.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineNotifications.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DateTime;
using ScriptRuntime::String;

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }
} // namespace

// A missing key reads as 1, so a new install has notifications on; a stored value other than 1
// means off.
bool AppSettings::GetFlagDefaultOn() { return Prefs::GetInt(kNotificationSwitchKey, 1) == 1; }
// Stores the value and nothing more: reminders already pending stay until RescheduleNotifications
// next runs.
void AppSettings::SetFlag(int32_t value) { Prefs::SetInt(kNotificationSwitchKey, value); }

void AppSettings::RegisterForNotifications() { VororEngine::iOS::NotificationServices::RegisterForNotificationsRemote(kNotificationTypes, true); }

// Clearing the mark lets the first pause after a start reschedule.
void AppSettings::Start()
{
    pauseHandled = false;
    RegisterForNotifications();
}

// Repeated pause notices without a resume between them reschedule once; the resume clears the mark
// for the next trip to the background.
void AppSettings::OnApplicationPause(bool paused)
{
    if (!paused)
    {
        pauseHandled = false;
        return;
    }
    if (pauseHandled) return;
    RescheduleNotifications(ScriptRuntime::NewString(kPauseReason));
    pauseHandled = true;
}

// Focus loss does not look at pauseHandled, so leaving the app may reschedule twice. The second
// run replaces the first one's reminders, because each run cancels before it schedules.
void AppSettings::OnApplicationFocus(bool focused)
{
    if (!focused) RescheduleNotifications(ScriptRuntime::NewString(kFocusReason));
}

void AppSettings::RescheduleNotifications(String* reason)
{
    if (GetFlagDefaultOn())
    {
        if (reason && !ScriptRuntime::StringView(reason).empty()) Log("reschedule: " + Utf8(reason));
        // Cancelling has to come before ScheduleAll; otherwise each trip to the background would
        // add another full set of reminders to those still pending.
        CancelAllNotifications();
        ClearNotifications();
        LocalNotificationScheduler::notificationService = this;
        LocalNotificationScheduler::ScheduleAll();
        return;
    }
    Log("notifications off");
    CancelAllNotifications();
    ClearNotifications();
}

void AppSettings::ScheduleNotification(int32_t index, String* action, String* body, DateTime fireDate)
{
    // The log counts reminders from 1, so index 0 appears as "schedule 1".
    Log("schedule " + std::to_string(index + 1) + " " + Utf8(action) + " " + Utf8(body) + " at " + FormatDateTime(fireDate, "%Y-%m-%d %H:%M:%S"));
    auto* n = static_cast<VororEngine::iOS::LocalNotification*>(
        ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine.iOS", "LocalNotification")));
    n->Construct();
    n->set_soundName(VororEngine::iOS::LocalNotification::get_defaultSoundName());
    n->set_applicationIconBadgeNumber(-1);
    n->set_hasAction(false);
    n->set_alertAction(action);
    n->set_alertBody(body);
    n->set_fireDate(fireDate);
    VororEngine::iOS::NotificationServices::ScheduleLocalNotification(n);
}

void AppSettings::CancelAllNotifications() { VororEngine::iOS::NotificationServices::CancelAllLocalNotifications(); }
void AppSettings::ClearNotifications() { VororEngine::iOS::NotificationServices::ClearLocalNotifications(); }

// ---- the scheduler ------------------------------------------------------------------------

AppSettings* LocalNotificationScheduler::notificationService = nullptr;

// A delay of up to 3600 seconds is kept exactly; a longer one only picks the day, and the clock
// time comes from the arguments. With a base of Monday 22:30, a delay of 86400 and 9:00, the sum
// is Tuesday 22:30 and the result Tuesday 09:00.
DateTime LocalNotificationScheduler::FireTime(DateTime base, int64_t delaySeconds, int32_t hour, int32_t minute, int32_t second)
{
    const DateTime t = DateTime::Make(base.Ticks() + delaySeconds * ScriptRuntime::kTicksPerSecond, base.Kind());
    if (delaySeconds <= 3600) return t;
    // Midnight of the target day, to which the time of day is added: 19:30 gives 19 * 3600 + 30 *
    // 60 = 70200 seconds.
    const int64_t day = DateOf(t).Ticks();
    return DateTime::Make(day + (int64_t(hour) * 3600 + int64_t(minute) * 60 + second) * ScriptRuntime::kTicksPerSecond, ScriptRuntime::kDateLocal);
}

void LocalNotificationScheduler::ScheduleAll()
{
    // Checked here too, since this method can be called without going through
    // RescheduleNotifications.
    if (!AppSettings::GetFlagDefaultOn())
    {
        Log("notifications off: nothing scheduled");
        return;
    }
    if (!Alive(notificationService))
        notificationService = static_cast<AppSettings*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("AppSettings")));
    // The reminders are read straight from a static field, so the class constructor that sets up
    // the class's statics must have run first.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    ScriptRuntime::Array* reminders = AppConfig::reminders;
    // No reminder array counts as an empty one.
    const intptr_t count = reminders ? ScriptRuntime::GetArrayLength(reminders) : 0;
    for (intptr_t i = 0; i < count; ++i)
    {
        auto* r = ScriptRuntime::ArrayAt<ReminderNotification*>(reminders, i);
        // A reminder the configuration left out has no text: nothing to remind of.
        if (!r || !r->body || ScriptRuntime::StringView(r->body).empty()) continue;
        // Local time, because the configured hour and minute are meant as the player's clock time.
        const DateTime base = ToLocalTime(UtcNow());
        // The index is the place in the configuration, skipped entries included, so a logged
        // number points to the same entry whatever was left out before it.
        AppSettings::ScheduleNotification(int32_t(i), r->title, r->body, FireTime(base, r->delaySeconds, r->hour, r->minute, 0));
    }
}

// ---- the platform prompt's flags ---------------------------------------------------------------

bool PlatformPrompt::GetFlagA() { return Prefs::GetInt(kPromptFlagAKey, 1) > 0; }
// Stored as 1 or 0; the getter takes a missing key as on.
void PlatformPrompt::SetFlagA(bool on) { Prefs::SetInt(kPromptFlagAKey, on ? 1 : 0); }
bool PlatformPrompt::GetFlagB() { return Prefs::GetInt(kPromptFlagBKey, 1) > 0; }
void PlatformPrompt::SetFlagB(bool on) { Prefs::SetInt(kPromptFlagBKey, on ? 1 : 0); }

// The prompt hides its own object even when there is no fallback to show in its place.
void PlatformPrompt::ShowFallback()
{
    EngineCall::GameObject_SetActive(EngineCall::Component_get_gameObject(this), false);
    if (Alive(fallbackObject)) EngineCall::GameObject_SetActive(fallbackObject, true);
}

void DefineAppSettings(ScriptRuntime::ModuleBuilder& m)
{
    using S = AppSettings;
    // The names given here are what the engine and scripts look up, among them Start and the two
    // application messages; a changed string breaks that lookup without a compile error.
    m.DefineClass<S>(kAppNamespace, "AppSettings")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("pauseHandled", &S::pauseHandled, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&S::GetFlagDefaultOn>("GetFlagDefaultOn")
        .Method<&S::SetFlag>("SetFlag", {"value"})
        .Method<&S::RegisterForNotifications>("RegisterForNotifications")
        .Method<&S::Start>("Start")
        .Method<&S::OnApplicationPause>("OnApplicationPause", {"paused"})
        .Method<&S::OnApplicationFocus>("OnApplicationFocus", {"focused"})
        .Method<&S::RescheduleNotifications>("RescheduleNotifications", {"reason"})
        .Method<&S::ScheduleNotification>("ScheduleNotification", {"index", "action", "body", "fireDate"})
        .Method<&S::CancelAllNotifications>("CancelAllNotifications")
        .Method<&S::ClearNotifications>("ClearNotifications");
    using L = LocalNotificationScheduler;
    m.DefineClass<L>(kAppNamespace, "LocalNotificationScheduler")
        .StaticField("notificationService", &L::notificationService, "AppSettings")
        .Method<&L::ScheduleAll>("ScheduleAll")
        .Method<&L::FireTime>("FireTime", {"baseTime", "delaySeconds", "hour", "minute", "second"});
    using P = PlatformPrompt;
    m.DefineClass<P>(kAppNamespace, "PlatformPrompt")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("fallbackObject", &P::fallbackObject)
        .Method<&P::GetFlagA>("GetFlagA")
        .Method<&P::SetFlagA>("SetFlagA", {"on"})
        .Method<&P::GetFlagB>("GetFlagB")
        .Method<&P::SetFlagB>("SetFlagB", {"on"})
        .Method<&P::ShowFallback>("ShowFallback");
}
} // namespace Kavrim
