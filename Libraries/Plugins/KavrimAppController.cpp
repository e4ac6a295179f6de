/*
 * Builds the registered plug-ins at launch, passes application events on to them, and turns opened
 * links into script messages. Registration only stores factories in a list shared by the whole
 * process; didFinishLaunching makes the instances, which the controller then owns. A class
 * registered after that point therefore takes part only from the next launch. Events reach the
 * plug-ins in registration order, and for activation and backgrounding the base controller goes
 * first.
 */
#include "Libraries/Plugins/KavrimAppController.h"

#include "Libraries/Plugins/PushNotificationPlugin.h"

#include <utility>

#include "Classes/Voror/Notifications.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"

namespace
{
struct PluginClass
{
    std::string name;
    KavrimAppPluginFactory factory;
};

std::vector<PluginClass>& PluginClasses()
{
    // Made on first use, so a registration works even while other files' globals are still being
    // constructed.
    static std::vector<PluginClass> classes;
    return classes;
}

// The notification types asked for with remote notifications: badge, sound, alert.
constexpr int32_t kRemoteNotificationTypes = 7;
} // namespace

void RegisterKavrimAppPlugin(const std::string& name, KavrimAppPluginFactory factory)
{
    // A class registers once: a second registration of its name replaces the first in place.
    for (PluginClass& known : PluginClasses())
        if (known.name == name)
        {
            // The entry keeps its position: after registering A, B and A again, A is still made
            // and launched before B.
            known.factory = std::move(factory);
            return;
        }
    PluginClasses().push_back({name, std::move(factory)});
}

void ClearKavrimAppPlugins()
{
    // Drops the factories only; plug-ins a controller has already made stay in its m_Plugins.
    PluginClasses().clear();
}

std::vector<std::string> KavrimAppPluginNames()
{
    std::vector<std::string> names;
    for (const PluginClass& known : PluginClasses())
        names.push_back(known.name);
    return names;
}

KavrimAppController::~KavrimAppController() = default;

bool KavrimAppController::didFinishLaunching(const std::string& bundlePath)
{
    const bool launched = VororAppController::didFinishLaunching(bundlePath);
    // Done even when the base launch failed, so instances from an earlier launch neither linger
    // nor appear twice.
    m_Plugins.clear();
    if (launched)
    {
        // All plug-ins are made before any is launched, so one that looks at the controller's
        // plugins() during its launch sees the full list. An empty factory, or one that returns
        // null, is skipped.
        for (const PluginClass& known : PluginClasses())
            if (known.factory)
                if (std::unique_ptr<KavrimAppProtocol> plugin = known.factory())
                    m_Plugins.push_back(std::move(plugin));
        for (size_t i = 0; i < m_Plugins.size(); ++i)
        {
            // The controller is handed over first, so a plug-in can already use it in its
            // didFinishLaunching.
            m_Plugins[i]->setApp(this);
            m_Plugins[i]->didFinishLaunching();
        }
    }
    // After the plug-ins' own launch work: the stored choice wins over a registration they made.
    if (PlayerPrefs::HasKey(kRemoteNotificationsPreference))
    {
        if (PlayerPrefs::GetString(kRemoteNotificationsPreference, "") == "1")
        {
            ConsolePrintf("[KavrimAppController-didFinishLaunchingWithOptions] registerForRemoteNotifications\n");
            NotificationServices::RegisterForNotifications(kRemoteNotificationTypes, true);
        }
        else
        {
            // Nothing is registered with a push service on this host: unregistering only logs.
            ConsolePrintf("[KavrimAppController-didFinishLaunchingWithOptions] unregisterForRemoteNotifications\n");
        }
    }
    return launched;
}

void KavrimAppController::didBecomeActive()
{
    VororAppController::didBecomeActive();
    for (size_t i = 0; i < m_Plugins.size(); ++i)
        m_Plugins[i]->didBecomeActive();
}

void KavrimAppController::didEnterBackground()
{
    VororAppController::didEnterBackground();
    for (size_t i = 0; i < m_Plugins.size(); ++i)
        m_Plugins[i]->didEnterBackground();
}

void KavrimAppController::didReceiveRemoteNotification(const notifications::PlatformValue& payload)
{
    // The payload goes to the plug-ins alone; the base controller's handler is not called.
    for (size_t i = 0; i < m_Plugins.size(); ++i)
        m_Plugins[i]->didReceiveRemoteNotification(payload);
}

void KavrimAppController::didReceiveRemoteNotification(const notifications::PlatformValue& payload, const std::function<void(int)>& completion)
{
    // Each plug-in receives the same handler, and the controller does not call it itself.
    for (size_t i = 0; i < m_Plugins.size(); ++i)
        m_Plugins[i]->didReceiveRemoteNotification(payload, completion);
}

void KavrimAppController::didFailToRegisterForRemoteNotifications(const char* localizedDescription)
{
    for (size_t i = 0; i < m_Plugins.size(); ++i)
        m_Plugins[i]->didFailToRegisterForRemoteNotifications(localizedDescription);
}

void KavrimAppController::openURL(const std::string& url, const std::string*, const std::string*)
{
    ConsolePrintf("[Kavrim DeepLink] %s\n", url.c_str());
    QueueScriptMessage(kDeepLinkReceiver, kDeepLinkMethod, url.c_str());
}

bool KavrimAppController::continueUserActivity(const std::string& activityType, const std::string* webPageURL)
{
    // An activity without a page has no link to hand over: nothing is sent.
    if (activityType == kWebBrowsingActivity && webPageURL)
    {
        ConsolePrintf("[Kavrim Universal Link] %s\n", webPageURL->c_str());
        QueueScriptMessage(kDeepLinkReceiver, kUniversalLinkMethod, webPageURL->c_str());
    }
    return true;
}

void RegisterKavrimAppController()
{
    // Has to run before the host creates its controller by this name. The push plug-in is
    // registered here too, in time for the launch that makes it; a repeated call replaces its
    // entry instead of adding another.
    HostRegisterAppControllerClass("KavrimAppController", [] { return std::make_unique<KavrimAppController>(); });
    RegisterKavrimAppPlugin(kPushPluginName, [] { return std::make_unique<FirebasePushNotification>(); });
}
