// AppManager: the app's central script component, reached everywhere
// through AppManager.get_Instance. It holds the scene's service references
// (web API client, popup host, analytics tracker, ad controller, web page
// screen), makes the app services on first use, keeps the app's stored
// flags, decides whether ads are suppressed, applies the user's age to the
// consent and ad flags, and runs the once-per-run update check. Its account
// sign-in, profile sync and cloud save slots live in AppManagerCloud.cpp.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct VororWebRequest;
}
namespace ScriptRuntime
{
template <class T> class ClassBuilder;
}

namespace Kavrim
{
struct WebApiClient;
struct PopupHost;
struct AppServices;
struct PlayerProfile;
struct CloudSlotRecord;
struct TextDownloadHandler;

inline constexpr const char* kCloudAutoSaveKey = "CloudAutoSave";
inline constexpr const char* kAdsOffKey = "AdsOff";
inline constexpr const char* kAdsAllowedKey = "AdsAllowed";
inline constexpr const char* kPromptDoneKey = "PromptDone";
inline constexpr const char* kPromptOptOutKey = "PromptOptOut";
inline constexpr const char* kPendingOfflineSaveKey = "PendingOfflineSave";
inline constexpr const char* kSeenNoticeKey = "SeenNotice";
inline constexpr const char* kLatestNoticeKey = "LatestNotice";
inline constexpr const char* kSeenNoticeDefault = "seen";
inline constexpr const char* kLatestNoticeDefault = "";
inline constexpr const char* kUpdateRequiredKey = "UpdateRequired";
inline constexpr const char* kUpdateLinkKey = "UpdateLink";
inline constexpr const char* kOwnerKeyText = "kavrim";
inline constexpr const char* kMenuSceneName = "Menu";

struct AppManager : VororEngine::ScriptBehaviour
{
    WebApiClient* webClient;
    PopupHost* popupHost;
    ScriptRuntime::Object* tracker;
    ScriptRuntime::Object* pageScreen;
    ScriptRuntime::Object* adController;
    ScriptRuntime::Object* signInPopup;
    ScriptRuntime::Object* profile;
    ScriptRuntime::Object* profileInfo;
    AppServices* services;
    ScriptRuntime::ListObject* cloudSlots;
    bool cloudListAsked; // a refresh of the list is under way
    ScriptRuntime::Array* slotBusy; // bool[3]
    bool cloudAutoSave;
    int32_t targetSlot;
    int32_t userAge;
    bool startScreenDialog;
    bool oneShotPrompt;
    ScriptRuntime::ListObject* countryList;
    ScriptRuntime::String* serverAppName;
    int32_t uploadRetries;
    bool updateCheckRunning;
    bool updateCheckDone;
    ScriptRuntime::String* unusedText;
    // The cloud operation a screen waits on, the delayed upload and its callbacks.
    ScriptRuntime::DelegateObject* onOperationDone;   // Action
    ScriptRuntime::DelegateObject* onOperationFailed; // Action<int>
    ScriptRuntime::DelegateObject* saveCallback;      // Action<bool>
    ScriptRuntime::DelegateObject* placeCallback;     // Action<bool>
    float operationTimer;
    bool operationRunning;
    float uploadDelay;
    bool uploadDelayRunning;
    int32_t failureCode;
    bool downloadsStarted;

    static AppManager* s_Instance;

    void Constructor();
    void Awake() { s_Instance = this; }
    void Start();
    void Update();
    void OnApplicationQuit();

    // Null before any manager woke.
    static AppManager* get_Instance() { return s_Instance; }
    AppServices* get_Services();
    int32_t get_UserAge() { return userAge; }
    void set_UserAge(int32_t age) { userAge = age; }
    bool get_CloudAutoSave() { return cloudAutoSave; }
    void set_CloudAutoSave(bool on) { cloudAutoSave = on; }
    bool IsSignedIn();
    ScriptRuntime::String* GetStoredRecordId();
    int32_t GetAccountLevel();
    ScriptRuntime::String* GetCountryCode();
    bool IsCountryListed();
    ScriptRuntime::String* GetServerAppName();
    ScriptRuntime::String* GetContentName();
    int32_t GetPlatformCode();

    static void SetAdsOffFlag(int32_t value);
    static bool GetAdsAllowedFlag();
    static void SetAdsAllowedFlag(int32_t value);
    static bool GetPromptDoneFlag();
    static void SetPromptDoneFlag(int32_t value);
    static bool GetPromptOptOutFlag();
    static void SetPromptOptOutFlag(int32_t value);
    bool HasPendingOfflineSave();
    static void SetPendingOfflineSave(int32_t value);
    static ScriptRuntime::String* GetSeenNotice();
    static void SetSeenNotice(ScriptRuntime::String* text);
    static ScriptRuntime::String* GetLatestNotice();
    static void SetLatestNotice(ScriptRuntime::String* text);
    static bool HasUnseenNotice();
    static void MarkNoticeSeen(bool skip);

    bool AdsSuppressed();
    // The first launches show no ads: true while 0 <= the launch count < kAdGraceLaunches.
    static constexpr int32_t kAdGraceLaunches = 2;
    bool IsInAdGracePeriod();
    // The menus' names: the game-services sign-in flag, the pending upload
    // (SetPendingOfflineSave) and the cloud-save switch (cloudAutoSave).
    bool GetStoredFlag();
    void SetStoredFlag(int32_t value) { SetPendingOfflineSave(value); }
    bool get_CloudSaveOn() { return cloudAutoSave; }
    void set_CloudSaveOn(bool on);
    bool AdsRemoved() { return IsLevelThree(); }
    bool IsLevelThree();
    bool IsUnderAgeThreshold();
    void SetUserAge(int32_t age);
    void ReportUserAge(int32_t age);
    void ResetAfterSignOut();
    void RequestUpdateCheck(int32_t ignored, int32_t version, int32_t platform);
    // Once at start-up: the notice page's text becomes the latest notice.
    void StartNoticeFetch();
    ScriptRuntime::Object* NoticeFetchRoutine();
    void ShowErrorMessage(bool skip, ScriptRuntime::String* text);
    // Unless skipped: the wait toast goes and the game services' not-reachable notice shows.
    void ShowGameCenterNotice(bool skip);
    // The start-up flow's retry and ad refresh. The app has no start-up flow
    // (its boot and title screens start it): the retry has nothing to run
    // again, and the refresh closes the wait toast only.
    static void RetryStartup() {}
    static void RefreshAdsInMenu();
    // The current language's table of the texts.
    static ScriptRuntime::Object* GetLanguageTable();
    // The popup host's UI root (the game scene's manager) hides its overlay;
    // false when the host has none.
    bool HideRootOverlay();
    // Message closes hand over the popup's text (unused here).
    void OnMessageClosed(ScriptRuntime::String*) {}
    void Unused1() {}
    void Unused2() {}

    // Sign-in and profile (AppManagerCloud.cpp).
    PlayerProfile* get_Profile();
    void ShowWaitToast();
    void CloseWaitToast();
    void SignInWithGameCenter(ScriptRuntime::String* t0, ScriptRuntime::String* t1, ScriptRuntime::String* t2, ScriptRuntime::String* t3,
                              ScriptRuntime::String* t4, ScriptRuntime::String* t5, ScriptRuntime::String* t6, ScriptRuntime::String* unused);
    void OnSignedIn();
    void OnSignInFailed();
    // The failure's message names what went wrong (a text table key).
    void OnSignInFailedSaying(const char* messageKey);
    void OnProfileFetched(ScriptRuntime::String* profileText);
    void CloseSignInPopup();
    void SignOutOfServer();
    void SyncProfile();
    void FlagStartScreenDialog() { startScreenDialog = true; }
    void UploadProfile();
    void OnProfileInfo(ScriptRuntime::Object* record);
    void OnProfileInfoFailed(int32_t code, ScriptRuntime::String* message);
    void OnProfileDownloaded(ScriptRuntime::String* text, ScriptRuntime::String* extra);
    // The download is refused (and the file kept) when the address could
    // carry a local file or plain traffic to another host, or when the answer
    // is larger than `maxBytes`.
    void DownloadToFile(ScriptRuntime::String* path, ScriptRuntime::String* address, ScriptRuntime::DelegateObject* callback,
                        ScriptRuntime::String* extra, int32_t maxBytes);
    static void WriteTextFile(ScriptRuntime::String* path, ScriptRuntime::String* text);
    static ScriptRuntime::String* ReadTextFileIfExists(ScriptRuntime::String* path);
    // The request handlers (delegate shapes of the web API client).
    void OnSignInAnswer(ScriptRuntime::Object*) { OnSignedIn(); }
    void OnSignInError(int32_t code, ScriptRuntime::String*);
    void OnUploadLost(ScriptRuntime::String* reason);
    // What became of the account's copy of the save just reported, as one
    // text: made, or not and why; null when the person is not signed in.
    // Whoever tells the person of the save takes it into that message; a
    // copy not made and untaken is told alone.
    static ScriptRuntime::String* TakeCloudNote();
    void OnProfileAnswer(ScriptRuntime::Object* text);
    void OnRequestFailedLogged(int32_t code, ScriptRuntime::String* message);
    void OnAnswerIgnored(ScriptRuntime::Object*) {}
    void OnSlotListFailed(int32_t code, ScriptRuntime::String* message);
    void OnSignInMessageClosedFirst(ScriptRuntime::String*) {}
    void OnSignInMessageClosedPrompt(ScriptRuntime::String*);
    void OnSignInMessageClosedLast(ScriptRuntime::String*) { CloseWaitToast(); }

    // Cloud save slots.
    void BeginOperation(ScriptRuntime::DelegateObject* done, ScriptRuntime::DelegateObject* failed, float seconds);
    void FailOperation(int32_t code);
    void CompleteOperation();
    bool IsAnySlotBusy();
    void ClearSlotBusy(bool skip);
    ScriptRuntime::ListObject* get_CloudSlots() { return cloudSlots; }
    CloudSlotRecord* GetCloudSlot(int32_t position);
    // Signed in, and a cloud slot of the account holds a save (maybe only there).
    bool HasCloudSave();
    ScriptRuntime::String* GetCloudSlotId(int32_t position);
    void SyncCloudSlots();
    // The cloud slot list asked again (a slot screen opens): slots saved on
    // another machine since come down as a sign-in's do.
    void RefreshCloudSlots();
    void OnCloudSlotsListedAgain(ScriptRuntime::Object* list);
    void OnCloudSlotsListedAgainFailed(int32_t code, ScriptRuntime::String* message);
    // The slot a save goes to: the first free slot below `count`, else `count`; offline, the temporary slot.
    int32_t ChooseSaveSlot(int32_t count);
    void SaveToFreeSlot(int32_t count, ScriptRuntime::DelegateObject* callback);
    // The running game into the slot; uploaded shortly after when signed in, as a free-slot save is.
    void SaveToSlot(int32_t slot, ScriptRuntime::DelegateObject* callback);
    void UploadTemporarySlot(int32_t position, ScriptRuntime::DelegateObject* callback);
    void UploadSlot(int32_t local, int32_t position, int32_t value, int64_t time, ScriptRuntime::String* label, bool marked);
    // Each slot saved here whose save the cloud has not got (a failed upload, a save made before the list
    // came) goes up, unless the cloud's copy is the newer; no callback hears of these.
    void ResendUnsentSlots();
    void StartUpload(int32_t local, int32_t position, int32_t value, int64_t time, ScriptRuntime::String* label, bool marked, bool resend,
                     bool relisted = false);
    void ChangeLastCloudSlot();
    void ChangeCloudSlot(ScriptRuntime::String* id);
    void OnCloudSlotsListed(ScriptRuntime::Object* list);
    void OnCloudSlotsRefreshed(ScriptRuntime::Object* list);
    void OnCloudSlotsRefreshFailed(int32_t code, ScriptRuntime::String* message);
    void OnCloudSlotDownloaded(ScriptRuntime::String* text, ScriptRuntime::String* slotText);
    void OnCloudSlotPictureDownloaded(ScriptRuntime::String* text, ScriptRuntime::String* slotText);
    // The picture of cloud slot `slot` beside its state; it ends the slot's download.
    void DownloadSlotPicture(int32_t slot, CloudSlotRecord* entry);
    void OnSlotSaved(bool ok);
    // The operation timer and the delayed upload, from Update.
    void AdvanceCloudTimers(float seconds);

    // What the menu screens ask (AppManagerScreens.cpp).
    bool resumeQuestion; // one-shot: the title screen may ask the resume question
    bool HasResumeState();
    static void SetResumeFlag(int32_t value);
    static bool IsAdSwitchOn();
    static bool IsNewVersion();
    static void MarkVersionSeen(bool skip);
    void StartPeriodicCheck();
};

// The stored first-launch flag and the three first-run switches.
struct AppPrefs : ScriptRuntime::Object
{
    static bool IsFirstLaunch();
    static void SetFirstLaunch(int32_t value);
    static void SetRunSwitchA(int32_t value);
    static void SetAdSwitch(int32_t value);
    static void SetRunSwitchC(int32_t value);
};

// One slot upload, kept until its answer.
struct UploadRequest : ScriptRuntime::Object
{
    int32_t localSlot;
    int32_t position;
    int32_t value;
    int64_t time;
    ScriptRuntime::String* label;
    bool marked;
    AppManager* manager;
    bool resend; // a slot sent again at the sign-in: the save in progress, if any, is another's
    bool relisted; // sent again after the account's slots were listed anew
    void OnAnswer(ScriptRuntime::Object* record);
    void OnFailure(int32_t code, ScriptRuntime::String* message);
    void OnRelisted(ScriptRuntime::Object* list);
    void OnRelistFailed(int32_t code, ScriptRuntime::String* message);
};

// The download of one address to a file, run as a coroutine of the manager.
struct DownloadRoutine : ScriptRuntime::IteratorObject
{
    ScriptRuntime::String* path;
    ScriptRuntime::String* address;
    ScriptRuntime::DelegateObject* callback; // Action<string, string>
    ScriptRuntime::String* extra;
    TextDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;
    int32_t maxBytes;
    bool MoveNext();
    void Dispose();
};

// The update check's record: the manager and the check's two handlers.
struct UpdateCheckRequest : ScriptRuntime::Object
{
    AppManager* manager;
    void OnAnswer(ScriptRuntime::Object* result);
    void OnFailure(int32_t code, ScriptRuntime::String* message);
    void OnNumber(int32_t) {}
};

// The notice fetch: waits for a connection in 1-second steps, then asks for
// the notice page once, receiving no more than a notice's bound.
struct NoticeFetch : ScriptRuntime::IteratorObject
{
    AppManager* manager;
    TextDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;
    ScriptRuntime::String* address; // where the notice is asked for, which a failure's line names
    bool MoveNext();
    void Dispose();
};

void DefineAppManager(ScriptRuntime::ModuleBuilder& m);
// The sign-in, profile and cloud-slot members on the manager's class builder, and their records.
void DefineAppManagerCloud(ScriptRuntime::ModuleBuilder& m, ScriptRuntime::Class* manager);
// The menu screens' members on the manager's class builder, and AppPrefs.
void DefineAppManagerScreens(ScriptRuntime::ModuleBuilder& m, ScriptRuntime::ClassBuilder<AppManager>& builder);
} // namespace Kavrim
