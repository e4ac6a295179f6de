/*
 * Runs an upload to a chosen slot as a small state machine: Request and the dialog's callback only
 * record the next action, and Poll carries it out. An occupied slot goes from Confirm through the
 * dialog to Upload, while an empty one goes to Upload at the following Poll. The manager then
 * calls OnUploaded, which closes the waiting toast and finishes the flow.
 */
#include "scripts/app/menus/SaveSlotUploadFlow.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;

ToastPopup* MenuStatics::s_WaitingPopup = nullptr;

void SaveSlotUploadFlow::Constructor()
{
    PopupHostClient::Constructor();
    pendingAction = kNone;
}

void SaveSlotUploadFlow::Request(int32_t chosen)
{
    slot = chosen;
    pendingAction = kCheck;
}

void SaveSlotUploadFlow::Poll()
{
    const int32_t action = pendingAction;
    // Cleared before the action runs, because Confirm may set kUpload for the next Poll and a
    // later reset would wipe it out.
    pendingAction = kNone;
    if (action == kCheck || action == kCheckAgain)
        Confirm();
    else if (action == kUpload)
        Upload();
}

void SaveSlotUploadFlow::Confirm()
{
    if (!AppServices::get_Instance()->SlotExists(slot))
    {
        pendingAction = kUpload;
        return;
    }
    if (!host) ScriptRuntime::ThrowNullReference();
    // Slot 2 gives the dialog the name "#upload2#" but tells the player 3. The callback is bound
    // by name and argument count, so both must match the registration of OnConfirmed below.
    host->ShowDialog(Text(kUploadDialogPrefix + std::to_string(slot) + kUploadDialogSuffix), Localized(kUploadTitleKey),
                     LocalizedFormat(kUploadMessageKey, int64_t(slot) + 1), Localized(kUploadAcceptKey), Localized(kUploadDeclineKey),
                     Bind(kTextCallback, this, "OnConfirmed", 1), nullptr, true, false, nullptr);
}

void SaveSlotUploadFlow::Upload()
{
    // The menus share this one pointer, so a toast still open is closed before its pointer is
    // overwritten and lost.
    CloseToast(MenuStatics::s_WaitingPopup);
    MenuStatics::s_WaitingPopup = ShowWaitingToast(host, kUploadWaitingKey);
    Log("upload flow: uploading slot " + std::to_string(slot));
    Manager()->UploadTemporarySlot(slot, Bind(kFlagCallback, this, "OnUploaded", 1));
}

void SaveSlotUploadFlow::OnUploaded(bool result)
{
    Log(std::string("upload flow: uploaded ") + (result ? "true" : "false"));
    // Success and failure take the same steps, and the toast is closed before Finish hands the
    // result on.
    Manager()->SetStoredFlag(0);
    CloseToast(MenuStatics::s_WaitingPopup);
    Finish(result);
}

void DefineSaveSlotUploadFlow(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<MenuStatics>(kAppNamespace, "MenuStatics").StaticField("s_WaitingPopup", &MenuStatics::s_WaitingPopup, "ToastPopup");
    using F = SaveSlotUploadFlow;
    m.DefineClass<F>(kAppNamespace, "SaveSlotUploadFlow")
        .Parent<PopupHostClient>()
        .Field("slot", &F::slot)
        .Field("pendingAction", &F::pendingAction)
        .Method<&F::Constructor>(".ctor")
        .Method<&F::Request>("Request", {"slot"})
        .Override()
        .Method<&F::Poll>("Poll")
        .Override()
        .Method<&F::Confirm>("Confirm")
        .Method<&F::OnConfirmed>("OnConfirmed", {"text"})
        .Method<&F::Upload>("Upload")
        .Method<&F::OnUploaded>("OnUploaded", {"result"});
}
} // namespace Kavrim
