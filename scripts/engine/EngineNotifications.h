// The VororEngine.iOS script classes: Device (the device generation), local
// notifications being prepared or received, received push notifications and
// the services that schedule, cancel, clear and register.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptClassicCollections.h"

namespace VororEngine::iOS
{
struct LocalNotification : ScriptRuntime::Object
{
    void* m_Ptr; // the engine's record of the platform notification; null after Destroy

    void Construct();
    // Dates cross as seconds since 2001-01-01 00:00:00 UTC; the getter's date has no kind.
    ScriptRuntime::DateTime get_fireDate();
    void set_fireDate(ScriptRuntime::DateTime value);
    ScriptRuntime::String* get_timeZone();
    void set_timeZone(ScriptRuntime::String* value);
    int32_t get_repeatInterval();
    void set_repeatInterval(int32_t value);
    int32_t get_repeatCalendar();
    void set_repeatCalendar(int32_t value);
    ScriptRuntime::String* get_alertBody();
    void set_alertBody(ScriptRuntime::String* value);
    ScriptRuntime::String* get_alertAction();
    void set_alertAction(ScriptRuntime::String* value);
    bool get_hasAction();
    void set_hasAction(bool value);
    ScriptRuntime::String* get_alertLaunchImage();
    void set_alertLaunchImage(ScriptRuntime::String* value);
    int32_t get_applicationIconBadgeNumber();
    void set_applicationIconBadgeNumber(int32_t value);
    ScriptRuntime::String* get_soundName();
    void set_soundName(ScriptRuntime::String* value);
    static ScriptRuntime::String* get_defaultSoundName();
    ScriptRuntime::Object* get_userInfo();
    void set_userInfo(ScriptRuntime::Object* value);
    void Destroy();
    // Destroy, then the base finaliser even when Destroy throws; its exception is thrown again afterwards.
    void Finalize();

    static int64_t s_ReferenceTicks; // ticks of 2001-01-01 00:00:00 UTC, set by the class constructor
    static void ClassConstructor();
};

struct RemoteNotification : ScriptRuntime::Object
{
    void* m_Ptr; // the engine's record of the received notification; null after Destroy

    ScriptRuntime::String* get_alertBody();
    bool get_hasAction();
    int32_t get_applicationIconBadgeNumber();
    ScriptRuntime::String* get_soundName();
    ScriptRuntime::Object* get_userInfo();
    void Destroy();
    void Finalize();
};

struct NotificationServices : ScriptRuntime::Object
{
    static void ScheduleLocalNotification(LocalNotification* notification);
    static void CancelAllLocalNotifications();
    static void ClearLocalNotifications();
    // The one-argument form registers for remote notifications too.
    static void RegisterForNotifications(int32_t types);
    static void RegisterForNotificationsRemote(int32_t types, bool registerForRemote);
};
} // namespace VororEngine::iOS
