/*
 * Implements the script-visible social classes of the engine: user profiles, achievements, scores
 * and leaderboards, plus the platform class that connects them to the Game Center calls in
 * EngineCall. A request on GameCenterPlatform usually passes VerifyAuthentication, then goes to
 * the engine together with the caller's delegate. Results come back through the callback section,
 * where raw Gc structs are turned into script objects, gathered in static arrays and handed to the
 * delegate. Those statics, including the one shared LocalUser, are created by the class
 * constructor or on first use, so methods run Statics() before touching them. DefineGameCenter at
 * the end registers the types under the names that the class lookups use.
 */
#include "scripts/engine/EngineGameCenter.h"

#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineScriptRefs.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::SocialPlatforms
{
namespace
{
// These namespace strings are lookup keys. They have to match the names that DefineGameCenter
// registers, otherwise EngineApiClass is asked for a class under a name nobody defined.
constexpr const char* kImpl = "VororEngine.SocialPlatforms.Impl";
constexpr const char* kSocial = "VororEngine.SocialPlatforms";
constexpr const char* kGameCenter = "VororEngine.SocialPlatforms.GameCenter";
// The default texts: the local user still reads the default id until it is populated.
constexpr const char* kDefaultUserName = "Uninitialized";
// This value doubles as the marker for a profile that has not been filled in.
// GameCenterPlatform::get_localUser compares the local user's id with a literal "0", so the two
// must change together.
constexpr const char* kDefaultUserID = "0";
constexpr const char* kDefaultID = "unknown";
// Script dates count ticks of 100 nanoseconds from the start of year 1, and this is the tick count
// at 1970-01-01 UTC. SecondsToDate further down repeats the same two numbers for the opposite
// conversion.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
constexpr int64_t kTicksPerSecond = 10000000;

ScriptRuntime::Class* Impl(const char* name) { return EngineApiClass(kImpl, name); }
ScriptRuntime::Class* GcClass(const char* name) { return EngineApiClass(kGameCenter, name); }

// A null script string becomes empty text, so the ToString methods can join fields that were never
// set without testing each one.
std::string Utf8(String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string(); }
// Spelled with a capital letter, as the script runtime prints its own booleans.
const char* Flag(bool b) { return b ? "True" : "False"; }

std::string DateText(DateTime d)
{
    // Turns ticks into whole seconds since 1970. 621355968000000000 ticks gives 0, and
    // 621355968010000000 gives 1. Earlier dates come out negative, and the integer division drops
    // fractions towards zero.
    const int64_t seconds = (d.Ticks() - kUnixEpochTicks) / kTicksPerSecond;
    return std::to_string(seconds);
}

// Allocates the object without running a Construct method, so the caller has to call one before
// the fields hold their defaults.
template<class T> T* New(ScriptRuntime::Class* klass) { return static_cast<T*>(ScriptRuntime::NewObject(klass)); }

// Gives a typed array of length 0, which lets readers take the length or loop without a null test.
Array* EmptyArray(const char* nameSpace, const char* name) { return ScriptRuntime::NewArray(EngineApiClass(nameSpace, name), 0); }

ScriptClassRef s_ISocialPlatform("VororEngine.dll", kSocial, "ISocialPlatform");
// Identifies the interface method by name and argument count. LocalUser::Authenticate uses it to
// reach whichever platform is active without knowing its class.
ScriptMethodRef s_PlatformAuthenticate(s_ISocialPlatform, "Authenticate", 2);
} // namespace

void Range::Construct(int32_t fromValue, int32_t valueCount)
{
    // The second number is a length and not an end position: from 1 with count 10 covers ranks 1
    // to 10.
    from = fromValue;
    count = valueCount;
}

// ---- UserProfile, LocalUser -----------------------------------------------------------------------

void UserProfile::Construct()
{
    m_UserName = ScriptRuntime::NewString(kDefaultUserName);
    m_ID = ScriptRuntime::NewString(kDefaultUserID);
    m_IsFriend = false;
    m_State = kUserStateOffline;
    // A fresh profile gets a 32 by 32 texture of its own, so the image field is not null before a
    // real picture arrives through SetImage.
    auto* texture = New<Texture2D>(EngineApiClass("VororEngine", "Texture2D"));
    texture->Constructor(32, 32);
    m_Image = texture;
}

void UserProfile::ConstructFull(String* name, String* id, bool isFriend, int32_t state, SObject* image)
{
    // Stores the arguments as given. No defaults are filled in here, so a null name, id or image
    // stays null in the profile.
    m_UserName = name;
    m_ID = id;
    m_IsFriend = isFriend;
    m_State = state;
    m_Image = image;
}

String* UserProfile::ToString()
{
    // Produces id, name, friend flag and state in that order. The state is printed as its number,
    // so an offline user shows 3, the value registered for Offline.
    return ScriptRuntime::NewString(Utf8(m_ID) + " - " + Utf8(m_UserName) + " - " + Flag(m_IsFriend) + " - " + std::to_string(m_State));
}

void LocalUser::Construct()
{
    // The base part runs first and sets the id to the default "0", which is what later tells
    // get_localUser that this user still needs real data.
    UserProfile::Construct();
    // Starts as an empty array rather than null. TriggerFriendsCallbackWrapper replaces it once
    // friends have been loaded.
    m_Friends = EmptyArray(kImpl, "UserProfile");
    m_Authenticated = false;
    m_Underage = false;
}

// Goes through the interface slot, so it works with any active platform that implements
// ISocialPlatform. The user passes itself as the first argument and the platform does the rest.
void LocalUser::Authenticate(DelegateObject* callback) { CallSlot<void>(s_PlatformAuthenticate, ActivePlatform::get_Instance(), static_cast<SObject*>(this), callback); }

void LocalUser::AuthenticateWithError(DelegateObject* callback)
{
    // The callback with an error text is called on the concrete class and not through the
    // interface, so this overload needs the active platform to be a GameCenterPlatform.
    auto* platform = static_cast<GameCenter::GameCenterPlatform*>(
        ScriptRuntime::CastClass(ActivePlatform::get_Instance(), GcClass("GameCenterPlatform")));
    // The call below uses the pointer directly, so the case of no active platform has to be
    // stopped here.
    RequireObject(platform);
    platform->AuthenticateWithError(this, callback);
}

// ---- Achievement, AchievementDescription ------------------------------------------------------------

void Achievement::ConstructFull(String* id, double percent, bool completed, bool hidden, DateTime date)
{
    // The other two constructors end up here, so a new field needs its assignment in this one
    // place.
    m_ID = id;
    m_PercentCompleted = percent;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = date;
}

// An achievement made from an id and a percentage starts as not completed and not hidden, with an
// empty date. The percentage does not influence the completed flag: even 100.0 leaves it false.
void Achievement::Construct(String* id, double percent) { ConstructFull(id, percent, false, false, DateTime{}); }
void Achievement::ConstructDefault() { Construct(ScriptRuntime::NewString(kDefaultID), 0.0); }

String* Achievement::ToString()
{
    char percent[32];
    // %g keeps six significant digits and drops trailing zeros, so 50.0 prints as 50 and
    // 33.3333333 as 33.3333. The longest result is far below the 32 bytes of the buffer.
    std::snprintf(percent, sizeof(percent), "%g", m_PercentCompleted);
    return ScriptRuntime::NewString(Utf8(m_ID) + " - " + percent + " - " + Flag(m_Completed) + " - " + Flag(m_Hidden) + " - " + DateText(m_LastReportedDate));
}

void AchievementDescription::Construct(String* id, String* title, SObject* image, String* achieved, String* unachieved, bool hidden, int32_t points)
{
    // The same object carries both texts, one for before and one for after the achievement is
    // earned. The image may be replaced later by SetAchievementDescriptionImage.
    m_ID = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achieved;
    m_UnachievedDescription = unachieved;
    m_Hidden = hidden;
    m_Points = points;
}

String* AchievementDescription::ToString()
{
    // Prints points before the hidden flag, the reverse of the constructor's argument order. The
    // image is left out.
    return ScriptRuntime::NewString(Utf8(m_ID) + " - " + Utf8(m_Title) + " - " + Utf8(m_AchievedDescription) + " - " + Utf8(m_UnachievedDescription) + " - " +
               std::to_string(m_Points) + " - " + Flag(m_Hidden));
}

// ---- Score, Leaderboard -----------------------------------------------------------------------------

void Score::ConstructFull(String* leaderboardID, int64_t value, String* userID, DateTime date, String* formattedValue, int32_t rank)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

void Score::Construct(String* leaderboardID, int64_t value)
{
    // A score made locally gets the default user id, the current time and rank -1. Scores that
    // come from the engine skip this path: ToScore calls ConstructFull with the values it
    // received.
    ConstructFull(leaderboardID, value, ScriptRuntime::NewString(kDefaultUserID), DateTime::get_Now(), ScriptRuntime::NewString(""), -1);
}

void Score::ConstructDefault() { Construct(ScriptRuntime::NewString(kDefaultID), 0); }

String* Score::ToString()
{
    // The id of the leaderboard is printed under the label Category, and the date as seconds since
    // 1970 through DateText. The formatted value does not appear.
    return ScriptRuntime::NewString("Rank: '" + std::to_string(m_Rank) + "' Value: '" + std::to_string(m_Value) + "' Category: '" + Utf8(m_LeaderboardID) +
               "' PlayerID: '" + Utf8(m_UserID) + "' Date: '" + DateText(m_Date) + "'");
}

void Leaderboard::Construct()
{
    // Must come before the local user score below, which is built from this same id.
    m_ID = ScriptRuntime::NewString(kDefaultID);
    // A new board asks for ten entries starting at rank 1 until set_range changes it.
    m_Range.Construct(1, 10);
    // 0 is registered as Global in the UserScope enum, so a new board is not limited to friends.
    m_UserScope = 0;
    // 2 is registered as AllTime in the TimeScope enum, the widest of its three choices.
    m_TimeScope = 2;
    m_Loading = false;
    m_LocalUserScore = New<Score>(Impl("Score"));
    // The board starts with a placeholder score of 0 under its own id, so reading the local user
    // score before a load gives an object and not null.
    m_LocalUserScore->Construct(m_ID, 0);
    m_MaxRange = 0;
    m_Scores = EmptyArray(kImpl, "Score");
    m_Title = ScriptRuntime::NewString(kDefaultID);
    // An empty filter means no restriction to particular users. LoadScoresOfBoard turns this zero
    // length into a null argument for the engine.
    m_UserIDs = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 0);
}

String* Leaderboard::ToString()
{
    // Scores and the user filter are shown as counts and not as contents. A new board prints
    // Range: [1,10], where 10 is the count, and UserFilter: '0'.
    return ScriptRuntime::NewString("ID: '" + Utf8(m_ID) + "' Title: '" + Utf8(m_Title) + "' Loading: '" + Flag(m_Loading) + "' Range: [" +
               std::to_string(m_Range.from) + "," + std::to_string(m_Range.count) + "] MaxRange: '" + std::to_string(m_MaxRange) +
               "' Scores: '" + std::to_string(ScriptRuntime::GetArrayLength(m_Scores)) + "' UserScope: '" + std::to_string(m_UserScope) +
               "' TimeScope: '" + std::to_string(m_TimeScope) + "' UserFilter: '" + std::to_string(ScriptRuntime::GetArrayLength(m_UserIDs)) +
               "'");
}
} // namespace VororEngine::SocialPlatforms

namespace VororEngine::SocialPlatforms::GameCenter
{
namespace
{
using ScriptRuntime::Class;

Class* SocialImpl(const char* name) { return EngineApiClass("VororEngine.SocialPlatforms.Impl", name); }
std::string GcUtf8(String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string(); }

DateTime SecondsToDate(int32_t seconds)
{
    DateTime d{};
    // Widening to 64 bits before the multiplication matters: 1000 seconds is already 10000000000
    // ticks, too large for 32 bits. As an example, 86400 seconds gives 621356832000000000, which
    // is 1970-01-02.
    d.Construct(621355968000000000 + int64_t(seconds) * 10000000);
    return d;
}

void Note(const char* text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text)); }

void CallWith(DelegateObject* callback, bool value)
{
    // Callbacks are optional throughout the platform. Doing the null test here lets callers pass
    // on whatever delegate they were given.
    if (callback)
        ScriptRuntime::CallDelegate<void>(callback, value);
}

void CallWithArray(DelegateObject* callback, Array* value)
{
    if (callback)
        ScriptRuntime::CallDelegate<void>(callback, value);
}

// The result handed to list callbacks when nobody is signed in, typed so that script code receives
// an array of the class it expects.
Array* Empty(const char* name) { return ScriptRuntime::NewArray(SocialImpl(name), 0); }

// Adapts Action<bool> to the two-argument authentication callback.
struct AuthenticateAdapter : SObject
{
    // The caller's own delegate, which may be null. The adapter object carries it from the request
    // until the engine reports the result.
    DelegateObject* m_Callback;
    // Drops the error text and forwards the success flag. The two parameters have to match
    // Action<bool, string>, the delegate type that Authenticate builds around this method.
    void Invoke(bool success, String*) { CallWith(m_Callback, success); }
};
} // namespace

// ---- conversions ----------------------------------------------------------------------------------

UserProfile* ToUserProfile(const GcUserProfileData& d)
{
    auto* p = static_cast<UserProfile*>(ScriptRuntime::NewObject(SocialImpl("UserProfile")));
    // The friend flag counts as set when it is exactly 1. The raw data has no field for a state,
    // so converted users are reported as offline.
    p->ConstructFull(d.m_UserName, d.m_UserID, d.m_IsFriend == 1, kUserStateOffline, d.m_Image);
    return p;
}

// Takes the address of the static array slot, so the friends and users lists can share this code.
// The array is not enlarged here: the matching Clear method must have sized it first.
void AddToArray(const GcUserProfileData& d, Array** array, int32_t index)
{
    // An index outside the array is logged and the entry dropped, so one bad index does not stop
    // the rest of the list from being filled. SetAchievementDescription treats the same case as an
    // error.
    if (index < 0 || index >= ScriptRuntime::GetArrayLength(*array))
    {
        Note("Failed to add user profile to the array: the index is outside it");
        return;
    }
    ScriptRuntime::ArraySetRef(*array, index, ToUserProfile(d));
}

AchievementDescription* ToAchievementDescription(const GcAchievementDescriptionData& d)
{
    auto* a = static_cast<AchievementDescription*>(ScriptRuntime::NewObject(SocialImpl("AchievementDescription")));
    // Flags arrive as integers, and for achievements any value other than 0 counts as true.
    a->Construct(d.m_Identifier, d.m_Title, d.m_Image, d.m_AchievedDescription, d.m_UnachievedDescription, d.m_Hidden != 0, d.m_Points);
    return a;
}

Achievement* ToAchievement(const GcAchievementData& d)
{
    auto* a = static_cast<Achievement*>(ScriptRuntime::NewObject(SocialImpl("Achievement")));
    // The date arrives as seconds since 1970 and is converted to ticks, while the percentage
    // passes through unchanged.
    a->ConstructFull(d.m_Identifier, d.m_PercentCompleted, d.m_Completed != 0, d.m_Hidden != 0, SecondsToDate(d.m_LastReportedDate));
    return a;
}

Score* ToScore(const GcScoreData& d)
{
    auto* s = static_cast<Score*>(ScriptRuntime::NewObject(SocialImpl("Score")));
    // Joins the two 32-bit halves of the score. The low half must be read as unsigned, or its top
    // bit would subtract from the result. High 1 with low -2147483648 gives 4294967296 +
    // 2147483648 = 6442450944, and high -1 with low -1 gives -4294967296 + 4294967295 = -1.
    const int64_t value = int64_t(d.m_ValueHigh) * (int64_t(1) << 32) + int64_t(uint32_t(d.m_ValueLow));
    s->ConstructFull(d.m_Category, value, d.m_PlayerID, SecondsToDate(d.m_Date), d.m_FormattedValue, d.m_Rank);
    return s;
}

namespace
{
Array* ToScores(Array* data)
{
    // The result has the same length and order as the input, so an empty result set becomes an
    // empty Score array and not null.
    const int32_t n = ScriptRuntime::GetArrayLength(data);
    Array* scores = ScriptRuntime::NewArray(SocialImpl("Score"), n);
    for (int32_t i = 0; i < n; ++i)
        ScriptRuntime::ArraySetRef(scores, i, ToScore(ScriptRuntime::ArrayAt<GcScoreData>(data, i)));
    return scores;
}
} // namespace

// ---- GcLeaderboard ------------------------------------------------------------------------------------

void GcLeaderboard::Construct(Leaderboard* board) { m_GenericLeaderboard = board; }

// Ties the engine-side release to garbage collection by running Dispose when the object is
// finalized.
void GcLeaderboard::Finalize() { FinalizeAfter([this] { Dispose(); }); }

void GcLeaderboard::SetScores(Array* data)
{
    // Without a board attached the data is ignored, and the conversion of the whole array is
    // skipped as well. The setters below follow the same rule.
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetScores(ToScores(data));
}

void GcLeaderboard::SetLocalScore(GcScoreData data)
{
    // The raw score replaces the placeholder that Leaderboard::Construct created.
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetLocalUserScore(ToScore(data));
}

void GcLeaderboard::SetMaxRange(uint32_t value)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetMaxRange(value);
}

void GcLeaderboard::SetTitle(String* title)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(String* id, int32_t from, int32_t count, Array* userIDs, int32_t playerScope, int32_t timeScope,
                                        DelegateObject* callback)
{
    // Passing this along lets the engine connect the request to this wrapper, whose setters write
    // into the script-side board.
    EngineCall::SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScores(this, id, from, count, userIDs, playerScope, timeScope, callback);
}

// The engine holds the loading state, so the answer is fetched at each call and not read from the
// board's own m_Loading field.
bool GcLeaderboard::Loading() { return EngineCall::SocialPlatforms_GameCenter_GcLeaderboard_Loading(this); }
void GcLeaderboard::Dispose() { EngineCall::SocialPlatforms_GameCenter_GcLeaderboard_Dispose(this); }

// ---- GameCenterPlatform: static state ------------------------------------------------------------------

DelegateObject* GameCenterPlatform::s_AuthenticateCallback = nullptr;
// Achievement descriptions of the latest load. The array is sized by ClearAchievementDescriptions,
// filled entry by entry, then delivered by TriggerAchievementDescriptionCallback.
Array* GameCenterPlatform::s_adCache = nullptr;
Array* GameCenterPlatform::s_friends = nullptr;
Array* GameCenterPlatform::s_users = nullptr;
// Kept here because the engine call for a reset takes no delegate, and its answer brings nothing
// but a flag.
DelegateObject* GameCenterPlatform::s_ResetAchievements = nullptr;
// The single local user of the process. It stays null until get_localUser is first called, and
// PopulateLocalUser relies on it being there.
LocalUser* GameCenterPlatform::m_LocalUser = nullptr;
// The wrappers of boards whose scores were requested. GetLoading searches this list to find the
// one that belongs to a given board.
ScriptRuntime::ListObject* GameCenterPlatform::m_GcBoards = nullptr;

void GameCenterPlatform::ClassConstructor()
{
    // The caches start as empty arrays, so their length can be read before anything has been
    // loaded.
    s_adCache = Empty("AchievementDescription");
    s_friends = Empty("UserProfile");
    s_users = Empty("UserProfile");
    m_GcBoards = ScriptRuntime::NewList(EngineApiClass("VororEngine.SocialPlatforms.GameCenter", "GcLeaderboard"));
}

namespace
{
// Statics are read after the class constructor has run.
void Statics() { ScriptRuntime::RunClassConstructor(EngineApiClass("VororEngine.SocialPlatforms.GameCenter", "GameCenterPlatform")); }
} // namespace

// ---- GameCenterPlatform: operations ----------------------------------------------------------------------

void GameCenterPlatform::ResetAllAchievements(DelegateObject* callback)
{
    Statics();
    // Stored before the engine call, so the delegate is already in place however soon the answer
    // arrives.
    s_ResetAchievements = callback;
    EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ResetAllAchievements();
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    // A plain setting that is passed straight to the engine, without looking at whether a user is
    // signed in.
    EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowDefaultAchievementBanner(value);
}

void GameCenterPlatform::ShowLeaderboardUIWithScope(String* id, int32_t timeScope)
{
    EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(id, timeScope);
}

void GameCenterPlatform::LoadFriends(SObject*, DelegateObject* callback)
{
    // The pattern of most requests: with a signed-in user the engine takes over the delegate and
    // answers later, otherwise the callback runs at once with false, before this method returns.
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadFriends(callback);
    else
        CallWith(callback, false);
}

// Serves the callers that want just a success flag. It wraps their delegate in an
// AuthenticateAdapter and then follows the same path as AuthenticateWithError, so one static slot
// and one result handler cover both forms.
void GameCenterPlatform::Authenticate(SObject* user, DelegateObject* callback)
{
    // The slash marks a nested class. The name has to agree with the NestedIn registration at the
    // end of DefineGameCenter.
    Class* adapterClass = EngineApiClass("VororEngine.SocialPlatforms.GameCenter", "GameCenterPlatform/AuthenticateAdapter");
    auto* adapter = static_cast<AuthenticateAdapter*>(ScriptRuntime::NewObject(adapterClass));
    adapter->m_Callback = callback;
    // The type arguments of Action<bool, string>, in the order of the parameters of Invoke. This
    // is also the type under which s_AuthenticateCallback is registered.
    Class* types[] = {ScriptRuntime::FindCorlibClass("System", "Boolean"), ScriptRuntime::FindCorlibClass("System", "String")};
    Class* action = ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System", "Action`2"), types, 2);
    // Binds the delegate to the adapter object. The method is found by name and argument count, so
    // renaming Invoke or changing its parameters has to be repeated here.
    AuthenticateWithError(user, ScriptRuntime::NewDelegate(action, adapter, ScriptRuntime::FindMethod(adapterClass, "Invoke", 2)));
}

void GameCenterPlatform::AuthenticateWithError(SObject*, DelegateObject* callback)
{
    Statics();
    // There is one slot, so a second request made before the first is answered takes its place,
    // and the answer goes to the later callback.
    s_AuthenticateCallback = callback;
    EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticate();
}

// Creates the local user on first use and fills it in once the engine reports a sign-in. Callers
// therefore receive the same object before and after signing in, and its contents change in place.
LocalUser* GameCenterPlatform::get_localUser()
{
    Statics();
    if (m_LocalUser == nullptr)
    {
        m_LocalUser = static_cast<LocalUser*>(ScriptRuntime::NewObject(SocialImpl("LocalUser")));
        // The user is built with defaults first, because the check below reads its id.
        m_LocalUser->Construct();
    }
    // The id "0" means that the defaults are still there. After PopulateLocalUser has stored a
    // real id this test fails, so later calls return the user without fetching name, image and
    // flags again.
    if (EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated() && GcUtf8(m_LocalUser->m_ID) == "0")
        PopulateLocalUser();
    return m_LocalUser;
}

void GameCenterPlatform::LoadAchievementDescriptions(DelegateObject* callback)
{
    // Requests that yield a list report failure as an empty array, so the callback sees no
    // difference between not being signed in and having no entries.
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievementDescriptions(callback);
    else
        CallWithArray(callback, Empty("AchievementDescription"));
}

void GameCenterPlatform::ReportProgress(String* id, double progress, DelegateObject* callback)
{
    // The progress value is passed on as received, with no range check on this side.
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportProgress(id, progress, callback);
    else
        CallWith(callback, false);
}

void GameCenterPlatform::LoadAchievements(DelegateObject* callback)
{
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievements(callback);
    else
        CallWithArray(callback, Empty("Achievement"));
}

void GameCenterPlatform::ReportScore(int64_t score, String* board, DelegateObject* callback)
{
    // The 64-bit score goes to the engine in one piece. Only scores coming back are split into
    // halves, which ToScore joins.
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportScore(score, board, callback);
    else
        CallWith(callback, false);
}

void GameCenterPlatform::LoadScores(String* board, DelegateObject* callback)
{
    // This form takes the id of a board and answers with an array of scores. LoadScoresOfBoard
    // fills a Leaderboard object and answers with a flag instead.
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadScores(board, callback);
    else
        CallWithArray(callback, Empty("Score"));
}

// Loads scores into an existing Leaderboard. A new GcLeaderboard wraps the board, is entered in
// m_GcBoards and passes the board's id, range, scopes and filter to the engine.
void GameCenterPlatform::LoadScoresOfBoard(SObject* board, DelegateObject* callback)
{
    // Checked before the board is looked at. It also runs Statics() through get_localUser, so
    // m_GcBoards exists by the time the list is used below.
    if (!VerifyAuthentication())
    {
        CallWith(callback, false);
        return;
    }
    auto* leaderboard = static_cast<Leaderboard*>(ScriptRuntime::CastClass(board, SocialImpl("Leaderboard")));
    RequireObject(leaderboard);
    Class* gcClass = EngineApiClass("VororEngine.SocialPlatforms.GameCenter", "GcLeaderboard");
    auto* gc = static_cast<GcLeaderboard*>(ScriptRuntime::NewObject(gcClass));
    gc->Construct(leaderboard);
    // Entered before the load begins, so that GetLoading can find the wrapper while the request is
    // running. The list takes the address of the element, here the address of the pointer.
    ScriptRuntime::ListAdd(m_GcBoards, &gc);
    // An empty filter is sent as null. A board straight from CreateLeaderboard has no user ids and
    // therefore sends null, while one with two ids sends its array.
    Array* filter = ScriptRuntime::GetArrayLength(leaderboard->m_UserIDs) > 0 ? leaderboard->m_UserIDs : nullptr;
    gc->Internal_LoadScores(leaderboard->m_ID, leaderboard->m_Range.from, leaderboard->m_Range.count, filter, leaderboard->m_UserScope,
                            leaderboard->m_TimeScope, callback);
}

// Finds the wrapper that holds this board and asks it for the engine's state. Without a sign-in,
// or for a board that was never loaded through LoadScoresOfBoard, the answer is false.
bool GameCenterPlatform::GetLoading(SObject* board)
{
    if (!VerifyAuthentication())
        return false;
    Statics();
    const int32_t n = ScriptRuntime::ListCount(m_GcBoards);
    if (n == 0)
        return false;
    auto* leaderboard = static_cast<Leaderboard*>(ScriptRuntime::CastClass(board, SocialImpl("Leaderboard")));
    for (int32_t i = 0; i < n; ++i)
    {
        // The list hands out the address of its slot, hence the extra pointer level, which mirrors
        // how the element was added.
        GcLeaderboard* gc = *static_cast<GcLeaderboard**>(ScriptRuntime::ListElementAddress(m_GcBoards, i));
        if (gc && gc->Contains(leaderboard))
            return gc->Loading();
    }
    return false;
}

// The gate in front of most requests. It goes through get_localUser, so asking may itself create
// the local user or refresh it after a sign-in. A refusal writes a log line, and the caller
// decides what to tell its callback.
bool GameCenterPlatform::VerifyAuthentication()
{
    if (get_localUser()->get_authenticated())
        return true;
    Note("Not authenticated to the game services: the local user must sign in first");
    return false;
}

void GameCenterPlatform::ShowAchievementsUI()
{
    // There is no callback to inform, so without a sign-in the log line from VerifyAuthentication
    // is the sole sign that nothing was shown.
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowLeaderboardUI();
}

void GameCenterPlatform::LoadUsers(Array* userIDs, DelegateObject* callback)
{
    if (VerifyAuthentication())
        EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadUsers(userIDs, callback);
    else
        CallWithArray(callback, Empty("UserProfile"));
}

SObject* GameCenterPlatform::CreateLeaderboard()
{
    auto* board = static_cast<Leaderboard*>(ScriptRuntime::NewObject(SocialImpl("Leaderboard")));
    // Runs the constructor by hand, as NewObject just allocates. The caller gets a board with
    // range 1 to 10, global scope and all-time scores.
    board->Construct();
    return board;
}

SObject* GameCenterPlatform::CreateAchievement()
{
    auto* a = static_cast<Achievement*>(ScriptRuntime::NewObject(SocialImpl("Achievement")));
    // The new achievement has the id "unknown" and 0 percent, so a real id has to be set before
    // its progress can be reported in a useful way.
    a->ConstructDefault();
    return a;
}

// ---- GameCenterPlatform: callbacks --------------------------------------------------------------------------

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, String* error)
{
    Statics();
    // Refreshes the user before the callback runs, so script code that reads the local user inside
    // its callback sees the new state. This happens for failed sign-ins too.
    PopulateLocalUser();
    if (DelegateObject* callback = s_AuthenticateCallback)
    {
        // Cleared before the call and not after it. A callback that starts another sign-in stores
        // a new delegate in this slot, and clearing afterwards would erase it. It also means one
        // request is answered once.
        s_AuthenticateCallback = nullptr;
        // The result counts as success when it is exactly 1. The error text is passed on
        // unchanged.
        ScriptRuntime::CallDelegate<void>(callback, result == 1, error);
    }
}

// Copies the engine's view of the signed-in player into the existing LocalUser. It uses
// m_LocalUser directly, because get_localUser calls this method and the two would otherwise call
// each other.
void GameCenterPlatform::PopulateLocalUser()
{
    Statics();
    // This method does not create the user. get_localUser must have done so earlier.
    RequireObject(m_LocalUser);
    m_LocalUser->SetAuthenticated(EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated());
    m_LocalUser->SetUserName(EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserName());
    m_LocalUser->SetUserID(EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserID());
    m_LocalUser->SetUnderage(EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Underage());
    m_LocalUser->SetImage(EngineCall::SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserImage());
}

// First step of a friends load: fix the size, then SetFriends and SetFriendImage fill the entries,
// then TriggerFriendsCallbackWrapper delivers them. With an unchanged size the present array stays
// in use, and its entries remain until they are overwritten.
void GameCenterPlatform::ClearFriends(int32_t size)
{
    Statics();
    if (ScriptRuntime::GetArrayLength(s_friends) != size || s_friends == nullptr)
        s_friends = ScriptRuntime::NewArray(SocialImpl("UserProfile"), size);
}

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    Statics();
    // Passes the address of the static, and the entry lands in whatever array ClearFriends left
    // there.
    AddToArray(data, &s_friends, index);
}

void GameCenterPlatform::SetFriendImage(SObject* texture, int32_t index)
{
    Statics();
    // The image belongs to a profile that is already stored, so SetFriends has to come first for
    // the same index.
    SafeSetUserImage(&s_friends, texture, index);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(DelegateObject* callback, int32_t result)
{
    Statics();
    // The list is attached to the local user before the callback runs, so a callback can read the
    // friends from there. This does not depend on the result flag.
    if (s_friends)
    {
        RequireObject(m_LocalUser);
        m_LocalUser->SetFriends(s_friends);
    }
    // The callback gets just the flag. The friends themselves are read from the local user.
    CallWith(callback, result == 1);
}

// Begins a users load in the same way as ClearFriends does for friends, but with its own array, so
// the two loads do not overwrite each other.
void GameCenterPlatform::ClearUsers(int32_t size)
{
    Statics();
    if (ScriptRuntime::GetArrayLength(s_users) != size || s_users == nullptr)
        s_users = ScriptRuntime::NewArray(SocialImpl("UserProfile"), size);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    Statics();
    AddToArray(data, &s_users, index);
}

void GameCenterPlatform::SetUserImage(SObject* texture, int32_t index)
{
    Statics();
    SafeSetUserImage(&s_users, texture, index);
}

void GameCenterPlatform::TriggerUsersCallbackWrapper(DelegateObject* callback)
{
    Statics();
    // Hands over the static array itself and not a copy. Unlike friends, these profiles are not
    // attached to the local user, so the callback is how script code receives them.
    CallWithArray(callback, s_users);
}

// Sizes the cache ahead of the SetAchievementDescription calls. If 20 entries are cached and 20
// are announced, the array is kept, while 21 brings a new array with empty slots.
void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    Statics();
    if (s_adCache == nullptr || ScriptRuntime::GetArrayLength(s_adCache) != size)
        s_adCache = ScriptRuntime::NewArray(SocialImpl("AchievementDescription"), size);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    Statics();
    // A wrong index throws here, in contrast to the user lists, which log it and go on.
    if (index < 0 || index >= ScriptRuntime::GetArrayLength(s_adCache))
        ThrowIndexOutOfRange();
    ScriptRuntime::ArraySetRef(s_adCache, index, ToAchievementDescription(data));
}

void GameCenterPlatform::SetAchievementDescriptionImage(SObject* texture, int32_t index)
{
    Statics();
    // An image with a wrong index is logged and skipped, leaving the descriptions usable with the
    // images they have.
    if (index < 0 || index >= ScriptRuntime::GetArrayLength(s_adCache))
    {
        Note("Achievement description image index is outside the descriptions");
        return;
    }
    // Changes the description that is already stored in the slot, so its SetAchievementDescription
    // call has to come before this one.
    ScriptRuntime::ArrayAt<AchievementDescription*>(s_adCache, index)->SetImage(texture);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback(DelegateObject* callback)
{
    Statics();
    // With nobody to tell, the method ends before the log line below, so an unheard empty result
    // is not reported.
    if (callback == nullptr || s_adCache == nullptr)
        return;
    // An empty result is worth a log line but is still delivered, so the caller learns that the
    // load has finished.
    if (ScriptRuntime::GetArrayLength(s_adCache) == 0)
        Note("No achievement descriptions returned");
    CallWithArray(callback, s_adCache);
}

// Unlike descriptions, achievements arrive as one array of raw structs. They are converted and
// delivered in a single step, and nothing is cached.
void GameCenterPlatform::AchievementCallbackWrapper(DelegateObject* callback, Array* result)
{
    // Leaves early to avoid building objects that nobody would receive.
    if (callback == nullptr)
        return;
    const int32_t n = ScriptRuntime::GetArrayLength(result);
    if (n == 0)
        Note("No achievements returned");
    Array* achievements = ScriptRuntime::NewArray(SocialImpl("Achievement"), n);
    for (int32_t i = 0; i < n; ++i)
        ScriptRuntime::ArraySetRef(achievements, i, ToAchievement(ScriptRuntime::ArrayAt<GcAchievementData>(result, i)));
    CallWithArray(callback, achievements);
}

// The next three methods differ in name alone: the engine brings back the delegate it was given,
// and CallWith copes with null.
void GameCenterPlatform::ProgressCallbackWrapper(DelegateObject* callback, bool success) { CallWith(callback, success); }
void GameCenterPlatform::ScoreCallbackWrapper(DelegateObject* callback, bool success) { CallWith(callback, success); }
void GameCenterPlatform::LeaderboardCallbackWrapper(DelegateObject* callback, bool success) { CallWith(callback, success); }

void GameCenterPlatform::ScoreLoaderCallbackWrapper(DelegateObject* callback, Array* result)
{
    // CallWithArray tests for null as well, but its argument would be built first. Testing here
    // saves converting the scores when there is no callback.
    if (callback)
        CallWithArray(callback, ToScores(result));
}

void GameCenterPlatform::TriggerResetAchievementCallback(bool result)
{
    Statics();
    // The delegate comes from the static slot that ResetAllAchievements filled, since the result
    // arrives without one. A reset started with null ends quietly here.
    CallWith(s_ResetAchievements, result);
}

// Shared by friends and users, which is why it takes the address of the array slot. It changes the
// picture of a stored profile and leaves the array as it is.
void GameCenterPlatform::SafeSetUserImage(Array** array, SObject* texture, int32_t index)
{
    if (index < 0 || index >= ScriptRuntime::GetArrayLength(*array))
    {
        Note("Failed to set the user image: the index is outside the users");
        Note("Leaving the user image unset");
        return;
    }
    ScriptRuntime::ArrayAt<UserProfile*>(*array, index)->SetImage(texture);
}

// ---- definitions ---------------------------------------------------------------------------------------------

namespace
{
// These three enums have no members because they serve just as distinct 32-bit types for
// DefineEnum. The names and numbers that scripts see are given in DefineGameCenter.
enum class UserStateValues : int32_t
{
};
enum class UserScopeValues : int32_t
{
};
enum class TimeScopeValues : int32_t
{
};
} // namespace

// Registers each type with its script names. Several C++ methods share one script name, such as
// Authenticate and LoadScores, and form overloads told apart by their parameters. Where the C++
// side has a general pointer like SObject* or Array*, the exact script type is given as a string.
void DefineGameCenter(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    constexpr const char* kImplNs = "VororEngine.SocialPlatforms.Impl";
    constexpr const char* kSocialNs = "VororEngine.SocialPlatforms";
    constexpr const char* kGcNs = "VororEngine.SocialPlatforms.GameCenter";

    // The numbers are stored in plain integer fields, so they have to agree with the defaults used
    // above, such as 2 for AllTime in Leaderboard::Construct.
    m.DefineEnum<UserStateValues>(kSocialNs, "UserState").Value("Online", 0).Value("OnlineAndAway", 1).Value("OnlineAndBusy", 2).Value("Offline", 3).Value("Playing", 4);
    m.DefineEnum<UserScopeValues>(kSocialNs, "UserScope").Value("Global", 0).Value("FriendsOnly", 1);
    m.DefineEnum<TimeScopeValues>(kSocialNs, "TimeScope").Value("Today", 0).Value("Week", 1).Value("AllTime", 2);
    m.DefineValueType<Range>(kSocialNs, "Range")
        .Field("from", &Range::from)
        .Field("count", &Range::count)
        .Method<&Range::Construct>(".ctor", {"fromValue", "valueCount"});

    // ParamType applies to the method registered just before it and counts from 0. For the
    // five-argument constructor, 3 is the state and 4 the image.
    m.DefineClass<UserProfile>(kImplNs, "UserProfile")
        .Field("m_UserName", &UserProfile::m_UserName, kFieldPrivate)
        .Field("m_ID", &UserProfile::m_ID, kFieldPrivate)
        .Field("m_IsFriend", &UserProfile::m_IsFriend, kFieldPrivate)
        .Field("m_State", &UserProfile::m_State, "VororEngine.SocialPlatforms.UserState", kFieldPrivate)
        .Field("m_Image", &UserProfile::m_Image, "VororEngine.Texture2D", kFieldPrivate)
        .Method<&UserProfile::Construct>(".ctor")
        .Method<&UserProfile::ConstructFull>(".ctor", {"name", "id", "friend", "state", "image"})
        .ParamType(3, "VororEngine.SocialPlatforms.UserState").ParamType(4, "VororEngine.Texture2D")
        .Method<&UserProfile::ToString>("ToString")
        .Method<&UserProfile::SetUserName>("SetUserName", {"name"})
        .Method<&UserProfile::SetUserID>("SetUserID", {"id"})
        .Method<&UserProfile::SetImage>("SetImage", {"image"}).ParamType(0, "VororEngine.Texture2D")
        .Method<&UserProfile::get_userName>("get_userName")
        .Method<&UserProfile::get_id>("get_id")
        .Method<&UserProfile::get_isFriend>("get_isFriend")
        .Method<&UserProfile::get_state>("get_state").ReturnType("VororEngine.SocialPlatforms.UserState")
        .Method<&UserProfile::get_image>("get_image").ReturnType("VororEngine.Texture2D");

    // Both sign-in methods are registered as Authenticate. The first takes an Action<bool>, which
    // has to be spelled out because the C++ parameter is a general DelegateObject*.
    m.DefineClass<LocalUser>(kImplNs, "LocalUser")
        .Parent<UserProfile>()
        .Field("m_Friends", &LocalUser::m_Friends, "VororEngine.SocialPlatforms.Impl.UserProfile[]", kFieldPrivate)
        .Field("m_Authenticated", &LocalUser::m_Authenticated, kFieldPrivate)
        .Field("m_Underage", &LocalUser::m_Underage, kFieldPrivate)
        .Method<&LocalUser::Construct>(".ctor")
        .Method<&LocalUser::Authenticate>("Authenticate", {"callback"}).ParamType(0, "System.Action`1[System.Boolean]")
        .Method<&LocalUser::AuthenticateWithError>("Authenticate", {"callback"})
        .Method<&LocalUser::SetFriends>("SetFriends", {"friends"}).ParamType(0, "VororEngine.SocialPlatforms.Impl.UserProfile[]")
        .Method<&LocalUser::SetAuthenticated>("SetAuthenticated", {"value"})
        .Method<&LocalUser::SetUnderage>("SetUnderage", {"value"})
        .Method<&LocalUser::get_authenticated>("get_authenticated")
        .Method<&LocalUser::get_underage>("get_underage")
        .Method<&LocalUser::get_friends>("get_friends").ReturnType("VororEngine.SocialPlatforms.Impl.UserProfile[]");

    // Names of the form <id>k__BackingField are those the C# compiler gives to the hidden fields
    // of automatic properties. They are kept so that lookups by field name find them.
    m.DefineClass<Achievement>(kImplNs, "Achievement")
        .Field("m_Completed", &Achievement::m_Completed, kFieldPrivate)
        .Field("m_Hidden", &Achievement::m_Hidden, kFieldPrivate)
        .Field("m_LastReportedDate", &Achievement::m_LastReportedDate, kFieldPrivate)
        .Field("<id>k__BackingField", &Achievement::m_ID, kFieldPrivate)
        .Field("<percentCompleted>k__BackingField", &Achievement::m_PercentCompleted, kFieldPrivate)
        .Method<&Achievement::ConstructFull>(".ctor", {"id", "percentCompleted", "completed", "hidden", "lastReportedDate"})
        .Method<&Achievement::Construct>(".ctor", {"id", "percent"})
        .Method<&Achievement::ConstructDefault>(".ctor")
        .Method<&Achievement::ToString>("ToString")
        .Method<&Achievement::get_id>("get_id")
        .Method<&Achievement::set_id>("set_id", {"value"})
        .Method<&Achievement::get_percentCompleted>("get_percentCompleted")
        .Method<&Achievement::set_percentCompleted>("set_percentCompleted", {"value"})
        .Method<&Achievement::get_completed>("get_completed")
        .Method<&Achievement::get_hidden>("get_hidden")
        .Method<&Achievement::get_lastReportedDate>("get_lastReportedDate");

    m.DefineClass<AchievementDescription>(kImplNs, "AchievementDescription")
        .Field("m_Title", &AchievementDescription::m_Title, kFieldPrivate)
        .Field("m_Image", &AchievementDescription::m_Image, "VororEngine.Texture2D", kFieldPrivate)
        .Field("m_AchievedDescription", &AchievementDescription::m_AchievedDescription, kFieldPrivate)
        .Field("m_UnachievedDescription", &AchievementDescription::m_UnachievedDescription, kFieldPrivate)
        .Field("m_Hidden", &AchievementDescription::m_Hidden, kFieldPrivate)
        .Field("m_Points", &AchievementDescription::m_Points, kFieldPrivate)
        .Field("<id>k__BackingField", &AchievementDescription::m_ID, kFieldPrivate)
        .Method<&AchievementDescription::Construct>(".ctor", {"id", "title", "image", "achievedDescription", "unachievedDescription", "hidden", "points"})
        .ParamType(2, "VororEngine.Texture2D")
        .Method<&AchievementDescription::ToString>("ToString")
        .Method<&AchievementDescription::SetImage>("SetImage", {"image"}).ParamType(0, "VororEngine.Texture2D")
        .Method<&AchievementDescription::get_id>("get_id")
        .Method<&AchievementDescription::set_id>("set_id", {"value"})
        .Method<&AchievementDescription::get_title>("get_title")
        .Method<&AchievementDescription::get_image>("get_image").ReturnType("VororEngine.Texture2D")
        .Method<&AchievementDescription::get_achievedDescription>("get_achievedDescription")
        .Method<&AchievementDescription::get_unachievedDescription>("get_unachievedDescription")
        .Method<&AchievementDescription::get_hidden>("get_hidden")
        .Method<&AchievementDescription::get_points>("get_points");

    // Three constructors share the name .ctor with zero, two and six parameters, so the argument
    // count is enough to tell them apart.
    m.DefineClass<Score>(kImplNs, "Score")
        .Field("m_Date", &Score::m_Date, kFieldPrivate)
        .Field("m_FormattedValue", &Score::m_FormattedValue, kFieldPrivate)
        .Field("m_UserID", &Score::m_UserID, kFieldPrivate)
        .Field("m_Rank", &Score::m_Rank, kFieldPrivate)
        .Field("<leaderboardID>k__BackingField", &Score::m_LeaderboardID, kFieldPrivate)
        .Field("<value>k__BackingField", &Score::m_Value, kFieldPrivate)
        .Method<&Score::Construct>(".ctor", {"leaderboardID", "value"})
        .Method<&Score::ConstructFull>(".ctor", {"leaderboardID", "value", "userID", "date", "formattedValue", "rank"})
        .Method<&Score::ConstructDefault>(".ctor")
        .Method<&Score::ToString>("ToString")
        .Method<&Score::get_leaderboardID>("get_leaderboardID")
        .Method<&Score::set_leaderboardID>("set_leaderboardID", {"value"})
        .Method<&Score::get_value>("get_value")
        .Method<&Score::set_value>("set_value", {"value"})
        .Method<&Score::get_date>("get_date")
        .Method<&Score::get_formattedValue>("get_formattedValue")
        .Method<&Score::get_userID>("get_userID")
        .Method<&Score::get_rank>("get_rank");

    // The scope fields are plain integers in C++ and get their enum type from the strings here.
    // Without them scripts would see numbers in place of UserScope and TimeScope.
    m.DefineClass<Leaderboard>(kImplNs, "Leaderboard")
        .Field("m_Loading", &Leaderboard::m_Loading, kFieldPrivate)
        .Field("m_LocalUserScore", &Leaderboard::m_LocalUserScore, "VororEngine.SocialPlatforms.Impl.Score", kFieldPrivate)
        .Field("m_MaxRange", &Leaderboard::m_MaxRange, kFieldPrivate)
        .Field("m_Scores", &Leaderboard::m_Scores, "VororEngine.SocialPlatforms.Impl.Score[]", kFieldPrivate)
        .Field("m_Title", &Leaderboard::m_Title, kFieldPrivate)
        .Field("m_UserIDs", &Leaderboard::m_UserIDs, "System.String[]", kFieldPrivate)
        .Field("<id>k__BackingField", &Leaderboard::m_ID, kFieldPrivate)
        .Field("<userScope>k__BackingField", &Leaderboard::m_UserScope, "VororEngine.SocialPlatforms.UserScope", kFieldPrivate)
        .Field("<range>k__BackingField", &Leaderboard::m_Range, kFieldPrivate)
        .Field("<timeScope>k__BackingField", &Leaderboard::m_TimeScope, "VororEngine.SocialPlatforms.TimeScope", kFieldPrivate)
        .Method<&Leaderboard::Construct>(".ctor")
        .Method<&Leaderboard::ToString>("ToString")
        .Method<&Leaderboard::SetLocalUserScore>("SetLocalUserScore", {"score"})
        .Method<&Leaderboard::SetMaxRange>("SetMaxRange", {"maxRange"})
        .Method<&Leaderboard::SetScores>("SetScores", {"scores"}).ParamType(0, "VororEngine.SocialPlatforms.Impl.Score[]")
        .Method<&Leaderboard::SetTitle>("SetTitle", {"title"})
        .Method<&Leaderboard::GetUserFilter>("GetUserFilter").ReturnType("System.String[]")
        .Method<&Leaderboard::SetUserFilter>("SetUserFilter", {"userIDs"}).ParamType(0, "System.String[]")
        .Method<&Leaderboard::get_id>("get_id")
        .Method<&Leaderboard::set_id>("set_id", {"value"})
        .Method<&Leaderboard::get_userScope>("get_userScope").ReturnType("VororEngine.SocialPlatforms.UserScope")
        .Method<&Leaderboard::set_userScope>("set_userScope", {"value"}).ParamType(0, "VororEngine.SocialPlatforms.UserScope")
        .Method<&Leaderboard::get_range>("get_range")
        .Method<&Leaderboard::set_range>("set_range", {"value"})
        .Method<&Leaderboard::get_timeScope>("get_timeScope").ReturnType("VororEngine.SocialPlatforms.TimeScope")
        .Method<&Leaderboard::set_timeScope>("set_timeScope", {"value"}).ParamType(0, "VororEngine.SocialPlatforms.TimeScope")
        .Method<&Leaderboard::get_localUserScore>("get_localUserScore")
        .Method<&Leaderboard::get_maxRange>("get_maxRange")
        .Method<&Leaderboard::get_scores>("get_scores").ReturnType("VororEngine.SocialPlatforms.Impl.Score[]")
        .Method<&Leaderboard::get_title>("get_title");

    // The raw structs are value types. This one exposes field names without the m_ prefix, unlike
    // the three after it, so the script names cannot be derived by one common rule.
    m.DefineValueType<GcUserProfileData>(kGcNs, "GcUserProfileData")
        .Field("userName", &GcUserProfileData::m_UserName)
        .Field("userID", &GcUserProfileData::m_UserID)
        .Field("isFriend", &GcUserProfileData::m_IsFriend)
        .Field("image", &GcUserProfileData::m_Image, "VororEngine.Texture2D");
    m.DefineValueType<GcAchievementDescriptionData>(kGcNs, "GcAchievementDescriptionData")
        .Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier)
        .Field("m_Title", &GcAchievementDescriptionData::m_Title)
        .Field("m_Image", &GcAchievementDescriptionData::m_Image, "VororEngine.Texture2D")
        .Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription)
        .Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription)
        .Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden)
        .Field("m_Points", &GcAchievementDescriptionData::m_Points);
    m.DefineValueType<GcAchievementData>(kGcNs, "GcAchievementData")
        .Field("m_Identifier", &GcAchievementData::m_Identifier)
        .Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted)
        .Field("m_Completed", &GcAchievementData::m_Completed)
        .Field("m_Hidden", &GcAchievementData::m_Hidden)
        .Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate);
    // The score travels as two separate halves, m_ValueLow and m_ValueHigh, which ToScore joins
    // into one 64-bit number.
    m.DefineValueType<GcScoreData>(kGcNs, "GcScoreData")
        .Field("m_Category", &GcScoreData::m_Category)
        .Field("m_ValueLow", &GcScoreData::m_ValueLow)
        .Field("m_ValueHigh", &GcScoreData::m_ValueHigh)
        .Field("m_Date", &GcScoreData::m_Date)
        .Field("m_FormattedValue", &GcScoreData::m_FormattedValue)
        .Field("m_PlayerID", &GcScoreData::m_PlayerID)
        .Field("m_Rank", &GcScoreData::m_Rank);

    // SetScores takes the raw GcScoreData array and not finished Score objects, because the
    // conversion happens inside the method.
    m.DefineClass<GcLeaderboard>(kGcNs, "GcLeaderboard")
        .Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, kFieldPrivate)
        .Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, "VororEngine.SocialPlatforms.Impl.Leaderboard", kFieldPrivate)
        .Method<&GcLeaderboard::Construct>(".ctor", {"board"})
        .Method<&GcLeaderboard::Finalize>("Finalize")
        .Method<&GcLeaderboard::Contains>("Contains", {"board"})
        .Method<&GcLeaderboard::SetScores>("SetScores", {"scoreDatas"}).ParamType(0, "VororEngine.SocialPlatforms.GameCenter.GcScoreData[]")
        .Method<&GcLeaderboard::SetLocalScore>("SetLocalScore", {"scoreData"})
        .Method<&GcLeaderboard::SetMaxRange>("SetMaxRange", {"maxRange"})
        .Method<&GcLeaderboard::SetTitle>("SetTitle", {"title"})
        .Method<&GcLeaderboard::Internal_LoadScores>("Internal_LoadScores", {"category", "from", "count", "userIDs", "playerScope", "timeScope", "callback"})
        .ParamType(3, "System.String[]")
        .Method<&GcLeaderboard::Loading>("Loading")
        .Method<&GcLeaderboard::Dispose>("Dispose");

    using P = GameCenterPlatform;
    // The class handle returned by Get() at the end of this chain is kept because the adapter
    // registered below is nested in it, so the platform has to be defined first.
    ScriptRuntime::Class* platform =
        m.DefineClass<P>(kGcNs, "GameCenterPlatform")
            .Implements("VororEngine.SocialPlatforms.ISocialPlatform")
            .StaticField("s_AuthenticateCallback", &P::s_AuthenticateCallback, "System.Action`2[System.Boolean,System.String]", kFieldPrivate)
            .StaticField("s_adCache", &P::s_adCache, "VororEngine.SocialPlatforms.Impl.AchievementDescription[]", kFieldPrivate)
            .StaticField("s_friends", &P::s_friends, "VororEngine.SocialPlatforms.Impl.UserProfile[]", kFieldPrivate)
            .StaticField("s_users", &P::s_users, "VororEngine.SocialPlatforms.Impl.UserProfile[]", kFieldPrivate)
            .StaticField("s_ResetAchievements", &P::s_ResetAchievements, "System.Action`1[System.Boolean]", kFieldPrivate)
            .StaticField("m_LocalUser", &P::m_LocalUser, "VororEngine.SocialPlatforms.Impl.LocalUser", kFieldPrivate)
            .StaticField("m_GcBoards", &P::m_GcBoards, "System.Collections.Generic.List`1[VororEngine.SocialPlatforms.GameCenter.GcLeaderboard]",
                         kFieldPrivate)
            .ClassConstructor(&P::ClassConstructor)
            .Method<&P::ResetAllAchievements>("ResetAllAchievements", {"callback"})
            .Method<&P::ShowDefaultAchievementCompletionBanner>("ShowDefaultAchievementCompletionBanner", {"value"})
            .Method<&P::ShowLeaderboardUIWithScope>("ShowLeaderboardUI", {"leaderboardID", "timeScope"}).ParamType(1, "VororEngine.SocialPlatforms.TimeScope")
            .Method<&P::LoadFriends>("LoadFriends", {"user", "callback"})
            .Method<&P::Authenticate>("Authenticate", {"user", "callback"}).ParamType(1, "System.Action`1[System.Boolean]")
            .Method<&P::AuthenticateWithError>("Authenticate", {"user", "callback"})
            .Method<&P::get_localUser>("get_localUser")
            .Method<&P::LoadAchievementDescriptions>("LoadAchievementDescriptions", {"callback"})
            .Method<&P::ReportProgress>("ReportProgress", {"id", "progress", "callback"})
            .Method<&P::LoadAchievements>("LoadAchievements", {"callback"})
            .Method<&P::ReportScore>("ReportScore", {"score", "board", "callback"}).ParamType(2, "System.Action`1[System.Boolean]")
            .Method<&P::LoadScores>("LoadScores", {"category", "callback"})
            .Method<&P::LoadScoresOfBoard>("LoadScores", {"board", "callback"})
            .Method<&P::GetLoading>("GetLoading", {"board"})
            .Method<&P::VerifyAuthentication>("VerifyAuthentication")
            .Method<&P::ShowAchievementsUI>("ShowAchievementsUI")
            .Method<&P::ShowLeaderboardUI>("ShowLeaderboardUI")
            .Method<&P::LoadUsers>("LoadUsers", {"userIds", "callback"}).ParamType(0, "System.String[]")
            .Method<&P::CreateLeaderboard>("CreateLeaderboard")
            .Method<&P::CreateAchievement>("CreateAchievement")
            .Method<&P::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper", {"result", "error"})
            .Method<&P::PopulateLocalUser>("PopulateLocalUser")
            .Method<&P::ClearFriends>("ClearFriends", {"size"})
            .Method<&P::SetFriends>("SetFriends", {"data", "number"})
            .Method<&P::SetFriendImage>("SetFriendImage", {"texture", "number"}).ParamType(0, "VororEngine.Texture2D")
            .Method<&P::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper", {"callback", "result"})
            .Method<&P::ClearUsers>("ClearUsers", {"size"})
            .Method<&P::SetUser>("SetUser", {"data", "number"})
            .Method<&P::SetUserImage>("SetUserImage", {"texture", "number"}).ParamType(0, "VororEngine.Texture2D")
            .Method<&P::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper", {"callback"})
            .Method<&P::ClearAchievementDescriptions>("ClearAchievementDescriptions", {"size"})
            .Method<&P::SetAchievementDescription>("SetAchievementDescription", {"data", "number"})
            .Method<&P::SetAchievementDescriptionImage>("SetAchievementDescriptionImage", {"texture", "number"}).ParamType(0, "VororEngine.Texture2D")
            .Method<&P::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback", {"callback"})
            .Method<&P::AchievementCallbackWrapper>("AchievementCallbackWrapper", {"callback", "result"})
            .ParamType(1, "VororEngine.SocialPlatforms.GameCenter.GcAchievementData[]")
            .Method<&P::ProgressCallbackWrapper>("ProgressCallbackWrapper", {"callback", "success"})
            .Method<&P::ScoreCallbackWrapper>("ScoreCallbackWrapper", {"callback", "success"})
            .Method<&P::ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper", {"callback", "result"})
            .ParamType(1, "VororEngine.SocialPlatforms.GameCenter.GcScoreData[]")
            .Method<&P::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper", {"callback", "success"})
            .Method<&P::TriggerResetAchievementCallback>("TriggerResetAchievementCallback", {"result"})
            .Method<&P::SafeSetUserImage>("SafeSetUserImage", {"array", "texture", "index"})
            .ParamType(0, "VororEngine.SocialPlatforms.Impl.UserProfile[]&").ParamType(1, "VororEngine.Texture2D")
            .Get();
    // Authenticate creates this class by its nested name and looks up Invoke with two parameters,
    // so the names and the nesting given here have to stay in step with that code.
    m.DefineClass<AuthenticateAdapter>(kGcNs, "AuthenticateAdapter")
        .NestedIn(platform)
        .Field("m_Callback", &AuthenticateAdapter::m_Callback, "System.Action`1[System.Boolean]")
        .Method<&AuthenticateAdapter::Invoke>("Invoke", {"success", "error"});
}
} // namespace VororEngine::SocialPlatforms::GameCenter
