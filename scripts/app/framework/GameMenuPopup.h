// GameMenuPopup: the game scene's menu over the running game. It opens the
// save-slot screen once the cloud slots are reconciled, offers the online and
// link-play entries, carries a native ad panel, counts down an online match's
// time limit, shows two first-time hints and reports the current score.
// AdPlacementFlags: the two switches the ad code reads for its banner set-up.
#pragma once

#include <cstdint>

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
struct AdController;
struct EmuDriver;
struct ToastPopup;

inline constexpr const char* kServicesObjectName = "Services";
inline constexpr const char* kButtonGridName = "ButtonGrid";
inline constexpr const char* kCountdownKey = "menu_countdown";
inline constexpr const char* kCountdownLiteral = " {0}";
inline constexpr const char* kMenuCloseLiteral = "#menu-close";
inline constexpr const char* kMenuConfirmLiteral = "#menu-confirm";
inline constexpr const char* kOnlineReason = "online";
inline constexpr const char* kDelayedRefreshMethod = "DelayedRefresh";
inline constexpr const char* kSyncTimeoutTitleKey = "menu_sync_timeout_title";
inline constexpr const char* kSyncTimeoutKey = "menu_sync_timeout";
inline constexpr const char* kSyncFailedTitleKey = "menu_sync_failed_title";
inline constexpr const char* kSyncFailedKey = "menu_sync_failed";
inline constexpr const char* kSyncRetryKey = "menu_sync_retry";
inline constexpr const char* kSyncCloseKey = "menu_sync_close";
// Below this display height the grid is shrunk and moved.
inline constexpr int32_t kCompactHeight = 700;
inline constexpr float kCompactCellScale = 0.8f;
inline constexpr float kCompactGridDrop = 25.0f;
inline constexpr float kMenuHandOverSeconds = 1.0f;
inline constexpr int32_t kFirstHint = 2;
inline constexpr int32_t kSecondHint = 3;

struct AdPlacementFlags : ScriptRuntime::Object
{
    static bool s_First;  // an extra banner set-up; the rectangle slot's option
    static bool s_Second; // the banner slot's option
    static void ClassConstructor();
};

struct GameMenuPopup : PopupBase
{
    ScriptRuntime::Object* analytics;
    AdController* adController;
    PopupHost* popupHost;
    EmuDriver* emulator;
    ScriptRuntime::DelegateObject* onConfirm;      // Action<string>
    ScriptRuntime::DelegateObject* onSaveSlots;    // GameObjectCallback
    ScriptRuntime::DelegateObject* onClosed;       // GameObjectCallback
    ScriptRuntime::DelegateObject* onOnline;       // GameObjectCallback
    ScriptRuntime::DelegateObject* onSecondAction; // GameObjectCallback
    VororEngine::Component* slotsPopupPrefab;
    VororEngine::Component* onlinePopupPrefab;
    bool nativeAdShown;
    VororEngine::GameObject* buttonGrid;
    bool adsAllowed;
    VororEngine::GameObject* singlePlayObject;
    VororEngine::GameObject* singlePlayObject2;
    VororEngine::Object* firstHintTarget;
    VororEngine::GameObject* secondHintTarget;
    VororEngine::GameObject* countdownPanel;
    int64_t elapsedSeconds;
    int32_t limitSeconds;
    int64_t countdownStart;
    ScriptRuntime::String* countdownFormat;
    ToastPopup* syncNotice;
    bool closing;

    void Constructor();
    // Engine messages.
    void InitCountdown();
    void Prepare();
    void UpdateCountdown();
    void RefreshButtons();
    void OnHidden();
    void OnDestroyed();

    void Show(ScriptRuntime::String* options);
    void SetAdsAllowed(bool allowed);
    void RefreshNativeAd();
    void OnNativeAdReloaded(ScriptRuntime::String*);
    void ShowNativeAdIfReady();
    void HideNativeAd();
    void DelayedRefresh() { ShowNativeAdIfReady(); }
    void OnFirstHintClosed();
    void OnHintsDone();

    void OnConfirm();
    void OpenSaveSlots();
    void OnSaveSlotsButton() { OpenSaveSlots(); }
    void CloseAndNotify();
    void CloseQuietly();
    void OnOnlineButton();
    void OnSecondAction();
    void OnOpenOnlinePopup();
    void OnSlotsButton();
    void OnSlotSyncDone();
    void OnSlotSyncFailed(int32_t reason);
    void OnSyncRetry(ScriptRuntime::String*) { OpenSaveSlots(); }
    void OnSyncDismissed(ScriptRuntime::String*) {}
    void OnScoreReported(bool) {}
    void RetryOnline(bool) { OnOnlineButton(); }
    void RetryOnlinePopup() { OnOpenOnlinePopup(); }
    void ClearClosing() { closing = false; }
    static void LogValue(int32_t) {}
    ScriptRuntime::Object* NativeAdLoop();

private:
    void CloseWith(const char* literal, bool notify);
    void ClearClosingLater();
    void Notify(ScriptRuntime::DelegateObject* callback);
};

void DefineGameMenuPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
