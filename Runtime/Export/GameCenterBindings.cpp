// The social platform's engine calls over the game-services natives
// (Classes/Voror/GameServices): strings and string arrays converted, callback
// objects passed on; a GcLeaderboard object keeps the host's request in its
// first field until Dispose.
#include <string>
#include <vector>

#include "Classes/Voror/GameServices.h"
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kImageFormat = 5; // 32-bit ARGB

// Converts the elements in array order, one entry each, so duplicates stay and positions match.
// The result owns its text and no longer depends on the script array. An array of length 0 gives
// an empty vector.
std::vector<std::string> Texts(ScriptRuntime::Array* ids)
{
    std::vector<std::string> out;
    const int32_t n = ScriptRuntime::GetArrayLength(ids);
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        out.push_back(ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(ids, i)));
    return out;
}

// The request pointer lives in the script object itself, directly behind the object header, so the
// script class has to keep that field first. A reference is returned so that callers can clear the
// slot as well as read it. The address is computed from self, which must therefore be tested for
// null beforehand.
GcLeaderboardRequest*& RequestSlot(ScriptRuntime::Object* self)
{
    return *reinterpret_cast<GcLeaderboardRequest**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize);
}

// An empty texture of that size (left empty when it cannot be sized), as its script object.
ScriptRuntime::Object* MakeEmptyImage(int width, int height)
{
    Texture2D* texture = NewTexture2D();
    if (texture == nullptr)
        return nullptr;
    texture->InitTexture(width, height, kImageFormat, 0, 1, 1, nullptr);
    return Scripting::GetOrCreateScriptObject(texture).Get();
}

// The single instance exists for its constructor, which runs during static initialisation and
// registers MakeEmptyImage. The services code then creates its images through that function
// pointer.
const struct InstallImageMaker
{
    InstallImageMaker() { GameCenterSetImageMaker(&MakeEmptyImage); }
} s_InstallImageMaker;
} // namespace

namespace EngineBinding
{
void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticate() { GameCenterPlatform::Authenticate(); }
bool SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated() { return GameCenterPlatform::Authenticated(); }

// Every call makes a new script string, so a script that polls the name allocates each time.
ScriptRuntime::String* SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserName()
{
    return ScriptRuntime::NewString(GameCenterPlatform::UserName().c_str());
}

ScriptRuntime::String* SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserID()
{
    return ScriptRuntime::NewString(GameCenterPlatform::UserID().c_str());
}

bool SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Underage() { return GameCenterPlatform::Underage(); }
ScriptRuntime::Object* SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserImage() { return GameCenterPlatform::UserImage(); }

// The callback is handed on exactly as the script gave it. No handle is made here, so keeping it
// alive until the answer arrives is left to the function called. The same goes for the other calls
// that take a callback.
void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadFriends(ScriptRuntime::Object* callback)
{
    GameCenterPlatform::LoadFriends(callback);
}

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievementDescriptions(ScriptRuntime::Object* callback)
{
    GameCenterPlatform::LoadAchievementDescriptions(callback);
}

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievements(ScriptRuntime::Object* callback)
{
    GameCenterPlatform::LoadAchievements(callback);
}

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportProgress(ScriptRuntime::String* id, double progress, ScriptRuntime::Object* callback)
{
    GameCenterPlatform::ReportProgress(ScriptRuntime::StringToUtf8(id), progress, callback);
}

// The score stays a 64-bit integer all the way, so a value such as 3000000000, too large for 32
// bits, passes through whole.
void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportScore(int64_t score, ScriptRuntime::String* board, ScriptRuntime::Object* callback)
{
    GameCenterPlatform::ReportScore(score, ScriptRuntime::StringToUtf8(board), callback);
}

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadScores(ScriptRuntime::String* board, ScriptRuntime::Object* callback)
{
    GameCenterPlatform::LoadScores(ScriptRuntime::StringToUtf8(board), callback);
}

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowAchievementsUI() { GameCenterPlatform::ShowAchievementsUI(); }
void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowLeaderboardUI() { GameCenterPlatform::ShowLeaderboardUI(); }

// The converted list is a temporary that is gone once the call returns, so the IDs are only there
// to be read during it.
void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadUsers(ScriptRuntime::Array* ids, ScriptRuntime::Object* callback)
{
    GameCenterPlatform::LoadUsers(Texts(ids), callback);
}

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ResetAllAchievements() { GameCenterPlatform::ResetAllAchievements(); }

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowDefaultAchievementBanner(bool show)
{
    GameCenterPlatform::ShowDefaultAchievementBanner(show);
}

void SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(ScriptRuntime::String* board, int32_t timeScope)
{
    GameCenterPlatform::ShowSpecificLeaderboardUI(ScriptRuntime::StringToUtf8(board), timeScope);
}

void SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScores(ScriptRuntime::Object* self, ScriptRuntime::String* board, int32_t from,
                                                                  int32_t count, ScriptRuntime::Array* userIDs, int32_t playerScope,
                                                                  int32_t timeScope, ScriptRuntime::Object* callback)
{
    Binding::RaiseIfNull(self);
    // Converted before the old request is disposed, so a failure while reading the IDs leaves the
    // earlier load in place.
    const std::vector<std::string> ids = Texts(userIDs);
    // A second load replaces the first request.
    GcLeaderboard::Dispose(RequestSlot(self));
    // Cleared at once, before the board name is converted and the new load starts. If either
    // fails, the slot is empty and does not point to a request that has already been disposed.
    RequestSlot(self) = nullptr;
    // A missing array goes over as a null pointer and an array of length 0 as a pointer to an
    // empty vector, so the two cases stay distinguishable.
    RequestSlot(self) = GcLeaderboard::LoadScores(self, ScriptRuntime::StringToUtf8(board), from, count, userIDs ? &ids : nullptr, playerScope, timeScope, callback);
}

bool SocialPlatforms_GameCenter_GcLeaderboard_Loading(ScriptRuntime::Object* self)
{
    Binding::RaiseIfNull(self);
    return GcLeaderboard::Loading(RequestSlot(self));
}

void SocialPlatforms_GameCenter_GcLeaderboard_Dispose(ScriptRuntime::Object* self)
{
    Binding::RaiseIfNull(self);
    // An empty slot makes a repeated Dispose do nothing.
    if (GcLeaderboardRequest* request = RequestSlot(self))
    {
        // Cleared before the request is disposed, so a call that comes back to this object in the
        // meantime finds no request.
        RequestSlot(self) = nullptr;
        GcLeaderboard::Dispose(request);
    }
}
} // namespace EngineBinding
