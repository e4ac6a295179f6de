// AppSettings: the player's notification switch (one stored integer, on by
// default) and the reminders kept in step with it: whenever the app goes to
// the background every pending local notification is cancelled and, with the
// switch on, LocalNotificationScheduler schedules the configured reminders
// again through AppSettings.ScheduleNotification.
//
// LocalNotificationScheduler: the fire time of each reminder. PlatformPrompt:
// two stored on/off flags and the fallback of a platform dialog this host
// does not have.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"

namespace Kavrim
{
inline constexpr const char* kNotificationSwitchKey = "NotificationsOn";
inline constexpr const char* kPauseReason = "pause";
inline constexpr const char* kFocusReason = "focus";
inline constexpr const char* kPromptFlagAKey = "PromptFlagA";
inline constexpr const char* kPromptFlagBKey = "PromptFlagB";
// Alert, badge and sound.
inline constexpr int32_t kNotificationTypes = 7;

struct AppSettings : VororEngine::ScriptBehaviour
{
    bool pauseHandled;

    static bool GetFlagDefaultOn();
    static void SetFlag(int32_t value);
    static void RegisterForNotifications();
    void Start();
    void OnApplicationPause(bool paused);
    void OnApplicationFocus(bool focused);
    void RescheduleNotifications(ScriptRuntime::String* reason);
    static void ScheduleNotification(int32_t index, ScriptRuntime::String* action, ScriptRuntime::String* body, ScriptRuntime::DateTime fireDate);
    static void CancelAllNotifications();
    static void ClearNotifications();
};

struct LocalNotificationScheduler : ScriptRuntime::Object
{
    static AppSettings* notificationService;

    static void ScheduleAll();
    // Base plus the delay; past an hour, that day at the given time of day.
    static ScriptRuntime::DateTime FireTime(ScriptRuntime::DateTime base, int64_t delaySeconds, int32_t hour, int32_t minute, int32_t second);
};

struct PlatformPrompt : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* fallbackObject;

    static bool GetFlagA();
    static void SetFlagA(bool on);
    static bool GetFlagB();
    static void SetFlagB(bool on);
    void ShowFallback();
};

void DefineAppSettings(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
