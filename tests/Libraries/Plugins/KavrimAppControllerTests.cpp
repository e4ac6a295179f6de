// The app's controller: plug-ins made from the registry in registration
// order only when the host's launch succeeded, every forwarded call reaching
// each of them in order, the stored remote-notification choice taken after
// their launch, and links handed to "DeepLinkingManager".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/HostMain.h"
#include "Classes/MainThreadQueue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/Notifications.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Libraries/Plugins/KavrimAppController.h"
#include "Libraries/Plugins/PushNotificationPlugin.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "shims/GfxHost/GfxHost.h"
#include "shims/Notifications/LocalNotifications.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace kavrim_controller_tests
{
// Drives the controller through launches that succeed on a headless screen or fail for want of a
// window, then checks what the plug-ins, the scripts and the log received. Both recording plug-ins
// append "tag:event" to this one list, so it shows the order across plug-ins as well as the calls
// themselves. Messages to scripts wait in a queue until Delivered drains it through the fixture's
// hook. Much of the state involved belongs to the process, so the fixture resets it before and
// after each test.
std::vector<std::string> g_Calls;

class RecordingPlugin : public KavrimAppProtocol
{
public:
    explicit RecordingPlugin(std::string tag) : m_Tag(std::move(tag)) {}
    // A null controller would be noted as "setApp(null)", so the plain "setApp" in the expected
    // lists also proves that one was passed.
    void setApp(KavrimAppController* app) override { Note(std::string("setApp") + (app ? "" : "(null)")); }
    bool didFinishLaunching() override
    {
        Note("launch");
        // Both recorders answer false, yet Launch(true) is expected to return true: a plug-in's
        // answer does not decide the launch result.
        return false;
    }
    void didRegisterForRemoteNotifications(const std::string& token) override { Note("token " + token); }
    void didFailToRegisterForRemoteNotifications(const char* error) override { Note(std::string("fail ") + error); }
    void didReceiveRemoteNotification(const notifications::PlatformValue&) override { Note("remote"); }
    void didReceiveRemoteNotification(const notifications::PlatformValue&, const std::function<void(int)>& completion) override
    {
        Note("remote+fetch");
        // Completes before returning, once per plug-in, so one forwarded notification gives the
        // caller two results.
        completion(1);
    }
    void didEnterBackground() override { Note("background"); }
    void didBecomeActive() override { Note("active"); }

private:
    void Note(const std::string& what) { g_Calls.push_back(m_Tag + ":" + what); }
    std::string m_Tag;
};

// A window system that has no window to give: the host's launch fails.
class NoWindowPlatform : public HostPlatform
{
public:
    HostScreen* createMainWindow(std::string* error) override
    {
        *error = "no window here";
        return nullptr;
    }
    void windowSize(double* w, double* h) override { *w = *h = 0; }
};

struct Heard
{
    std::vector<std::string> messages;
};

SendMessageResult RecordMessage(const NativeToScriptMessage& message, void* user)
{
    static_cast<Heard*>(user)->messages.push_back(std::string(message.objectName.c_str()) + "." + message.methodName.c_str() + " " +
                                                  message.argument.text.c_str());
    return kSendMessageDelivered;
}

class KavrimControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the services, plug-ins and hook are put in place, so that nothing it clears
        // can undo them.
        Reset();
        g_Calls.clear();
        PlayerPrefs::DeleteAll();
        EngineServices services;
        services.settings.graphicsAPIs = {11};
        services.playerLoop = [] {};
        EngineInstallServices(services);
        // Emptied first, so that the two names below are the only ones registered; their order is
        // what makes A come before B in the expected lists.
        ClearKavrimAppPlugins();
        RegisterKavrimAppPlugin("First", [] { return std::make_unique<RecordingPlugin>("A"); });
        RegisterKavrimAppPlugin("Second", [] { return std::make_unique<RecordingPlugin>("B"); });
        // The hook holds the address of a fixture member, so TearDown has to remove it before the
        // fixture goes away.
        SetNativeToScriptDeliveryHook(&RecordMessage, &heard);
    }
    void TearDown() override
    {
        // The controller goes first, while the platform it was given still exists.
        app.reset();
        SetNativeToScriptDeliveryHook(nullptr, nullptr);
        ClearKavrimAppPlugins();
        PlayerPrefs::DeleteAll();
        Reset();
    }
    static void Reset()
    {
        SetAppController(nullptr);
        DisplayManager::Destroy();
        KeyboardDelegate::Destroy();
        HostDiscardMainThreadCalls();
        GfxHostCloseDisplay();
        HostResetRenderingState();
        EngineResetHostInterface();
        HostNotificationCenter::Default().RemoveAll();
    }
    // A launch on the surfaceless screen (succeeds) or without a window (fails).
    bool Launch(bool withWindow)
    {
        // Replacing the controller ends the previous one before its headless platform is replaced
        // below, so no controller is left with a platform that is gone.
        app = std::make_unique<KavrimAppController>();
        if (withWindow)
        {
            headless = std::make_unique<HeadlessPlatform>(32, 24);
            std::string error;
            EXPECT_TRUE(headless->initialize(&error)) << error;
            app->setPlatform(headless.get());
        }
        else
        {
            app->setPlatform(&noWindow);
        }
        app->setPaced(false);
        // The captured text is thrown away to keep the test output short. A test that checks the
        // log uses ConsoleCapture, which still sees what is written during this capture.
        testing::internal::CaptureStdout();
        const bool launched = app->didFinishLaunching("/nowhere");
        testing::internal::GetCapturedStdout();
        return launched;
    }
    std::vector<std::string> Delivered()
    {
        // Cleared before the drain, so a call returns just what this drain delivers and not what
        // an earlier call returned.
        heard.messages.clear();
        DeliverNativeToScriptMessages();
        return heard.messages;
    }

    Heard heard;
    NoWindowPlatform noWindow;
    std::unique_ptr<HeadlessPlatform> headless;
    // Declared after both platforms, so it is destroyed before them; it was given plain pointers
    // to them.
    std::unique_ptr<KavrimAppController> app;
};
} // namespace kavrim_controller_tests
} // namespace

using kavrim_controller_tests::g_Calls;
using kavrim_controller_tests::KavrimControllerTest;

TEST_F(KavrimControllerTest, AFailedHostLaunchMakesNoPluginsButLinksStillArrive)
{
    ASSERT_FALSE(Launch(false));
    EXPECT_TRUE(app->plugins().empty());
    testing::internal::CaptureStdout();
    // With no plug-ins made, these calls must still be harmless to make: they have nobody to
    // reach, and g_Calls stays empty.
    app->didEnterBackground();
    app->didReceiveRemoteNotification(notifications::PlatformValue::NewDictionary());
    app->didFailToRegisterForRemoteNotifications("refused");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_Calls.empty());

    // Links go out as script messages and not through plug-ins, which is why this one arrives even
    // after a failed launch.
    app->openURL("kavrim://join?code=AB12", nullptr, nullptr);
    EXPECT_EQ(Delivered(), std::vector<std::string>{"DeepLinkingManager.OnDeepLinkCallBack kavrim://join?code=AB12"});
}

TEST_F(KavrimControllerTest, TwoPluginsGetEveryForwardedCallInRegistrationOrder)
{
    ASSERT_TRUE(Launch(true));
    ASSERT_EQ(app->plugins().size(), 2u);
    testing::internal::CaptureStdout();
    app->didBecomeActive();
    app->didEnterBackground();
    testing::internal::GetCapturedStdout();
    const notifications::PlatformValue payload = notifications::PlatformValue::NewDictionary();
    app->didReceiveRemoteNotification(payload);
    std::vector<int> results;
    app->didReceiveRemoteNotification(payload, [&results](int r) { results.push_back(r); });
    app->didFailToRegisterForRemoteNotifications("refused");
    // No push service hands out tokens here: nobody hears of one.
    app->didRegisterForRemoteNotifications("00ff");

    // At launch each plug-in gets setApp and launch before the next one is touched; every later
    // call goes to A and then to B. There is no "token" entry, although a token was passed in
    // above.
    const std::vector<std::string> expected = {
        "A:setApp", "A:launch", "B:setApp", "B:launch", "A:active", "B:active", "A:background", "B:background",
        "A:remote", "B:remote", "A:remote+fetch", "B:remote+fetch", "A:fail refused", "B:fail refused"};
    EXPECT_EQ(g_Calls, expected);
    EXPECT_EQ(results, (std::vector<int>{1, 1}));
}

// The stored choice under "1", taken after the plug-ins' launch: present and
// "1" registers (which fails at once here and reaches the plug-ins), any other
// value unregisters, none leaves it alone.
TEST_F(KavrimControllerTest, TheStoredRemoteNotificationChoiceFollowsThePlugins)
{
    struct Case
    {
        const char* stored; // null: no value
        const char* line;   // null: neither launch line
        bool failureHeard;
    };
    // An empty string counts as a stored value, so it unregisters just as "0" does; only a missing
    // value leaves the registration alone.
    const Case cases[] = {
        {"1", "registerForRemoteNotifications", true},
        {"0", "unregisterForRemoteNotifications", false},
        {"", "unregisterForRemoteNotifications", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The framework sets the fixture up once for the whole test, so each case renews it by
        // hand; otherwise g_Calls and the stored choice would carry over. The pairs stay balanced,
        // since the framework's own TearDown closes the last SetUp.
        TearDown();
        SetUp();
        // Stored after SetUp, which deletes all preferences, and before Launch, which acts on the
        // choice.
        if (c.stored)
            PlayerPrefs::TrySetSetString(kRemoteNotificationsPreference, c.stored);
        ConsoleCapture console;
        ASSERT_TRUE(Launch(true));
        const std::string log = console.Get();
        // "registerForRemoteNotifications" is also the tail of "unregisterForRemoteNotifications".
        // The search therefore includes the "] " in front, without which the unregister line would
        // match both names.
        for (const char* line : {"registerForRemoteNotifications", "unregisterForRemoteNotifications"})
            EXPECT_EQ(log.find(std::string("didFinishLaunchingWithOptions] ") + line) != std::string::npos, c.line && std::string(c.line) == line)
                << log;
        const std::vector<std::string> launchOnly = {"A:setApp", "A:launch", "B:setApp", "B:launch"};
        if (c.failureHeard)
        {
            // Four launch entries and one failure for each of the two plug-ins make 6. This has to
            // be an assertion that stops the test, because entries 4 and 5 are read next.
            ASSERT_EQ(g_Calls.size(), 6u);
            EXPECT_EQ(g_Calls[4], std::string("A:fail ") + kRemoteNotificationsUnavailable);
            EXPECT_EQ(g_Calls[5], std::string("B:fail ") + kRemoteNotificationsUnavailable);
        }
        else
        {
            EXPECT_EQ(g_Calls, launchOnly);
        }
    }
}

TEST_F(KavrimControllerTest, LinksReachTheDeepLinkingManagerWhole)
{
    ASSERT_TRUE(Launch(false) == false);
    ConsoleCapture console;
    const std::string page = "https://kavrim.example/join/ZZ9?x=1&y=%20#f";
    struct Case
    {
        const char* type;
        const std::string* page;
        const char* expected; // null: nothing sent
    };
    // A message needs both the web-browsing type and a page; the second and third cases each lack
    // one of them.
    const Case cases[] = {
        {kWebBrowsingActivity, &page, "DeepLinkingManager.OnUniversalLinkCallBack https://kavrim.example/join/ZZ9?x=1&y=%20#f"},
        {kWebBrowsingActivity, nullptr, nullptr},
        {"com.kavrim.handoff", &page, nullptr},
    };
    for (const Case& c : cases)
    {
        // True is expected even when nothing is sent, so the result does not tell whether a link
        // was passed on.
        EXPECT_TRUE(app->continueUserActivity(c.type, c.page));
        const std::vector<std::string> got = Delivered();
        if (c.expected)
            EXPECT_EQ(got, std::vector<std::string>{c.expected});
        else
            EXPECT_TRUE(got.empty());
    }
    // The raw space is passed on unchanged. Two links opened before one drain both arrive, in the
    // order they were opened.
    app->openURL("kavrim://a b", nullptr, nullptr);
    app->openURL("kavrim://second", nullptr, nullptr);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"DeepLinkingManager.OnDeepLinkCallBack kavrim://a b",
                                                     "DeepLinkingManager.OnDeepLinkCallBack kavrim://second"}));
    EXPECT_EQ(console.Count("[Kavrim DeepLink] kavrim://second"), 1u);
    // The page is given in two of the three cases but logged once: an activity of another type
    // does not reach this log line.
    EXPECT_EQ(console.Count("[Kavrim Universal Link] https://kavrim.example/join/ZZ9"), 1u);
}

TEST_F(KavrimControllerTest, ThePushPluginAsksForRemoteNotificationsAndHearsTheRefusal)
{
    // Drops the fixture's recorders, so that the app's own registration is tested alone.
    ClearKavrimAppPlugins();
    RegisterKavrimAppController();
    EXPECT_EQ(KavrimAppPluginNames(), std::vector<std::string>{kPushPluginName});
    ConsoleCapture console;
    ASSERT_TRUE(Launch(true));
    ASSERT_EQ(app->plugins().size(), 1u);
    // The cast is unchecked. It holds because the name list above shows the push plug-in as the
    // only one registered, and one plug-in was made.
    auto* push = static_cast<FirebasePushNotification*>(app->plugins()[0].get());
    EXPECT_EQ(push->app(), app.get());
    // SetUp deleted the stored choice, and a missing choice registers nothing, so the request
    // behind this refusal comes from the plug-in.
    EXPECT_EQ(console.Count(std::string("Unable to register for remote notifications: ") + kRemoteNotificationsUnavailable), 1u);
    notifications::PlatformValue payload = notifications::PlatformValue::NewDictionary();
    payload.Set(notifications::PlatformValue::String(kPushMessageIdKey), notifications::PlatformValue::String("m-77"));
    // Starts at a value the plug-in is not expected to give, so a completion that never ran would
    // show.
    int fetched = -1;
    app->didReceiveRemoteNotification(payload, [&fetched](int result) { fetched = result; });
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(console.Count("Message ID: m-77"), 1u);
}
