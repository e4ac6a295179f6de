// The framework listener: the settings it starts the promotions with, the
// banner hand-over with the start-up controller (hidden while a page shows,
// asked back when the carousel closes), a page's link opened (an empty one
// handed on as it is), and the promotion service reaching it by its hook
// names.
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/menus/FrameworkListener.h"
#include "scripts/app/menus/PromoManifest.h"
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/services/AppConfig.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace framework_listener_tests
{
// Drives the listener both directly, by method name, and through the static Notify calls of
// PromoService, then checks what reached a probe controller and the platform double. SetUp puts
// the host, the probe and the listener on one object and links them, so a banner call travels from
// the listener to its owner, on to the owner's menuScreen and into g_ControllerCalls. That vector
// is shared by the tests and emptied before each one. Tests that go through the service must set
// its config first and put null back at the end.
std::vector<std::string> g_ControllerCalls;
// The code under test cannot know this type, so its two methods are reachable only through the
// names registered for them in DefineTestClasses.
struct StartupControllerProbe : VororEngine::ScriptBehaviour
{
    void HideBanner() { g_ControllerCalls.push_back("hide"); }
    void ShowBanner() { g_ControllerCalls.push_back("show"); }
};

class FrameworkListenerTest : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<StartupControllerProbe>("FrameworkTests", "StartupControllerProbe")
            .Parent<VororEngine::ScriptBehaviour>()
            .Method<&StartupControllerProbe::HideBanner>("HideBanner")
            .Method<&StartupControllerProbe::ShowBanner>("ShowBanner");
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        g_ControllerCalls.clear();
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Root");
        auto* host = static_cast<Kavrim::PopupHost*>(world.AddComponent(go, AppClass("PopupHost")));
        // The probe takes the place of the start-up controller here; without this link a hide or
        // show would have nowhere to be recorded.
        host->menuScreen = static_cast<VororEngine::Object*>(world.AddComponent(go, AppClass("StartupControllerProbe", "FrameworkTests")));
        listener = static_cast<Kavrim::FrameworkListener*>(world.AddComponent(go, AppClass("FrameworkListener")));
        listener->owner = host;
    }
    // A null link leaves clickUrl null, which is a different input from an empty string; the click
    // test uses both.
    Kavrim::PromoItem* NewItem(const char* id, const char* link)
    {
        auto* item = static_cast<Kavrim::PromoItem*>(ScriptRuntime::NewObject(AppClass("PromoItem")));
        item->id = ScriptRuntime::NewString(id);
        item->clickUrl = link ? ScriptRuntime::NewString(link) : nullptr;
        return item;
    }
    Kavrim::FrameworkListener* listener = nullptr;
};

TEST_F(FrameworkListenerTest, TheSettingsNameThisListenerTheDataFolderAndTheAppsIdentifier)
{
    auto* settings = reinterpret_cast<Kavrim::PromoConfig*>(Call(AppClass("FrameworkListener"), "MakeSettings", listener));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->listener, listener);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(settings->dataPath), platform.persistentDataPath);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(settings->language), Kavrim::kFrameworkLanguage);
    std::vector<uint32_t> version;
    EXPECT_TRUE(Kavrim::ParsePromoVersion(ScriptRuntime::StringToUtf8(settings->appVersion), version)) << "the version is one the manifest's keys compare with";
    ASSERT_NE(Kavrim::AppConfig::appIdentifier, nullptr);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(settings->appKey), ScriptRuntime::StringToUtf8(Kavrim::AppConfig::appIdentifier));
    EXPECT_FALSE(settings->useAltManifestUrl);
    EXPECT_TRUE(settings->debugLog);
}

TEST_F(FrameworkListenerTest, APageHidesTheBannerAndTheClosedCarouselAsksForItBack)
{
    // The class constructor runs before the config is set, so the service's static state is
    // already initialised when the listener is put into it.
    ScriptRuntime::RunClassConstructor(AppClass("PromoService"));
    Kavrim::PromoService::set_Config(listener->MakeSettings());
    Kavrim::PromoItem* item = NewItem("a", "https://store.kavrim.app/a");
    Kavrim::PromoService::NotifyBannerShown(item, 3);
    EXPECT_TRUE(g_ControllerCalls.empty()) << "a banner impression only logs";
    Kavrim::PromoService::NotifyPageShown(item);
    EXPECT_EQ(g_ControllerCalls, (std::vector<std::string>{"hide"}));
    Kavrim::PromoService::NotifyCarouselClosed();
    EXPECT_EQ(g_ControllerCalls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_TRUE(platform.openedUrls.empty());
    // The config is static and outlives the test, while the listener it names belongs to this
    // test's world.
    Kavrim::PromoService::set_Config(nullptr);
}

TEST_F(FrameworkListenerTest, APageClickOpensItsLinkAndAnEmptyLinkIsHandedOnAsItIs)
{
    ScriptRuntime::RunClassConstructor(AppClass("PromoService"));
    Kavrim::PromoService::set_Config(listener->MakeSettings());
    Kavrim::PromoService::NotifyPageClicked(NewItem("a", "https://store.kavrim.app/a"));
    Kavrim::PromoService::NotifyPageClicked(NewItem("b", ""));
    Kavrim::PromoService::NotifyPageClicked(NewItem("c", nullptr));
    // The three clicks arrive in order, and the item whose link is null is recorded as an empty
    // string, just like the one whose link is empty.
    EXPECT_EQ(platform.openedUrls, (std::vector<std::string>{"https://store.kavrim.app/a", "", ""}));
    Kavrim::PromoService::set_Config(nullptr);
}

TEST_F(FrameworkListenerTest, TheBannerMayShowAndEveryClickOpensTheCarousel)
{
    ScriptRuntime::Class* klass = AppClass("FrameworkListener");
    for (const char* name : {"AllowShow", "AllowItem", "CanShowBanner"})
        EXPECT_TRUE(*static_cast<bool*>(ScriptRuntime::Unbox(Call(klass, name, listener)))) << name;
    Kavrim::PromoItem* item = NewItem("a", "");
    // The result is true although the item's link is empty: opening the carousel does not depend
    // on having a link.
    EXPECT_TRUE(*static_cast<bool*>(ScriptRuntime::Unbox(Call(klass, "OnBannerClicked", listener, {item}))));
}

TEST_F(FrameworkListenerTest, WithoutAnOwnerTheBannerCallsDoNothing)
{
    // SetUp has linked the owner, so it is taken away again; both calls must then return without
    // reaching the probe.
    listener->owner = nullptr;
    Kavrim::PromoItem* item = NewItem("a", "");
    Call(AppClass("FrameworkListener"), "OnItemShown", listener, {item});
    Call(AppClass("FrameworkListener"), "OnPanelClosed", listener);
    EXPECT_TRUE(g_ControllerCalls.empty());
}
} // namespace framework_listener_tests
} // namespace
