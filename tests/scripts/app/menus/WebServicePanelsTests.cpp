// The web service test panel against a loopback fake: an empty remote id
// uploads as a new save; the sign-in button offline leaves its retry with
// the reachability monitor and signs nothing in or out, and shows a state
// only once a refresh is asked for; the aspect image keeps its picture's
// aspect and leaves an object without an image alone.
#include <chrono>
#include <thread>

#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/menus/WebServicePanels.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineGameCenter.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace web_panel_tests
{
class WebPanels : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        ASSERT_TRUE(server.running()) << server.error();
        NewManager(server.url("/answer"));
    }
    ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    testsupport::LoopbackWebServer server;
};

TEST_F(WebPanels, AnEmptyRemoteIdUploadsAsANewSave)
{
    client->signedIn = true;
    client->accessToken = ScriptRuntime::NewString("tok");
    auto* panel = static_cast<Kavrim::WebServiceTestPanel*>(world.AddComponent(world.NewGameObject("Panel"), AppClass("WebServiceTestPanel")));
    panel->client = client;
    const size_t before = server.requests().size();
    Call(AppClass("WebServiceTestPanel"), "Upload", panel);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (client->PendingCount() > 0 && std::chrono::steady_clock::now() < deadline)
    {
        client->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto requests = server.requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].method, "POST");
    EXPECT_EQ(requests[before].target, "/answer/data/saves") << "no id: the save record is made first";
}

TEST_F(WebPanels, TheSignInButtonOfflineLeavesItsRetryAndTogglesNothing)
{
    auto* monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
    monitor->isReachable = false;
    Kavrim::ReachabilityMonitor::set_Instance(monitor);
    auto* button = static_cast<Kavrim::SignInButton*>(world.AddComponent(world.NewGameObject("Button"), AppClass("SignInButton")));
    Call(AppClass("SignInButton"), "OnClick", button);
    EXPECT_NE(monitor->retryCallback, nullptr);
    bool offline = false;
    Call(AppClass("SignInButton"), "OnRetry", button, {&offline});
    button->refreshNeeded = false;
    button->Refresh();
    EXPECT_FALSE(button->refreshNeeded);
    Kavrim::ReachabilityMonitor::set_Instance(nullptr);
}
TEST_F(WebPanels, TheSignInButtonShowsTheStateOnlyAfterARefreshIsAsked)
{
    // (The indicator's active switch is an engine call this program leaves to the engine.)
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Button");
    auto* button = static_cast<Kavrim::SignInButton*>(world.AddComponent(go, AppClass("SignInButton")));
    button->label = static_cast<VororEngine::UI::Text*>(world.AddComponent(world.NewGameObject("Label"), UiClass("Text")));
    button->label->set_text(ScriptRuntime::NewString("as it was"));
    button->refreshNeeded = false;
    Call(AppClass("SignInButton"), "Update", button);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(button->label->get_text()), "as it was") << "no refresh asked: nothing follows the state";

    Call(AppClass("SignInButton"), "MarkForRefresh", button);
    Call(AppClass("SignInButton"), "Update", button);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(button->label->get_text()),
              ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(ScriptRuntime::NewString(Kavrim::kSignedOutLabelKey))))
        << "without the game services the player is signed out";
    EXPECT_FALSE(button->refreshNeeded);

    // Another language chosen since: the label is shown again in it, unasked.
    button->label->set_text(ScriptRuntime::NewString("in the language before"));
    const int32_t before = Kavrim::Localization::currentLanguage;
    Kavrim::Localization::currentLanguage = before == Kavrim::AppLanguage_German ? Kavrim::AppLanguage_French : Kavrim::AppLanguage_German;
    Call(AppClass("SignInButton"), "Update", button);
    EXPECT_NE(ScriptRuntime::StringToUtf8(button->label->get_text()), "in the language before");
    Kavrim::Localization::currentLanguage = before;
}

// Signed in or out elsewhere (an offer of the save or the leaderboards), the
// button shows it without being asked; it read "Sign in" while signed in.
TEST_F(WebPanels, TheSignInButtonFollowsASignInMadeElsewhere)
{
    auto* games = static_cast<Kavrim::GameServicesManager*>(world.AddComponent(world.NewGameObject("GameServices"), AppClass("GameServicesManager")));
    Kavrim::GameServicesManager::set_Instance(games);
    auto* user = static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser());
    auto* button = static_cast<Kavrim::SignInButton*>(world.AddComponent(world.NewGameObject("Button"), AppClass("SignInButton")));
    button->label = static_cast<VororEngine::UI::Text*>(world.AddComponent(world.NewGameObject("Label"), UiClass("Text")));
    auto shown = [&] { return ScriptRuntime::StringToUtf8(button->label->get_text()); };
    auto text = [](const char* key) { return ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(ScriptRuntime::NewString(key))); };
    // Without web services the state is the local player's as the person
    // left it: signed out by the button, the host's player stays authenticated.
    struct Case
    {
        bool authenticated, signedIn, shownIn;
    };
    for (const Case& k : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}, Case{true, true, true}})
    {
        user->SetAuthenticated(k.authenticated);
        games->signedIn = k.signedIn;
        button->refreshNeeded = false;
        Call(AppClass("SignInButton"), "Update", button);
        EXPECT_EQ(shown(), text(k.shownIn ? Kavrim::kSignedInLabelKey : Kavrim::kSignedOutLabelKey)) << k.authenticated << k.signedIn;
    }
    Kavrim::GameServicesManager::set_Instance(nullptr);
}

TEST_F(WebPanels, TheAspectImageKeepsItsPicturesAspectAndAnObjectWithoutAnImageIsLeftAlone)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Picture");
    auto* image = static_cast<VororEngine::UI::Image*>(world.AddComponent(go, UiClass("Image")));
    auto* aspect = world.AddComponent(go, AppClass("AspectImage"));
    Call(AppClass("AspectImage"), "Start", aspect);
    EXPECT_TRUE(image->get_keepAspect());
    auto* bare = world.AddComponent(world.NewGameObject("Bare"), AppClass("AspectImage"));
    Call(AppClass("AspectImage"), "Start", bare);
}
} // namespace web_panel_tests
} // namespace
