#pragma once

// Game services on a layer of our own. This host has no game-services kit and
// no network service: one local player at a time, who signs in with a name
// and passphrase of their own (shims/GameServices/PlayerSignIn.h) and is
// then kept until they sign out; achievements (each player's own) and
// scores kept in one stored form,
// achievement descriptions and leaderboard titles from an optional catalog.
// There are no friends and no player photos.
//
// Every request answers once, through its completion, on the service's own
// worker thread (never on the caller's), in the order the requests were made.
// The stored form is handed to the owner's save function after each change,
// also on the worker thread.
//
// Tests set the mode (available, unavailable, failing), the clock, the login
// name and the save function through Options, seed other players' scores with
// AddScores and wait for answers with WaitIdle.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gameservices
{
// The error text of every request of a failing service.
inline constexpr const char* kFailingError = "The game services did not answer";
// The error of every request of an unavailable service.
inline constexpr const char* kUnavailableError = "Game services are not available";
// The error of requests that need a signed-in player when none is.
inline constexpr const char* kNotAuthenticatedError = "The local player is not signed in";
// What Authenticate answers while no player has signed in here: SignIn is needed first.
inline constexpr const char* kNoPlayerError = "No player has signed in on this machine";
// What SignIn answers for a name and passphrase CheckSignIn refuses, or when the id could not be made.
inline constexpr const char* kBadSignInError = "The name or passphrase cannot make a player";

struct Player
{
    std::string alias;
    std::string playerID;
    bool isFriend = false;
    bool underage = false;
};

struct Achievement
{
    std::string identifier;
    double percentComplete = 0;
    bool completed = false; // percent complete at 100 or more
    bool hidden = false;
    int64_t lastReportedDate = 0; // seconds since 1970
    bool showsCompletionBanner = false;
};

struct AchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
};

struct Score
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
    int64_t date = 0; // seconds since 1970
    std::string formattedValue;
    std::string playerID;
    int64_t rank = 0; // 1 is the highest value; 0 until loaded
};

enum class TimeScope : int32_t
{
    Today = 0,
    Week = 1,
    AllTime = 2
};

enum class PlayerScope : int32_t
{
    Global = 0,
    FriendsOnly = 1
};

struct LeaderboardQuery
{
    std::string identifier;
    TimeScope timeScope = TimeScope::AllTime;
    PlayerScope playerScope = PlayerScope::Global;
    int64_t rangeFrom = 1; // 1-based rank of the first score
    int64_t rangeCount = 10;
    std::vector<std::string> playerIDs; // empty: every player
};

struct LeaderboardResult
{
    std::vector<Score> scores;               // the range, highest value first
    std::optional<Score> localPlayerScore;   // with its rank among all of the scope
    uint32_t maxRange = 0;                   // scores in the scope
    std::optional<std::string> title;        // from the catalog
};

// Descriptions and titles, read from the catalog text. Lines (fields split by
// " | ", blank lines and lines starting with '#' skipped):
//   achievement | ID | TITLE | ACHIEVED TEXT | UNACHIEVED TEXT | POINTS | hidden|shown
//   leaderboard | ID | TITLE
struct Catalog
{
    std::vector<AchievementDescription> achievements;
    std::map<std::string, std::string> leaderboardTitles;

    // False with the line and reason for a malformed text (the catalog is then empty).
    bool Parse(const std::string& text, std::string* error);
};

// Failure or nothing: the error's description.
using Error = std::optional<std::string>;

class GameServices
{
public:
    enum class Mode
    {
        Available,
        Unavailable, // the kit is missing: Available() is false, every request ends with kUnavailableError
        Failing      // every request ends with kFailingError
    };

    struct Options
    {
        Mode mode = Mode::Available;
        // The alias of a player kept from before players chose their names;
        // empty: the login name of the process's user.
        std::string loginName;
        // Seconds since 1970; null: the system clock.
        std::function<int64_t()> clock;
        // Receives the stored form after each change (worker thread); may be null.
        std::function<void(const std::string& bytes)> save;
        Catalog catalog;
    };

    explicit GameServices(Options options);
    ~GameServices(); // answers what was asked, then stops the worker
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // Replaces the state by a stored form; false with a reason for damaged
    // bytes (the state is then left as it was). Call before the first request.
    bool Restore(const uint8_t* data, size_t size, std::string* reason);
    // The stored form of the current state.
    std::string Serialize() const;

    bool Available() const { return m_Options.mode != Mode::Unavailable; }
    bool IsAuthenticated() const;
    // The local player: empty while none has signed in here.
    Player LocalPlayer() const;
    // Whether a player has signed in here and not out (Authenticate then needs no screen).
    bool HasPlayer() const;

    // Signs the kept player in without any screen; kNoPlayerError without one.
    void Authenticate(std::function<void(Error)> done);
    // Signs in as the player the name and passphrase make (CheckSignIn's
    // problems end in kBadSignInError), kept from then on. The passphrase is
    // neither stored nor kept: the worker's copy is wiped after the hash.
    void SignIn(std::string name, std::string passphrase, std::function<void(Error)> done);
    // Forgets the player (their achievements and scores stay, under their id)
    // and saves; answers before it returns.
    void SignOut();
    // Always none: this host knows no other players.
    void LoadFriends(std::function<void(std::vector<Player>, Error)> done);
    // Players by id: only the local player is known; unknown ids are left out.
    void LoadPlayers(std::vector<std::string> ids, std::function<void(std::vector<Player>, Error)> done);

    void LoadAchievements(std::function<void(std::vector<Achievement>, Error)> done);
    // Stores each achievement's percent (completed from 100 on) with the current date.
    void ReportAchievements(std::vector<Achievement> achievements, std::function<void(Error)> done);
    void ResetAchievements(std::function<void(Error)> done);
    void LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescription>, Error)> done);

    // Keeps the player's best (highest) score of the leaderboard.
    void ReportScore(Score score, std::function<void(Error)> done);
    // Ranks by value (highest first, earlier date first among equals). A range
    // with from < 1 or count < 1 gives no scores. Signed out, the board is
    // read without a score of one's own, and the friends scope is empty.
    void LoadScores(LeaderboardQuery query, std::function<void(LeaderboardResult, Error)> done);

    // Stores other players' scores (each kept as that player's best).
    void AddScores(const std::vector<Score>& scores);
    // Waits until every request made so far has answered.
    void WaitIdle();

    // The shown form of a score value.
    static std::string FormatValue(int64_t value);

private:
    struct State
    {
        std::string playerID; // empty: none signed in
        std::string alias;    // the chosen name; empty for a player from before names
        // player id → achievement id → achievement
        std::map<std::string, std::map<std::string, Achievement>> achievements;
        // leaderboard id → player id → best score
        std::map<std::string, std::map<std::string, Score>> scores;
        bool authenticated = false;
    };

    void Post(std::function<void()> work);
    void Run();
    int64_t Now() const;
    void SaveState();
    Error FailureOrNone() const;
    void KeepBest(const Score& score);
    LeaderboardResult Query(const LeaderboardQuery& query) const;

    Options m_Options;
    std::string m_Alias;
    mutable std::mutex m_StateMutex;
    State m_State;

    std::mutex m_QueueMutex;
    std::condition_variable m_QueueChanged;
    std::deque<std::function<void()>> m_Queue;
    size_t m_Running = 0;
    bool m_Stopping = false;
    std::thread m_Worker;
};

} // namespace gameservices
