#pragma once

// The push-notification plug-in of the app controller: it asks for remote
// notifications at launch (this host has no push service, so the request
// fails at once and the failure is logged), logs the notifications it hears
// of, and keeps the push layer's connection state with the app's activity.

#include "Libraries/Plugins/KavrimAppController.h"

inline constexpr const char* kPushPluginName = "FirebasePushNotification";
// The payload key of a message's id.
inline constexpr const char* kPushMessageIdKey = "gcm.message_id";

class FirebasePushNotification : public KavrimAppProtocol
{
public:
    void setApp(KavrimAppController* app) override { m_App = app; }
    bool didFinishLaunching() override;
    // Tokens are handed to nobody here (and never logged).
    void didRegisterForRemoteNotifications(const std::string&) override {}
    void didFailToRegisterForRemoteNotifications(const char* localizedDescription) override;
    void didReceiveRemoteNotification(const notifications::PlatformValue& payload) override;
    // No alert is shown on this host and nothing is fetched: the handler hears "no data" (1).
    void didReceiveRemoteNotification(const notifications::PlatformValue& payload, const std::function<void(int)>& completion) override;
    void didEnterBackground() override;
    void didBecomeActive() override;

    bool connected() const { return m_Connected; }
    KavrimAppController* app() const { return m_App; }

private:
    KavrimAppController* m_App = nullptr;
    bool m_Connected = false;
};
