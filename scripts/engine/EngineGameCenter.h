// The script social platform of the device's game services: the social
// objects (VororEngine.SocialPlatforms.Impl), the range record, and the
// GameCenter namespace's records, leaderboard request and GameCenterPlatform
// with its engine calls and the callbacks the engine calls by name.
#pragma once

#include <cstdint>

#include "Classes/Voror/GameServices.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine::SocialPlatforms
{
using ScriptRuntime::Array;
using ScriptRuntime::DateTime;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;
using SObject = ScriptRuntime::Object;

// UserState values.
inline constexpr int32_t kUserStateOffline = 3;

// Unlike the social objects below, this is a plain value with no SObject base, so it is copied
// whenever it is passed or returned.
struct Range
{
    int32_t from;
    int32_t count;
    // The second argument is a length, not an end position: from 11 with count 10 covers positions
    // 11 to 20.
    void Construct(int32_t fromValue, int32_t valueCount);
};

struct UserProfile : SObject
{
    String* m_UserName;
    String* m_ID;
    bool m_IsFriend;
    // Held as a bare integer whose offline value is 3, so a zero-filled field does not read as
    // offline until a constructor has set it.
    int32_t m_State;
    SObject* m_Image; // Texture2D

    // The default texts, a 32 × 32 texture, offline.
    void Construct();
    void ConstructFull(String* name, String* id, bool isFriend, int32_t state, SObject* image);
    String* ToString();
    void SetUserName(String* name) { m_UserName = name; }
    void SetUserID(String* id) { m_ID = id; }
    void SetImage(SObject* image) { m_Image = image; }
    String* get_userName() { return m_UserName; }
    String* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    int32_t get_state() { return m_State; }
    SObject* get_image() { return m_Image; }
};

// The three fields here come on top of the inherited profile. ConstructFull is inherited too, but
// it has no parameters for them, so they have to be set separately.
struct LocalUser : UserProfile
{
    // The array carries no element type in its declaration, so the compiler cannot catch an array
    // of the wrong kind. SetFriends keeps the pointer it is given, and get_friends hands out that
    // same array.
    Array* m_Friends; // UserProfile[]
    bool m_Authenticated;
    bool m_Underage;

    // Hides UserProfile::Construct for a LocalUser; the base version needs a qualified call.
    void Construct();
    // The active social platform's Authenticate(this, callback).
    void Authenticate(DelegateObject* callback);
    // DelegateObject does not show the delegate's argument list, so passing a callback of the
    // wrong shape compiles without complaint.
    void AuthenticateWithError(DelegateObject* callback);
    void SetFriends(Array* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
    bool get_authenticated() { return m_Authenticated; }
    bool get_underage() { return m_Underage; }
    Array* get_friends() { return m_Friends; }
};

// Completion and percentage are independent fields. After set_percentCompleted(100.0),
// get_completed still returns whatever the constructor stored. Completed, hidden and the report
// date have no setters here.
struct Achievement : SObject
{
    bool m_Completed;
    bool m_Hidden;
    DateTime m_LastReportedDate;
    String* m_ID; // id
    double m_PercentCompleted;

    void ConstructFull(String* id, double percent, bool completed, bool hidden, DateTime date);
    // Flags false, the minimum date.
    void Construct(String* id, double percent);
    void ConstructDefault();
    String* ToString();
    String* get_id() { return m_ID; }
    void set_id(String* v) { m_ID = v; }
    double get_percentCompleted() { return m_PercentCompleted; }
    void set_percentCompleted(double v) { m_PercentCompleted = v; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    DateTime get_lastReportedDate() { return m_LastReportedDate; }
};

// The image can be replaced after construction through SetImage, which fits the platform
// callbacks: the description and its texture arrive in separate calls with the same index.
struct AchievementDescription : SObject
{
    String* m_Title;
    SObject* m_Image;
    String* m_AchievedDescription;
    String* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    String* m_ID;

    void Construct(String* id, String* title, SObject* image, String* achieved, String* unachieved, bool hidden, int32_t points);
    String* ToString();
    void SetImage(SObject* image) { m_Image = image; }
    String* get_id() { return m_ID; }
    void set_id(String* v) { m_ID = v; }
    String* get_title() { return m_Title; }
    SObject* get_image() { return m_Image; }
    String* get_achievedDescription() { return m_AchievedDescription; }
    String* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    int32_t get_points() { return m_Points; }
};

// The number and its display text are stored separately. set_value(500) leaves m_FormattedValue as
// it was, so the two can disagree after a change.
struct Score : SObject
{
    DateTime m_Date;
    String* m_FormattedValue;
    String* m_UserID;
    // A rank of -1 means that no position is known, so test for it before using the rank as a
    // position.
    int32_t m_Rank;
    String* m_LeaderboardID;
    int64_t m_Value;

    // The default user id, now, "" and position -1.
    void Construct(String* leaderboardID, int64_t value);
    void ConstructFull(String* leaderboardID, int64_t value, String* userID, DateTime date, String* formattedValue, int32_t rank);
    void ConstructDefault();
    String* ToString();
    String* get_leaderboardID() { return m_LeaderboardID; }
    void set_leaderboardID(String* v) { m_LeaderboardID = v; }
    int64_t get_value() { return m_Value; }
    void set_value(int64_t v) { m_Value = v; }
    DateTime get_date() { return m_Date; }
    String* get_formattedValue() { return m_FormattedValue; }
    String* get_userID() { return m_UserID; }
    int32_t get_rank() { return m_Rank; }
};

// Holds both the query (id, scopes, range, user filter) and its results (scores, local score,
// title, maximum range). Setting a query field only stores it; no setter here starts a load or
// clears the earlier results.
struct Leaderboard : SObject
{
    bool m_Loading;
    Score* m_LocalUserScore;
    uint32_t m_MaxRange;
    Array* m_Scores; // Score[]
    String* m_Title;
    // GetUserFilter returns this array itself, not a copy, so writing to its elements changes the
    // board's filter.
    Array* m_UserIDs; // string[]
    String* m_ID;
    int32_t m_UserScope;
    Range m_Range;
    int32_t m_TimeScope;

    void Construct();
    String* ToString();
    void SetLocalUserScore(Score* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t value) { m_MaxRange = value; }
    void SetScores(Array* scores) { m_Scores = scores; }
    void SetTitle(String* title) { m_Title = title; }
    Array* GetUserFilter() { return m_UserIDs; }
    void SetUserFilter(Array* ids) { m_UserIDs = ids; }
    String* get_id() { return m_ID; }
    void set_id(String* v) { m_ID = v; }
    int32_t get_userScope() { return m_UserScope; }
    void set_userScope(int32_t v) { m_UserScope = v; }
    // Returns a copy. To change only the count, read the range, edit the copy and pass it back
    // through set_range.
    Range get_range() { return m_Range; }
    void set_range(Range v) { m_Range = v; }
    int32_t get_timeScope() { return m_TimeScope; }
    void set_timeScope(int32_t v) { m_TimeScope = v; }
    Score* get_localUserScore() { return m_LocalUserScore; }
    uint32_t get_maxRange() { return m_MaxRange; }
    Array* get_scores() { return m_Scores; }
    String* get_title() { return m_Title; }
};
} // namespace VororEngine::SocialPlatforms

namespace VororEngine::SocialPlatforms::GameCenter
{
using ScriptRuntime::Array;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;
using SObject = ScriptRuntime::Object;

// Conversions of the engine's records into the social objects.
UserProfile* ToUserProfile(const GcUserProfileData& data);
// Logs and stores nothing for an index outside the array.
void AddToArray(const GcUserProfileData& data, Array** array, int32_t index);
AchievementDescription* ToAchievementDescription(const GcAchievementDescriptionData& data);
Achievement* ToAchievement(const GcAchievementData& data);
Score* ToScore(const GcScoreData& data);

// Ties one engine request to the generic board that the caller holds. The generic board is a
// separate object and remains the place where callers read the results.
struct GcLeaderboard : SObject
{
    void* m_InternalLeaderboard; // the engine's request; null until loading starts and after Dispose
    Leaderboard* m_GenericLeaderboard;

    void Construct(Leaderboard* board);
    // Dispose, then the base finaliser; an exception of Dispose is thrown again after.
    void Finalize();
    // Compares object identity, not ids: two boards that both have the id "a" do not match each
    // other.
    bool Contains(Leaderboard* board) { return m_GenericLeaderboard == board; }
    void SetScores(Array* data);
    void SetLocalScore(GcScoreData data);
    void SetMaxRange(uint32_t value);
    void SetTitle(String* title);
    // The range is passed as two plain integers, a start and a length, rather than as a Range.
    void Internal_LoadScores(String* id, int32_t from, int32_t count, Array* userIDs, int32_t playerScope, int32_t timeScope,
                             DelegateObject* callback);
    bool Loading();
    // Finalize also calls this, so it can run a second time after an explicit call. The null
    // m_InternalLeaderboard left by the first run is what tells the second that the request is
    // gone.
    void Dispose();
};

// All the state is static, so every instance shares the same user, caches, boards and pending
// callbacks.
struct GameCenterPlatform : SObject
{
    // Static state, in order.
    static DelegateObject* s_AuthenticateCallback;   // Action<bool, string>
    static Array* s_adCache;                          // AchievementDescription[]
    static Array* s_friends;                          // UserProfile[]
    static Array* s_users;                            // UserProfile[]
    // TriggerResetAchievementCallback receives only a result, so the delegate has to wait here in
    // the meantime. This is a single slot, not a queue.
    static DelegateObject* s_ResetAchievements;       // Action<bool>
    // Static despite the m_ prefix, as is m_GcBoards.
    static LocalUser* m_LocalUser;
    static ScriptRuntime::ListObject* m_GcBoards;     // List<GcLeaderboard>
    static void ClassConstructor();

    // The social-platform operations.
    void ResetAllAchievements(DelegateObject* callback);
    void ShowDefaultAchievementCompletionBanner(bool value);
    void ShowLeaderboardUIWithScope(String* id, int32_t timeScope);
    void LoadFriends(SObject* user, DelegateObject* callback);
    void Authenticate(SObject* user, DelegateObject* callback);
    void AuthenticateWithError(SObject* user, DelegateObject* callback);
    LocalUser* get_localUser();
    void LoadAchievementDescriptions(DelegateObject* callback);
    void ReportProgress(String* id, double progress, DelegateObject* callback);
    void LoadAchievements(DelegateObject* callback);
    void ReportScore(int64_t score, String* board, DelegateObject* callback);
    void LoadScores(String* board, DelegateObject* callback);
    void LoadScoresOfBoard(SObject* board, DelegateObject* callback);
    bool GetLoading(SObject* board);
    bool VerifyAuthentication();
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void LoadUsers(Array* userIDs, DelegateObject* callback);
    // Returned as a plain object, so the caller has to cast it before using any board member.
    SObject* CreateLeaderboard();
    SObject* CreateAchievement();

    // The callbacks the engine calls by name.
    static void AuthenticateCallbackWrapper(int32_t result, String* error);
    // Since the engine finds these functions by name, renaming one still compiles but breaks the
    // call at run time.
    static void PopulateLocalUser();
    // Takes the size for the indexed calls that follow: with size 3, the valid indices are 0 to 2.
    static void ClearFriends(int32_t size);
    // Stores one converted record at an index, whereas LocalUser::SetFriends replaces the whole
    // array.
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetFriendImage(SObject* texture, int32_t index);
    // The delegate comes back as an argument, so this request needs no static slot, unlike
    // authentication and the achievement reset.
    static void TriggerFriendsCallbackWrapper(DelegateObject* callback, int32_t result);
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetUserImage(SObject* texture, int32_t index);
    static void TriggerUsersCallbackWrapper(DelegateObject* callback);
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(SObject* texture, int32_t index);
    static void TriggerAchievementDescriptionCallback(DelegateObject* callback);
    static void AchievementCallbackWrapper(DelegateObject* callback, Array* result);
    static void ProgressCallbackWrapper(DelegateObject* callback, bool success);
    static void ScoreCallbackWrapper(DelegateObject* callback, bool success);
    static void ScoreLoaderCallbackWrapper(DelegateObject* callback, Array* result);
    // Reports success only; the scores themselves reach the board through
    // GcLeaderboard::SetScores.
    static void LeaderboardCallbackWrapper(DelegateObject* callback, bool success);
    static void TriggerResetAchievementCallback(bool result);
    // Takes the address of the array variable, so the same routine can serve both s_friends and
    // s_users.
    static void SafeSetUserImage(Array** array, SObject* texture, int32_t index);
};
} // namespace VororEngine::SocialPlatforms::GameCenter
