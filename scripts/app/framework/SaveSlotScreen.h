// SaveSlotScreen: the popup listing the three save slots for a save, load or
// cloud-upload action. Its options text names the mode, which makes the flow
// that acts on the chosen slot; while the local slots are being reconciled
// with the cloud copies it waits behind a toast and refreshes afterwards.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI { struct Text; }

namespace Kavrim
{
struct PopupHostClient;
struct SaveSlotEntry;
struct ToastPopup;

inline constexpr const char* kSlotUploadMode = "#slots-upload";
inline constexpr const char* kSlotSaveMode = "#slots-save";
inline constexpr const char* kSlotLoadMode = "#slots-load";
inline constexpr const char* kSlotSaveTitleKey = "slots_save_title";
inline constexpr const char* kSlotLoadTitleKey = "slots_load_title";
inline constexpr const char* kSlotBusyKey = "slots_busy";
inline constexpr const char* kSlotSyncTimeoutTitleKey = "slots_sync_timeout_title";
inline constexpr const char* kSlotSyncTimeoutKey = "slots_sync_timeout";
inline constexpr const char* kSlotSyncFailedTitleKey = "slots_sync_failed_title";
inline constexpr const char* kSlotSyncFailedKey = "slots_sync_failed";
inline constexpr const char* kSlotSyncRetryKey = "slots_sync_retry";
inline constexpr const char* kSlotSyncCloseKey = "slots_sync_close";
// The reconciliation's time-out code, which has its own texts.
inline constexpr int32_t kSlotSyncTimedOut = 3;

struct SaveSlotScreen : PopupBase
{
    VororEngine::Transform* content;
    VororEngine::UI::Text* title;
    VororEngine::Behaviour* cloudIndicator;
    VororEngine::GameObject* extraObject;
    ToastPopup* waitingToast;
    ScriptRuntime::ListObject* entries; // List<SaveSlotEntry>
    bool saving;
    bool uploading;
    bool dirty;
    int32_t chosenSlot; // the slot last chosen: a save's message names it
    PopupHostClient* flow;

    void Constructor();
    void Open(ScriptRuntime::String* options);
    void OnCloseClicked();
    void OnCloudToggleClicked();
    void OnSlotClicked(int32_t slot);
    void ShowBusyNotice();
    void Activate();
    void Deactivate();
    void ClearRefreshFlag() { dirty = false; }
    void Update();
    void OnSlotsChanged();
    void OnSyncDone();
    void OnSyncFailed(int32_t code);
    void RetrySync(ScriptRuntime::String*);
    void ReportResult(bool outcome);
    void Refresh();
    void ShowSecondsOfTheSameMinute();
    void TakeRowsFromContent();
    void FillEntry(int32_t slot);
    void UpdateEntryTexts();

private:
    // Registers the waiting callbacks and shows the toast (Update's and RetrySync's steps 2 to 4).
    void WaitForSync();
};

void DefineSaveSlotScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
