/*
 * Signs the player in to the platform's game services and then to the app's web services, and
 * moves scores and leaderboards through whichever of the two is in use. A sign-in runs from
 * ToggleSignIn through Authenticate and OnAuthenticated to AfterAuthentication, which either ends
 * it or asks for an identity signature that the app manager signs in with. Scores use the web
 * client while it is signed in and the platform bridge otherwise; the web answers are reshaped and
 * passed to the bridge's handlers. Callbacks wait in single fields, one for each kind of request,
 * so a newer request of the same kind replaces the older callback.
 */
#include "scripts/app/services/GameServicesManager.h"

#include <algorithm>
#include <string>

#include "EngineCallWrappers.h"
#include "Libraries/Plugins/GameCenterBridge.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/menus/PlayerSignInSheet.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGameCenter.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// Runtime names of the delegate types, where `1 stands for one type argument. BoundCallback and
// the field and parameter definitions need them spelled exactly so.
constexpr const char* kTextCallback = "System.Action`1[System.String]";
constexpr const char* kFlagCallback = "System.Action`1[System.Boolean]";
constexpr const char* kConnectingKey = "gameservices_connecting";
constexpr const char* kSigningInKey = "gameservices_signing_in";
constexpr const char* kSignInFailedTitleKey = "gameservices_sign_in_failed_title";
constexpr const char* kSignInFailedKey = "gameservices_sign_in_failed";
constexpr const char* kNotReachableTitleKey = "gameservices_not_reachable_title";
constexpr const char* kNotReachableKey = "gameservices_not_reachable";
constexpr const char* kAuthErrorTitleKey = "gameservices_auth_error_title";
constexpr const char* kAuthErrorKey = "gameservices_auth_error";
constexpr const char* kSignInOfferTitleKey = "gameservices_offer_title";
constexpr const char* kSignInOfferKey = "gameservices_offer";
constexpr const char* kSignInOfferAcceptKey = "gameservices_offer_accept";
constexpr const char* kSignInOfferLaterKey = "gameservices_offer_later";

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }
String* Localized(const char* key) { return Localization::Get(ScriptRuntime::NewString(key)); }

// May be null, so callers test the user before asking it anything.
VororEngine::SocialPlatforms::LocalUser* LocalUserOf() { return static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser()); }

String* LeaderboardIdText()
{
    // The class constructor runs before the configuration's static data is used from C++.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    return AppConfig::GetLeaderboardId();
}
std::string LeaderboardId() { return Utf8(LeaderboardIdText()); }

// Gives null for a host that is unset or already destroyed, so callers need a single test.
PopupHost* HostOf(GameServicesManager* m) { return Alive(m->popupHost) ? static_cast<PopupHost*>(m->popupHost) : nullptr; }

// Without a popup host the message is dropped and the caller carries on.
void ShowMessage(GameServicesManager* m, const char* titleKey, const char* textKey)
{
    if (PopupHost* host = HostOf(m)) host->ShowMessage(ScriptRuntime::NewString(""), Localized(titleKey), Localized(textKey), nullptr);
}

// The toast is remembered in a static field so that CloseCurrentToast can end it later. Close the
// former one first, or its reference is overwritten while it is still on screen.
void ShowToast(GameServicesManager* m, const char* key)
{
    if (PopupHost* host = HostOf(m))
        GameServicesManager::s_CurrentToast = reinterpret_cast<ScriptRuntime::Object*>(host->ShowToast(ScriptRuntime::NewString(""), Localized(key), nullptr));
}

// A member of another service that may not be there yet: called when it is, logged when it is not.
template <class... A> void CallIfPresent(ScriptRuntime::Object* target, const char* name, A... args)
{
    if (!Alive(target)) return;
    // The lookup goes by name and number of arguments, not their types: a method of the same name
    // with another count is treated as absent.
    if (!ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), name, int(sizeof...(A))))
    {
        Log(std::string("game services: no ") + name);
        return;
    }
    CallNamed<void>(target, name, args...);
}

// The web client, whether signed in or not; the app manager's when the manager has none.
WebApiClient* WebClientOf(GameServicesManager* m)
{
    // A client found through the app manager is kept in the field, so later calls find it at once.
    // The app manager may have none yet, hence the second test below.
    if (!Alive(m->webClient) && Alive(m->appManager))
        if (auto* app = static_cast<AppManager*>(ScriptRuntime::As(m->appManager, AppClassNamed("AppManager")))) m->webClient = app->webClient;
    return Alive(m->webClient) ? static_cast<WebApiClient*>(m->webClient) : nullptr;
}

// Without a whole identity the app's web services cannot be signed in to. A
// person who asked to sign in to them hears that it failed; with none named,
// the game services' own sign-in is all there is. Whoever waits hears of it.
void FailIdentity(GameServicesManager* m)
{
    WebApiClient* client = WebClientOf(m);
    if (m->signInCallback && client && !WebApiClient::IsEmptyText(client->accountAddress))
        CallIfPresent(m->appManager, "OnSignInFailed");
    else
        m->TellSignInEnded(false);
}

// Answers one request's stored callback and forgets it; nothing without one.
// Forgotten first: the answer may ask again and store a new one.
template <class... Args> void Answer(DelegateObject*& slot, Args... args)
{
    DelegateObject* callback = slot;
    slot = nullptr;
    if (callback) ScriptRuntime::CallDelegate<void, Args...>(callback, args...);
}

// The web client while it is signed in to the web service; null otherwise.
// Without one of its own the manager uses the app manager's, which signed in.
WebApiClient* ServerBoard(GameServicesManager* m)
{
    WebApiClient* client = WebClientOf(m);
    return client && client->IsSignedIn() ? client : nullptr;
}

// A missing user or id becomes an empty string, so the request gets text and not null.
String* LocalPlayerId()
{
    VororEngine::SocialPlatforms::LocalUser* user = LocalUserOf();
    String* id = user ? user->get_id() : nullptr;
    return id ? id : ScriptRuntime::NewString("");
}

// The time scope LoadMyScore asks with, as a best score is not bound to a day or a week.
constexpr int32_t kAllTime = 2;

// The success and failure arguments are names of this manager's methods, bound with one and two
// parameters. They must match the names registered in DefineGameServicesManager, or the answer
// finds no handler.
void FetchFromServer(GameServicesManager* m, WebApiClient* client, int32_t from, int32_t count, int32_t timeScope, const char* success, const char* failure)
{
    client->FetchScores(LeaderboardIdText(), from, count, timeScope, LocalPlayerId(), BoundCallback("System.Action`1[System.Object]", m, success, 1),
                        BoundCallback("ApiErrorCallback", m, failure, 2));
}

void LoadPage(GameServicesManager* m, int32_t playerScope, int32_t timeScope)
{
    // Ranks count from 1 and pages from 0: with a page size of 25, page 0 starts at rank 1 and
    // page 2 at 2 * 25 + 1 = 51.
    const int32_t from = m->pageIndex * m->pageSize + 1;
    // The service's friends are the player alone, as on this host.
    if (WebApiClient* client = ServerBoard(m))
        return playerScope == 1 ? FetchFromServer(m, client, from, m->pageSize, timeScope, "OnServerPage", "OnServerPageFailed")
                                : FetchFromServer(m, client, 1, 1, timeScope, "OnServerOwnPage", "OnServerPageFailed");
    // Without a signed-in web client the platform bridge serves the page.
    GameCenterLoadLeaderboard(LeaderboardId().c_str(), from, m->pageSize, playerScope, timeScope);
}

// Turns an answer of an unexpected class into an exception here, before its fields are read
// through a wrong type.
ScoreBoardResult* BoardOf(ScriptRuntime::Object* board)
{
    auto* result = static_cast<ScoreBoardResult*>(ScriptRuntime::As(board, AppClassNamed("ScoreBoardResult")));
    if (!result) ScriptRuntime::ThrowSystemException("InvalidCastException", "The answer is no leaderboard range.");
    return result;
}
// The rows are JSON text, so an empty list is recognised by its exact form "[]"; null counts as
// empty too.
bool NoRows(String* rows) { return !rows || Utf8(rows) == "[]"; }
} // namespace

// Set in Awake and not cleared here, so users test it with Alive before calling through it.
GameServicesManager* GameServicesManager::s_Instance = nullptr;
ScriptRuntime::Object* GameServicesManager::s_CurrentToast = nullptr;

void GameServicesManager::Constructor()
{
    pageSize = kLeaderboardPageSize;
    // An empty id marks that no player is known yet, which keeps the first sign-in from being
    // taken for a change of player.
    lastPlayerId = ScriptRuntime::NewString("");
}

void GameServicesManager::Awake() { s_Instance = this; }

void GameServicesManager::Start()
{
    // The stored flag restores the person's sign-in choice; signedInAtStart keeps the launch value
    // while signedIn changes with later sign-ins and sign-outs.
    signedIn = signedInAtStart = Prefs::GetInt(kSignedInKey, 0) == 1;
    // Every launch has its start-up (first-launch bookkeeping, the offline
    // notice, the promotion); only the wait for the sign-in needs a stored one.
    launchFlag = true;
    autoSignIn = signedInAtStart;
    // References already set are kept; the search by class fills just the gaps.
    if (!Alive(popupHost)) popupHost = VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("PopupHost"));
    if (!Alive(appManager)) appManager = VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("AppManager"));
    if (!Alive(webClient)) webClient = VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("WebApiClient"));
    CallIfPresent(webClient, "StartUp");
    // Tells the bridge who receives its answers. The score and signature requests return nothing
    // themselves, so their results depend on this.
    GameCenterSetReceiver(kGameServicesReceiver);
}

bool GameServicesManager::IsAuthenticated()
{
    VororEngine::SocialPlatforms::LocalUser* user = LocalUserOf();
    return user && user->get_authenticated();
}

// Both outputs are cleared first, so a false result leaves them null. On success the id is not
// empty, and a missing name becomes an empty string.
bool GameServicesManager::LocalPlayer(String*& id, String*& name)
{
    VororEngine::SocialPlatforms::LocalUser* user = LocalUserOf();
    id = name = nullptr;
    if (!user || !user->get_authenticated() || WebApiClient::IsEmptyText(user->get_id())) return false;
    id = user->get_id();
    name = user->get_userName() ? user->get_userName() : ScriptRuntime::NewString("");
    return true;
}

void GameServicesManager::ShowLeaderboardUI()
{
    if (IsAuthenticated()) VororEngine::Social::ShowLeaderboardUI();
}

int32_t GameServicesManager::GetBestScore() { return Prefs::GetInt(kBestScoreKey, 0); }
void GameServicesManager::SetBestScore(int32_t score) { Prefs::SetInt(kBestScoreKey, score); }
void GameServicesManager::ClearBestScore() { Prefs::Delete(kBestScoreKey); }

// The score is stored as the best without a comparison, so the caller must compare first, as
// OnLoadMyScoreSuccess does.
void GameServicesManager::ReportScore(int32_t score, DelegateObject* completion)
{
    SetBestScore(score);
    if (WebApiClient* client = ServerBoard(this))
    {
        // Kept until OnServerScorePosted or OnServerScoreFailed answers it; the platform path
        // below hands the completion over directly instead.
        scoreCompletion = completion;
        client->PostScore(LeaderboardIdText(), score, BoundCallback("System.Action`1[System.Int32]", this, "OnServerScorePosted", 1),
                          BoundCallback("ApiErrorCallback", this, "OnServerScoreFailed", 2));
        return;
    }
    VororEngine::Social::ReportScore(score, LeaderboardIdText(), completion);
}

// Works through s_Instance, and falls back to the bridge when there is no manager or no signed-in
// web client. One row is enough, because the answer's own-score part is what gets read.
void GameServicesManager::LoadMyScore()
{
    GameServicesManager* m = s_Instance;
    if (WebApiClient* client = Alive(m) ? ServerBoard(m) : nullptr) return FetchFromServer(m, client, 1, 1, kAllTime, "OnServerMyScore", "OnServerMyScoreFailed");
    GameCenterLoadMyScore(LeaderboardId().c_str());
}

// Starts the paging again; LoadLeaderboardNextPage and ReloadLeaderboardPage go on from the index
// set here.
void GameServicesManager::LoadLeaderboardFirstPage(int32_t playerScope, int32_t timeScope, DelegateObject* callback)
{
    leaderboardCallback = callback;
    pageIndex = 0;
    LoadPage(this, playerScope, timeScope);
}

void GameServicesManager::LoadLeaderboardNextPage(int32_t playerScope, int32_t timeScope, DelegateObject* callback)
{
    leaderboardCallback = callback;
    // Moved before the request and left there if it fails, so ReloadLeaderboardPage then retries
    // the page that failed.
    ++pageIndex;
    LoadPage(this, playerScope, timeScope);
}

// Asks for the current page again, for example after a failure or with another scope.
void GameServicesManager::ReloadLeaderboardPage(int32_t playerScope, int32_t timeScope, DelegateObject* callback)
{
    leaderboardCallback = callback;
    LoadPage(this, playerScope, timeScope);
}

// Uses a callback field of its own, so the player's row can be loaded while a page request is
// still waiting.
void GameServicesManager::LoadUserLeaderboard(int32_t playerScope, int32_t timeScope, DelegateObject* callback)
{
    userLeaderboardCallback = callback;
    if (WebApiClient* client = ServerBoard(this)) return FetchFromServer(this, client, 1, 1, timeScope, "OnServerUserRow", "OnServerUserRowFailed");
    GameCenterLoadUserLeaderboard(LeaderboardId().c_str(), playerScope, timeScope);
}

// One button for both directions: signed in, it signs out and answers false at once; signed out,
// it starts a sign-in whose result reaches the callback later through TellSignInEnded.
void GameServicesManager::ToggleSignIn(DelegateObject* callback)
{
    if (PopupHost* host = HostOf(this))
        if (Alive(host->statusManager)) CallIfPresent(host->statusManager, "set_SkipNextAdBreak", true);
    // Stored before either branch, since both end in an answer through this field.
    signInCallback = callback;
    // The press does what the button says: it reads the same state.
    if (IsSignedIn())
    {
        SignOut();
        // The person's sign-out is the player's too: the next sign-in asks who signs in.
        ForgetPlayer();
        TellSignInEnded(false);
        return;
    }
    // Marks a sign-in the person asked for; AfterAuthentication reads it to decide whether missing
    // web services deserve a message.
    signInAsked = true;
    // The platform already knows the player, so only the web services' part is left to do.
    if (IsAuthenticated())
    {
        AfterAuthentication();
        return;
    }
    CloseCurrentToast();
    // The sign-in sheet, when it asks, is what the person waits on.
    if (!GameCenterNeedsPlayerSignIn()) ShowToast(this, kConnectingKey);
    Authenticate(BoundCallback(kFlagCallback, this, "OnAuthenticated", 1));
}

// The local user is read again after the bridge's sign-out, so that IsAuthenticated reflects the
// change and not the former player.
void GameServicesManager::ForgetPlayer()
{
    GameCenterPlayerSignOut();
    if (LocalUserOf()) VororEngine::SocialPlatforms::GameCenter::GameCenterPlatform::PopulateLocalUser();
}

// Lets a request that needs the web services sign in before it runs. True means the named method
// will get the outcome as one bool and the caller must stop here; false means there is nothing to
// wait for, because there is no manager, no web service is named, or the person is signed in
// already.
bool GameServicesManager::SignInFirst(ScriptRuntime::Object* target, const char* method)
{
    GameServicesManager* services = s_Instance;
    if (!Alive(services) || !services->ServicesNamed() || services->IsSignedIn()) return false;
    Log("game services: signing in first");
    services->signInOnTheWay = true;
    // A sign-in already running (the one kept from the last run, taken up at
    // launch) is waited for: a second would end the first's session, and a
    // request sent with the first's token would be refused.
    if (services->signingIn)
    {
        // Joining the running sign-in makes it one the person asked for, and its outcome goes to
        // this caller.
        services->signInAsked = true;
        services->signInCallback = BoundCallback(kFlagCallback, target, method, 1);
        return true;
    }
    services->ToggleSignIn(BoundCallback(kFlagCallback, target, method, 1));
    return true;
}

void GameServicesManager::LaterButton()
{
    if (Alive(appManager)) static_cast<AppManager*>(appManager)->oneShotPrompt = false;
}

// Accepts null: the choice is then stored without a manager to update. Saving at once keeps it if
// the app is ended soon after.
void GameServicesManager::KeepSignIn(GameServicesManager* services)
{
    if (services)
    {
        services->signingIn = services->signInAsked = false;
        services->signedIn = true;
    }
    Prefs::SetInt(kSignedInKey, 1);
    Prefs::Save();
}

// Ends the app's side of the sign-in, the best score included, as that belonged to the person
// leaving. The platform's player stays signed in; ToggleSignIn calls ForgetPlayer for that.
void GameServicesManager::SignOut()
{
    signedIn = false;
    Prefs::SetInt(kSignedInKey, 0);
    Prefs::Save();
    ClearBestScore();
    CallIfPresent(appManager, "SignOutOfServer");
    CallIfPresent(appManager, "ResetAfterSignOut");
}

void GameServicesManager::Authenticate(DelegateObject* completion)
{
    Log("game services: authenticate");
    // Set before the platform is asked, so that SignInFirst joins this sign-in and does not start
    // a second one.
    if (GameServicesManager* m = s_Instance; Alive(m)) m->signingIn = true;
    if (GameServicesManager* m = s_Instance; Alive(m) && GameCenterNeedsPlayerSignIn()) return m->ShowPlayerSignInSheet(completion);
    if (VororEngine::SocialPlatforms::LocalUser* user = LocalUserOf()) user->Authenticate(completion);
}

// With a sheet already open, just the completion is replaced. If no sheet can be made, the sign-in
// ends as if the person had cancelled.
void GameServicesManager::ShowPlayerSignInSheet(DelegateObject* completion)
{
    CloseCurrentToast();
    // Has to be stored before the sheet is made: OnPlayerSignInSheetClosed reports an end only
    // while a completion is waiting.
    sheetCompletion = completion;
    if (Alive(signInSheet)) return;
    PopupHost* host = HostOf(this);
    PopupSpawner* spawner = host ? host->GetFactory() : nullptr;
    PopupBase* sheet = spawner && Alive(signInSheetPrefab) ? spawner->CreateFrom(signInSheetPrefab, ScriptRuntime::NewString("")) : nullptr;
    signInSheet = Alive(sheet) ? ScriptRuntime::As(sheet, AppClassNamed("PlayerSignInSheet")) : nullptr;
    if (signInSheet) return;
    Log("game services: there is no sign-in sheet to ask who signs in");
    // Null passes the check for a foreign sheet, so this runs the same path as a Cancel and
    // whoever waits is answered.
    OnPlayerSignInSheetClosed(nullptr);
}

// Returns the bridge's verdict without signing in. The local copy of the passphrase is overwritten
// as soon as the bridge has returned.
int32_t GameServicesManager::CheckPlayerSignIn(String* name, String* passphrase)
{
    std::string pass = Utf8(passphrase);
    const int32_t problem = GameCenterCheckPlayerSignIn(Utf8(name).c_str(), pass.c_str());
    std::fill(pass.begin(), pass.end(), '\0');
    return problem;
}

void GameServicesManager::SignInAsPlayer(String* name, String* passphrase)
{
    // The bridge takes its own copy; this one is wiped at once (never logged).
    std::string pass = Utf8(passphrase);
    GameCenterPlayerSignIn(Utf8(name).c_str(), pass.c_str());
    std::fill(pass.begin(), pass.end(), '\0');
}

// An empty error means success. After a failure the sheet is told and the completion stays stored,
// so the person can try again in the same sheet.
void GameServicesManager::OnPlayerSignInDone(String* error)
{
    const bool signedInNow = WebApiClient::IsEmptyText(error);
    if (!signedInNow) Log("game services: the player's sign-in failed: " + Utf8(error));
    // Taken before the sheet closes: its close would take it as a Cancel.
    DelegateObject* completion = signedInNow ? sheetCompletion : nullptr;
    if (signedInNow) sheetCompletion = nullptr;
    if (auto* sheet = static_cast<PlayerSignInSheet*>(Alive(signInSheet) ? signInSheet : nullptr)) sheet->Answered(error);
    if (!signedInNow) return;
    // Asks the local user directly, as the player has just signed in; Authenticate would look
    // again at whether the sheet is needed.
    if (VororEngine::SocialPlatforms::LocalUser* user = LocalUserOf()) user->Authenticate(completion);
}

void GameServicesManager::OnPlayerSignInSheetClosed(ScriptRuntime::Object* sheet)
{
    // A late close from an older sheet must not end the sign-in that the current one is serving.
    if (sheet && sheet != signInSheet) return;
    signInSheet = nullptr;
    // After a successful sign-in the completion has already been taken, so this close reports
    // nothing.
    if (!sheetCompletion) return;
    // Closed before a sign-in: nobody signs in, nothing is said.
    sheetCompletion = nullptr;
    signInPending = false;
    signInAsked = signInOnTheWay = false;
    TellSignInEnded(false);
}

// Stricter than IsAuthenticated: the user must also have an id that is not empty.
bool GameServicesManager::QueryState()
{
    VororEngine::SocialPlatforms::LocalUser* user = LocalUserOf();
    return user && user->get_authenticated() && !WebApiClient::IsEmptyText(user->get_id());
}

// Web services count as configured when a client exists and has an account address; whether anyone
// is signed in to them is left to IsSignedIn.
bool GameServicesManager::ServicesNamed()
{
    WebApiClient* client = WebClientOf(this);
    return client && !WebApiClient::IsEmptyText(client->accountAddress);
}

// Without web services the person's own sign-in is what the app keeps
// (signedIn, stored), with the local player's (which Sign out ends too).
bool GameServicesManager::IsSignedIn()
{
    // The client cannot be null here, since ServicesNamed has just found it. With web services
    // named, their sign-in alone decides.
    if (ServicesNamed()) return WebClientOf(this)->IsSignedIn();
    return signedIn && IsAuthenticated();
}

bool GameServicesManager::SignedInNow() { return Alive(s_Instance) && s_Instance->IsSignedIn(); }

// A missing popup host raises a null reference here, unlike in ShowMessage and ShowToast, which
// skip their popup.
void GameServicesManager::ShowSignInDialog()
{
    PopupHost* host = HostOf(this);
    if (!host) ScriptRuntime::ThrowNullReference();
    // Later first, as in every two-choice question, and it starts there: a
    // Return meant for what the person was doing keeps them at it.
    DialogPopup* offer = host->ShowDialog(ScriptRuntime::NewString(""), Localized(kSignInOfferTitleKey), Localized(kSignInOfferKey),
                                          Localized(kSignInOfferLaterKey), Localized(kSignInOfferAcceptKey),
                                          BoundCallback(kTextCallback, this, "OnSignInOfferDeclined", 1),
                                          BoundCallback(kTextCallback, this, "OnSignInOfferAccepted", 1), true, true, nullptr);
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus) && Alive(offer)) focus->FrameChoice(offer->get_gameObject());
}

// Later is an answer too: the one-shot prompt is switched off and whoever waits on the sign-in
// gets false.
void GameServicesManager::OnSignInOfferDeclined(String*)
{
    LaterButton();
    TellSignInEnded(false);
}

// The parameter hides the field of the same name, so signedIn itself does not change here;
// KeepSignIn and SignOut do that.
void GameServicesManager::TellSignInEnded(bool signedIn)
{
    // Cleared before the answer, because the callback may start a new sign-in at once.
    signingIn = false;
    Answer(signInCallback, signedIn);
}

void GameServicesManager::OnAuthenticated(bool success)
{
    signInPending = false;
    // A reported failure counts only when the local user is not authenticated either; otherwise
    // the sign-in goes on as a success.
    if (!success && !IsAuthenticated())
    {
        signInAsked = false;
        TellSignInEnded(false);
        // This host has no ping of its own: the reachability monitor's answer stands for it.
        CloseCurrentToast();
        ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
        // Online, the fault is put down to the sign-in and the one-shot prompt is switched off.
        // Offline, or with no monitor, the message says the services cannot be reached and the
        // prompt stays as it was.
        if (monitor && monitor->IsOnline())
        {
            LaterButton();
            ShowMessage(this, kSignInFailedTitleKey, kSignInFailedKey);
        }
        else
        {
            ShowMessage(this, kNotReachableTitleKey, kNotReachableKey);
        }
        return;
    }
    CloseCurrentToast();
    VororEngine::SocialPlatforms::LocalUser* user = LocalUserOf();
    String* id = user ? user->get_id() : nullptr;
    // Another player on this device: the best score was theirs.
    if (signedIn && !WebApiClient::IsEmptyText(lastPlayerId) && Utf8(lastPlayerId) != Utf8(id)) ClearBestScore();
    // Replaced after the comparison above, which needs the former player's id. If "A1" was stored
    // and "B2" signs in while signedIn is set, the best score is cleared and "B2" is kept for next
    // time.
    lastPlayerId = id ? id : ScriptRuntime::NewString("");
    AfterAuthentication();
}

// The result reaches just the log; the player comparison and the failure messages of
// OnAuthenticated are not part of this path.
void GameServicesManager::OnAuthenticatedShort(bool success)
{
    Log(std::string("game services: authenticated ") + (success ? "true" : "false"));
    AfterAuthentication();
}

// The second half of a sign-in, once the platform knows the player. Without web services it ends
// here as a success; with them it goes on in generateIdentityVerificationSignatureCallback.
void GameServicesManager::AfterAuthentication()
{
    LoadMyScore();
    CloseCurrentToast();
    // With no web services named the local player's sign-in is the whole of
    // it; a person who asked for it is told the services are not there.
    if (!ServicesNamed())
    {
        // Copied first, because KeepSignIn clears signInAsked.
        const bool asked = signInAsked;
        KeepSignIn(this);
        TellSignInEnded(true);
        if (asked) ShowMessage(this, kNotReachableTitleKey, kNotReachableKey);
        return;
    }
    // Stays up while the signature is being made; the signature's answer closes it.
    ShowToast(this, kSigningInKey);
    GameCenterGenerateIdentitySignature();
}

// The same words as the failure message for unreachable services, but the caller learns when the
// person closes it.
void GameServicesManager::ShowNotice(ScriptRuntime::DelegateObject* onClose)
{
    if (PopupHost* host = HostOf(this))
        host->ShowMessage(ScriptRuntime::NewString(""), Localized(kNotReachableTitleKey), Localized(kNotReachableKey), onClose);
}

// The reference is dropped whether or not a toast was still there, so calling this again does
// nothing.
void GameServicesManager::CloseCurrentToast()
{
    // The toast closes through the screens' default cue; it has no such method of its own.
    if (Alive(s_CurrentToast))
        if (auto* toast = static_cast<PopupBase*>(ScriptRuntime::As(s_CurrentToast, AppClassNamed("PopupBase")))) UiScreen::InvokeDefaultCue(toast);
    s_CurrentToast = nullptr;
}

// Takes the score as displayed text, strips the grouping marks and raises the stored best if the
// loaded score is higher.
void GameServicesManager::OnLoadMyScoreSuccess(String* text)
{
    std::string digits;
    const std::string shown = Utf8(text);
    const std::string separator = kScoreGroupSeparator;
    // The separator is matched as a whole string, as it may take more than one byte. Were it a
    // comma, "12,345" would become "12345".
    for (size_t i = 0; i < shown.size();)
        if (shown.compare(i, separator.size(), separator) == 0)
            i += separator.size();
        else
            digits += shown[i++];
    // Text that still is no 32-bit number raises here, before the stored best is touched.
    const int32_t score = ParseInt32OrRaise(digits);
    // With 300 stored and 450 loaded, 450 is reported and stored; with 500 stored nothing changes.
    if (GetBestScore() < score)
    {
        ReportScore(score, nullptr);
        SetBestScore(score);
        Prefs::Save();
    }
}

// The stored best becomes 0, which GetBestScore also gives when no score is stored.
void GameServicesManager::OnLoadMyScoreFailed(String*) { SetBestScore(0); }

// The JSON is passed on unread; taking it apart is up to the callback.
void GameServicesManager::OnLeaderBoardDataLoadedSuccess(String* json) { Answer(leaderboardCallback, json); }
void GameServicesManager::OnLoadUserLeaderboardSuccess(String* json) { Answer(userLeaderboardCallback, json); }

// Failures travel through the same callback as the data, so the prefix is what tells the receiver
// an error from JSON.
void GameServicesManager::OnLeaderBoardDataLoadedFailed(String* text)
{
    if (leaderboardCallback) Answer(leaderboardCallback, Text(kLeaderboardErrorPrefix + Utf8(text)));
}

// Tells a leaderboard without scores from a real failure by comparing the whole error text. It
// must stay equal to what OnLeaderBoardDataLoadedFailed builds from kNoLeaderboardScore.
bool GameServicesManager::IsEmptyBoard(String* reply)
{
    return reply && Utf8(reply) == std::string(kLeaderboardErrorPrefix) + kNoLeaderboardScore;
}

void GameServicesManager::OnLoadUserLeaderboardFailed(String* text)
{
    if (userLeaderboardCallback) Answer(userLeaderboardCallback, Text(kLeaderboardErrorPrefix + Utf8(text)));
}

// Checks the platform's identity proof and hands it to the app manager for the web sign-in. An
// unreadable answer or a missing key ends in FailIdentity, and no partial identity is sent.
void GameServicesManager::generateIdentityVerificationSignatureCallback(String* json)
{
    CloseCurrentToast();
    JsonKit::Value parsed;
    std::string error;
    if (!JsonKit::Parse(Utf8(json), parsed, &error) || parsed.kind != JsonKit::Kind::Object)
    {
        Log("game services: identity answer unreadable: " + error);
        FailIdentity(this);
        return;
    }
    // Filled in the order of kIdentityKeys, which is also the order of the arguments below; a
    // change to one needs the same change to the other.
    String* values[7] = {};
    for (int i = 0; i < 7; ++i)
    {
        const JsonKit::Value* v = parsed.Find(kIdentityKeys[i]);
        if (!v)
        {
            Log(kIdentityFailureText);
            FailIdentity(this);
            return;
        }
        // Values that are not JSON strings are turned into text as well, since the receiving
        // method takes text throughout.
        values[i] = Text(JsonKit::TextForm(*v));
    }
    // Seven values and the service text make eight arguments, and CallIfPresent finds the method
    // by that count.
    CallIfPresent(appManager, "SignInWithGameCenter", values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                  Text(kIdentityServiceText));
}

// Unlike a failed sign-in at the platform, this also withdraws the stored sign-in, so the next
// launch does not start as signed in.
void GameServicesManager::OnAuthenticateError(String*)
{
    CloseCurrentToast();
    ShowMessage(this, kAuthErrorTitleKey, kAuthErrorKey);
    SignOut();
}

void GameServicesManager::OnNativeContactError(String* text)
{
    if (Alive(appManager)) static_cast<AppManager*>(appManager)->ShowErrorMessage(false, text);
}

// ---- the web service's answers ------------------------------------------------------------

void GameServicesManager::OnServerPage(ScriptRuntime::Object* board)
{
    ScoreBoardResult* result = BoardOf(board);
    if (NoRows(result->rows)) return OnLeaderBoardDataLoadedFailed(Text(kNoLeaderboardScore));
    OnLeaderBoardDataLoadedSuccess(result->rows);
}

// Passes on just the player's own row; without one the board counts as empty.
void GameServicesManager::OnServerOwnPage(ScriptRuntime::Object* board)
{
    ScoreBoardResult* result = BoardOf(board);
    if (!result->mine) return OnLeaderBoardDataLoadedFailed(Text(kNoLeaderboardScore));
    OnLeaderBoardDataLoadedSuccess(result->mine);
}

// The error code is dropped, since the shared failure handler takes text alone.
void GameServicesManager::OnServerPageFailed(int32_t, String* text) { OnLeaderBoardDataLoadedFailed(text); }

// The row goes to the separate callback of LoadUserLeaderboard, so a waiting page request is not
// answered by mistake.
void GameServicesManager::OnServerUserRow(ScriptRuntime::Object* board)
{
    ScoreBoardResult* result = BoardOf(board);
    if (!result->mine) return OnLoadUserLeaderboardFailed(Text(kNoLocalPlayerScore));
    OnLoadUserLeaderboardSuccess(result->mine);
}

void GameServicesManager::OnServerUserRowFailed(int32_t, String* text) { OnLoadUserLeaderboardFailed(text); }

// The own-score part is a JSON list and its first row holds the score: [{"score":450}] gives
// "450", which then takes the same path as a score from the platform. A null, unreadable or empty
// list, or a row without a score, counts as no score.
void GameServicesManager::OnServerMyScore(ScriptRuntime::Object* board)
{
    ScoreBoardResult* result = BoardOf(board);
    JsonKit::Value rows;
    const JsonKit::Value* score = nullptr;
    if (result->mine && JsonKit::Parse(Utf8(result->mine), rows) && rows.kind == JsonKit::Kind::Array && !rows.items.empty())
        score = rows.items[0].Find("score");
    if (!score) return OnLoadMyScoreFailed(Text(kNoLocalPlayerScore));
    OnLoadMyScoreSuccess(Text(JsonKit::TextForm(*score)));
}

void GameServicesManager::OnServerMyScoreFailed(int32_t, String* text) { OnLoadMyScoreFailed(text); }

void GameServicesManager::OnServerScorePosted(int32_t)
{
    // Taken out of the field before the call, because the completion may report another score and
    // store a new one.
    DelegateObject* completion = scoreCompletion;
    scoreCompletion = nullptr;
    if (completion) ScriptRuntime::CallDelegate<void>(completion, true);
}

// The completion gets false, but the best score that ReportScore stored before posting is kept.
void GameServicesManager::OnServerScoreFailed(int32_t, String* text)
{
    Log("game services: the score was not posted: " + Utf8(text));
    DelegateObject* completion = scoreCompletion;
    scoreCompletion = nullptr;
    if (completion) ScriptRuntime::CallDelegate<void>(completion, false);
}

// Fills the row from one decoded JSON object. All four keys are required: a missing one, or a null
// row, raises KeyNotFoundException naming the key.
void LeaderboardRow::ConstructFrom(ScriptRuntime::DictionaryObject* row)
{
    String** slots[4] = {&playerId, &playerName, &rank, &score};
    const char* keys[4] = {"playerID", "playerName", "rank", "score"};
    for (int i = 0; i < 4; ++i)
    {
        String* key = ScriptRuntime::NewString(keys[i]);
        // The dictionary takes the address of the key and returns the address of the stored value,
        // hence the extra dereference when it is read below.
        void* found = row ? ScriptRuntime::DictionaryFind(row, &key) : nullptr;
        if (!found) ScriptRuntime::ThrowSystemException("Collections.Generic.KeyNotFoundException", keys[i]);
        *slots[i] = Text(JsonKit::TextForm(JsonValueOf(*static_cast<ScriptRuntime::Object**>(found))));
    }
}

// The rank is kept as text and parsed on demand; text that is no number gives 0.
int32_t LeaderboardRow::get_Rank()
{
    int32_t value = 0;
    return ParseInt32Text(Utf8(rank), value) ? value : 0;
}

// Parsed as 64 bits, so scores beyond the 32-bit range can still be shown; unreadable text gives
// 0.
int64_t LeaderboardRow::get_Score()
{
    int64_t value = 0;
    return ParseInt64Text(Utf8(score), value) ? value : 0;
}

String* LeaderboardRow::ToString()
{
    return Text("LeaderboardRow " + Utf8(playerId) + " " + Utf8(playerName) + " " + Utf8(rank) + " " + Utf8(score));
}

void DefineGameServicesManager(ScriptRuntime::ModuleBuilder& m)
{
    using G = GameServicesManager;
    // The strings are the names that BoundCallback, CallNamed and the engine search for, so a
    // handler must be listed here under the name used at the call. ParamType belongs to the method
    // just above it and counts parameters from 0, giving the exact delegate type that a plain
    // delegate pointer does not carry.
    m.DefineClass<G>(kAppNamespace, "GameServicesManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("popupHost", &G::popupHost)
        .Field("appManager", &G::appManager)
        .Field("webClient", &G::webClient)
        .Field("leaderboardCallback", &G::leaderboardCallback, kTextCallback, ScriptRuntime::kFieldPrivate)
        .Field("userLeaderboardCallback", &G::userLeaderboardCallback, kTextCallback, ScriptRuntime::kFieldPrivate)
        .Field("signInCallback", &G::signInCallback, kFlagCallback, ScriptRuntime::kFieldPrivate)
        .Field("scoreCompletion", &G::scoreCompletion, kFlagCallback, ScriptRuntime::kFieldPrivate)
        .Field("signingIn", &G::signingIn, ScriptRuntime::kFieldPrivate)
        .Field("signedIn", &G::signedIn, ScriptRuntime::kFieldPrivate)
        .Field("signedInAtStart", &G::signedInAtStart, ScriptRuntime::kFieldPrivate)
        .Field("launchFlag", &G::launchFlag)
        .Field("autoSignIn", &G::autoSignIn)
        .Field("signInPending", &G::signInPending)
        .Field("signInAsked", &G::signInAsked, ScriptRuntime::kFieldPrivate)
        .Field("signInOnTheWay", &G::signInOnTheWay, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("saveOfferMade", &G::saveOfferMade, ScriptRuntime::kFieldPrivate)
        .Field("lastPlayerId", &G::lastPlayerId, ScriptRuntime::kFieldPrivate)
        .Field("signInSheetPrefab", &G::signInSheetPrefab, "PlayerSignInSheet")
        .Field("signInSheet", &G::signInSheet, "PlayerSignInSheet", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("sheetCompletion", &G::sheetCompletion, kFlagCallback, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&G::ShowPlayerSignInSheet>("ShowPlayerSignInSheet", {"completion"})
        .ParamType(0, kFlagCallback)
        .Method<&G::CheckPlayerSignIn>("CheckPlayerSignIn", {"name", "passphrase"})
        .Method<&G::SignInAsPlayer>("SignInAsPlayer", {"name", "passphrase"})
        .Method<&G::OnPlayerSignInSheetClosed>("OnPlayerSignInSheetClosed", {"sheet"})
        .Method<&G::OnPlayerSignInDone>("OnPlayerSignInDone", {"text"})
        .Method<&G::QueryState>("QueryState")
        .Method<&G::ServicesNamed>("ServicesNamed")
        .Method<&G::IsSignedIn>("IsSignedIn")
        .Method<&G::SignedInNow>("SignedInNow")
        .Method<&G::ShowSignInDialog>("ShowSignInDialog")
        .Method<&G::OnSignInOfferAccepted>("OnSignInOfferAccepted", {"text"})
        .Method<&G::OnSignInOfferDeclined>("OnSignInOfferDeclined", {"text"})
        .Method<&G::TellSignInEnded>("TellSignInEnded", {"signedIn"})
        .Method<&G::LoadScores>("LoadScores", {"playerScope", "timeScope", "callback"})
        .ParamType(2, kTextCallback)
        .Field("pageIndex", &G::pageIndex, ScriptRuntime::kFieldPrivate)
        .Field("pageSize", &G::pageSize, ScriptRuntime::kFieldPrivate)
        .StaticField("s_Instance", &G::s_Instance, "GameServicesManager")
        .StaticField("s_CurrentToast", &G::s_CurrentToast)
        .Method<&G::Constructor>(".ctor")
        .Method<&G::Awake>("Awake")
        .Method<&G::Start>("Start")
        .Method<&G::get_Instance>("get_Instance")
        .Method<&G::set_Instance>("set_Instance", {"value"})
        .Method<&G::IsAuthenticated>("IsAuthenticated")
        .Method<&G::ShowLeaderboardUI>("ShowLeaderboardUI")
        .Method<&G::GetBestScore>("GetBestScore")
        .Method<&G::SetBestScore>("SetBestScore", {"score"})
        .Method<&G::ClearBestScore>("ClearBestScore")
        .Method<&G::ReportScore>("ReportScore", {"score", "completion"})
        .ParamType(1, "System.Action`1[System.Boolean]")
        .Method<&G::LoadMyScore>("LoadMyScore")
        .Method<&G::LoadLeaderboardFirstPage>("LoadLeaderboardFirstPage", {"playerScope", "timeScope", "callback"})
        .ParamType(2, kTextCallback)
        .Method<&G::LoadLeaderboardNextPage>("LoadLeaderboardNextPage", {"playerScope", "timeScope", "callback"})
        .ParamType(2, kTextCallback)
        .Method<&G::ReloadLeaderboardPage>("ReloadLeaderboardPage", {"playerScope", "timeScope", "callback"})
        .ParamType(2, kTextCallback)
        .Method<&G::LoadUserLeaderboard>("LoadUserLeaderboard", {"playerScope", "timeScope", "callback"})
        .ParamType(2, kTextCallback)
        .Method<&G::ToggleSignIn>("ToggleSignIn", {"callback"})
        .ParamType(0, kFlagCallback)
        .Method<&G::SignInButton>("SignInButton")
        .Method<&G::LaterButton>("LaterButton")
        .Method<&G::SignOut>("SignOut")
        .Method<&G::Authenticate>("Authenticate", {"completion"})
        .ParamType(0, kFlagCallback)
        .Method<&G::OnAuthenticated>("OnAuthenticated", {"success"})
        .Method<&G::OnAuthenticatedShort>("OnAuthenticatedShort", {"success"})
        .Method<&G::AfterAuthentication>("AfterAuthentication")
        .Method<&G::CloseCurrentToast>("CloseCurrentToast")
        .Method<&G::ShowNotice>("ShowNotice", {"onClose"})
        .ParamType(0, "System.Action`1[System.String]")
        .Method<&G::OnLoadMyScoreSuccess>("OnLoadMyScoreSuccess", {"text"})
        .Method<&G::OnLoadMyScoreFailed>("OnLoadMyScoreFailed", {"text"})
        .Method<&G::OnLeaderBoardDataLoadedSuccess>("OnLeaderBoardDataLoadedSuccess", {"json"})
        .Method<&G::OnLeaderBoardDataLoadedFailed>("OnLeaderBoardDataLoadedFailed", {"text"})
        .Method<&G::OnLoadUserLeaderboardSuccess>("OnLoadUserLeaderboardSuccess", {"json"})
        .Method<&G::OnLoadUserLeaderboardFailed>("OnLoadUserLeaderboardFailed", {"text"})
        .Method<&G::generateIdentityVerificationSignatureCallback>("generateIdentityVerificationSignatureCallback", {"json"})
        .Method<&G::OnAuthenticateError>("OnAuthenticateError", {"text"})
        .Method<&G::OnNativeContactError>("OnNativeContactError", {"text"})
        .Method<&G::OnServerPage>("OnServerPage", {"board"})
        .Method<&G::OnServerOwnPage>("OnServerOwnPage", {"board"})
        .Method<&G::OnServerPageFailed>("OnServerPageFailed", {"code", "text"})
        .Method<&G::OnServerUserRow>("OnServerUserRow", {"board"})
        .Method<&G::OnServerUserRowFailed>("OnServerUserRowFailed", {"code", "text"})
        .Method<&G::OnServerMyScore>("OnServerMyScore", {"board"})
        .Method<&G::OnServerMyScoreFailed>("OnServerMyScoreFailed", {"code", "text"})
        .Method<&G::OnServerScorePosted>("OnServerScorePosted", {"score"})
        .Method<&G::OnServerScoreFailed>("OnServerScoreFailed", {"code", "text"});
    using R = LeaderboardRow;
    // The constructor's parameter is declared as a string-to-object dictionary, because the C++
    // type alone does not name its key and value types.
    m.DefineClass<R>(kAppNamespace, "LeaderboardRow")
        .Field("playerId", &R::playerId)
        .Field("playerName", &R::playerName)
        .Field("rank", &R::rank)
        .Field("score", &R::score)
        .Method<&R::ConstructFrom>(".ctor", {"row"})
        .ParamType(0, "System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&R::get_Rank>("get_Rank")
        .Method<&R::get_Score>("get_Score")
        .Method<&R::get_ScoreText>("get_ScoreText")
        .Method<&R::ToString>("ToString");
}
} // namespace Kavrim
