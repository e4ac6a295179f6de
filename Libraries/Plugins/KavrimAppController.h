#pragma once

// The app's application controller: the host's controller plus application
// plug-ins that receive the life-cycle and remote-notification calls without
// the controller knowing them, and the links the application is opened with,
// handed to the scripts' "DeepLinkingManager" as messages.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/VororAppController.h"

class KavrimAppController;

// What a plug-in answers. Every call comes on the main thread.
class KavrimAppProtocol
{
public:
    virtual ~KavrimAppProtocol() = default;
    virtual void setApp(KavrimAppController* app) = 0;
    // The result is not read.
    virtual bool didFinishLaunching() = 0;
    virtual void didRegisterForRemoteNotifications(const std::string& deviceToken) = 0;
    virtual void didFailToRegisterForRemoteNotifications(const char* localizedDescription) = 0;
    virtual void didReceiveRemoteNotification(const notifications::PlatformValue& payload) = 0;
    // The fetch form: the handler takes the fetch result (0 new data, 1 no data, 2 failed).
    virtual void didReceiveRemoteNotification(const notifications::PlatformValue& payload, const std::function<void(int)>& completion) = 0;
    virtual void didEnterBackground() = 0;
    virtual void didBecomeActive() = 0;
};

// The plug-in classes, made once per launch in the order they were registered.
using KavrimAppPluginFactory = std::function<std::unique_ptr<KavrimAppProtocol>()>;
void RegisterKavrimAppPlugin(const std::string& name, KavrimAppPluginFactory factory);
// Forgets every plug-in class (a new registration list: tests, a new process image).
void ClearKavrimAppPlugins();
std::vector<std::string> KavrimAppPluginNames();

// The script object and methods the links reach.
inline constexpr const char* kDeepLinkReceiver = "DeepLinkingManager";
inline constexpr const char* kDeepLinkMethod = "OnDeepLinkCallBack";
inline constexpr const char* kUniversalLinkMethod = "OnUniversalLinkCallBack";
// The stored choice of remote notifications: "1" asks for them, any other
// value for none, no value leaves the registration alone.
inline constexpr const char* kRemoteNotificationsPreference = "1";
inline constexpr const char* kWebBrowsingActivity = "NSUserActivityTypeBrowsingWeb";

class KavrimAppController : public VororAppController
{
public:
    ~KavrimAppController() override;

    // The base launch first; the plug-ins only when it succeeded.
    bool didFinishLaunching(const std::string& bundlePath) override;
    void didBecomeActive() override;
    void didEnterBackground() override;
    void didReceiveRemoteNotification(const notifications::PlatformValue& payload) override;
    void didReceiveRemoteNotification(const notifications::PlatformValue& payload, const std::function<void(int)>& completion);
    void didFailToRegisterForRemoteNotifications(const char* localizedDescription) override;
    // Device tokens reach nobody here: no push service hands them out on this host.
    void didRegisterForRemoteNotifications(const std::string&) override {}
    // "OnDeepLinkCallBack" with the whole link; the base's open-URL notification is not posted.
    void openURL(const std::string& url, const std::string* sourceApplication, const std::string* annotation) override;
    // A continued activity: only a web-browsing one with a page sends
    // "OnUniversalLinkCallBack". Every activity counts as handled.
    bool continueUserActivity(const std::string& activityType, const std::string* webPageURL);

    const std::vector<std::unique_ptr<KavrimAppProtocol>>& plugins() const { return m_Plugins; }

private:
    std::vector<std::unique_ptr<KavrimAppProtocol>> m_Plugins;
};

// Makes "KavrimAppController" the controller class the host creates by name,
// and registers the app's own plug-ins.
void RegisterKavrimAppController();
