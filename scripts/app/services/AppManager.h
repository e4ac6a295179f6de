// AppManager: the app's central script component, reached everywhere
// through AppManager.get_Instance. It holds the scene's service references
// (web API client, popup host, analytics tracker, ad controller, web page
// screen), makes the app services on first use, keeps the app's stored
// flags, decides whether ads are suppressed, applies the user's age to the
// consent and ad flags, and runs the once-per-run update check.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct WebApiClient;
struct PopupHost;
struct AppServices;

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
    ScriptRuntime::Array* slotBusy; // bool[3]
    bool savedCloudAutoSave;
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
    bool AdsRemoved() { return IsLevelThree(); }
    bool IsLevelThree();
    bool IsUnderAgeThreshold();
    void SetUserAge(int32_t age);
    void ReportUserAge(int32_t age);
    void ResetAfterSignOut();
    void RequestUpdateCheck(int32_t ignored, int32_t version, int32_t platform);
    void ShowErrorMessage(bool skip, ScriptRuntime::String* text);
    void OnMessageClosed() {}
    void Unused1() {}
    void Unused2() {}
};

// The update check's record: the manager and the check's two handlers.
struct UpdateCheckRequest : ScriptRuntime::Object
{
    AppManager* manager;
    void OnAnswer(ScriptRuntime::Object* result);
    void OnFailure(int32_t code, ScriptRuntime::String* message);
    void OnNumber(int32_t) {}
};

void DefineAppManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
