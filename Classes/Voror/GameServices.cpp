/*
 * Connects the scripts' game centre classes to a GameServices object that is created on first use
 * from a catalogue file and a saved-state file. A native holds the script callback in a GC handle
 * and sends a request, whose answer can arrive on the service's worker thread. Answers go back to
 * script through RunNow, for calls that fill lists or carry arrays, and through QueueCall, for a
 * completion delivered in a later frame. Where a request uses both, the data calls come first, so
 * the completion finds them done. GameCenterState is shared by both threads under one
 * non-recursive mutex, so code holding it must not call Services().
 */
#include "Classes/Voror/GameServices.h"

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "Classes/Voror/HostFolders.h"
#include "Classes/Voror/PrivateFiles.h"
#include "Runtime/Files/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptMessages/ScriptingGCHandle.h"
#include "Runtime/Scripting/PendingScriptCallback.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "shims/GameServices/GameServices.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

const char* const kGameCenterNotSupported = "GameCenter is not supported";

namespace
{
using gameservices::Achievement;
using gameservices::Error;
using gameservices::GameServices;
using gameservices::LeaderboardQuery;
using gameservices::LeaderboardResult;
using gameservices::Player;
using gameservices::Score;

constexpr const char* kNamespace = "VororEngine.SocialPlatforms.GameCenter";
constexpr int kDefaultImageSize = 76;

// A GC handle of the script world it was taken in: one of an earlier world is
// neither read nor freed.
ScriptingGCHandle HoldScriptObject(ScriptRuntime::Object* o, int kind)
{
    ScriptingGCHandle h;
    Scripting::AcquireGCHandle(h, o, kind);
    return h;
}
ScriptRuntime::Object* HeldScriptObject(const ScriptingGCHandle& h) { return Scripting::GetGCHandleObject(h).Get(); }

// A callback object shared by the answers of one request: freed by the last of them.
using SharedHandle = std::shared_ptr<ScriptingGCHandle>;
SharedHandle HoldCallback(ScriptRuntime::Object* callback)
{
    // The deleter frees the GC handle along with its heap cell, when the last closure holding the
    // pointer goes away. If QueueCall has already swapped the handle out, what is released here is
    // the record's initial handle, not the callback.
    return SharedHandle(new ScriptingGCHandle(HoldScriptObject(callback, ScriptingGCHandle::kStrong)), [](ScriptingGCHandle* h) {
        Scripting::ReleaseAndClearGCHandle(*h);
        delete h;
    });
}

// One argument of a queued callback.
struct QueuedArg
{
    enum Kind
    {
        Callback, // the entry's callback object
        Int32,
        Text,
        NullText
    } kind;
    int32_t number = 0;
    std::string text;
};

// The mutex guards every field. The service object itself is used outside the lock through a
// copied pointer, because its answers take the same mutex on the worker thread.
struct GameCenterState
{
    std::mutex mutex;
    std::shared_ptr<GameServices> services;
    ScriptingGCHandle userImage;
    bool banner = false;
    // No value means the achievements were never loaded, so a progress report has to load them
    // first. An empty map means they were loaded, or reset, and there is nothing to compare with.
    std::optional<std::map<std::string, Achievement>> cache;
};

GameCenterState& TheGameCenterState()
{
    // Allocated once and never destroyed, so a late answer on the worker thread still finds a live
    // mutex while the process is exiting.
    static GameCenterState* state = new GameCenterState();
    return *state;
}

GameCenterImageMaker s_ImageMaker = nullptr;

std::shared_ptr<GameServices> MakeServicesFromFiles()
{
    GameServices::Options options;
    // Beside the data files: relative to the player's data folder.
    const core::string catalogPath("game-services.txt");
    core::string text;
    if (IsFileCreated(catalogPath) && ReadStringFromFile(text, catalogPath))
    {
        std::string error;
        // A malformed catalogue is logged and start-up goes on; only the descriptions and titles
        // are lost, not the saved state restored below.
        if (!options.catalog.Parse(std::string(text.c_str(), text.size()), &error))
        {
            const std::string message = "GameCenter: game-services.txt is malformed (" + error + "); there are no descriptions or titles";
            DebugLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        }
    }
    const std::string path = HostGameServicesFilePath();
    // The closure is kept by the service and outlives this function, so it captures the path by
    // value. With an empty path the condition stops before WritePrivateFile, and the prepared text
    // about the missing data folder is printed.
    options.save = [path](const std::string& bytes) {
        std::string error = path.empty() ? "no data folder (neither XDG_DATA_HOME nor HOME is set)" : "";
        if (path.empty() || !WritePrivateFile(path, bytes, &::write, &error))
            ConsolePrintf("game services: their state was not saved: %s\n", error.c_str());
    };
    auto services = std::make_shared<GameServices>(std::move(options));
    if (!path.empty())
        LoadPrivateFile(path, "GameCenter", "the game services start empty", [&](const std::vector<uint8_t>& bytes, std::string* reason) {
            return services->Restore(bytes.data(), bytes.size(), reason);
        });
    return services;
}

std::shared_ptr<GameServices> Services()
{
    // The first caller builds the service while holding the mutex, which keeps two threads from
    // making two of them; nothing in MakeServicesFromFiles may therefore call back here. The
    // returned shared pointer keeps the object alive for the caller even if
    // GameCenterResetServices replaces it meanwhile.
    GameCenterState& st = TheGameCenterState();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.services)
        st.services = MakeServicesFromFiles();
    return st.services;
}

bool Available() { return Services()->Available(); }

// ---- calling script code ---------------------------------------------------------------------

ScriptRuntime::Class* ScriptClass(const char* name)
{
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.dll");
    return image ? ScriptRuntime::FindClass(image, kNamespace, name) : nullptr;
}

// A static method of GameCenterPlatform by name; its exceptions are the invocation's.
void InvokeStatic(const char* method, std::vector<void*> args)
{
    ScriptRuntime::Class* platform = ScriptClass("GameCenterPlatform");
    // The lookup uses the name and the number of arguments, so the list passed must have exactly
    // the script method's parameter count: SetUser with a record and an index is searched as a
    // method of two parameters.
    const ScriptRuntime::Method* m = platform ? ScriptRuntime::FindMethod(platform, method, int(args.size())) : nullptr;
    if (m == nullptr)
    {
        ConsolePrintf("game services: the script method %s is missing\n", method);
        return;
    }
    ScriptRuntime::Invoke(m, nullptr, args.data(), nullptr);
}

// An instance method of the object, only when it takes that many arguments.
void InvokeOn(ScriptRuntime::Object* target, const char* method, void* arg)
{
    // A null target is an ordinary case: the script object may have been collected, or its request
    // disposed of, before the answer came. A missing method is skipped without the message that
    // InvokeStatic prints.
    if (target == nullptr)
        return;
    if (const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), method, 1))
    {
        void* args[] = {arg};
        ScriptRuntime::Invoke(m, target, args, nullptr);
    }
}

QueuedArg CallbackArg() { return QueuedArg{QueuedArg::Callback, 0, {}}; }
QueuedArg Int(int32_t v) { return QueuedArg{QueuedArg::Int32, v, {}}; }
// Null and empty text stay distinct: no value becomes NullText and reaches the script as null,
// while an empty string is sent as a string. AuthenticateCallbackWrapper gets null on success.
QueuedArg TextArg(const std::optional<std::string>& t) { return t ? QueuedArg{QueuedArg::Text, 0, *t} : QueuedArg{QueuedArg::NullText, 0, {}}; }

// The request's last call, delivered one per frame. The record takes the
// request's callback handle over and releases it once its call is made.
void QueueCall(const char* method, const SharedHandle& callback, const std::vector<QueuedArg>& args)
{
    PendingScriptCallback record;
    record.methodName = method;
    // After the swap the shared handle no longer refers to the callback, so a request may pass its
    // handle here only once. The swap must come before the loop, since a Callback argument is read
    // from the record's own handle.
    if (callback)
        std::swap(record.callbackHandle, *callback);
    for (const QueuedArg& a : args)
    {
        switch (a.kind)
        {
        case QueuedArg::Callback: record.arguments.AddObject(Scripting::GetGCHandleObject(record.callbackHandle)); break;
        case QueuedArg::Int32: record.arguments.AddInt(a.number); break;
        case QueuedArg::Text: AddStringOrNull(record, a.text.c_str()); break;
        case QueuedArg::NullText: AddStringOrNull(record, nullptr); break;
        }
    }
    QueuePendingScriptCallback(record);
}

// Script calls an answer makes at once. The service answers on its worker
// thread, and script code and GameCenterPlatform's static state belong to the
// main thread: from the worker they wait for the main thread's next frame,
// in order with the queued calls.
void RunNow(std::function<void()> call)
{
    // From the worker the call runs after the caller has returned, so closures given to this
    // function must capture by value; a reference to an answer's locals would dangle. On the main
    // thread the call completes before this returns.
    if (ScriptRuntime::IsMainThread())
        return RunScriptCalls(call);
    QueuePendingScriptCalls(std::move(call));
}

// ---- records -----------------------------------------------------------------------------------

std::string DateDescription(int64_t seconds)
{
    const time_t t = time_t(seconds);
    // Uses gmtime_r with a local buffer because LoadAchievements formats dates on the worker
    // thread, where the shared result of gmtime could be overwritten. Zero seconds gives
    // "1970-01-01 00:00:00 +0000".
    tm parts{};
    gmtime_r(&t, &parts);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

GcScoreData ScoreRecord(const Score& s)
{
    GcScoreData r{};
    // The 64-bit score travels as two 32-bit halves. Going through unsigned keeps the bit pattern
    // of negative values: 4294967301 becomes low 5 and high 1, and -1 becomes -1 in both halves.
    const uint64_t bits = uint64_t(s.value);
    r.m_Category = ScriptRuntime::NewString(s.leaderboardIdentifier);
    r.m_ValueLow = int32_t(uint32_t(bits));
    r.m_ValueHigh = int32_t(uint32_t(bits >> 32));
    r.m_Date = int32_t(s.date);
    r.m_FormattedValue = ScriptRuntime::NewString(s.formattedValue);
    r.m_PlayerID = ScriptRuntime::NewString(s.playerID);
    r.m_Rank = int32_t(s.rank);
    return r;
}

ScriptRuntime::Array* ScoreArray(const std::vector<Score>& scores)
{
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(ScriptClass("GcScoreData"), intptr_t(scores.size()));
    for (size_t i = 0; i < scores.size(); ++i)
    {
        const Score& s = scores[i];
        ConsolePrintf("Nr %d: %s - %s - %s\n", int(i), s.playerID.c_str(), s.formattedValue.c_str(), DateDescription(s.date).c_str());
        ScriptRuntime::ArrayAt<GcScoreData>(array, intptr_t(i)) = ScoreRecord(s);
    }
    return array;
}

// The default image: an empty 76 × 76 texture (null without an image maker).
ScriptRuntime::Object* NewDefaultImage() { return s_ImageMaker ? s_ImageMaker(kDefaultImageSize, kDefaultImageSize) : nullptr; }

// ---- user lists --------------------------------------------------------------------------------

// Clear, one set per player, one set-image per player (no photos here: the
// default image), then the completion.
void ProcessUsers(std::vector<Player> players, bool friends, const SharedHandle& image, bool (*isFriend)(const Player&))
{
    // The records and strings are created inside the closure, so script objects are allocated on
    // the main thread and not by the worker. The image is captured as a shared handle, which keeps
    // it reachable until the calls have run.
    RunNow([players = std::move(players), friends, image, isFriend] {
        int32_t count = int32_t(players.size());
        InvokeStatic(friends ? "ClearFriends" : "ClearUsers", {&count});
        for (int32_t i = 0; i < count; ++i)
        {
            GcUserProfileData record{ScriptRuntime::NewString(players[size_t(i)].alias),
                ScriptRuntime::NewString(players[size_t(i)].playerID), isFriend(players[size_t(i)]) ? 1 : 0, HeldScriptObject(*image)};
            int32_t index = i;
            InvokeStatic(friends ? "SetFriends" : "SetUser", {&record, &index});
        }
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t index = i;
            InvokeStatic(friends ? "SetFriendImage" : "SetUserImage", {HeldScriptObject(*image), &index});
        }
    });
}

// ---- leaderboards ------------------------------------------------------------------------------

void LoadScoresShared(LeaderboardQuery query, std::function<void(const LeaderboardResult*, const Error&)> done)
{
    // The receiver gets a null pointer on failure. On success the pointer refers to this lambda's
    // parameter, which ends with the call, so a receiver that defers work has to copy the result
    // first.
    Services()->LoadScores(std::move(query), [done = std::move(done)](LeaderboardResult result, Error error) {
        if (error)
            ConsolePrintf("Failed to load scores %s\n", error->c_str());
        done(error ? nullptr : &result, error);
    });
}
} // namespace

// The leaderboard request a GcLeaderboard object keeps while it loads.
struct LeaderboardLoad
{
    // Guards the target handle, which Dispose clears while the closure of an answer may be reading
    // it.
    std::mutex mutex;
    ScriptingGCHandle target; // weak: the script object's own finaliser disposes of the request
    std::atomic<bool> loading{false};
};

// The script object owns this through a raw pointer and ends it with Dispose. The state sits
// behind a shared pointer so that an answer still under way can finish after the request is
// deleted.
struct GcLeaderboardRequest
{
    std::shared_ptr<LeaderboardLoad> load;
};

// ---- natives -----------------------------------------------------------------------------------

namespace GameCenterPlatform
{
void Authenticate()
{
    if (!Available())
    {
        // Here, and when the player is already signed in, the wrapper is called before
        // Authenticate returns. Only a real sign-in answers through the queue, in a later frame.
        RunScriptCalls([] {
            int32_t failure = 0;
            InvokeStatic("AuthenticateCallbackWrapper", {&failure, ScriptRuntime::NewString(kGameCenterNotSupported)});
        });
        return;
    }
    if (Services()->IsAuthenticated())
    {
        RunScriptCalls([] {
            int32_t success = 1;
            InvokeStatic("AuthenticateCallbackWrapper", {&success, nullptr});
        });
        return;
    }
    // No photos here: the signed-in player's image is the default one, made
    // now on the main thread for the answer.
    SharedHandle image = HoldCallback(NewDefaultImage());
    Services()->Authenticate([image](Error error) {
        if (error)
        {
            QueueCall("AuthenticateCallbackWrapper", nullptr, {Int(0), TextArg(error)});
            return;
        }
        {
            // The inner block ends the lock before the completion is queued.
            GameCenterState& st = TheGameCenterState();
            std::lock_guard<std::mutex> lock(st.mutex);
            Scripting::ReleaseAndClearGCHandle(st.userImage);
            // The state takes a second handle to the same image, because the one in the closure is
            // released as soon as the answer has been dropped.
            st.userImage = HoldScriptObject(HeldScriptObject(*image), ScriptingGCHandle::kStrong);
        }
        QueueCall("AuthenticateCallbackWrapper", nullptr, {Int(1), TextArg(std::nullopt)});
    });
}

bool Authenticated() { return Available() && Services()->IsAuthenticated(); }

std::string UserName() { return Authenticated() ? Services()->LocalPlayer().alias : std::string(); }
std::string UserID() { return Authenticated() ? Services()->LocalPlayer().playerID : std::string(); }
bool Underage() { return Authenticated() && Services()->LocalPlayer().underage; }

ScriptRuntime::Object* UserImage()
{
    GameCenterState& st = TheGameCenterState();
    // Must be worked out before the lock is taken: Authenticated() goes through Services(), which
    // locks the same mutex and would deadlock.
    const bool signedIn = Authenticated();
    std::lock_guard<std::mutex> lock(st.mutex);
    // The cached image is reused only while signed in. When signed out, or without a cached image,
    // a new default image is made on each call and replaces the stored one.
    if (signedIn)
        if (ScriptRuntime::Object* cached = HeldScriptObject(st.userImage))
            return cached;
    ScriptRuntime::Object* image = NewDefaultImage();
    Scripting::ReleaseAndClearGCHandle(st.userImage);
    st.userImage = HoldScriptObject(image, ScriptingGCHandle::kStrong);
    return image;
}

void LoadFriends(ScriptRuntime::Object* callback)
{
    // When the services are unavailable, the request ends here and the callback is neither held
    // nor called, unlike Authenticate, which reports the failure to the script.
    if (!Available())
        return;
    SharedHandle held = HoldCallback(callback);
    SharedHandle image = HoldCallback(nullptr);
    Services()->LoadFriends([held, image](std::vector<Player> players, Error) {
        ProcessUsers(players, true, image, [](const Player&) { return true; });
        // Queued after ProcessUsers, so the friend list is complete when the callback fires: from
        // the worker both wait in the same queue in this order, and on the main thread the list
        // was filled at once.
        QueueCall("TriggerFriendsCallbackWrapper", held, {CallbackArg(), Int(1)});
    });
}

void LoadUsers(const std::vector<std::string>& ids, ScriptRuntime::Object* callback)
{
    if (!Available())
        return;
    SharedHandle held = HoldCallback(callback);
    // An empty request completes without asking the service, still through the queue, so the
    // callback does not run inside this call.
    if (ids.empty())
    {
        QueueCall("TriggerUsersCallbackWrapper", held, {CallbackArg()});
        return;
    }
    SharedHandle image = HoldCallback(NewDefaultImage());
    Services()->LoadPlayers(ids, [held, image](std::vector<Player> players, Error error) {
        // On an error or an empty answer no ClearUsers call is made, and only the completion goes
        // out.
        if (!error && !players.empty())
            ProcessUsers(players, false, image, [](const Player& p) { return p.isFriend; });
        QueueCall("TriggerUsersCallbackWrapper", held, {CallbackArg()});
    });
}

void LoadAchievementDescriptions(ScriptRuntime::Object* callback)
{
    if (!Available())
        return;
    SharedHandle held = HoldCallback(callback);
    Services()->LoadAchievementDescriptions([held](std::vector<gameservices::AchievementDescription> list, Error error) {
        if (error)
        {
            ConsolePrintf("Failed to load achievement descriptions %s\n", error->c_str());
            // The count of 0 empties the script's list before the completion; this call passes no
            // callback, so the handle stays available for the next line.
            QueueCall("ClearAchievementDescriptions", nullptr, {Int(0)});
            QueueCall("TriggerAchievementDescriptionCallback", held, {CallbackArg()});
            return;
        }
        RunNow([list] {
            int32_t count = int32_t(list.size());
            InvokeStatic("ClearAchievementDescriptions", {&count});
            for (int32_t i = 0; i < count; ++i)
            {
                const gameservices::AchievementDescription& d = list[size_t(i)];
                GcAchievementDescriptionData record{ScriptRuntime::NewString(d.identifier), ScriptRuntime::NewString(d.title),
                    nullptr, ScriptRuntime::NewString(d.achievedDescription), ScriptRuntime::NewString(d.unachievedDescription),
                    d.hidden ? 1 : 0, d.maximumPoints};
                int32_t index = i;
                InvokeStatic("SetAchievementDescription", {&record, &index});
            }
        });
        // Descriptions have no images here: every image load ends without one.
        QueueCall("TriggerAchievementDescriptionCallback", held, {CallbackArg()});
    });
}

void LoadAchievements(ScriptRuntime::Object* callback)
{
    if (!Available())
        return;
    SharedHandle held = HoldCallback(callback);
    Services()->LoadAchievements([held](std::vector<Achievement> list, Error error) {
        if (error)
        {
            ConsolePrintf("Failed to load achievements %s\n", error->c_str());
            // A failure still calls the script, with an empty array. The cache is left as it was,
            // so a failed load does not discard percentages already known.
            list.clear();
        }
        else
        {
            GameCenterState& st = TheGameCenterState();
            std::lock_guard<std::mutex> lock(st.mutex);
            // Starts a fresh map in place of any old one, so achievements absent from the new
            // answer do not linger.
            st.cache.emplace();
            for (size_t i = 0; i < list.size(); ++i)
            {
                ConsolePrintf("Nr %d: %s - %d - %s\n", int(i), list[i].identifier.c_str(), list[i].completed ? 1 : 0,
                              DateDescription(list[i].lastReportedDate).c_str());
                (*st.cache)[list[i].identifier] = list[i];
            }
        }
        // QueuedArg has no kind for arrays, so this completion goes through RunNow, with the
        // captured handle keeping the callback alive until the closure has run. The array is
        // likewise built on the main thread.
        RunNow([list, held] {
            ScriptRuntime::Array* array = ScriptRuntime::NewArray(ScriptClass("GcAchievementData"), intptr_t(list.size()));
            for (size_t i = 0; i < list.size(); ++i)
            {
                const Achievement& a = list[i];
                ScriptRuntime::ArrayAt<GcAchievementData>(array, intptr_t(i)) =
                    GcAchievementData{ScriptRuntime::NewString(a.identifier), a.percentComplete, a.completed ? 1 : 0,
                        a.hidden ? 1 : 0, int32_t(a.lastReportedDate)};
            }
            InvokeStatic("AchievementCallbackWrapper", {HeldScriptObject(*held), array});
        });
    });
}

namespace
{
// Reports against the cache: a percent not above the cached one, or an
// achievement already complete, fails without sending anything.
void ReportWithCache(const std::string& identifier, double percent, SharedHandle held)
{
    // Passes the callback handle on to the queue, so it may run once per report: either for the
    // refusal below or for the service's answer.
    auto complete = [held](bool success) { QueueCall("ProgressCallbackWrapper", held, {CallbackArg(), Int(success ? 1 : 0)}); };
    Achievement toSend;
    {
        GameCenterState& st = TheGameCenterState();
        std::lock_guard<std::mutex> lock(st.mutex);
        std::map<std::string, Achievement>& cache = *st.cache;
        auto found = cache.find(identifier);
        if (found != cache.end())
        {
            // With 40 cached, a report of 40 is refused and 41 is sent; once 100 is cached,
            // everything is refused. Writing the test as a negated "greater than" also refuses
            // NaN, which compares false with any number.
            if (found->second.percentComplete >= 100.0 || !(percent > found->second.percentComplete))
                return complete(false);
        }
        else
        {
            // A first report for an identifier has nothing to be compared with, so even 0 percent
            // is sent.
            found = cache.emplace(identifier, Achievement()).first;
            found->second.identifier = identifier;
        }
        found->second.showsCompletionBanner = st.banner;
        found->second.percentComplete = percent;
        // Copied under the lock, so the request is sent after the mutex is released and does not
        // depend on the map entry any more.
        toSend = found->second;
    }
    Services()->ReportAchievements({toSend}, [complete](Error error) { complete(!error); });
}
} // namespace

void ReportProgress(const std::string& identifier, double percent, ScriptRuntime::Object* callback)
{
    if (!Available())
        return;
    SharedHandle held = HoldCallback(callback);
    bool cached;
    {
        GameCenterState& st = TheGameCenterState();
        std::lock_guard<std::mutex> lock(st.mutex);
        // Only the answer is kept from under the lock, because ReportWithCache locks the mutex
        // again and would deadlock if called from this block.
        cached = st.cache.has_value();
    }
    if (cached)
    {
        ReportWithCache(identifier, percent, held);
        return;
    }
    // Without a cache there is nothing to check the percent against, so the achievements are
    // loaded first and the report continues from that answer. If the load fails, the report fails
    // without being sent.
    Services()->LoadAchievements([identifier, percent, held](std::vector<Achievement> list, Error error) {
        if (error)
        {
            QueueCall("ProgressCallbackWrapper", held, {CallbackArg(), Int(0)});
            return;
        }
        {
            GameCenterState& st = TheGameCenterState();
            std::lock_guard<std::mutex> lock(st.mutex);
            st.cache.emplace();
            for (const Achievement& a : list)
                (*st.cache)[a.identifier] = a;
        }
        ReportWithCache(identifier, percent, held);
    });
}

void ResetAllAchievements()
{
    if (!Available())
        return;
    Services()->ResetAchievements([](Error error) {
        if (!error)
        {
            // The cache would refuse every new report below what was reset.
            GameCenterState& st = TheGameCenterState();
            std::lock_guard<std::mutex> lock(st.mutex);
            // Only an existing cache is emptied. One that was never loaded stays without a value,
            // so the next report still loads it first.
            if (st.cache)
                st.cache->clear();
        }
        QueueCall("TriggerResetAchievementCallback", nullptr, {Int(error ? 0 : 1)});
    });
}

void ShowDefaultAchievementBanner(bool show)
{
    GameCenterState& st = TheGameCenterState();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Affects later reports only: ReportWithCache copies the flag into each achievement it sends.
    st.banner = show;
}

void ReportScore(int64_t score, const std::string& leaderboard, ScriptRuntime::Object* callback)
{
    if (!Available())
        return;
    SharedHandle held = HoldCallback(callback);
    Score s;
    s.leaderboardIdentifier = leaderboard;
    s.value = score;
    Services()->ReportScore(std::move(s), [held](Error error) { QueueCall("ScoreCallbackWrapper", held, {CallbackArg(), Int(error ? 0 : 1)}); });
}

void LoadScores(const std::string& leaderboard, ScriptRuntime::Object* callback)
{
    if (!Available())
        return;
    SharedHandle held = HoldCallback(callback);
    LeaderboardQuery query;
    query.identifier = leaderboard;
    query.timeScope = gameservices::TimeScope::AllTime;
    // Asks for a single entry starting at rank 1, so the script receives at most the top score.
    query.rangeFrom = 1;
    query.rangeCount = 1;
    LoadScoresShared(std::move(query), [held](const LeaderboardResult* result, const Error&) {
        // The result pointer ends with this answer, so the scores are copied into the closure. A
        // failed load arrives as an empty array, not as a missing callback.
        RunNow([held, scores = result ? result->scores : std::vector<Score>()] { InvokeStatic("ScoreLoaderCallbackWrapper", {HeldScriptObject(*held), ScoreArray(scores)}); });
    });
}

void ShowAchievementsUI() { ConsolePrintf("game services: the achievements screen is not available on this host\n"); }
void ShowLeaderboardUI() { ConsolePrintf("game services: the leaderboards screen is not available on this host\n"); }
void ShowSpecificLeaderboardUI(const std::string& leaderboard, int32_t)
{
    ConsolePrintf("game services: the screen of leaderboard %s is not available on this host\n", leaderboard.c_str());
}
} // namespace GameCenterPlatform

namespace GcLeaderboard
{
GcLeaderboardRequest* LoadScores(ScriptRuntime::Object* self, const std::string& leaderboard, int32_t from, int32_t count,
                                 const std::vector<std::string>* userIDs, int32_t playerScope, int32_t timeScope, ScriptRuntime::Object* callback)
{
    auto* request = new GcLeaderboardRequest{std::make_shared<LeaderboardLoad>()};
    request->load->target = HoldScriptObject(self, ScriptingGCHandle::kWeak);
    // The caller gets a request object even when unavailable; its loading flag stays false and no
    // callback is made.
    if (!Available())
        return request;
    SharedHandle held = HoldCallback(callback);
    LeaderboardQuery query;
    query.identifier = leaderboard;
    query.rangeFrom = from;
    query.rangeCount = count;
    query.playerScope = playerScope == 1 ? gameservices::PlayerScope::FriendsOnly : gameservices::PlayerScope::Global;
    // Values outside the named cases fall to the widest choice: a time scope of 2 or 7 both mean
    // all time, and any player scope other than 1 means global.
    query.timeScope = timeScope == 0 ? gameservices::TimeScope::Today : timeScope == 1 ? gameservices::TimeScope::Week : gameservices::TimeScope::AllTime;
    if (userIDs)
        query.playerIDs = *userIDs;
    std::shared_ptr<LeaderboardLoad> load = request->load;
    // Set before the request is sent, since the worker may answer immediately; set afterwards, it
    // could overwrite the answer's false and leave the board loading for good.
    load->loading = true;
    // Captures the shared state and not the request pointer, which Dispose may delete before the
    // answer comes.
    LoadScoresShared(std::move(query), [load, held](const LeaderboardResult* answer, const Error&) {
        std::optional<LeaderboardResult> result;
        if (answer)
            result = *answer;
        // Still loading until the board holds what came.
        RunNow([load, result = std::move(result)] {
            // After a failure the board keeps its earlier values and only the loading flag is
            // cleared.
            if (result)
            {
                ScriptRuntime::Object* target;
                {
                    std::lock_guard<std::mutex> lock(load->mutex);
                    target = HeldScriptObject(load->target);
                }
                InvokeOn(target, "SetScores", ScoreArray(result->scores));
                if (result->localPlayerScore)
                {
                    GcScoreData local = ScoreRecord(*result->localPlayerScore);
                    InvokeOn(target, "SetLocalScore", &local);
                }
                uint32_t maxRange = result->maxRange;
                // A value argument passes by its address.
                InvokeOn(target, "SetMaxRange", &maxRange);
                InvokeOn(target, "SetTitle", result->title ? ScriptRuntime::NewString(*result->title) : nullptr);
            }
            load->loading = false;
        });
        // Queued after the closure above, so the board is filled and no longer loading when the
        // callback runs.
        QueueCall("LeaderboardCallbackWrapper", held, {CallbackArg(), Int(answer ? 1 : 0)});
    });
    return request;
}

bool Loading(const GcLeaderboardRequest* request) { return request != nullptr && request->load->loading; }

void Dispose(GcLeaderboardRequest* request)
{
    if (request == nullptr)
        return;
    {
        // Clearing the handle under the lock makes an answer that arrives later skip its setters.
        // The block closes before the delete, because the lock lives in state that the request may
        // be the last to hold.
        std::lock_guard<std::mutex> lock(request->load->mutex);
        Scripting::ReleaseAndClearGCHandle(request->load->target);
    }
    delete request;
}
} // namespace GcLeaderboard

void GameCenterSetImageMaker(GameCenterImageMaker maker) { s_ImageMaker = maker; }

// The reference is not backed by a shared pointer of the caller's, so it must not be kept across
// GameCenterResetServices, which may destroy the object.
gameservices::GameServices& GameCenterServices() { return *Services(); }

void GameCenterResetServices(std::shared_ptr<gameservices::GameServices> services)
{
    GameCenterState& st = TheGameCenterState();
    std::shared_ptr<GameServices> old;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        old = st.services;
    }
    // Waits without holding the mutex, because the answers being waited for lock it themselves.
    if (old)
        old->WaitIdle();
    // Comes after the wait, so that calls queued by the last answers are dropped as well.
    DiscardPendingScriptCallbacks();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Passing null makes the next Services() call build a new service from the files.
    st.services = std::move(services);
    Scripting::ReleaseAndClearGCHandle(st.userImage);
    st.banner = false;
    st.cache.reset();
}

std::string HostGameServicesFilePath()
{
    // An empty result means there is no folder for the data; MakeServicesFromFiles then restores
    // nothing and each save reports the reason.
    const char* folder = HostGetDocumentsFolder();
    return folder ? std::string(folder) + "/game-services" : std::string();
}
