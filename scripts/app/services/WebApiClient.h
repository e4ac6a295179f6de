// WebApiClient: the scene component through which every call to the app's
// web services goes. A request builds its form and headers, starts a
// download (the engine's WWW) and returns; the component's Update hands each
// finished answer to the request's handler on the main thread, which judges
// the answer envelope (status, code, message, data) and calls exactly one of
// the caller's two callbacks: success with the result, or the failure
// callback (ApiErrorCallback: code, text).
//
// Safety: the base address must be https (plain http only to a loopback
// host); record ids go into addresses escaped as path segments; the access
// token goes to the preferences and into the authorization header only,
// never into a log line. An answer that does not read as its record, or
// lacks a member the request reads, reaches the failure callback with 102.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"

namespace VororEngine
{
struct WWW;
struct WWWForm;
} // namespace VororEngine

namespace Kavrim
{
struct WebApiClient;

// Codes the failure callback receives besides the envelope's own.
inline constexpr int32_t kApiSignInError = 401;
inline constexpr int32_t kApiRequestError = 102;
inline constexpr int32_t kApiFileError = 404;
inline constexpr const char* kApiNotSignedInText = "The user is not signed in.";
inline constexpr const char* kApiNoRecordText = "The user has no data record.";
inline constexpr const char* kApiFileText = "The file could not be read.";
inline constexpr const char* kApiUnreadableText = "The answer could not be read.";
inline constexpr const char* kApiInsecureText = "The service address is not allowed.";
inline constexpr const char* kApiNoServicesKey = "web_no_services"; // a request with no service to go to
inline constexpr const char* kApiNoServicesText = "web services: none named (--service-base or KAVRIM_SERVICE_BASE)";

inline constexpr const char* kDefaultBaseAddress = "https://api.kavrim.app";
// The environment variable whose address replaces the scene's (the player's --service-base sets it).
inline constexpr const char* kServiceBaseSetting = "KAVRIM_SERVICE_BASE";
// Stored values (player preferences).
inline constexpr const char* kAccessTokenKey = "WebApiToken";
inline constexpr const char* kSecondTokenKey = "WebApiToken2";
inline constexpr const char* kTokenExpiryKey = "WebApiTokenExpiry";
inline constexpr const char* kRecordIdKey = "WebApiRecordId";
inline constexpr const char* kAccountLevelKey = "WebApiAccountLevel";
inline constexpr const char* kSyncTimeKey = "WebApiSyncTime";
// Headers and their fixed values.
inline constexpr const char* kAuthorizationHeader = "Authorization";
inline constexpr const char* kAuthorizationPrefix = "Bearer ";
inline constexpr const char* kAppHeader = "X-App-Id";
inline constexpr const char* kMethodHeader = "X-Http-Method";
inline constexpr const char* kMarkerA = "PUT";
inline constexpr const char* kMarkerB = "PATCH";
// The expiry texts the services send: UTC, ISO 8601 without fractions.
inline constexpr const char* kExpiryFormat = "%Y-%m-%dT%H:%M:%SZ";

// One request in flight and what its later steps need.
struct WebApiCall : ScriptRuntime::Object
{
    VororEngine::WWW* www;
    WebApiClient* client;
    ScriptRuntime::DelegateObject* success;
    ScriptRuntime::DelegateObject* failure;
    ScriptRuntime::String* text0;
    ScriptRuntime::String* text1;
    ScriptRuntime::String* text2;
    ScriptRuntime::String* text3;
    ScriptRuntime::String* text4;
    ScriptRuntime::Object* state;
    int64_t long0;
    int32_t int0;
    int32_t int1;
    int32_t int2;
    int32_t errorCode; // passed with a transport error
    int32_t rule;      // 0: A (200, 201, 202); 1: B (200 only)
    void* handler;     // what reads a finished answer (native)
    bool logError;     // a transport error goes to the exception log first
    bool plainLog;     // ... or to the plain log
    bool raw;          // no envelope: the handler gets the answer or the error
    ScriptRuntime::String* url; // the request's address, which its log lines name
};

struct WebApiClient : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* baseAddress; // a scene setting
    ScriptRuntime::String* accountAddress;
    ScriptRuntime::String* dataAddress;
    ScriptRuntime::String* contentAddress;
    ScriptRuntime::String* lobbyAddress;
    ScriptRuntime::String* ownerKey;
    ScriptRuntime::String* profileText;
    ScriptRuntime::String* accessToken;
    ScriptRuntime::DateTime tokenExpiry;
    bool signedIn;
    ScriptRuntime::String* recordId;
    ScriptRuntime::ListObject* contentList; // List<string>
    ScriptRuntime::String* contentName;
    ScriptRuntime::String* refreshCredential;
    ScriptRuntime::ListObject* pending; // List<WebApiCall>
    bool contentLoading;

    static ScriptRuntime::String* s_SavedStatus;
    static void ClassConstructor();

    void Constructor();
    void Awake();
    // Hands every finished answer to its handler.
    void Update();
    // The answers that have come in so far, as Update does; for hosts without a frame loop.
    void PumpAnswers() { Update(); }
    int32_t PendingCount();

    bool IsSignedIn() { return signedIn; }
    bool get_IsSignedIn() { return signedIn; }
    void set_RefreshCredential(ScriptRuntime::String* text) { refreshCredential = text; }
    void SetOwnerKey(ScriptRuntime::String* key) { ownerKey = key; }
    bool HasValidToken();
    bool IsTokenExpired();
    void SignOut();
    bool AlwaysTrue() { return true; }

    static bool IsAcceptedStatus(int32_t status) { return status == 200 || status == 201 || status == 202; }
    static bool IsEmptyText(ScriptRuntime::String* text);
    static void ReportError(ScriptRuntime::Object* error);
    static ScriptRuntime::String* GetStoredRecordId();
    static int32_t GetAccountLevel();
    static void SetAccountLevel(int32_t level);
    static ScriptRuntime::String* GetFixedResourceId();
    static void StoreSyncTime();

    // Account service.
    void SignInWithCredentials(ScriptRuntime::String* first, ScriptRuntime::String* second, ScriptRuntime::DelegateObject* success,
                               ScriptRuntime::DelegateObject* failure, ScriptRuntime::String* third);
    void SignInWithKey(ScriptRuntime::String* key, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void SignInWithDetails(ScriptRuntime::String* t0, ScriptRuntime::String* t1, ScriptRuntime::String* t2, ScriptRuntime::String* t3,
                           ScriptRuntime::String* t4, ScriptRuntime::String* t5, ScriptRuntime::String* t6,
                           ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchAccountData(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void PostAccountBytes(ScriptRuntime::String* text, int32_t number, ScriptRuntime::DelegateObject* success,
                          ScriptRuntime::DelegateObject* failure);

    // Data service.
    void PostKeyedText(ScriptRuntime::String* key, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void CreateOwnerRecord(ScriptRuntime::String* owner, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FindOwnerRecords(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchOwnerRecord(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchItemA(ScriptRuntime::String* id, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchItemB(ScriptRuntime::String* id, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void RequestUploadKeyA(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void RequestUploadKeyB(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void UploadFileWithSlot(ScriptRuntime::String* path, ScriptRuntime::String* key, int32_t slot, int32_t kind,
                            ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void UploadFile(ScriptRuntime::String* path, ScriptRuntime::String* key, ScriptRuntime::DelegateObject* success,
                    ScriptRuntime::DelegateObject* failure);
    void FetchProfile(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchNumber(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void PostNumber(int32_t number, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchList(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchPage(int32_t first, int32_t second, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void PostSaveRecordChange(ScriptRuntime::String* id, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    // Leaderboards: posts a score (the service keeps each player's best;
    // success: the score posted, an int); reads a range of `count` rows from
    // rank `from` with the caller's own row, of the bests set in the time
    // scope (0 the last day, 1 the last week, any other all time; success: a
    // ScoreBoardResult, the caller's rows shown under `ownId`).
    void PostScore(ScriptRuntime::String* leaderboard, int32_t score, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void FetchScores(ScriptRuntime::String* leaderboard, int32_t from, int32_t count, int32_t timeScope, ScriptRuntime::String* ownId,
                     ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);

    // Lobby service.
    void LobbyRequestA(ScriptRuntime::String* first, ScriptRuntime::String* second, ScriptRuntime::DelegateObject* success,
                       ScriptRuntime::DelegateObject* failure);
    void LobbyRequestB(ScriptRuntime::String* first, ScriptRuntime::String* second, ScriptRuntime::String* third,
                       ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void LobbyRequestC(ScriptRuntime::String* first, ScriptRuntime::String* second, ScriptRuntime::DelegateObject* success,
                       ScriptRuntime::DelegateObject* failure);

    // Content service: downloads without envelope or callbacks.
    ScriptRuntime::ListObject* GetContentList();
    void RefreshContentList();
    ScriptRuntime::String* GetContentName();
    void DownloadContentFile();

    // Multi-step operations.
    void FetchMyRecord(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void UploadSlotFile(ScriptRuntime::String* path, ScriptRuntime::String* key, int32_t slot, int32_t kind,
                        ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure);
    void UploadFileForRecord(ScriptRuntime::String* path, ScriptRuntime::String* key, ScriptRuntime::DelegateObject* success,
                             ScriptRuntime::DelegateObject* failure);
    // Into the save record `saveId`, or (none) a new record filed under slot `value` (0 to 2): the service
    // files a save under the slot it was made for, and refuses a second record for a slot.
    void UploadSaveSlot(ScriptRuntime::String* path, ScriptRuntime::String* saveId, ScriptRuntime::String* digest, int32_t value,
                        int64_t time, ScriptRuntime::String* label, bool marked, int32_t platform, ScriptRuntime::DelegateObject* success,
                        ScriptRuntime::DelegateObject* failure);

    // Other parts' names for the same requests.
    void SignIn(ScriptRuntime::String* first, ScriptRuntime::String* second, ScriptRuntime::String* third,
                ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure)
    {
        SignInWithCredentials(first, second, success, failure, third);
    }
    void ListSaves(ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure) { FetchList(success, failure); }
    void UploadSave(ScriptRuntime::String* path, ScriptRuntime::String* id, int32_t value, int32_t platform, ScriptRuntime::DelegateObject* success,
                    ScriptRuntime::DelegateObject* failure);
    void GetSave(ScriptRuntime::String* id, ScriptRuntime::DelegateObject* success) { FetchItemA(id, success, nullptr); }
    void JoinGame(ScriptRuntime::String* token, ScriptRuntime::String* user, ScriptRuntime::String* code, ScriptRuntime::DelegateObject* success,
                  ScriptRuntime::DelegateObject* failure)
    {
        LobbyRequestB(token, user, code, success, failure);
    }
    void PostPlayerCode(ScriptRuntime::String* text, int32_t number, ScriptRuntime::DelegateObject* success, ScriptRuntime::DelegateObject* failure)
    {
        PostAccountBytes(text, number, success, failure);
    }
    void CreateRoom(ScriptRuntime::String* key, ScriptRuntime::String* config, ScriptRuntime::DelegateObject* success,
                    ScriptRuntime::DelegateObject* failure)
    {
        LobbyRequestA(key, config, success, failure);
    }
    void JoinRoom(ScriptRuntime::String* key, ScriptRuntime::String* config, ScriptRuntime::String* code, ScriptRuntime::DelegateObject* success,
                  ScriptRuntime::DelegateObject* failure)
    {
        LobbyRequestB(key, config, code, success, failure);
    }
    void MatchRoom(ScriptRuntime::String* key, ScriptRuntime::String* config, ScriptRuntime::DelegateObject* success,
                   ScriptRuntime::DelegateObject* failure)
    {
        LobbyRequestC(key, config, success, failure);
    }
    // The player's own place in the room of that code, asked for here while
    // another machine of this player holds it: that machine gives it up.
    void TakeOverRoom(ScriptRuntime::String* key, ScriptRuntime::String* config, ScriptRuntime::String* code, ScriptRuntime::DelegateObject* success,
                      ScriptRuntime::DelegateObject* failure);
    // Whether the room of that code lives (success: its record), asked
    // without taking a place in it; a room that ended fails with code 410.
    void RoomStatus(ScriptRuntime::String* key, ScriptRuntime::String* config, ScriptRuntime::String* code, ScriptRuntime::DelegateObject* success,
                    ScriptRuntime::DelegateObject* failure);
};

// Whether a base address may carry the token: https, or http to a loopback host.
bool IsAllowedServiceBase(std::string_view address);
// A text escaped as one path segment (everything but unreserved characters as %XX).
std::string EscapePathSegment(std::string_view text);
// An array answer as an object the JSON reader takes: from one before the first
// occurrence of `member` to the last "]" of the whole answer, wrapped as a
// one-member object; false when either is missing.
bool ExtractArrayObject(std::string_view answer, std::string_view member, std::string& wrapped);

void DefineWebApiClient(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
