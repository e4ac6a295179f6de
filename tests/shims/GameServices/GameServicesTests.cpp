// The local game-services layer: answers on its worker, the player's sign-in
// by name and passphrase, the stored form and its damaged copies, ranking and
// ranges, time scopes and the catalog.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shims/GameServices/GameServices.h"
#include "shims/GameServices/PlayerSignIn.h"
#include "tests/support/DamagedBytes.h"

using gameservices::Achievement;
using gameservices::Catalog;
using gameservices::Error;
using gameservices::GameServices;
using gameservices::LeaderboardQuery;
using gameservices::LeaderboardResult;
using gameservices::Score;

namespace
{
namespace game_services_tests
{
// A byte vector that is filled from the saved string and handed to the damaging helper as one
// type.
struct Bytes : std::vector<uint8_t>
{
    using std::vector<uint8_t>::vector;
    // Despite the name the added bytes are zeroed here, because the vector's own resize
    // value-initialises them.
    void resize_uninitialized(size_t n) { resize(n); }
};

// The clock that Opts installs returns this one moment, so the tests can compare dates exactly and
// place scores inside or outside a time scope whatever the day of the run.
constexpr int64_t kNow = 1'700'000'000;

// Gives a service a fixed clock and login name. Without a saved pointer no save function is set,
// so a test that wants the stored form must pass a string that outlives the service.
GameServices::Options Opts(GameServices::Mode mode = GameServices::Mode::Available, std::string* saved = nullptr)
{
    GameServices::Options o;
    o.mode = mode;
    o.loginName = "tester";
    o.clock = [] { return kNow; };
    // The pointer is captured by value and each call replaces the whole string, so it holds only
    // the latest stored form.
    if (saved)
        o.save = [saved](const std::string& bytes) { *saved = bytes; };
    return o;
}

// Turns the callback into a plain return value. The lambda refers to the local promise, which
// stays alive because get() waits for the answer; the service must answer exactly once, since no
// answer would block the test and a second set_value would throw. An Error without a value means
// success.
Error Authenticate(GameServices& s)
{
    std::promise<Error> done;
    s.Authenticate([&](Error e) { done.set_value(e); });
    return done.get_future().get();
}

// Waits in the same way as Authenticate. It returns the error, so ASSERT_FALSE(SignIn(s)) means
// that the player is signed in.
Error SignIn(GameServices& s, const std::string& name = "Tess Ter", const std::string& passphrase = "correct horse")
{
    std::promise<Error> done;
    s.SignIn(name, passphrase, [&](Error e) { done.set_value(e); });
    return done.get_future().get();
}

// A promise carries one value, so the scores and the error travel as a pair. When the caller
// passes no error pointer the error is dropped, and a failed load then shows only through the
// result.
LeaderboardResult Load(GameServices& s, LeaderboardQuery q, Error* error = nullptr)
{
    std::promise<std::pair<LeaderboardResult, Error>> done;
    s.LoadScores(std::move(q), [&](LeaderboardResult r, Error e) { done.set_value({std::move(r), e}); });
    auto [result, e] = done.get_future().get();
    if (error)
        *error = e;
    return result;
}

// Makes a score on the same board that Range asks for. The default date is the same for every
// player, so equal values differ in date only where a test gives one.
Score Other(const char* player, int64_t value, int64_t date = kNow - 10)
{
    Score s;
    s.leaderboardIdentifier = "board";
    s.playerID = player;
    s.value = value;
    s.date = date;
    return s;
}

// Positions count from 1: Range(2, 2) asks for the second and third scores. The time and player
// scopes keep their defaults until a test sets them.
LeaderboardQuery Range(int64_t from, int64_t count)
{
    LeaderboardQuery q;
    q.identifier = "board";
    q.rangeFrom = from;
    q.rangeCount = count;
    return q;
}
} // namespace game_services_tests
} // namespace

using namespace game_services_tests;

TEST(GameServices, AnswersComeOnTheWorkerInTheOrderAsked)
{
    GameServices s(Opts());
    std::vector<int> order;
    std::atomic<bool> offCaller{true};
    const std::thread::id caller = std::this_thread::get_id();
    s.SignIn("  Tess   Ter ", "correct horse", [&](Error e) {
        EXPECT_FALSE(e);
        order.push_back(0);
    });
    // The callback copies i, because the loop has moved on by the time the worker runs it.
    for (int i = 1; i < 3; ++i)
        s.Authenticate([&, i](Error) {
            order.push_back(i);
            // Once false, the flag stays false, so a single answer on the calling thread is enough
            // to fail the test.
            offCaller = offCaller && std::this_thread::get_id() != caller;
        });
    // The wait must come before the checks: order is a plain vector without a lock, written by the
    // worker. It also keeps callbacks away from order and offCaller after their end, as both are
    // destroyed before s, which was declared first.
    s.WaitIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(offCaller);
    EXPECT_TRUE(s.IsAuthenticated());
    // The outer blanks are dropped and the inner run of three becomes one.
    EXPECT_EQ(s.LocalPlayer().alias, "Tess Ter");
    // rfind with position 0 looks only at the start of the string, so this checks the prefix.
    EXPECT_EQ(s.LocalPlayer().playerID.rfind("N:", 0), 0u);
}

// A fresh home has no player: nothing is made or stored until one signs in.
TEST(GameServices, AFreshStateSignsInNobodyAndStoresNothing)
{
    // A starting text that no save would write shows up any save, even one of an empty string.
    std::string saved = "untouched";
    GameServices s(Opts(GameServices::Mode::Available, &saved));
    EXPECT_FALSE(s.HasPlayer());
    EXPECT_EQ(Authenticate(s), std::optional<std::string>(gameservices::kNoPlayerError));
    EXPECT_FALSE(s.IsAuthenticated());
    EXPECT_TRUE(s.LocalPlayer().playerID.empty());
    s.SignOut();
    EXPECT_EQ(saved, "untouched");
}

// The same name and passphrase are the same player in any fresh state; a
// change of either is another player; case and blanks of the name are not.
TEST(GameServices, TheNameAndPassphraseMakeThePlayerIdWherever)
{
    // Each call builds a new service with the same options, so nothing carries over and a
    // difference between two ids can come only from the arguments.
    auto idOf = [](const std::string& name, const std::string& passphrase) {
        GameServices s(Opts());
        EXPECT_FALSE(SignIn(s, name, passphrase)) << name;
        EXPECT_TRUE(s.IsAuthenticated());
        return s.LocalPlayer().playerID;
    };
    const std::string id = idOf("Ana Lys", "a long passphrase");
    // Two characters of "N:" and 32 after them.
    ASSERT_EQ(id.size(), 2u + 32u);
    EXPECT_EQ(idOf("Ana Lys", "a long passphrase"), id);
    EXPECT_EQ(idOf("  ana   LYS ", "a long passphrase"), id);
    EXPECT_NE(idOf("Ana Lyss", "a long passphrase"), id);
    EXPECT_NE(idOf("Ana Lys", "a long passphrasE"), id);
    // A blank at the end of the passphrase counts, unlike one at the end of the name.
    EXPECT_NE(idOf("Ana Lys", "a long passphrase "), id);
}

// Looks for the whole passphrase and also for its pieces "zebra-qu" and "artz-umb", so that a
// partial copy in the stored form is noticed too.
TEST(GameServices, ThePassphraseIsInNoStoredByte)
{
    const std::string passphrase = "zebra-quartz-umbrella";
    std::string saved;
    GameServices s(Opts(GameServices::Mode::Available, &saved));
    ASSERT_FALSE(SignIn(s, "Ana", passphrase));
    Achievement a;
    a.identifier = "first";
    a.percentComplete = 50;
    s.ReportAchievements({a}, [](Error e) { EXPECT_FALSE(e); });
    s.WaitIdle();
    // Searching an empty string would find nothing and prove nothing, so first make sure that
    // something was stored, with the alias in readable form.
    ASSERT_FALSE(saved.empty());
    EXPECT_NE(saved.find("alias\tAna\n"), std::string::npos) << saved;
    for (const std::string& piece : {passphrase, passphrase.substr(0, 8), passphrase.substr(8, 8)})
        EXPECT_EQ(saved.find(piece), std::string::npos) << piece;
}

// Sign out forgets the player, and Authenticate then asks for a sign-in
// again; the player's achievements wait under their id for their return.
TEST(GameServices, SignOutForgetsThePlayerAndKeepsTheirAchievements)
{
    std::string saved;
    GameServices s(Opts(GameServices::Mode::Available, &saved));
    ASSERT_FALSE(SignIn(s, "Ana", "first passphrase"));
    Achievement a;
    a.identifier = "first";
    a.percentComplete = 100;
    s.ReportAchievements({a}, [](Error e) { EXPECT_FALSE(e); });
    s.WaitIdle();
    // The wait before this lets the report finish while Ana is still the player, so the
    // achievement is filed under her id.
    s.SignOut();
    EXPECT_FALSE(s.HasPlayer());
    EXPECT_FALSE(s.IsAuthenticated());
    EXPECT_EQ(Authenticate(s), std::optional<std::string>(gameservices::kNoPlayerError));
    EXPECT_EQ(saved.find("player\t"), std::string::npos) << saved;

    // Counts the achievements of whoever is signed in to the given service, waiting for the answer
    // as the helpers above do.
    auto achievements = [](GameServices& g) {
        std::promise<size_t> count;
        g.LoadAchievements([&](std::vector<Achievement> list, Error) { count.set_value(list.size()); });
        return count.get_future().get();
    };
    // Bo has another id and so sees none of Ana's achievements.
    ASSERT_FALSE(SignIn(s, "Bo", "second passphrase"));
    EXPECT_EQ(achievements(s), 0u);
    // Signing Bo out leaves a stored form with no current player, which is what the next service
    // restores.
    s.SignOut();
    GameServices back(Opts());
    std::string reason;
    ASSERT_TRUE(back.Restore(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &reason)) << reason;
    EXPECT_FALSE(back.HasPlayer());
    // The name is typed in lower case on purpose: case does not enter the id, so this is the same
    // player and the achievement is found again.
    ASSERT_FALSE(SignIn(back, "ana", "first passphrase"));
    EXPECT_EQ(achievements(back), 1u);
}

TEST(GameServices, NamesAndPassphrasesThatMakeNoPlayerAreRefused)
{
    using gameservices::SignInProblem;
    // The cases sit on both sides of the limits. A name of 25 letters is too long; a passphrase of
    // 7 characters is too short, while one of 8 characters in 24 bytes passes. The names and
    // passphrases that are not text hold a control character, a UTF-8 sequence cut after its first
    // byte, or an overlong encoding.
    const struct
    {
        const char* name;
        const char* passphrase;
        SignInProblem problem;
    } cases[] = {
        {"", "long enough", SignInProblem::NoName},
        {"   ", "long enough", SignInProblem::NoName},
        {"abcdefghijklmnopqrstuvwxy", "long enough", SignInProblem::NameTooLong},
        {"Jos\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "long enough", SignInProblem::None},
        {"bad\x01name", "long enough", SignInProblem::NameNotText},
        {"bad\xc3", "long enough", SignInProblem::NameNotText},
        {"Ana", "seven!!", SignInProblem::PassphraseTooShort},
        {"Ana", "\xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac", SignInProblem::None},
        {"Ana", "\xc0\xafxxxxxxxx", SignInProblem::PassphraseNotText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gameservices::CheckSignIn(c.name, c.passphrase), c.problem) << c.name << " / " << c.passphrase;
    // One byte past the upper bound, built from the constant so that the case follows a change of
    // it.
    EXPECT_EQ(gameservices::CheckSignIn("Ana", std::string(gameservices::kPassphraseMaxBytes + 1, 'x')), SignInProblem::PassphraseTooLong);

    std::string saved;
    GameServices s(Opts(GameServices::Mode::Available, &saved));
    EXPECT_EQ(SignIn(s, "", "long enough"), std::optional<std::string>(gameservices::kBadSignInError));
    EXPECT_FALSE(s.HasPlayer());
    // A refused sign-in must not reach the save function either.
    EXPECT_TRUE(saved.empty());
}

// A state from before players chose names keeps its player, named as before.
TEST(GameServices, AStateOfTheFirstVersionKeepsItsPlayer)
{
    // This form has a player line but no alias line.
    const std::string old = "voror-game-services 1\nplayer\tL:00000000000000a1\nachievement\t100\t5\t0\tfirst\n";
    GameServices s(Opts());
    std::string reason;
    ASSERT_TRUE(s.Restore(reinterpret_cast<const uint8_t*>(old.data()), old.size(), &reason)) << reason;
    EXPECT_TRUE(s.HasPlayer());
    // No SignIn is needed, because Restore has already brought a player.
    EXPECT_FALSE(Authenticate(s));
    EXPECT_EQ(s.LocalPlayer().playerID, "L:00000000000000a1");
    // With no alias stored, the name falls back to the loginName given in Opts.
    EXPECT_EQ(s.LocalPlayer().alias, "tester");
    std::promise<size_t> count;
    s.LoadAchievements([&](std::vector<Achievement> list, Error) { count.set_value(list.size()); });
    EXPECT_EQ(count.get_future().get(), 1u);
    // A first-version state without a player line is refused, although a service without a player
    // is otherwise a normal state.
    const std::string noPlayer = "voror-game-services 1\n";
    GameServices t(Opts());
    EXPECT_FALSE(t.Restore(reinterpret_cast<const uint8_t*>(noPlayer.data()), noPlayer.size(), &reason));
}

TEST(GameServices, UnavailableAndFailingServicesAnswerWithTheirErrors)
{
    struct Case
    {
        GameServices::Mode mode;
        const char* error;
    } cases[] = {{GameServices::Mode::Unavailable, gameservices::kUnavailableError}, {GameServices::Mode::Failing, gameservices::kFailingError}};
    for (const Case& c : cases)
    {
        GameServices s(Opts(c.mode));
        // A failing service still counts as available; only its requests end in an error.
        EXPECT_EQ(s.Available(), c.mode != GameServices::Mode::Unavailable);
        EXPECT_EQ(SignIn(s), std::optional<std::string>(c.error));
        EXPECT_FALSE(s.IsAuthenticated());
        Error e;
        EXPECT_TRUE(Load(s, Range(1, 5), &e).scores.empty());
        EXPECT_EQ(e, std::optional<std::string>(c.error));
    }
}

// Signed out, the machine's board reads as it is, with no score of one's own
// and no friends; reporting a score needs a player.
TEST(GameServices, SignedOutTheBoardReadsButReportsFail)
{
    GameServices s(Opts());
    // Other players' scores can be added with nobody signed in.
    s.AddScores({Other("a", 30), Other("b", 10)});
    Error e;
    const LeaderboardResult everyone = Load(s, Range(1, 5), &e);
    EXPECT_FALSE(e);
    ASSERT_EQ(everyone.scores.size(), 2u);
    EXPECT_EQ(everyone.scores[0].playerID, "a");
    EXPECT_FALSE(everyone.localPlayerScore);
    LeaderboardQuery friends = Range(1, 5);
    friends.playerScope = gameservices::PlayerScope::FriendsOnly;
    // An empty friends list is a good answer, not an error, so both the scores and the error are
    // checked.
    EXPECT_TRUE(Load(s, friends, &e).scores.empty());
    EXPECT_FALSE(e);
    // Taken before the refused report and compared after it, to show that the failure left no
    // trace in the state.
    const std::string stored = s.Serialize();
    std::promise<Error> reported;
    Score score;
    score.leaderboardIdentifier = "board";
    s.ReportScore(score, [&](Error e2) { reported.set_value(e2); });
    EXPECT_EQ(reported.get_future().get(), std::optional<std::string>(gameservices::kNotAuthenticatedError));
    EXPECT_EQ(s.Serialize(), stored);
}

TEST(GameServices, ScoresRankByValueAndTheRangeSelectsPositions)
{
    GameServices s(Opts());
    ASSERT_FALSE(SignIn(s));
    // Equal values: the earlier report ranks higher.
    s.AddScores({Other("a", 30), Other("b", 10), Other("c", 20), Other("d", 20, kNow - 20)});
    // The order is a (30), d (20, reported earlier), c (20), b (10), so positions 2 and 3 hold d
    // and c. The ranks count over the whole board, not from the start of the range, and maxRange
    // is 4 although only two scores come back.
    const LeaderboardResult r = Load(s, Range(2, 2));
    ASSERT_EQ(r.scores.size(), 2u);
    EXPECT_EQ(r.scores[0].playerID, "d");
    EXPECT_EQ(r.scores[0].rank, 2);
    EXPECT_EQ(r.scores[1].playerID, "c");
    EXPECT_EQ(r.scores[1].rank, 3);
    EXPECT_EQ(r.maxRange, 4u);
    EXPECT_FALSE(r.localPlayerScore);

    // Ranges that start outside the scores or hold none give nothing.
    for (auto [from, count] : {std::pair<int64_t, int64_t>{0, 2}, {-3, 5}, {1, 0}, {2, -1}, {5, 1}})
        EXPECT_TRUE(Load(s, Range(from, count)).scores.empty()) << from << " " << count;
    // A range past the end is cut at the last score.
    EXPECT_EQ(Load(s, Range(3, 100)).scores.size(), 2u);
}

TEST(GameServices, TheLocalPlayerKeepsItsBestScoreWithItsRank)
{
    GameServices s(Opts());
    ASSERT_FALSE(SignIn(s));
    s.AddScores({Other("a", 50), Other("b", 5)});
    // The 7 must not replace the better 40. The last value is 4294967301; cut to 32 bits it would
    // be 5, and would rank below the 50 of player a instead of first.
    for (int64_t v : {int64_t(40), int64_t(7), (int64_t(1) << 32) + 5})
    {
        Score score;
        score.leaderboardIdentifier = "board";
        score.value = v;
        s.ReportScore(score, [](Error e) { EXPECT_FALSE(e); });
    }
    s.WaitIdle();
    const LeaderboardResult r = Load(s, Range(1, 10));
    ASSERT_TRUE(r.localPlayerScore);
    EXPECT_EQ(r.localPlayerScore->value, (int64_t(1) << 32) + 5);
    EXPECT_EQ(r.localPlayerScore->rank, 1);
    EXPECT_EQ(r.localPlayerScore->formattedValue, "4294967301");
    // The test sets no date, so this one comes from the service's clock.
    EXPECT_EQ(r.localPlayerScore->date, kNow);
    // Three reports leave one entry for the local player, next to a and b.
    EXPECT_EQ(r.scores.size(), 3u);
}

TEST(GameServices, TimeAndPlayerScopesFilterTheScores)
{
    GameServices s(Opts());
    ASSERT_FALSE(SignIn(s));
    // The ages are 100 seconds, 3 days and 30 days. The scopes nest, so each wider one adds one
    // score: 1, 2, then 3.
    s.AddScores({Other("today", 1, kNow - 100), Other("week", 2, kNow - 3 * 86400), Other("old", 3, kNow - 30 * 86400)});
    struct Case
    {
        gameservices::TimeScope scope;
        uint32_t count;
    } cases[] = {{gameservices::TimeScope::Today, 1}, {gameservices::TimeScope::Week, 2}, {gameservices::TimeScope::AllTime, 3}};
    for (const Case& c : cases)
    {
        LeaderboardQuery q = Range(1, 10);
        q.timeScope = c.scope;
        EXPECT_EQ(Load(s, q).maxRange, c.count);
    }
    LeaderboardQuery byId = Range(1, 10);
    // An id without a score is no error; it just matches nothing.
    byId.playerIDs = {"old", "nobody"};
    EXPECT_EQ(Load(s, byId).maxRange, 1u);
    LeaderboardQuery friends = Range(1, 10);
    friends.playerScope = gameservices::PlayerScope::FriendsOnly;
    EXPECT_EQ(Load(s, friends).maxRange, 0u);
}

TEST(GameServices, TheStoredFormBringsBackPlayerAchievementsAndScores)
{
    std::string saved;
    std::string id;
    {
        GameServices s(Opts(GameServices::Mode::Available, &saved));
        ASSERT_FALSE(SignIn(s));
        id = s.LocalPlayer().playerID;
        Achievement a;
        // The stored form separates its fields with tabs, so a tab and a backslash inside an
        // identifier come back whole only if they are escaped on writing and unescaped on reading.
        a.identifier = "odd\tname\\x";
        a.percentComplete = 100;
        s.ReportAchievements({a}, [](Error e) { EXPECT_FALSE(e); });
        Score score;
        score.leaderboardIdentifier = "board";
        score.value = -12;
        s.ReportScore(score, [](Error e) { EXPECT_FALSE(e); });
        s.WaitIdle();
    }
    GameServices back(Opts());
    std::string reason;
    ASSERT_TRUE(back.Restore(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &reason)) << reason;
    EXPECT_EQ(back.LocalPlayer().playerID, id);
    EXPECT_EQ(back.LocalPlayer().alias, "Tess Ter");
    // Restore brings the player back but does not authenticate; that takes a call of Authenticate,
    // which needs no passphrase here.
    EXPECT_FALSE(back.IsAuthenticated());
    ASSERT_FALSE(Authenticate(back));
    std::promise<std::vector<Achievement>> loaded;
    back.LoadAchievements([&](std::vector<Achievement> list, Error) { loaded.set_value(list); });
    const std::vector<Achievement> list = loaded.get_future().get();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].identifier, "odd\tname\\x");
    EXPECT_TRUE(list[0].completed);
    EXPECT_EQ(list[0].lastReportedDate, kNow);
    EXPECT_EQ(Load(back, Range(1, 1)).scores.at(0).value, -12);
    // Writing the restored state gives the same bytes, so a load and save cycle changes nothing.
    EXPECT_EQ(back.Serialize(), saved);
}

TEST(GameServices, DamagedStoredFormsAreRefusedWithoutChangingTheState)
{
    std::string saved;
    GameServices s(Opts(GameServices::Mode::Available, &saved));
    ASSERT_FALSE(SignIn(s));
    s.AddScores({Other("a", 1), Other("b", 2)});
    Achievement a;
    a.identifier = "first";
    a.percentComplete = 12.5;
    s.ReportAchievements({a}, [](Error) {});
    s.WaitIdle();
    const Bytes bytes(saved.begin(), saved.end());
    size_t refused = 0;
    // Each damaged copy meets a new service, so one that is accepted cannot affect the next.
    // Damage may leave a form that still reads well, so acceptance is no failure; a refusal must
    // give a reason and leave the state as it was.
    testsupport::ForEachDamagedCopy(bytes, "VR_GAME_SERVICES_FUZZ_RUNS", 400, 11u, [&](const Bytes& damaged) {
        GameServices target(Opts());
        const std::string before = target.Serialize();
        std::string reason;
        if (!target.Restore(damaged.data(), damaged.size(), &reason))
        {
            ++refused;
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(target.Serialize(), before);
        }
    });
    // Guards against a run in which no copy was refused and the checks above never ran.
    EXPECT_GT(refused, 0u);
}

TEST(GameServices, TheCatalogGivesDescriptionsAndTitles)
{
    Catalog c;
    std::string error;
    // The comment line and the empty line are skipped, and the blanks around the bars do not
    // become part of the fields.
    ASSERT_TRUE(c.Parse("# comment\n"
                        "achievement | first | First steps | Done | Not yet | 10 | shown\n"
                        "\n"
                        "achievement | secret | Secret | Found | ??? | 0 | hidden\n"
                        "leaderboard | board | High scores\n",
                        &error))
        << error;
    ASSERT_EQ(c.achievements.size(), 2u);
    EXPECT_EQ(c.achievements[0].title, "First steps");
    EXPECT_EQ(c.achievements[0].unachievedDescription, "Not yet");
    EXPECT_EQ(c.achievements[0].maximumPoints, 10);
    EXPECT_TRUE(c.achievements[1].hidden);
    EXPECT_EQ(c.leaderboardTitles.at("board"), "High scores");

    // In turn: negative points, an unknown word for the visibility, a missing title and an unknown
    // kind of entry.
    for (const char* bad : {"achievement | a | t | x | y | -1 | shown\n", "achievement | a | t | x | y | 1 | maybe\n", "leaderboard | b\n", "trophy | a\n"})
    {
        Catalog d;
        EXPECT_FALSE(d.Parse(bad, &error)) << bad;
        // The message names the faulty line, counted from 1.
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
        EXPECT_TRUE(d.achievements.empty());
    }
}
