// The web pages popup on the popup scene double: offline a page opens no
// frame and puts up the host's offline dialog, whose retry opens the page
// once the connection is back; closing before any page hides only the
// indicator. The page screen is a test subclass that records what it opens.
#include <string>
#include <vector>

#include "Classes/Voror/EngineHost.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/WebPageScreen.h"
#include "scripts/app/frontend/WebPagesPopup.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace web_pages_popup_tests
{
std::vector<std::string> g_Opened;
// Kept in a global because the reachability source is a plain function pointer and can carry no
// state. SetOnline uses 2 for online and 0 for offline.
int g_SystemReachability = 2;
int SystemReachability() { return g_SystemReachability; }

// Takes the place of the real page screen: Open only notes the address, with "(none)" for null,
// and ignores its other arguments, so the closed callback is never called.
struct RecordingPages : Kavrim::WebPageScreen
{
    void Open(ScriptRuntime::String* address, VororEngine::Object*, bool, bool, bool, ScriptRuntime::DelegateObject*)
    {
        g_Opened.push_back(address ? ScriptRuntime::StringToUtf8(address) : "(none)");
    }
};

class WebPagesPopupTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        // Parameter indexes start at 0, so 5 is "closed". Its C++ type says only that it is a
        // delegate, so the exact type is given by name.
        m.DefineClass<RecordingPages>("WebPagesPopupTests", "RecordingPages")
            .Parent<Kavrim::WebPageScreen>()
            .Method<&RecordingPages::Open>("Open", {"address", "rectangle", "showBar", "hideBanner", "unused", "closed"})
            .ParamType(5, "System.Action");
    }

protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        hub->Open(Text(""));
        UseStandardPrefabs();
        g_Opened.clear();
        monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
        Kavrim::ReachabilityMonitor::set_Instance(monitor);
        SetOnline(false);
        pages = static_cast<RecordingPages*>(world.AddComponent(world.NewGameObject("Pages"), AppClass("RecordingPages", "WebPagesPopupTests")));
        // The two addresses differ so that the recorded one shows which page was picked: page
        // number 2 has to open the second.
        pages->pageAddressC = Text("https://pages.example/help");
        pages->pageAddressD = Text("https://pages.example/terms");
        popup = static_cast<Kavrim::WebPagesPopup*>(world.AddComponent(world.NewGameObject("WebPages"), AppClass("WebPagesPopup")));
        popup->root = host;
        popup->owner = hub;
        popup->pageController = pages;
        frame = world.NewGameObject("WebFrame");
        // The frame starts hidden, so a test that finds it active knows the popup showed it.
        frame->active = false;
        indicator = world.NewGameObject("Loading", frame);
        popup->webFrame = static_cast<VororEngine::GameObject*>(frame->script);
        popup->loadingIndicator = static_cast<VororEngine::GameObject*>(indicator->script);
    }
    void TearDown() override
    {
        // The source and the monitor instance are global, so both are reset before the base class
        // takes the scene down; otherwise a later test could reach this test's monitor.
        ApplicationSetInternetReachabilitySource(nullptr);
        Kavrim::ReachabilityMonitor::set_Instance(nullptr);
        PopupSceneTest::TearDown();
    }
    // The connection state is held in two places, the monitor's flag and the system source. Both
    // are set together so that they agree whichever one the code under test reads.
    void SetOnline(bool online)
    {
        monitor->isReachable = online;
        g_SystemReachability = online ? 2 : 0;
        ApplicationSetInternetReachabilitySource(&SystemReachability);
    }

    Kavrim::ReachabilityMonitor* monitor = nullptr;
    RecordingPages* pages = nullptr;
    Kavrim::WebPagesPopup* popup = nullptr;
    EngineDouble::GameObjectRecord* frame = nullptr;
    EngineDouble::GameObjectRecord* indicator = nullptr;
};

TEST_F(WebPagesPopupTest, OfflineAPageOpensTheDialogAndItsRetryOpensThePageOnceOnline)
{
    int32_t second = 2;
    Call(AppClass("WebPagesPopup"), "OpenPage", popup, {&second});
    EXPECT_FALSE(frame->active) << "no frame offline";
    EXPECT_TRUE(g_Opened.empty());
    EXPECT_EQ(StackCount(), 1) << "the offline dialog is up";
    // The retry is reached through this callback, so the test stops here if the offline path left
    // none.
    ASSERT_NE(monitor->retryCallback, nullptr);

    SetOnline(true);
    // Run by hand in place of pressing retry in the dialog, and only after the connection is back.
    // Nothing had been opened before, so the single address recorded comes from this call.
    ScriptRuntime::CallDelegate<void, bool>(monitor->retryCallback, true);
    EXPECT_TRUE(frame->active);
    EXPECT_TRUE(indicator->active) << "the indicator shows while the page loads";
    EXPECT_EQ(g_Opened, (std::vector<std::string>{"https://pages.example/terms"}));
}

TEST_F(WebPagesPopupTest, ClosingBeforeAnyPageHidesOnlyTheIndicator)
{
    // Switched on by hand, since no page was opened to do it; without this the check after closing
    // could pass with nothing hidden.
    indicator->active = true;
    Call(AppClass("WebPagesPopup"), "ClosePage", popup);
    EXPECT_FALSE(indicator->active);
    EXPECT_FALSE(frame->active);
    EXPECT_TRUE(g_Opened.empty());
}
} // namespace web_pages_popup_tests
} // namespace
