#pragma once

// The engine's side of notifications: the received local and remote
// notifications, the device token and the registration error; the native
// operations behind the LocalNotification, RemoteNotification and
// NotificationServices script calls; and the conversion of user information
// between platform values and script collections. The application's side
// (what is scheduled, the badge) is the local layer of shims/Notifications,
// kept in "local-notifications" under the application's XDG data folder.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shims/Notifications/LocalNotifications.h"

namespace ScriptRuntime
{
struct Object;
}

// What a LocalNotification script object keeps: the platform notification, or
// null (every operation on an empty record does nothing and gives 0 or null).
struct LocalNotificationRecord
{
    notifications::PlatformLocalNotification* notification = nullptr;
};

// A received push notification as scripts read it.
struct RemoteNotificationRecord
{
    std::string alertBody;
    int32_t hasAction = 1;
    int32_t badge = 0;
    std::string soundName;
    std::optional<notifications::PlatformValue> userInfo; // the payload's keys other than "aps"; none when there are none
};

// Fills a record from a push payload: "aps" gives the alert (a text, or a
// dictionary's "body" and "show-view"), "badge" and "sound"; every other key
// goes to the user information.
RemoteNotificationRecord RemoteNotificationRecordFromPayload(const notifications::PlatformValue& payload);

// Feeding from the application controller.
void EngineReceiveLocalNotification(const notifications::PlatformLocalNotification& notification);
void EngineReceiveRemoteNotification(const notifications::PlatformValue& payload);
void EngineRegisteredForRemoteNotifications(const std::string& deviceToken);
// Null stores "unknown error".
void EngineFailedToRegisterForRemoteNotifications(const char* localizedDescription);

// What was received and the registration's outcome; no script call reads the
// remote list, the token or the error, they are kept for such a reader.
const std::vector<LocalNotificationRecord*>& ReceivedLocalNotifications();
const std::vector<RemoteNotificationRecord*>& ReceivedRemoteNotifications();
const std::optional<std::string>& RemoteNotificationsDeviceToken();
const std::string& RemoteNotificationsRegistrationError();

// The text stored as the registration error: this host has no push service.
extern const char* const kRemoteNotificationsUnavailable;

// Repeat calendars by number (0 gregorian … 10 ISO 8601); null past the table.
const char* CalendarIdentifierByIndex(int index);
// The number of a calendar identifier; 0 for one missing from the table.
int CalendarIndexByIdentifier(const std::string& identifier);

// Native operations of the LocalNotification script calls. Texts are owned by
// the notification and live until it changes; null when absent.
namespace LocalNotification
{
void InitWrapper(LocalNotificationRecord* record);
void Destroy(LocalNotificationRecord* record);
double GetFireDate(const LocalNotificationRecord* record); // seconds since 2001-01-01 UTC
void SetFireDate(LocalNotificationRecord* record, double seconds);
const char* GetTimeZone(const LocalNotificationRecord* record);
void SetTimeZone(LocalNotificationRecord* record, const char* name);
uint32_t GetRepeatInterval(const LocalNotificationRecord* record);
void SetRepeatInterval(LocalNotificationRecord* record, uint32_t unit);
int32_t GetRepeatCalendar(const LocalNotificationRecord* record);
void SetRepeatCalendar(LocalNotificationRecord* record, int32_t index); // 11 and above do nothing
const char* GetAlertBody(const LocalNotificationRecord* record);
void SetAlertBody(LocalNotificationRecord* record, const char* text);
const char* GetAlertAction(const LocalNotificationRecord* record);
void SetAlertAction(LocalNotificationRecord* record, const char* text);
bool GetHasAction(const LocalNotificationRecord* record);
void SetHasAction(LocalNotificationRecord* record, bool value);
const char* GetAlertLaunchImage(const LocalNotificationRecord* record);
void SetAlertLaunchImage(LocalNotificationRecord* record, const char* name);
int32_t GetApplicationIconBadgeNumber(const LocalNotificationRecord* record);
void SetApplicationIconBadgeNumber(LocalNotificationRecord* record, int32_t badge); // negative stores 0
const char* GetSoundName(const LocalNotificationRecord* record);
void SetSoundName(LocalNotificationRecord* record, const char* name);
const char* GetDefaultSoundName();
// A script Hashtable of the user information, or null.
ScriptRuntime::Object* GetUserInfo(const LocalNotificationRecord* record);
// From a script dictionary (null clears); wrong kinds raise "Invalid key/value type.".
void SetUserInfo(LocalNotificationRecord* record, ScriptRuntime::Object* dictionary);
} // namespace LocalNotification

namespace RemoteNotification
{
const char* GetAlertBody(const RemoteNotificationRecord* record);
bool GetHasAction(const RemoteNotificationRecord* record);
int32_t GetApplicationIconBadgeNumber(const RemoteNotificationRecord* record);
const char* GetSoundName(const RemoteNotificationRecord* record);
ScriptRuntime::Object* GetUserInfo(const RemoteNotificationRecord* record);
void Destroy(RemoteNotificationRecord* record);
} // namespace RemoteNotification

namespace NotificationServices
{
void ScheduleLocalNotification(const LocalNotificationRecord* record);
void CancelAllLocalNotifications();
// Badge 0; every received local notification is cancelled and forgotten.
void ClearLocalNotifications();
// Registering for remote notifications fails at once on this host: the
// controller hears of the failure with kRemoteNotificationsUnavailable.
void RegisterForNotifications(int32_t types, bool registerRemote);
} // namespace NotificationServices

// Platform value → script value: Hashtable, ArrayList, String, ArrayList of
// bytes, DateTime, boxed numbers. Raises "Invalid key/value type." for kinds
// and keys it does not take and for nesting deeper than 64 levels.
ScriptRuntime::Object* EngineToScriptValue(const notifications::PlatformValue& value);
// Script value → platform value; null gives a value of kind Null.
notifications::PlatformValue ScriptToPlatformValue(ScriptRuntime::Object* value);

// The application's scheduled notifications, read from the file at first use
// (what fell due meanwhile is taken out for HostTakeMissedNotifications) and
// written back after each change.
notifications::LocalNotificationApplication& HostNotificationApplication();
// "<XDG data folder>/local-notifications"; "" without a data folder.
std::string HostNotificationFilePath();
// Writes the scheduled list; false (and a logged error) when it cannot.
bool HostSaveNotifications();
// Takes the notifications due at `now` (seconds since 2001-01-01 UTC) out of
// the application, saving the list when any came out.
std::vector<notifications::PlatformLocalNotification> HostTakeDueNotifications(double now);
// What fell due while the player did not run, earliest first (a repeating
// one once), each given once; the controller hands them on at launch.
std::vector<notifications::PlatformLocalNotification> HostTakeMissedNotifications();
// Shows the notification's alert body as a banner of the desktop's
// notification service (the application's name above it); without a service,
// one logged line per process says that none will show.
void HostShowLocalNotification(const notifications::PlatformLocalNotification& notification);
// Forgets the application and everything received (a new start; tests).
void HostResetNotifications();
