// The game-services manager with the bridge over a local game-services layer:
// leaderboard pages, failures told once, the best score across players and
// failed loads, and the identity answer handed to the app manager only when
// it is whole.
#include <memory>
#include <string>
#include <vector>

#include "Classes/Voror/GameServices.h"
#include "Libraries/Plugins/GameCenterBridge.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineGameCenter.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "shims/GameServices/GameServices.h"
#include "shims/GameServices/IdentityProof.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
namespace game_services_tests
{
using Kavrim::GameServicesManager;
using ScriptRuntime::String;

// Both records are globals because script objects write them, not the fixture; SetUp empties them
// so that no test sees another's entries.
std::vector<std::string> g_Answers;        // what the leaderboard callbacks heard
std::vector<std::vector<std::string>> g_SignIns; // what the app manager was handed

// The script-side target of the leaderboard callback. AnswerCallback binds to Heard by name, so
// the name here, in the class definition and in the binding must agree.
struct AnswerListener : ScriptRuntime::Object
{
    void Heard(String* text) { g_Answers.push_back(ScriptRuntime::StringToUtf8(text)); }
};

// The app manager with the server sign-in it hands the identity to.
struct SignInManager : Kavrim::AppManager
{
    // Keeps the eight arguments in call order: key address, time stamp, signature, salt, player,
    // bundle, player name and the service text. The tests index g_SignIns entries by these
    // positions, 0 to 7.
    void SignInWithGameCenter(String* a, String* b, String* c, String* d, String* e, String* f, String* g, String* service)
    {
        std::vector<std::string> values;
        for (String* s : {a, b, c, d, e, f, g, service})
            values.push_back(ScriptRuntime::StringToUtf8(s));
        g_SignIns.push_back(values);
    }
};

constexpr const char* kBoard = "kavrim.best";

struct Message
{
    std::string method, text;
};

// Takes the place of real delivery: the texts are copied into the fixture's vector and the message
// is reported as delivered. The manager therefore hears nothing until Deliver replays the copies.
SendMessageResult Keep(const NativeToScriptMessage& message, void* user)
{
    static_cast<std::vector<Message>*>(user)->push_back({message.methodName.c_str(), message.argument.text.c_str()});
    return kSendMessageDelivered;
}

class GameServicesTest : public ServicesTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<AnswerListener>("GameServicesTests", "AnswerListener").Method<&AnswerListener::Heard>("Heard", {"text"});
        m.DefineClass<SignInManager>("GameServicesTests", "SignInManager")
            .Parent("AppManager")
            .Method<&SignInManager::SignInWithGameCenter>("SignInWithGameCenter", {"a", "b", "c", "d", "e", "f", "g", "service"});
    }

protected:
    // The delivery hook goes in before UseServices, which already pumps messages and clears what
    // they left in `delivered`.
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_Answers.clear();
        g_SignIns.clear();
        SetNativeToScriptDeliveryHook(&Keep, &delivered);
        // Local services from the start: the test never reaches the user's stored ones.
        UseServices(gameservices::GameServices::Mode::Available, 0);
        ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
        // The manager under test takes its board name from the configuration, so this entry has to
        // equal the identifier UseServices puts on its scores. The class constructor runs first so
        // that it cannot later replace the entry.
        ScriptRuntime::ArraySetRef(Kavrim::AppConfig::texts, 5, ScriptRuntime::NewString(kBoard));
        gs = static_cast<GameServicesManager*>(world.AddComponent(world.NewGameObject("GameServices"), AppClass("GameServicesManager")));
        listener = ScriptRuntime::NewObject(AppClass("AnswerListener", "GameServicesTests"));
    }
    void TearDown() override
    {
        // The services go first, then their remaining messages are drained while the hook still
        // has a live vector to write to. Only then is the hook removed, since it points into this
        // fixture.
        GameCenterResetServices(nullptr);
        DeliverNativeToScriptMessages();
        SetNativeToScriptDeliveryHook(nullptr, nullptr);
        ServicesTest::TearDown();
    }
    // Local game services whose board holds `players` other players' scores, the local player signed in.
    void UseServices(gameservices::GameServices::Mode mode, int players)
    {
        gameservices::GameServices::Options options;
        options.mode = mode;
        options.loginName = "tester";
        // A fixed clock keeps the services' time the same in every run.
        options.clock = [] { return int64_t(1'700'000'000); };
        auto services = std::make_shared<gameservices::GameServices>(std::move(options));
        std::vector<gameservices::Score> scores;
        for (int i = 0; i < players; ++i)
        {
            gameservices::Score s;
            s.leaderboardIdentifier = kBoard;
            // Values fall by one per player, so no two tie and player i holds rank i + 1. With 70
            // players they run from 10,000 down to 9,931.
            s.value = 10'000 - i;
            s.playerID = "P:" + std::to_string(i);
            scores.push_back(s);
        }
        services->AddScores(scores);
        services->SignIn("tester", "the tests' passphrase", [](gameservices::Error) {});
        // Sign-in reports through a callback, so the services are left to finish it before the
        // bridge gets them; a test then starts with the local player signed in.
        services->WaitIdle();
        GameCenterResetServices(services);
        // What earlier services answered is not this test's.
        DeliverNativeToScriptMessages();
        delivered.clear();
    }
    // The bridge's answers so far, handed to the manager as the message path would.
    std::vector<Message> Deliver()
    {
        // Waits for requests still in work, so that their answers are queued before the pump below
        // collects them.
        GameCenterServices().WaitIdle();
        delivered.clear();
        DeliverNativeToScriptMessages();
        // Each message is replayed on the manager by its method name, in the order it came. The
        // loop walks the member vector that the hook appends to, so a handler must not pump
        // messages itself: growth would invalidate the iteration.
        for (const Message& m : delivered)
        {
            String* text = ScriptRuntime::NewString(m.text.c_str());
            Call(AppClass("GameServicesManager"), m.method.c_str(), gs, {text});
        }
        return delivered;
    }
    ScriptRuntime::DelegateObject* AnswerCallback()
    {
        return Kavrim::BoundCallback("System.Action`1[System.String]", listener, "Heard", 1);
    }

    std::vector<Message> delivered;
    GameServicesManager* gs = nullptr;
    ScriptRuntime::Object* listener = nullptr;
};
} // namespace game_services_tests
} // namespace

using game_services_tests::g_Answers;
using game_services_tests::g_SignIns;
using game_services_tests::GameServicesTest;

// Shows that the page advances when it is asked for, not when an answer arrives: all three
// requests go out before Deliver hands the manager anything. At 20 ranks a page the third covers
// 41 to 60, and 70 players fill it completely.
TEST_F(GameServicesTest, TwoNextPagesAfterTheFirstAskRanks41To60)
{
    UseServices(gameservices::GameServices::Mode::Available, 70);
    GameCenterSetReceiver(Kavrim::kGameServicesReceiver);
    gs->LoadLeaderboardFirstPage(1, 2, AnswerCallback());
    gs->LoadLeaderboardNextPage(1, 2, AnswerCallback());
    gs->LoadLeaderboardNextPage(1, 2, AnswerCallback());
    const std::vector<game_services_tests::Message> answers = Deliver();
    ASSERT_EQ(answers.size(), 3u);
    // One callback slot: the third request's callback hears the first answer.
    ASSERT_EQ(g_Answers.size(), 1u);
    const std::string& third = answers[2].text;
    // The closing quote is part of each search, so a longer number that starts with the same
    // digits cannot match. Ranks 40 and 61 check that the page does not spill over at either end.
    EXPECT_NE(third.find("\"rank\":\"41\""), std::string::npos) << third;
    EXPECT_NE(third.find("\"rank\":\"60\""), std::string::npos) << third;
    EXPECT_EQ(third.find("\"rank\":\"40\""), std::string::npos) << third;
    EXPECT_EQ(third.find("\"rank\":\"61\""), std::string::npos) << third;
}

TEST_F(GameServicesTest, AFailureWithoutScoresCallsBackOnce)
{
    UseServices(gameservices::GameServices::Mode::Failing, 0);
    GameCenterSetReceiver(Kavrim::kGameServicesReceiver);
    gs->LoadLeaderboardFirstPage(1, 2, AnswerCallback());
    const std::vector<game_services_tests::Message> answers = Deliver();
    ASSERT_EQ(answers.size(), 2u) << "the error, then no scores";
    EXPECT_EQ(answers[1].text, kNoLeaderboardScore);
    // Both messages were replayed, yet the listener holds just the prefixed error: the empty
    // answer that follows must not call back again.
    EXPECT_EQ(g_Answers, std::vector<std::string>{std::string(Kavrim::kLeaderboardErrorPrefix) + gameservices::kFailingError});
}

TEST_F(GameServicesTest, TheBestScoreFollowsThePlayerAndAFailedLoadStoresZero)
{
    struct Case
    {
        const char* lastPlayer;
        bool signedIn;
        int32_t best; // -1: deleted
    };
    // The local player of these services: the engine's local user as the test sets it.
    const Case cases[] = {{"L:someone-else", true, -1}, {"L:me", true, 700}, {"", true, 700}, {"L:someone-else", false, 700}};
    auto* user = static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser());
    ASSERT_NE(user, nullptr);
    user->SetUserID(ScriptRuntime::NewString("L:me"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.lastPlayer) + (c.signedIn ? " signed in" : " signed out"));
        // Stored anew for each row, because the first row deletes it.
        platform.prefs["GameServicesBestScore"] = 700;
        gs->signedIn = c.signedIn;
        gs->lastPlayerId = ScriptRuntime::NewString(c.lastPlayer);
        bool success = true;
        // A bool argument is passed by its address, while strings elsewhere are passed as the
        // object itself.
        Call(AppClass("GameServicesManager"), "OnAuthenticated", gs, {&success});
        // The remembered player becomes the current one in every row, including the signed-out one
        // that keeps its score.
        EXPECT_EQ(ScriptRuntime::StringToUtf8(gs->lastPlayerId), "L:me");
        EXPECT_EQ(PrefInt("GameServicesBestScore", -1), c.best);
    }
    // The last row leaves 700 behind, so the 0 read next comes from this call. PrefInt would give
    // -1 for a missing entry, which tells a stored zero from a deletion.
    gs->OnLoadMyScoreFailed(ScriptRuntime::NewString("No Local player score"));
    EXPECT_EQ(PrefInt("GameServicesBestScore", -1), 0);
}

TEST_F(GameServicesTest, AMyScoreAnswerRaisesTheBestOnlyWhenHigher)
{
    platform.prefs["GameServicesBestScore"] = 1500;
    // The answer is display text with a thousands separator. Against a stored 1500, the lower
    // 1,200 and then the equal 1,500 both leave the entry as it is.
    gs->OnLoadMyScoreSuccess(ScriptRuntime::NewString("1,200"));
    EXPECT_EQ(PrefInt("GameServicesBestScore", -1), 1500);
    gs->OnLoadMyScoreSuccess(ScriptRuntime::NewString("1,500"));
    EXPECT_EQ(PrefInt("GameServicesBestScore", -1), 1500);
}

TEST_F(GameServicesTest, OnlyAWholeIdentityReachesTheServerSignIn)
{
    gs->appManager = world.AddComponent(world.NewGameObject("Main"), AppClass("SignInManager", "GameServicesTests"));
    const std::string whole = R"({"publicKeyUrl":"https://keys.example/k.cer","timestamp":"1700000000123","signature":"c2ln","salt":"c2FsdA==",)"
                              R"("playerID":"L:0011","bundleID":"com.kavrim.app","playerName":"tester"})";
    std::string noSalt = whole;
    // The pair is cut out together with its trailing comma, so the text stays valid JSON and lacks
    // nothing but the salt.
    noSalt.erase(noSalt.find(R"("salt":"c2FsdA==",)"), std::string(R"("salt":"c2FsdA==",)").size());
    // The whole identity comes last. One recorded sign-in with its values shows that the three
    // texts before it were dropped and did not stop the manager from taking a good one.
    for (const std::string& text : {noSalt, std::string("[1,2]"), std::string("not json"), whole})
        Call(AppClass("GameServicesManager"), "generateIdentityVerificationSignatureCallback", gs, {ScriptRuntime::NewString(text.c_str())});
    ASSERT_EQ(g_SignIns.size(), 1u);
    EXPECT_EQ(g_SignIns[0], (std::vector<std::string>{"https://keys.example/k.cer", "1700000000123", "c2ln", "c2FsdA==", "L:0011",
                                                      "com.kavrim.app", "tester", Kavrim::kIdentityServiceText}));
}

TEST_F(GameServicesTest, TheBridgesOwnIdentityHasNoSignatureAndSignsNobodyIn)
{
    UseServices(gameservices::GameServices::Mode::Available, 0);
    GameCenterSetReceiver(Kavrim::kGameServicesReceiver);
    gs->appManager = world.AddComponent(world.NewGameObject("Main"), AppClass("SignInManager", "GameServicesTests"));
    GameCenterGenerateIdentitySignature();
    const std::vector<game_services_tests::Message> answers = Deliver();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "generateIdentityVerificationSignatureCallback");
    EXPECT_NE(answers[0].text.find("\"playerName\":\"tester\""), std::string::npos) << answers[0].text;
    // The word is searched for without quotes or a value, so even an empty signature field in the
    // answer would fail here.
    EXPECT_EQ(answers[0].text.find("signature"), std::string::npos);
    EXPECT_TRUE(g_SignIns.empty());
}

TEST_F(GameServicesTest, AnInstalledSignerMakesTheBridgesIdentityWholeAndARefusalLeavesItUnsigned)
{
    UseServices(gameservices::GameServices::Mode::Available, 0);
    GameCenterSetReceiver(Kavrim::kGameServicesReceiver);
    gs->appManager = world.AddComponent(world.NewGameObject("Main"), AppClass("SignInManager", "GameServicesTests"));
    std::vector<std::string> asked;
    bool sign = false;
    // The signer captures locals by reference: `asked` shows what the bridge wanted signed, and
    // changing `sign` later turns the same installed signer from refusing to agreeing.
    GameCenterSetIdentitySigner([&](const std::string& player, const std::string& bundle, const std::string& timestamp, GameCenterIdentityProof& proof) {
        asked = {player, bundle, timestamp};
        // The proof is filled in even when the signer refuses, so the first round shows that the
        // return value decides and not the contents.
        proof = {"https://keys.example/fixture.cer", "c2lnbmVk", "c2FsdA=="};
        return sign;
    });
    GameCenterGenerateIdentitySignature();
    Deliver();
    EXPECT_TRUE(g_SignIns.empty()) << "a refusing signer adds nothing";
    sign = true;
    GameCenterGenerateIdentitySignature();
    Deliver();
    // Removed before the assertions, which can leave the test early; a signer left installed would
    // refer to locals that are gone.
    GameCenterSetIdentitySigner(nullptr);
    ASSERT_EQ(g_SignIns.size(), 1u);
    ASSERT_EQ(asked.size(), 3u);
    // The time stamp, player and bundle the signer was asked about must be the very values handed
    // to the sign-in, otherwise the server would check the proof against other data.
    EXPECT_EQ(g_SignIns[0], (std::vector<std::string>{"https://keys.example/fixture.cer", asked[2], "c2lnbmVk", "c2FsdA==", asked[0], asked[1], "tester",
                                                      Kavrim::kIdentityServiceText}));
    EXPECT_EQ(asked[0], GameCenterServices().LocalPlayer().playerID);
}

// The key setting of this host: the bridge's identity carries a signature of
// that key over the player, bundle and time stamp it hands on; a setting that
// names no key leaves the identity unsigned, and nobody is signed in.
TEST_F(GameServicesTest, TheKeySettingSignsTheBridgesIdentityWithItsKey)
{
    UseServices(gameservices::GameServices::Mode::Available, 0);
    GameCenterSetReceiver(Kavrim::kGameServicesReceiver);
    gs->appManager = world.AddComponent(world.NewGameObject("Main"), AppClass("SignInManager", "GameServicesTests"));
    testsupport::TempFolder folder("identity-key");
    gameservices::IdentityKey key;
    std::string error;
    // Writes a fresh key to the folder and also returns it in `key`, whose public half checks the
    // signature below.
    ASSERT_TRUE(gameservices::WriteNewIdentityKey(folder.path("key"), key, error)) << error;
    testsupport::ScopedEnvironment setting(kIdentityKeySetting, folder.path("key"));
    GameCenterGenerateIdentitySignature();
    Deliver();
    ASSERT_EQ(g_SignIns.size(), 1u);
    const std::vector<std::string>& s = g_SignIns[0]; // key, time stamp, signature, salt, player, bundle, name
    EXPECT_EQ(s[0], gameservices::IdentityKeyName(key.publicKey));
    EXPECT_EQ(s[4], GameCenterServices().LocalPlayer().playerID);
    // The verifier takes player, bundle, time stamp, signature and salt, an order unlike that of
    // the recorded sign-in, hence the indices 4, 5, 1, 2, 3.
    EXPECT_TRUE(gameservices::VerifyIdentity(key.publicKey, s[4], s[5], s[1], s[2], s[3]));
    EXPECT_FALSE(gameservices::VerifyIdentity(key.publicKey, s[4] + "x", s[5], s[1], s[2], s[3])) << "another player's proof it is not";
    // The setting changes while the bridge is in use, so this also shows that an earlier key is
    // not kept: a remembered one would sign again and make the count 2.
    setting.Set(kIdentityKeySetting, folder.path("no-such-key"));
    GameCenterGenerateIdentitySignature();
    Deliver();
    EXPECT_EQ(g_SignIns.size(), 1u) << "an unsigned identity signs nobody in";
}
