// GameServicesManager: signs the player in with the game services (the
// engine's social API), proves the player to the app's web service with the
// identity answer of the game-services bridge, keeps the best score and
// loads leaderboard pages. While the app's web client is signed in to the
// web service, scores go to and leaderboards come from that service (every
// player of the app on one board); otherwise the host's game services keep
// them. The bridge's answers arrive as messages on the
// receiver object, to the handlers named after them. LeaderboardRow: one row
// of a leaderboard answer.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kSignedInKey = "GameServicesSignedIn";
inline constexpr const char* kBestScoreKey = "GameServicesBestScore";
// The scene object that carries this component and the social manager.
inline constexpr const char* kGameServicesReceiver = "GameServices";
inline constexpr const char* kLeaderboardErrorPrefix = "Leaderboard error: ";
inline constexpr const char* kIdentityFailureText = "Game services identity incomplete";
inline constexpr const char* kIdentityServiceText = "gameservices";
inline constexpr const char* kScoreGroupSeparator = ",";
inline constexpr int32_t kLeaderboardPageSize = 20;
// The identity answer's seven members, in the order they are handed on.
inline constexpr const char* kIdentityKeys[7] = {"publicKeyUrl", "timestamp", "signature", "salt", "playerID", "bundleID", "playerName"};

struct GameServicesManager : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Object* popupHost;
    ScriptRuntime::Object* appManager;
    ScriptRuntime::Object* webClient;
    ScriptRuntime::DelegateObject* leaderboardCallback;     // Action<string>
    ScriptRuntime::DelegateObject* userLeaderboardCallback; // Action<string>
    ScriptRuntime::DelegateObject* signInCallback;          // Action<bool>
    ScriptRuntime::DelegateObject* scoreCompletion;         // Action<bool>, of a score posted to the web service
    bool signingIn;
    bool signedIn;
    bool signedInAtStart;
    // Set at start to the stored auto sign-in; the title screen clears the
    // launch flag (its start-up runs once per launch) and keeps sign-in pending.
    bool launchFlag;
    bool autoSignIn;
    bool signInPending;
    // The person pressed Sign in (or accepted the offer): only then does the
    // sign-in say so in a message.
    bool signInAsked;
    // The sign-in was asked for on the way to something else (SignInFirst):
    // it says so in passing, not in a message that stands before it.
    bool signInOnTheWay;
    bool saveOfferMade; // a save offered the sign-in this run: later saves go straight on
    ScriptRuntime::String* lastPlayerId;
    // The sign-in sheet's prefab, the sheet while it is up, and the
    // completion of the sign-in that opened it (told once it is signed in).
    VororEngine::Component* signInSheetPrefab;
    ScriptRuntime::Object* signInSheet;
    ScriptRuntime::DelegateObject* sheetCompletion; // Action<bool>
    int32_t pageIndex;
    int32_t pageSize;

    static GameServicesManager* s_Instance;
    static ScriptRuntime::Object* s_CurrentToast;

    void Constructor();
    void Awake();
    void Start();
    static GameServicesManager* get_Instance() { return s_Instance; }
    static void set_Instance(GameServicesManager* m) { s_Instance = m; }

    static bool IsAuthenticated();
    // The game services' player of this run (its id and name), or false when none is signed in to them.
    static bool LocalPlayer(ScriptRuntime::String*& id, ScriptRuntime::String*& name);
    static void ShowLeaderboardUI();
    static int32_t GetBestScore();
    static void SetBestScore(int32_t score);
    static void ClearBestScore();
    void ReportScore(int32_t score, ScriptRuntime::DelegateObject* completion);
    static void LoadMyScore();
    void LoadLeaderboardFirstPage(int32_t playerScope, int32_t timeScope, ScriptRuntime::DelegateObject* callback);
    void LoadLeaderboardNextPage(int32_t playerScope, int32_t timeScope, ScriptRuntime::DelegateObject* callback);
    void ReloadLeaderboardPage(int32_t playerScope, int32_t timeScope, ScriptRuntime::DelegateObject* callback);
    void LoadUserLeaderboard(int32_t playerScope, int32_t timeScope, ScriptRuntime::DelegateObject* callback);
    void ToggleSignIn(ScriptRuntime::DelegateObject* callback);
    void SignInButton() { ToggleSignIn(nullptr); }
    void LaterButton();
    void SignOut();
    // Signs the local player in; with no player on this machine the sign-in
    // sheet asks who they are first, and a Cancel there ends the sign-in
    // quietly (whoever waits hears false).
    static void Authenticate(ScriptRuntime::DelegateObject* completion);
    void ShowPlayerSignInSheet(ScriptRuntime::DelegateObject* completion);
    // The sheet's part: what is wrong with a name and passphrase (0 for
    // nothing), the sign-in with them, and the sheet's close.
    static int32_t CheckPlayerSignIn(ScriptRuntime::String* name, ScriptRuntime::String* passphrase);
    void SignInAsPlayer(ScriptRuntime::String* name, ScriptRuntime::String* passphrase);
    // The player signed in on this machine is forgotten: the next sign-in asks who signs in.
    static void ForgetPlayer();
    // Before a request that needs an account: with web services named and
    // nobody signed in, the person is asked to sign in (on the sheet when this
    // machine has no player) and the target's method hears whether they did.
    // False when nothing needed asking.
    static bool SignInFirst(ScriptRuntime::Object* target, const char* method);
    void OnPlayerSignInSheetClosed(ScriptRuntime::Object* sheet);
    // A signed-in local player with an identity.
    bool QueryState();
    // Web services named (an account address): the sign-in is theirs.
    bool ServicesNamed();
    // The one sign-in every screen reads: the web services' where they are
    // named, the local player's (as the person left it) where none are.
    bool IsSignedIn();
    static bool SignedInNow();
    // A sign-in that ended well, kept for this run and the next (the
    // manager's fields when there is one); SignOut undoes it.
    static void KeepSignIn(GameServicesManager* services);
    // The two-button sign-in offer: sign in, or later.
    void ShowSignInDialog();
    // Whoever waits on the offer (signInCallback) hears how the sign-in ends,
    // or false when it is declined.
    void OnSignInOfferAccepted(ScriptRuntime::String*) { ToggleSignIn(signInCallback); }
    void OnSignInOfferDeclined(ScriptRuntime::String*);
    // Every way a sign-in ends tells its waiting caller, once.
    void TellSignInEnded(bool signedIn);
    // Whether a leaderboard reply says the board holds no score yet (rather
    // than that it could not be read).
    static bool IsEmptyBoard(ScriptRuntime::String* reply);
    // The menus' name for the first page of the configured leaderboard.
    void LoadScores(int32_t playerScope, int32_t timeScope, ScriptRuntime::DelegateObject* callback)
    {
        LoadLeaderboardFirstPage(playerScope, timeScope, callback);
    }
    void OnAuthenticated(bool success);
    void OnAuthenticatedShort(bool success);
    void AfterAuthentication();
    static void CloseCurrentToast();
    // The game services cannot be reached: a message saying so, then `onClose`.
    void ShowNotice(ScriptRuntime::DelegateObject* onClose);

    // The bridge's answers.
    void OnPlayerSignInDone(ScriptRuntime::String* error);
    void OnLoadMyScoreSuccess(ScriptRuntime::String* text);
    void OnLoadMyScoreFailed(ScriptRuntime::String* text);
    void OnLeaderBoardDataLoadedSuccess(ScriptRuntime::String* json);
    void OnLeaderBoardDataLoadedFailed(ScriptRuntime::String* text);
    void OnLoadUserLeaderboardSuccess(ScriptRuntime::String* json);
    void OnLoadUserLeaderboardFailed(ScriptRuntime::String* text);
    void generateIdentityVerificationSignatureCallback(ScriptRuntime::String* json);
    void OnAuthenticateError(ScriptRuntime::String* text);
    void OnNativeContactError(ScriptRuntime::String* text);

    // The web service's answers, while signed in to it: the same answers as the bridge's.
    void OnServerPage(ScriptRuntime::Object* board);
    void OnServerOwnPage(ScriptRuntime::Object* board);
    void OnServerPageFailed(int32_t code, ScriptRuntime::String* text);
    void OnServerUserRow(ScriptRuntime::Object* board);
    void OnServerUserRowFailed(int32_t code, ScriptRuntime::String* text);
    void OnServerMyScore(ScriptRuntime::Object* board);
    void OnServerMyScoreFailed(int32_t code, ScriptRuntime::String* text);
    void OnServerScorePosted(int32_t score);
    void OnServerScoreFailed(int32_t code, ScriptRuntime::String* text);
};

struct LeaderboardRow : ScriptRuntime::Object
{
    ScriptRuntime::String* playerId;
    ScriptRuntime::String* playerName;
    ScriptRuntime::String* rank;
    ScriptRuntime::String* score;

    // From a row object (Dictionary<string, object>); a missing member raises KeyNotFoundException.
    void ConstructFrom(ScriptRuntime::DictionaryObject* row);
    int32_t get_Rank();
    int64_t get_Score();
    ScriptRuntime::String* get_ScoreText() { return score; }
    ScriptRuntime::String* ToString();
};

void DefineGameServicesManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
