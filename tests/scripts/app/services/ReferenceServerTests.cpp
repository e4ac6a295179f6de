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
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/CloudSaveSync.h"
#include "scripts/app/menus/SaveFileCompressor.h"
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
int g_Synced = 0;
std::vector<int32_t> g_SyncFailures;
struct Listener : ScriptRuntime::Object
{
    void Synced() { ++g_Synced; }
    void SyncFailed(int32_t code) { g_SyncFailures.push_back(code); }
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
            .Method<&Listener::Synced>("Synced")
            .Method<&Listener::SyncFailed>("SyncFailed", {"code"})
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
        g_Synced = 0;
        g_SyncFailures.clear();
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
    // `again`: the same home started anew, its preferences kept.
    void EnterHome(const std::string& folder, bool again = false)
    {
        if (!again) platform.prefs.clear();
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
    void SignInAndList(const std::string& player)
    {
        SignIn(services.Key(), player);
        ASSERT_TRUE(Until([&] { return manager->IsSignedIn() && manager->cloudSlots && !manager->IsAnySlotBusy() && client->PendingCount() == 0; }))
            << "signed in, the list in";
    }
    // The save screen's save of `bytes` into the slot; the manager uploads it after its delay. Whether it went up.
    bool SaveThroughTheManager(int slot, const std::string& bytes)
    {
        std::ofstream(SlotPath(slot), std::ios::binary | std::ios::trunc) << bytes;
        g_Saved.clear();
        manager->targetSlot = slot;
        manager->saveCallback = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("AppManager"), "System.Action`1[System.Boolean]"),
                                                           ScriptRuntime::NewObject(AppClass("SaveListener", "ReferenceServerTests")),
                                                           ScriptRuntime::FindMethod(AppClass("SaveListener", "ReferenceServerTests"), "Result", 1));
        bool ok = true;
        Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
        EXPECT_TRUE(Until([&] { return !g_Saved.empty() && client->PendingCount() == 0; })) << "the save reported";
        return !g_Saved.empty() && g_Saved[0];
    }
    // The bytes the server holds for the signed-in account's cloud slot, "" for none.
    std::string ServerCopy(int slot) { return services.CloudSlotBytes(ScriptRuntime::StringToUtf8(client->accessToken), slot); }
    // A person's own script: an object with the slot store and the cloud save sync on it, signed in through the scene's client.
    Kavrim::CloudSaveSync* UserSync()
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("MyCloudSaves");
        auto* store = static_cast<Kavrim::SaveSlotStore*>(world.AddComponent(go, AppClass("SaveSlotStore")));
        EngineDouble::Send(store, "Awake");
        auto* sync = static_cast<Kavrim::CloudSaveSync*>(world.AddComponent(go, AppClass("CloudSaveSync")));
        sync->webApi = client;
        sync->slotStore = store;
        EngineDouble::Send(sync, "Start");
        return sync;
    }
    bool SyncAll(Kavrim::CloudSaveSync* sync)
    {
        const int before = g_Synced + int(g_SyncFailures.size());
        auto heard = [&](const char* type, const char* method, int params) {
            return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("CloudSaveSync"), type), NewListener(),
                                              ScriptRuntime::FindMethod(AppClass("Listener", "ReferenceServerTests"), method, params));
        };
        Call(AppClass("CloudSaveSync"), "SyncAll", sync, {heard("System.Action", "Synced", 0), heard("System.Action`1[System.Int32]", "SyncFailed", 1)});
        EXPECT_TRUE(Until([&] { return g_Synced + int(g_SyncFailures.size()) > before && client->PendingCount() == 0; }));
        Kavrim::SaveFileCompressor::WaitForBackgroundWork();
        return g_SyncFailures.empty();
    }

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

// The cloud save sync as a person's own scene would use it (the app places
// none): slots 0 and 2 of one home go up, each filed under its own slot, and
// another home's sync brings each down into the slot of its number, slot 1
// left empty (the service lists slot 2 second).
TEST_F(ReferenceServer, APersonsCloudSaveSyncKeepsEachSlotInItsOwnPlace)
{
    const std::string first(140620, 'a'), third(140620, 'c');
    EnterHome(homes.path("first"));
    ASSERT_NO_FATAL_FAILURE(SignInAndList("G:tess"));
    Kavrim::CloudSaveSync* sync = UserSync();
    for (const auto& [slot, bytes] : {std::pair{0, &first}, std::pair{2, &third}})
    {
        sync->slotStore->EnsureSlotDirectory(slot);
        ScriptRuntime::String* path = sync->slotStore->GetSlotFilePath(slot);
        std::ofstream(ScriptRuntime::StringToUtf8(path), std::ios::binary) << *bytes;
        ScriptRuntime::ArraySetRef(sync->slotStore->slots, slot, path);
    }
    ASSERT_TRUE(SyncAll(sync)) << g_SyncFailures[0];
    std::string inflated, error;
    const std::string stored = ServerCopy(2);
    ASSERT_TRUE(Kavrim::GunzipBytes(stored.data(), stored.size(), third.size(), inflated, error)) << error;
    EXPECT_EQ(inflated, third) << "slot 2's copy is filed under slot 2";
    EXPECT_EQ(ServerCopy(1), "");

    EnterHome(homes.path("second"));
    ASSERT_NO_FATAL_FAILURE(SignInAndList("G:tess"));
    Kavrim::CloudSaveSync* there = UserSync();
    ASSERT_TRUE(SyncAll(there)) << g_SyncFailures[0];
    auto slotFile = [&](int slot) { return ReadWhole(ScriptRuntime::StringToUtf8(there->slotStore->GetSlotFilePath(slot))); };
    EXPECT_EQ(slotFile(0), first);
    EXPECT_EQ(slotFile(1), "");
    EXPECT_EQ(slotFile(2), third);
}

// A save whose upload failed (the services out of reach) is kept here; the
// next start of the home sends it up, and the server holds it byte for byte
// (another home's sign-in brings it down). A copy made later elsewhere still
// comes down over an older save here.
TEST_F(ReferenceServer, ASaveWhoseUploadFailedGoesUpAtTheNextStart)
{
    const std::string older(140620, 'o'), newer(140620, 'n');
    EnterHome(homes.path("first"));
    ASSERT_NO_FATAL_FAILURE(SignInAndList("G:tess"));
    ASSERT_TRUE(SaveThroughTheManager(0, older));
    ASSERT_EQ(ServerCopy(0), older);
    // The services out of reach: a loopback port where nothing listens.
    const std::string data = ScriptRuntime::StringToUtf8(client->dataAddress);
    client->dataAddress = ScriptRuntime::NewString(("http://127.0.0.1:9" + data.substr(services.Base().size())).c_str());
    EXPECT_TRUE(SaveThroughTheManager(0, newer)) << "kept here";
    EXPECT_EQ(ServerCopy(0), older) << "the upload failed";

    EnterHome(homes.path("first"), true);
    ASSERT_EQ(ReadWhole(SlotPath(0)), newer);
    ASSERT_NO_FATAL_FAILURE(SignInAndList("G:tess"));
    EXPECT_EQ(ReadWhole(SlotPath(0)), newer) << "not replaced by the older copy";
    ASSERT_TRUE(Until([&] { return ServerCopy(0) == newer && client->PendingCount() == 0; })) << "sent again at the start";
    EXPECT_EQ(slots->GetSlotCounter(0), 0) << "in step";

    EnterHome(homes.path("second"));
    ASSERT_NO_FATAL_FAILURE(SignInAndList("G:tess"));
    EXPECT_EQ(ReadWhole(SlotPath(0)), newer);
    // Saved later here, in step: the first home's next start takes it.
    const std::string later(140620, 'l');
    services.Advance(5000);
    ASSERT_TRUE(SaveThroughTheManager(0, later));
    EnterHome(homes.path("first"), true);
    ASSERT_NO_FATAL_FAILURE(SignInAndList("G:tess"));
    EXPECT_EQ(ReadWhole(SlotPath(0)), later);
    EXPECT_EQ(ServerCopy(0), later);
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
