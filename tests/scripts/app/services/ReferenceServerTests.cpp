// The app's own web client and app manager against the reference server (its
// web services in this process, on loopback): a player signs in with the
// game-services identity signed by a key the server trusts, saves into a
// slot, which goes up as a cloud slot; from another home (fresh preferences
// and data folder) the same player signs in, and the sign-in's slot list
// brings the slot's file down, byte for byte. A proof the server does not
// trust signs nobody in.
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "scripts/app/framework/Reachability.h"
#include "scripts/app/services/AppServices.h"
#include "shims/GameServices/IdentityProof.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace reference_server_tests
{
std::vector<bool> g_Saved;

struct SaveListener : ScriptRuntime::Object
{
    void Result(bool ok) { g_Saved.push_back(ok); }
};

int g_Reachability = 2;
int Reachability() { return g_Reachability; }

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReferenceServer : public ServicesTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<SaveListener>("ReferenceServerTests", "SaveListener").Method<&SaveListener::Result>("Result", {"ok"});
    }

protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_Saved.clear();
        ASSERT_TRUE(services.Running()) << services.Error();
        ScriptRuntime::RunClassConstructor(AppClass("AgeSettings"));
        ScriptRuntime::RunClassConstructor(AppClass("WebApiClient"));
        auto* monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
        monitor->isReachable = true;
        Kavrim::ReachabilityMonitor::set_Instance(monitor);
        ApplicationSetInternetReachabilitySource(&Reachability);
    }
    void TearDown() override
    {
        ApplicationSetInternetReachabilitySource(nullptr);
        Kavrim::ReachabilityMonitor::set_Instance(nullptr);
        ServicesTest::TearDown();
    }
    // A home: its own preferences and data folder, the scene's manager and client on the server.
    void EnterHome(const std::string& folder)
    {
        platform.prefs.clear();
        platform.persistentDataPath = folder;
        Kavrim::AppServices::s_Instance = nullptr; // a new run's services
        NewManager(services.Base());
        manager->tracker = world.AddComponent(world.NewGameObject("Analytics"), AppClass("AnalyticsTracker"));
        Call(AppClass("AppManager"), "Start", manager);
        slots = manager->get_Services();
        slots->GetSaveDirectory();
    }
    // Frames until the condition holds; bounded (a failure guard).
    template <class F> bool Until(F condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
        {
            RunFrames(1, 0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    // The identity the game-services bridge hands over, signed with `key`.
    void SignIn(const gameservices::IdentityKey& key, const std::string& player)
    {
        const std::string stamp = std::to_string(services.Now());
        gameservices::SignedIdentity proof;
        ASSERT_TRUE(gameservices::SignIdentity(key, player, "com.kavrim.app", stamp, proof));
        auto text = [](const std::string& s) { return ScriptRuntime::NewString(s.c_str()); };
        Call(AppClass("AppManager"), "SignInWithGameCenter", manager,
             {text(proof.keyName), text(stamp), text(proof.signature), text(proof.salt), text(player), text("com.kavrim.app"), text("Tess"), nullptr});
    }
    std::string SlotPath(int slot) { return ScriptRuntime::StringToUtf8(slots->GetSlotPath(slot)); }

    servertest::LocalServices services;
    testsupport::TempFolder homes{"homes"};
    Kavrim::AppServices* slots = nullptr;
};

TEST_F(ReferenceServer, ASlotSavedInOneHomeComesDownInAnother)
{
    std::string state(140620, '\0');
    for (size_t i = 0; i < state.size(); ++i) state[i] = char((i * 13 + 5) & 255);

    EnterHome(homes.path("first"));
    SignIn(services.Key(), "G:tess");
    ASSERT_TRUE(Until([&] { return manager->IsSignedIn() && manager->cloudSlots && client->PendingCount() == 0; })) << "signed in, the list in";
    EXPECT_EQ(ScriptRuntime::ListCount(manager->cloudSlots), 0);
    {
        std::ofstream out(SlotPath(0), std::ios::binary);
        out << state;
    }
    // The save screen's save has written the slot; the manager uploads it after its delay.
    manager->targetSlot = 0;
    manager->saveCallback = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("AppManager"), "System.Action`1[System.Boolean]"),
                                                       ScriptRuntime::NewObject(AppClass("SaveListener", "ReferenceServerTests")),
                                                       ScriptRuntime::FindMethod(AppClass("SaveListener", "ReferenceServerTests"), "Result", 1));
    bool ok = true;
    Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
    ASSERT_TRUE(Until([&] { return !g_Saved.empty(); })) << "the upload reported";
    EXPECT_EQ(g_Saved, std::vector<bool>{true});
    ASSERT_NE(manager->GetCloudSlotId(0), nullptr);
    const std::string id = ScriptRuntime::StringToUtf8(manager->GetCloudSlotId(0));

    EnterHome(homes.path("second"));
    ASSERT_FALSE(slots->SlotExists(0));
    SignIn(services.Key(), "G:tess");
    ASSERT_TRUE(Until([&] { return manager->IsSignedIn() && manager->cloudSlots && ScriptRuntime::ListCount(manager->cloudSlots) == 1 && !manager->IsAnySlotBusy() &&
                                   client->PendingCount() == 0; }))
        << "the list and the download";
    EXPECT_EQ(ScriptRuntime::StringToUtf8(manager->GetCloudSlotId(0)), id) << "the same account's slot";
    EXPECT_EQ(ReadWhole(SlotPath(0)), state);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(slots->GetSlotDigest(0)), ScriptRuntime::StringToUtf8(manager->GetCloudSlot(0)->digest));
}

TEST_F(ReferenceServer, AProofOfAKeyTheServerDoesNotTrustSignsNobodyIn)
{
    gameservices::IdentityKey stranger;
    std::string error;
    ASSERT_TRUE(gameservices::WriteNewIdentityKey(homes.path("stranger"), stranger, error)) << error;
    EnterHome(homes.path("first"));
    SignIn(stranger, "G:tess");
    ASSERT_TRUE(Until([&] { return client->PendingCount() == 0; }));
    EXPECT_FALSE(manager->IsSignedIn());
    bool refused = false;
    for (const std::string& line : services.LogLines()) refused |= line.find("refused 401 POST /account/signin/details") != std::string::npos;
    EXPECT_TRUE(refused);
}
} // namespace reference_server_tests
} // namespace
