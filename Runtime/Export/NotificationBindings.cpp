// Local and remote notifications for scripts: each LocalNotification script
// object keeps a record of its platform notification in its first field (null
// after Destroy, when every property call does nothing and gives 0 or null);
// a RemoteNotification keeps the engine's record of a received one.
#include <string>

#include "Classes/Voror/Notifications.h"
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"

namespace
{
// The cast is unchecked, so this may be used only on objects whose field was filled by
// iOS_LocalNotification_InitWrapper. The result is null after Destroy and is passed on as it is.
LocalNotificationRecord* Local(ScriptRuntime::Object* self)
{
    return static_cast<LocalNotificationRecord*>(Binding::CachedPtr(self));
}

// Reads the same field as Local but as another record type; nothing detects a mix-up of the two
// kinds of object.
RemoteNotificationRecord* Remote(ScriptRuntime::Object* self)
{
    return static_cast<RemoteNotificationRecord*>(Binding::CachedPtr(self));
}

// Writes the field directly behind the object header. A record already there is not freed, so
// callers must dispose of it first, as both Destroy functions do.
void SetCachedPtr(ScriptRuntime::Object* self, void* record)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize) = record;
}

// Missing native text stays null for the script and doesn't turn into an empty string.
ScriptRuntime::String* ScriptText(const char* utf8) { return utf8 ? ScriptRuntime::NewString(utf8) : nullptr; }

// A null script string passes no text.
template<class Set> void WithText(ScriptRuntime::String* text, Set set)
{
    if (!text)
    {
        set(nullptr);
        // Leaves before the conversion, which is meant only for a real string. The setter has
        // already run with null, so a script can pass null through to the notification.
        return;
    }
    // The local string owns the bytes handed to set, so the pointer is good only until set
    // returns.
    const std::string utf8 = ScriptRuntime::StringToUtf8(text);
    set(utf8.c_str());
}
} // namespace

namespace EngineBinding
{
void iOS_LocalNotification_InitWrapper(ScriptRuntime::Object* self)
{
    Binding::RaiseIfNull(self);
    auto* record = new LocalNotificationRecord();
    // The record is filled before it is attached, so the script object never points to a
    // half-prepared one.
    LocalNotification::InitWrapper(record);
    SetCachedPtr(self, record);
}

void iOS_LocalNotification_Destroy(ScriptRuntime::Object* self)
{
    // With the field already null, a second Destroy does nothing.
    if (LocalNotificationRecord* record = Local(self))
    {
        // The order matters: the platform side is torn down while the record still exists, then
        // the record is deleted, and the field is cleared last so that later property calls find
        // null and not freed memory.
        LocalNotification::Destroy(record);
        delete record;
        SetCachedPtr(self, nullptr);
    }
}

// The record may be null here, and like the other properties this hands it on untested, relying on
// the notification layer to answer 0.
double iOS_LocalNotification_GetFireDate(ScriptRuntime::Object* self) { return LocalNotification::GetFireDate(Local(self)); }
void iOS_LocalNotification_SetFireDate(ScriptRuntime::Object* self, double seconds) { LocalNotification::SetFireDate(Local(self), seconds); }

ScriptRuntime::String* iOS_LocalNotification_get_timeZone(ScriptRuntime::Object* self) { return ScriptText(LocalNotification::GetTimeZone(Local(self))); }
void iOS_LocalNotification_set_timeZone(ScriptRuntime::Object* self, ScriptRuntime::String* name)
{
    // Capturing by reference is fine because WithText runs the lambda before it returns. The
    // record is looked up inside the lambda, on either path through WithText.
    WithText(name, [&](const char* t) { LocalNotification::SetTimeZone(Local(self), t); });
}

int32_t iOS_LocalNotification_get_repeatInterval(ScriptRuntime::Object* self) { return int32_t(LocalNotification::GetRepeatInterval(Local(self))); }
void iOS_LocalNotification_set_repeatInterval(ScriptRuntime::Object* self, int32_t unit)
{
    // The script's signed value and the unsigned unit hold the same 32 bits, and the getter casts
    // back: -1 is passed as 4294967295 and would read as -1 again.
    LocalNotification::SetRepeatInterval(Local(self), uint32_t(unit));
}

int32_t iOS_LocalNotification_get_repeatCalendar(ScriptRuntime::Object* self) { return LocalNotification::GetRepeatCalendar(Local(self)); }
void iOS_LocalNotification_set_repeatCalendar(ScriptRuntime::Object* self, int32_t calendar)
{
    LocalNotification::SetRepeatCalendar(Local(self), calendar);
}

ScriptRuntime::String* iOS_LocalNotification_get_alertBody(ScriptRuntime::Object* self) { return ScriptText(LocalNotification::GetAlertBody(Local(self))); }
void iOS_LocalNotification_set_alertBody(ScriptRuntime::Object* self, ScriptRuntime::String* text)
{
    // A null text reaches SetAlertBody as null, which keeps "no body" distinct from an empty one.
    WithText(text, [&](const char* t) { LocalNotification::SetAlertBody(Local(self), t); });
}

ScriptRuntime::String* iOS_LocalNotification_get_alertAction(ScriptRuntime::Object* self) { return ScriptText(LocalNotification::GetAlertAction(Local(self))); }
void iOS_LocalNotification_set_alertAction(ScriptRuntime::Object* self, ScriptRuntime::String* text)
{
    WithText(text, [&](const char* t) { LocalNotification::SetAlertAction(Local(self), t); });
}

bool iOS_LocalNotification_get_hasAction(ScriptRuntime::Object* self) { return LocalNotification::GetHasAction(Local(self)); }
void iOS_LocalNotification_set_hasAction(ScriptRuntime::Object* self, bool value) { LocalNotification::SetHasAction(Local(self), value); }

ScriptRuntime::String* iOS_LocalNotification_get_alertLaunchImage(ScriptRuntime::Object* self)
{
    return ScriptText(LocalNotification::GetAlertLaunchImage(Local(self)));
}
void iOS_LocalNotification_set_alertLaunchImage(ScriptRuntime::Object* self, ScriptRuntime::String* name)
{
    WithText(name, [&](const char* t) { LocalNotification::SetAlertLaunchImage(Local(self), t); });
}

int32_t iOS_LocalNotification_get_applicationIconBadgeNumber(ScriptRuntime::Object* self)
{
    return LocalNotification::GetApplicationIconBadgeNumber(Local(self));
}
void iOS_LocalNotification_set_applicationIconBadgeNumber(ScriptRuntime::Object* self, int32_t badge)
{
    LocalNotification::SetApplicationIconBadgeNumber(Local(self), badge);
}

ScriptRuntime::String* iOS_LocalNotification_get_soundName(ScriptRuntime::Object* self) { return ScriptText(LocalNotification::GetSoundName(Local(self))); }
void iOS_LocalNotification_set_soundName(ScriptRuntime::Object* self, ScriptRuntime::String* name)
{
    WithText(name, [&](const char* t) { LocalNotification::SetSoundName(Local(self), t); });
}

// Takes no object, as the default name belongs to no single notification.
ScriptRuntime::String* iOS_LocalNotification_get_defaultSoundName() { return ScriptText(LocalNotification::GetDefaultSoundName()); }

// The dictionary is already a script object, so it crosses in both directions without the text
// conversion used for strings.
ScriptRuntime::Object* iOS_LocalNotification_get_userInfo(ScriptRuntime::Object* self) { return LocalNotification::GetUserInfo(Local(self)); }
void iOS_LocalNotification_set_userInfo(ScriptRuntime::Object* self, ScriptRuntime::Object* dictionary)
{
    LocalNotification::SetUserInfo(Local(self), dictionary);
}

// Remote notifications have getters but no setters here: scripts can read a received one and
// destroy it, not change it.
ScriptRuntime::String* iOS_RemoteNotification_get_alertBody(ScriptRuntime::Object* self) { return ScriptText(RemoteNotification::GetAlertBody(Remote(self))); }
bool iOS_RemoteNotification_get_hasAction(ScriptRuntime::Object* self) { return RemoteNotification::GetHasAction(Remote(self)); }
int32_t iOS_RemoteNotification_get_applicationIconBadgeNumber(ScriptRuntime::Object* self)
{
    return RemoteNotification::GetApplicationIconBadgeNumber(Remote(self));
}
ScriptRuntime::String* iOS_RemoteNotification_get_soundName(ScriptRuntime::Object* self) { return ScriptText(RemoteNotification::GetSoundName(Remote(self))); }
ScriptRuntime::Object* iOS_RemoteNotification_get_userInfo(ScriptRuntime::Object* self) { return RemoteNotification::GetUserInfo(Remote(self)); }

void iOS_RemoteNotification_Destroy(ScriptRuntime::Object* self)
{
    if (RemoteNotificationRecord* record = Remote(self))
    {
        // Same order as for local notifications: tear down, delete, then clear the field, which
        // also makes a repeated call harmless.
        RemoteNotification::Destroy(record);
        delete record;
        SetCachedPtr(self, nullptr);
    }
}

void iOS_NotificationServices_ScheduleLocalNotification(ScriptRuntime::Object* notification)
{
    // Only a null script object raises. For a destroyed notification Local gives null, and that
    // null is what gets passed on.
    Binding::RaiseIfNull(notification);
    NotificationServices::ScheduleLocalNotification(Local(notification));
}

void iOS_NotificationServices_CancelAllLocalNotifications() { NotificationServices::CancelAllLocalNotifications(); }
void iOS_NotificationServices_ClearLocalNotifications() { NotificationServices::ClearLocalNotifications(); }
void iOS_NotificationServices_RegisterForNotifications(int32_t types, bool registerRemote)
{
    NotificationServices::RegisterForNotifications(types, registerRemote);
}
} // namespace EngineBinding
