// The app's own web client and app manager against the reference server (its
// web services in this process, on loopback): a player signs in with the
// game-services identity signed by a key the server trusts, saves into a
// slot, which goes up as a cloud slot; from another home (fresh preferences
// and data folder) the same player signs in, and the sign-in's slot list
// brings the slot's file down, byte for byte. A missing, wrong or untrusted
// proof signs nobody in. Scores two players post reach each other's
// leaderboard pages; the code popup's request answers a game server.
#include <chrono>
#include <functional>
#include <fstream>
#include <iterator>
#include <thread>

#include "scripts/app/framework/Reachability.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/app/services/AppServices.h"
#include "shims/GameServices/IdentityProof.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/LocalServices.h"
#include "shims/JsonKit/JsonKit.h"

namespace
{
namespace reference_server_tests
{
std::vector<bool> g_Saved;

struct SaveListener : ScriptRuntime::Object
{
    void Result(bool ok) { g_Saved.push_back(ok); }
};

// What the requests and the game services' pages answered.
std::vector<std::string> g_Texts;
std::vector<ScriptRuntime::Object*> g_Results;
std::vector<std::pair<int32_t, std::string>> g_Failures;
std::vector<bool> g_Flags;
struct Listener : ScriptRuntime::Object
{
    void Flag(bool b) { g_Flags.push_back(b); }
    void Text(ScriptRuntime::String* text) { g_Texts.push_back(ScriptRuntime::StringToUtf8(text)); }
    void Got(ScriptRuntime::Object* result) { g_Results.push_back(result); }
    void Failed(int32_t code, ScriptRuntime::String* message) { g_Failures.emplace_back(code, ScriptRuntime::StringToUtf8(message)); }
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
        m.DefineClass<Listener>("ReferenceServerTests", "Listener")
            .Method<&Listener::Flag>("Flag", {"b"})
            .Method<&Listener::Text>("Text", {"text"})
            .Method<&Listener::Got>("Got", {"result"})
            .ParamType(0, "System.Object")
            .Method<&Listener::Failed>("Failed", {"code", "message"});
    }

protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_Saved.clear();
        g_Texts.clear();
        g_Results.clear();
        g_Failures.clear();
        g_Flags.clear();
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
    void SignIn(const gameservices::IdentityKey& key, const std::string& player, const std::string& name = "Tess")
    {
        const std::string stamp = std::to_string(services.Now());
        gameservices::SignedIdentity proof;
        ASSERT_TRUE(gameservices::SignIdentity(key, player, "com.kavrim.app", stamp, proof));
        auto text = [](const std::string& s) { return ScriptRuntime::NewString(s.c_str()); };
        Call(AppClass("AppManager"), "SignInWithGameCenter", manager,
             {text(proof.keyName), text(stamp), text(proof.signature), text(proof.salt), text(player), text("com.kavrim.app"), text(name), nullptr});
    }
    ScriptRuntime::Object* NewListener() { return ScriptRuntime::NewObject(AppClass("Listener", "ReferenceServerTests")); }
    ScriptRuntime::DelegateObject* Heard(const char* type, const char* method, int params)
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("WebApiClient"), type), NewListener(),
                                          ScriptRuntime::FindMethod(AppClass("Listener", "ReferenceServerTests"), method, params));
    }
    ScriptRuntime::DelegateObject* TextHeard() { return Heard("System.Action`1[System.String]", "Text", 1); }
    ScriptRuntime::DelegateObject* ResultHeard() { return Heard("System.Action`1[System.Object]", "Got", 1); }
    ScriptRuntime::DelegateObject* FailureHeard()
    {
        return ScriptRuntime::NewDelegate(AppClass("ApiErrorCallback"), NewListener(), ScriptRuntime::FindMethod(AppClass("Listener", "ReferenceServerTests"), "Failed", 2));
    }
    // The home's game services on the scene's web client, signed in to the server as `player`.
    Kavrim::GameServicesManager* SignedInServices(const std::string& home, const std::string& player, const std::string& name)
    {
        EnterHome(homes.path(home));
        SignIn(services.Key(), player, name);
        EXPECT_TRUE(Until([&] { return manager->IsSignedIn() && client->PendingCount() == 0; })) << name << " signed in";
        auto* gs = static_cast<Kavrim::GameServicesManager*>(world.AddComponent(world.NewGameObject("GameServices"), AppClass("GameServicesManager")));
        gs->webClient = client;
        gs->pageSize = Kavrim::kLeaderboardPageSize;
        return gs;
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

// The sign-in's failure callback gets the sign-ins' code and the signed-out sentence.
TEST_F(ReferenceServer, AMissingWrongOrUntrustedProofSignsNobodyIn)
{
    gameservices::IdentityKey stranger;
    std::string error;
    ASSERT_TRUE(gameservices::WriteNewIdentityKey(homes.path("stranger"), stranger, error)) << error;
    struct Case
    {
        const char* name;
        std::function<void(gameservices::SignedIdentity&)> spoil;
        const gameservices::IdentityKey* key;
    };
    const std::string otherSalt = "AAAAAAAAAAAAAAAAAAAAAA==";
    const std::vector<Case> cases = {
        {"no signature", [](gameservices::SignedIdentity& p) { p.signature.clear(); }, &services.Key()},
        {"no salt", [](gameservices::SignedIdentity& p) { p.salt.clear(); }, &services.Key()},
        {"another salt", [&](gameservices::SignedIdentity& p) { p.salt = otherSalt; }, &services.Key()},
        {"a flipped signature byte", [](gameservices::SignedIdentity& p) { p.signature[3] = p.signature[3] == 'A' ? 'B' : 'A'; }, &services.Key()},
        {"no key name", [](gameservices::SignedIdentity& p) { p.keyName.clear(); }, &services.Key()},
        {"a key the server does not trust", [](gameservices::SignedIdentity&) {}, &stranger},
    };
    for (const Case& c : cases)
    {
        g_Failures.clear();
        g_Results.clear();
        EnterHome(homes.path("first"));
        const std::string stamp = std::to_string(services.Now());
        gameservices::SignedIdentity proof;
        ASSERT_TRUE(gameservices::SignIdentity(*c.key, "G:tess", "com.kavrim.app", stamp, proof));
        c.spoil(proof);
        auto text = [](const std::string& t) { return ScriptRuntime::NewString(t.c_str()); };
        client->SignInWithDetails(text(proof.keyName), text(stamp), text(proof.signature), text(proof.salt), text("G:tess"), text("com.kavrim.app"),
                                  text("Tess"), ResultHeard(), FailureHeard());
        ASSERT_TRUE(Until([&] { return client->PendingCount() == 0; })) << c.name;
        EXPECT_FALSE(client->IsSignedIn()) << c.name;
        EXPECT_TRUE(g_Results.empty()) << c.name;
        ASSERT_EQ(g_Failures.size(), 1u) << c.name;
        EXPECT_EQ(g_Failures[0].first, Kavrim::kApiSignInError) << c.name;
        // The person reads the table's sentence (its key here); the server's reason is for its log.
        EXPECT_EQ(g_Failures[0].second, "web_error_signed_out") << c.name;
    }
}

// Two players signed in to the server from their own homes: each one's
// posted score is on the other's leaderboard page, ranked, with its name
// (the day's page only the score set that day); the friends' page and the
// user leaderboard hold the player's own row, which the web client shows
// under the id its caller names.
TEST_F(ReferenceServer, ScoresOneHomePostsAreOnTheOtherHomesLeaderboard)
{
    ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
    ScriptRuntime::ArraySetRef(Kavrim::AppConfig::texts, 5, ScriptRuntime::NewString("kavrim.best"));
    int32_t annScore = 420, bobScore = 300;
    Kavrim::GameServicesManager* ann = SignedInServices("ann", "G:ann", "Ann");
    Call(AppClass("GameServicesManager"), "ReportScore", ann, {&annScore, Heard("System.Action`1[System.Boolean]", "Flag", 1)});
    ASSERT_TRUE(Until([&] { return client->PendingCount() == 0; }));
    EXPECT_EQ(g_Flags, std::vector<bool>{true}) << "the report's completion";
    services.Advance(2 * 86'400'000); // Ann's score is from two days ago
    Kavrim::GameServicesManager* bob = SignedInServices("bob", "G:bob", "Bob");
    Call(AppClass("GameServicesManager"), "ReportScore", bob, {&bobScore, nullptr});
    ASSERT_TRUE(Until([&] { return client->PendingCount() == 0; }));

    struct Page
    {
        const char* method;
        int32_t playerScope, timeScope;
        std::string rows; // "rank name score", '|' between rows
    };
    const std::vector<Page> pages = {
        {"LoadLeaderboardFirstPage", 1, 2, "1 Ann 420|2 Bob 300"},
        {"LoadLeaderboardFirstPage", 1, 1, "1 Ann 420|2 Bob 300"},
        {"LoadLeaderboardFirstPage", 1, 0, "1 Bob 300"},
        {"LoadLeaderboardFirstPage", 0, 2, "2 Bob 300"},
        {"LoadUserLeaderboard", 1, 2, "2 Bob 300"},
        {"LoadUserLeaderboard", 1, 0, "1 Bob 300"},
    };
    for (const Page& p : pages)
    {
        g_Texts.clear();
        int32_t scope = p.playerScope, time = p.timeScope;
        Call(AppClass("GameServicesManager"), p.method, bob, {&scope, &time, TextHeard()});
        ASSERT_TRUE(Until([&] { return !g_Texts.empty(); })) << p.method;
        JsonKit::Value rows;
        ASSERT_TRUE(JsonKit::Parse(g_Texts[0], rows) && rows.kind == JsonKit::Kind::Array) << g_Texts[0];
        std::string shown;
        for (const JsonKit::Value& r : rows.items)
        {
            for (const char* member : {"playerID", "playerName", "rank", "score"})
                ASSERT_TRUE(r.Find(member) && r.Find(member)->kind == JsonKit::Kind::String) << member << " of " << g_Texts[0];
            shown += (shown.empty() ? "" : "|") + r.Find("rank")->text + " " + r.Find("playerName")->text + " " + r.Find("score")->text;
        }
        EXPECT_EQ(shown, p.rows) << p.method << " scopes " << p.playerScope << " " << p.timeScope;
    }

    client->FetchScores(Kavrim::AppConfig::GetLeaderboardId(), 1, 10, 2, ScriptRuntime::NewString("L:me"), ResultHeard(), FailureHeard());
    ASSERT_TRUE(Until([&] { return client->PendingCount() == 0; }));
    ASSERT_EQ(g_Results.size(), 1u) << (g_Failures.empty() ? "" : g_Failures[0].second);
    auto* result = static_cast<Kavrim::ScoreBoardResult*>(g_Results[0]);
    EXPECT_EQ(result->total, 2);
    const std::string all = ScriptRuntime::StringToUtf8(result->rows);
    ASSERT_NE(result->mine, nullptr);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(result->mine), R"([{"playerID":"L:me","playerName":"Bob","rank":"2","score":"300"}])");
    EXPECT_NE(all.find(R"({"playerID":"L:me","playerName":"Bob","rank":"2","score":"300"})"), std::string::npos) << all;
    EXPECT_EQ(all.find(R"("playerID":"L:me","playerName":"Ann")"), std::string::npos) << all;
}

// The code popup's request: the answer names the room's token and the game
// server, as the popup hands it to the online client (a plain data record
// could not be cast to the server record the client connects with).
TEST_F(ReferenceServer, TheMatchCodeAnswerNamesTheGameServer)
{
    EnterHome(homes.path("first"));
    client->PostAccountBytes(ScriptRuntime::NewString("kavrim-app"), 7, ResultHeard(), FailureHeard());
    ASSERT_TRUE(Until([&] { return client->PendingCount() == 0; }));
    ASSERT_TRUE(g_Failures.empty()) << g_Failures[0].first << " " << g_Failures[0].second;
    ASSERT_EQ(g_Results.size(), 1u);
    Kavrim::OnlineServerRecord* server = Kavrim::ServerRecordOfReply(g_Results[0]);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(server->host), "127.0.0.1");
    ASSERT_NE(server->token, nullptr);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(server->token).size(), 64u) << "a room token";
    std::string room, code;
    EXPECT_TRUE(services.Data().SessionOfToken(ScriptRuntime::StringToUtf8(server->token), room, code)) << "the game server admits the token";
}
} // namespace reference_server_tests
} // namespace
