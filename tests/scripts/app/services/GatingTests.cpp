// The app manager's gating: the flags of a new install, the under-age rule,
// account level 3, the server's age answer against the stored one, and the
// update check that runs once per run, also after a failure.
#include "scripts/app/services/AgeSettings.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/services/GameServicesManager.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace gating_tests
{
using Kavrim::AgeSettings;
using Kavrim::AppManager;

class Gating : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        ASSERT_TRUE(server.running()) << server.error();
        ScriptRuntime::RunClassConstructor(AppClass("AgeSettings"));
        NewManager(server.url("/answer"));
    }
    // Frames until the client has no answer left to hand over (bounded).
    void Settle()
    {
        for (int i = 0; i < 20000 && client->PendingCount() > 0; ++i)
        {
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(client->PendingCount(), 0) << "the loopback server never answered";
    }
    testsupport::LoopbackWebServer server;
};

TEST_F(Gating, ANewInstallAllowsAdsAndKnowsNoAge)
{
    Call(AppClass("AppManager"), "Start", manager);
    EXPECT_TRUE(manager->get_CloudAutoSave());
    EXPECT_TRUE(AppManager::GetAdsAllowedFlag());
    EXPECT_EQ(manager->get_UserAge(), -1);
    EXPECT_FALSE(manager->IsUnderAgeThreshold());
    EXPECT_FALSE(manager->AdsSuppressed());
    EXPECT_TRUE(AppManager::HasUnseenNotice()) << "the two default notice texts differ";
    AppManager::MarkNoticeSeen(true);
    EXPECT_TRUE(AppManager::HasUnseenNotice()) << "a skipped mark changes nothing";
    AppManager::MarkNoticeSeen(false);
    EXPECT_FALSE(AppManager::HasUnseenNotice());
}

TEST_F(Gating, AgeAndAccountLevelDecideTheSuppression)
{
    struct Case
    {
        int32_t age, level;
        bool adsOff, under, suppressed;
    };
    const Case cases[] = {{12, 0, false, true, true},  {13, 0, false, false, false}, {-1, 0, false, false, false}, {30, 3, false, false, true},
                          {-1, 3, false, false, true}, {12, 2, false, true, true},   {13, 0, true, false, true},    {-1, 2, true, false, true}};
    for (const Case& c : cases)
    {
        // The configuration's ads switch suppresses ads whatever the age and the account.
        Kavrim::AppConfig::adsOff = c.adsOff;
        manager->set_UserAge(c.age);
        platform.prefs["WebApiAccountLevel"] = c.level;
        EXPECT_EQ(manager->IsUnderAgeThreshold(), c.under) << c.age << " " << c.level;
        EXPECT_EQ(manager->AdsSuppressed(), c.suppressed) << c.age << " " << c.level;
        EXPECT_EQ(manager->AdsRemoved(), c.level == 3);
    }
    Kavrim::AppConfig::adsOff = false;
}

TEST_F(Gating, TheServersMissingAgeGivesWayToTheStoredOneWhichIsPosted)
{
    server.SetAnswer("/answer/data/age", 200, R"({"status": 200, "code": 0, "message": "", "data": 9})");
    platform.prefs["UserAge"] = 9;
    manager->SetUserAge(-1);
    EXPECT_EQ(manager->get_UserAge(), 9);
    EXPECT_TRUE(manager->AdsSuppressed());
    EXPECT_EQ(PrefInt("AdsAllowed", -5), 0);
    EXPECT_EQ(PrefInt("AdsOff", -5), 1);
    EXPECT_EQ(PrefInt("ConsentA", -5), 0);
    Settle();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/answer/data/age");
    EXPECT_NE(requests[0].body.find("9"), std::string::npos);
    EXPECT_EQ(requests[0].header("X-Http-Method"), "PUT");

    platform.prefs.erase("UserAge");
    manager->SetUserAge(-1);
    EXPECT_EQ(manager->get_UserAge(), -1);
    Settle();
    EXPECT_EQ(server.requests().size(), 1u) << "no stored age: nothing posted";
    EXPECT_EQ(PrefInt("ConsentB", -5), 1) << "no age sets all three consents";
}

// The age answer and the sign-out take the game scene's overlay down, through
// the popup host's UI root, when the scene has them; without them nothing
// else changes. The sign-out's banner host is absent here (no screen made one).
void SetActive(ScriptRuntime::Object* self, bool on) { EngineDouble::OwnerOf(self)->active = on; }

TEST_F(Gating, TheAgeAnswerAndTheSignOutHideTheGameScenesOverlay)
{
    EngineDouble::Add<&SetActive>("VororEngine.GameObject::SetActive");
    enum Scene { kNoHost, kHostWithoutRoot, kHostWithRoot };
    for (const Scene scene : { kNoHost, kHostWithoutRoot, kHostWithRoot })
        for (const bool signOut : { false, true })
        {
            SCOPED_TRACE(std::to_string(int(scene)) + (signOut ? " sign-out" : " age answer"));
            EngineDouble::GameObjectRecord* overlay = world.NewGameObject("Overlay");
            manager->popupHost = nullptr;
            if (scene != kNoHost)
            {
                manager->popupHost = static_cast<Kavrim::PopupHost*>(world.AddComponent(world.NewGameObject("Root"), AppClass("PopupHost")));
                if (scene == kHostWithRoot)
                {
                    auto* root = static_cast<Kavrim::StatusPopupManager*>(
                        world.AddComponent(world.NewGameObject("GameManager"), AppClass("StatusPopupManager")));
                    root->overlay = static_cast<VororEngine::GameObject*>(overlay->script);
                    manager->popupHost->statusManager = root;
                }
            }
            int32_t age = 13;
            if (signOut)
                Call(AppClass("AppManager"), "ResetAfterSignOut", manager);
            else
                Call(AppClass("AppManager"), "SetUserAge", manager, { &age });
            EXPECT_EQ(overlay->active, scene != kHostWithRoot);
            EXPECT_EQ(manager->get_UserAge(), signOut ? -1 : 13);
            EXPECT_EQ(PrefInt("AdsAllowed", -5), 1);
            EXPECT_FALSE(HasPref("GameOverlayVisible")) << "the stored overlay switch stays";
        }
}

// The app manager's small calls, as scripts make them: the language table is
// the texts' current one; the game-services notice shows only unskipped and
// closes the wait toast first; with no start-up flow in the app the retry
// runs nothing and the menu's ad refresh only closes the wait toast.
TEST_F(Gating, TheLanguageTableTheNoticeAndTheStartupHandlers)
{
    ScriptRuntime::Object* table = Call(AppClass("AppManager"), "GetLanguageTable", nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, reinterpret_cast<ScriptRuntime::Object*>(Kavrim::Localization::csvTable));
    const auto toastShown = [&] {
        // Any live object holds the slot; closing a toast's own screen is the popups' tests'.
        Kavrim::GameServicesManager::s_CurrentToast = world.AddComponent(world.NewGameObject("Toast"), AppClass("MarkerBehaviour"));
        return Kavrim::GameServicesManager::s_CurrentToast;
    };
    for (const bool skip : { true, false })
    {
        toastShown();
        Call(AppClass("AppManager"), "ShowGameCenterNotice", manager, { const_cast<bool*>(&skip) });
        EXPECT_EQ(Kavrim::GameServicesManager::s_CurrentToast == nullptr, !skip) << skip;
    }
    toastShown();
    Call(AppClass("AppManager"), "RetryStartup", nullptr);
    EXPECT_NE(Kavrim::GameServicesManager::s_CurrentToast, nullptr);
    Call(AppClass("AppManager"), "RefreshAdsInMenu", nullptr);
    EXPECT_EQ(Kavrim::GameServicesManager::s_CurrentToast, nullptr);
}

TEST_F(Gating, TheUpdateCheckRunsOncePerRunAlsoAfterAFailure)
{
    Call(AppClass("AppManager"), "Update", manager);
    EXPECT_TRUE(server.requests().empty()) << "nothing before the configuration is loaded";
    ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
    Kavrim::AppConfig::loaded = true;
    Kavrim::AppConfig::versionNumber = 104;
    // No answer is set: the server's 404 is a transport error.
    Call(AppClass("AppManager"), "Update", manager);
    EXPECT_TRUE(manager->updateCheckRunning);
    Settle();
    EXPECT_TRUE(manager->updateCheckDone);
    EXPECT_FALSE(manager->updateCheckRunning);
    for (int i = 0; i < 5; ++i) Call(AppClass("AppManager"), "Update", manager);
    Settle();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/answer/data/version/2/104");
    EXPECT_EQ(requests[0].header("Authorization"), "") << "the update check sends no authorization";
}

TEST_F(Gating, AnOutOfDateAnswerStoresTheLink)
{
    ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
    Kavrim::AppConfig::loaded = true;
    Kavrim::AppConfig::versionNumber = 7;
    server.SetAnswer("/answer/data/version/2/7", 200, R"({"status": 201, "code": 0, "message": "", "data": {"current": false, "link": ""}})");
    Call(AppClass("AppManager"), "Update", manager);
    Settle();
    EXPECT_TRUE(manager->updateCheckDone);
    EXPECT_EQ(PrefInt("UpdateRequired", -1), 1);
    EXPECT_EQ(PrefText("UpdateLink", "unset"), "");
}
} // namespace gating_tests
} // namespace
