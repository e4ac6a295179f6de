/*
 * Answers the app controller's life-cycle and notification calls with log lines, after asking for
 * remote notifications at launch. Both receive handlers share LogPayload, and the one with a
 * completion handler reports back before it returns.
 */
#include "Libraries/Plugins/PushNotificationPlugin.h"

#include "Classes/Voror/Notifications.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/Notifications/LocalNotifications.h"

namespace
{
// Badge, sound and alert.
constexpr int32_t kNotificationTypes = 7;
constexpr int kNoData = 1;

// A missing or non-text field is printed as a placeholder, so a payload without an id or alert
// still yields both lines.
void LogPayload(const notifications::PlatformValue& payload)
{
    const notifications::PlatformValue* id = payload.Find(kPushMessageIdKey);
    ConsolePrintf("Message ID: %s\n", id && id->IsString() ? id->text.c_str() : "(none)");
    const notifications::PlatformValue* aps = payload.Find("aps");
    // The alert sits inside "aps"; without that entry the nested lookup is skipped, since there is
    // no value to search.
    const notifications::PlatformValue* alert = aps ? aps->Find("alert") : nullptr;
    ConsolePrintf("%s\n", alert && alert->IsString() ? alert->text.c_str() : "(no alert)");
}
} // namespace

bool FirebasePushNotification::didFinishLaunching()
{
    NotificationServices::RegisterForNotifications(kNotificationTypes, true);
    return true;
}

void FirebasePushNotification::didFailToRegisterForRemoteNotifications(const char* localizedDescription)
{
    ConsolePrintfDetail("Unable to register for remote notifications: %s\n", localizedDescription ? localizedDescription : "");
}

void FirebasePushNotification::didReceiveRemoteNotification(const notifications::PlatformValue& payload)
{
    LogPayload(payload);
}

void FirebasePushNotification::didReceiveRemoteNotification(const notifications::PlatformValue& payload, const std::function<void(int)>& completion)
{
    LogPayload(payload);
    // Calling an empty std::function throws, so a caller may pass none.
    if (completion)
        completion(kNoData);
}

void FirebasePushNotification::didEnterBackground()
{
    m_Connected = false;
    ConsolePrintfDetail("Disconnected from the push service\n");
}

void FirebasePushNotification::didBecomeActive()
{
    // No push service to connect to on this host: the attempt only logs.
    m_Connected = false;
    ConsolePrintfDetail("Unable to connect to the push service: none on this host\n");
}
