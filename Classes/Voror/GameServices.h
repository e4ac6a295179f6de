#pragma once

// The engine's side of the script social platform: the natives behind the
// GameCenterPlatform and GcLeaderboard script calls, over the game-services
// layer of shims/GameServices (kept in "game-services" under the
// application's XDG data folder; descriptions and leaderboard titles from
// "game-services.txt" in the player data folder, when present).
//
// Results reach script code through static methods of GameCenterPlatform
// called by name, always on the main thread, where the script side's static
// state lives. The service answers on its worker thread; its calls go through
// the pending script callbacks (Runtime/Scripting/PendingScriptCallback.h),
// which the player loop delivers: the calls an answer makes at once all run
// at the next delivery, ahead of the last call of each request, which comes
// one per frame. Callback objects are held by strong GC handles until their
// call is delivered. The natives are called on the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ScriptRuntime
{
struct Object;
struct String;
} // namespace ScriptRuntime

namespace gameservices
{
class GameServices;
}

// The records handed to script code, laid out as their script value types.
struct GcUserProfileData
{
    ScriptRuntime::String* m_UserName;
    ScriptRuntime::String* m_UserID;
    int32_t m_IsFriend;
    ScriptRuntime::Object* m_Image; // a Texture2D script object
};

struct GcAchievementDescriptionData
{
    ScriptRuntime::String* m_Identifier;
    ScriptRuntime::String* m_Title;
    ScriptRuntime::Object* m_Image; // null when sent: the image follows separately
    ScriptRuntime::String* m_AchievedDescription;
    ScriptRuntime::String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;
};

struct GcAchievementData
{
    ScriptRuntime::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate; // seconds since 1970
};
static_assert(sizeof(GcAchievementData) == 32, "the script array's element size");

struct GcScoreData
{
    ScriptRuntime::String* m_Category;
    int32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date; // seconds since 1970
    ScriptRuntime::String* m_FormattedValue;
    ScriptRuntime::String* m_PlayerID;
    int32_t m_Rank;
};
static_assert(sizeof(GcScoreData) == 48, "the script array's element size");

// What Authenticate answers when there are no game services.
extern const char* const kGameCenterNotSupported;

namespace GameCenterPlatform
{
void Authenticate();
bool Authenticated();
std::string UserName(); // "" when unavailable or not signed in
std::string UserID();
bool Underage();
// The cached user image when signed in and cached; else a new default image, then cached.
ScriptRuntime::Object* UserImage();
void LoadFriends(ScriptRuntime::Object* callback);
void LoadUsers(const std::vector<std::string>& ids, ScriptRuntime::Object* callback);
void LoadAchievementDescriptions(ScriptRuntime::Object* callback);
void LoadAchievements(ScriptRuntime::Object* callback);
void ReportProgress(const std::string& identifier, double percent, ScriptRuntime::Object* callback);
void ResetAllAchievements();
void ShowDefaultAchievementBanner(bool show);
void ReportScore(int64_t score, const std::string& leaderboard, ScriptRuntime::Object* callback);
// The top score of a leaderboard.
void LoadScores(const std::string& leaderboard, ScriptRuntime::Object* callback);
// No screens on this host: each logs that and changes nothing.
void ShowAchievementsUI();
void ShowLeaderboardUI();
void ShowSpecificLeaderboardUI(const std::string& leaderboard, int32_t timeScope);
} // namespace GameCenterPlatform

// The host's leaderboard request, kept in a GcLeaderboard script object.
struct GcLeaderboardRequest;

namespace GcLeaderboard
{
// Starts loading scores into `self` (a GcLeaderboard script object); null
// `userIDs` loads every player's. Returns the request the object keeps.
GcLeaderboardRequest* LoadScores(ScriptRuntime::Object* self, const std::string& leaderboard, int32_t from, int32_t count,
                                 const std::vector<std::string>* userIDs, int32_t playerScope, int32_t timeScope,
                                 ScriptRuntime::Object* callback);
bool Loading(const GcLeaderboardRequest* request); // false for null
void Dispose(GcLeaderboardRequest* request);
} // namespace GcLeaderboard

// Makes the Texture2D script object of an empty image of that size, or null.
using GameCenterImageMaker = ScriptRuntime::Object* (*)(int width, int height);
void GameCenterSetImageMaker(GameCenterImageMaker maker);

// The game services in use; made from the files at first use unless set.
gameservices::GameServices& GameCenterServices();
// Puts `services` in place of the current ones (null: made again at next
// use), waiting first for the current ones' answers; forgets the queue, the
// achievement cache, the settings and the cached image.
void GameCenterResetServices(std::shared_ptr<gameservices::GameServices> services);
// "<XDG data folder>/game-services"; "" without a data folder.
std::string HostGameServicesFilePath();
