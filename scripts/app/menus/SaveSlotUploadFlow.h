// SaveSlotUploadFlow: the save-slot screen's upload mode. A chosen slot that
// holds a save is confirmed first; the upload runs behind a waiting toast and
// its outcome goes to the flow's completion.
#pragma once

#include "scripts/app/menus/MenuUtilities.h"

namespace Kavrim
{
struct ToastPopup;

inline constexpr const char* kUploadDialogPrefix = "#upload";
inline constexpr const char* kUploadDialogSuffix = "#";
inline constexpr const char* kUploadTitleKey = "upload_title";
inline constexpr const char* kUploadMessageKey = "upload_message"; // {0}: the slot as the player counts it
inline constexpr const char* kUploadAcceptKey = "upload_accept";
inline constexpr const char* kUploadDeclineKey = "upload_decline";
inline constexpr const char* kUploadWaitingKey = "upload_waiting";

// The menus' shared slot for the waiting popup that is open.
struct MenuStatics : ScriptRuntime::Object
{
    static ToastPopup* s_WaitingPopup;
};

struct SaveSlotUploadFlow : PopupHostClient
{
    enum Action : int32_t
    {
        kNone = 0,
        kCheck = 1,
        kCheckAgain = 2,
        kUpload = 3,
    };
    int32_t slot;
    int32_t pendingAction;

    void Constructor();
    void Request(int32_t chosen);
    void Poll();
    void Confirm();
    void OnConfirmed(ScriptRuntime::String*) { pendingAction = kUpload; }
    void Upload();
    void OnUploaded(bool result);
};

void DefineSaveSlotUploadFlow(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
