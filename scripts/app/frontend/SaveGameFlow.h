// SaveGameFlow: the save-slot screen's save mode. It saves the running game
// into the chosen slot through the app manager once the player is signed in
// to the game services, after asking before an occupied slot is overwritten
// and, when ads are due, after an interstitial. Each state runs once on the
// owner's frame and names the next; dialogs and callbacks move it on.
#pragma once

#include "scripts/app/menus/MenuUtilities.h"

namespace Kavrim
{
struct ToastPopup;

inline constexpr const char* kOverwriteKindPrefix = "#overwrite";
inline constexpr const char* kOverwriteKindSuffix = "#";
inline constexpr const char* kOverwriteTitleKey = "save_overwrite_title";
inline constexpr const char* kOverwriteMessageKey = "save_overwrite_message"; // {0}: the slot as the player counts it
inline constexpr const char* kSaveAcceptKey = "save_accept";
inline constexpr const char* kSaveDeclineKey = "save_decline";
inline constexpr const char* kSaveReplaceKey = "save_replace";
inline constexpr const char* kSaveRetryKey = "save_retry";
inline constexpr const char* kSaveAdTitleKey = "save_ad_title";
inline constexpr const char* kSaveAdMessageKey = "save_ad_message";
inline constexpr const char* kSaveNoConnectionTitleKey = "save_no_connection_title";
inline constexpr const char* kSaveOfflineHereKey = "save_offline_here";
inline constexpr const char* kSaveNoConnectionKey = "save_no_connection";
inline constexpr const char* kSavingKey = "save_saving";
inline constexpr const char* kSaveSkipReason = "skip";
inline constexpr const char* kSaveRefreshEvent = "slots";

struct SaveGameFlow : PopupHostClient
{
    enum State : int32_t
    {
        kIdle = 0,
        kCheck = 1,
        kCheckAgain = 2,
        kConfirm = 3,
        kAd = 4,
        kSave = 5,
        kSaveWithoutAd = 6,
        kWaitSignIn = 7,
        kOfferSignIn = 8, // the sign-in offer is up: its answer, or the sign-in's end, moves on
    };
    int32_t slot;
    int32_t state;
    ToastPopup* savingNotice;
    float signInSince; // when the wait for the sign-in began (real time)

    void Constructor() { PopupHostClient::Constructor(); }
    void Request(int32_t chosen);
    void Cancel() { state = kIdle; }
    void Poll() { Update(); }
    void Update();
    void CheckServices();
    void ConfirmSlot();
    void ShowAd(const char* reason);
    void Save();
    void OnSaved(bool result);

    // Dialog and ad handlers.
    void OnRetry(ScriptRuntime::String*) { state = kCheckAgain; }
    void OnContinueOffline() { state = kConfirm; }
    void OnAccepted(ScriptRuntime::String*) { state = kAd; }
    void OnAdFailed(ScriptRuntime::String* text);
    void OnAdNoticeClosed(ScriptRuntime::String*) { state = kSave; }
    void OnAdClosed(ScriptRuntime::String*);
    // The sign-in's outcome: either way the game is saved, on this device at least.
    void OnSignInDone(bool signedIn);
};

// A sign-in that gets no answer gives up after this long and the save goes on here.
inline constexpr float kSaveSignInSeconds = 20.f;

void DefineSaveGameFlow(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
