#include "scripts/app/frontend/SaveGameFlow.h"

#include <string>

#include "EngineCallWrappers.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;
using ScriptRuntime::String;

namespace
{
PopupHost* HostOf(SaveGameFlow* flow)
{
    if (!flow->host) ScriptRuntime::ThrowNullReference();
    return flow->host;
}
} // namespace

void SaveGameFlow::Request(int32_t chosen)
{
    slot = chosen;
    state = kCheck;
}

void SaveGameFlow::Update()
{
    const int32_t current = state;
    state = kIdle;
    switch (current)
    {
    case kCheck:
    case kCheckAgain: CheckServices(); break;
    case kConfirm: ConfirmSlot(); break;
    case kAd: ShowAd(""); break;
    case kSave: Save(); break;
    case kSaveWithoutAd: ShowAd(kSaveSkipReason); break;
    case kOfferSignIn:
        state = kOfferSignIn;
        // The offer taken, the sign-in runs: its answer is waited for, not for ever.
        if (GameServicesManager* services = GameServicesManager::get_Instance(); services && services->signInAsked)
        {
            signInSince = EngineCall::Time_get_realtimeSinceStartup();
            state = kWaitSignIn;
        }
        break;
    case kWaitSignIn:
        state = kWaitSignIn;
        // No answer in time: the sign-in fails with its message, and its callback saves here.
        if (EngineCall::Time_get_realtimeSinceStartup() - signInSince >= kSaveSignInSeconds) Manager()->OnSignInFailed();
        break;
    default: break;
    }
}

void SaveGameFlow::OnSignInDone(bool)
{
    if (state != kWaitSignIn && state != kOfferSignIn) return;
    state = kConfirm;
}

void SaveGameFlow::CheckServices()
{
    AppManager* manager = Manager();
    const bool online = Online();
    // A signed-in account keeps its slots on the server: saving offline would leave them behind.
    if (!online && manager->IsSignedIn())
    {
        HostOf(this)->ShowDialog(Text(""), Localized(kSaveNoConnectionTitleKey), Localized(kSaveNoConnectionKey), Localized(kSaveRetryKey),
                                 Localized(kSaveDeclineKey), Bind(kTextCallback, this, "OnRetry", 1), nullptr, true, true, nullptr);
        return;
    }
    if (!online)
    {
        // Its OK saves here: the notice says so, not that the save needs the connection.
        HostOf(this)->ShowRetryDialog(Text(""), Localized(kSaveNoConnectionTitleKey), Localized(kSaveOfflineHereKey),
                                      Bind(kPlainCallback, this, "OnContinueOffline", 0), nullptr, true);
        return;
    }
    GameServicesManager* services = GameServicesManager::get_Instance();
    if (!services) ScriptRuntime::ThrowNullReference();
    // The offer comes once a run (the manager lives as long): every later save goes straight on.
    if (services->IsSignedIn() || services->saveOfferMade)
    {
        state = kConfirm;
        return;
    }
    services->saveOfferMade = true;
    // Declined, or a sign-in that fails, the game is still saved here.
    services->signInCallback = Bind(kFlagCallback, this, "OnSignInDone", 1);
    state = kOfferSignIn;
    services->ShowSignInDialog();
}

void SaveGameFlow::ConfirmSlot()
{
    if (Online() && AppServices::get_Instance()->SlotExists(slot))
    {
        // Cancel first (and selected), as in every two-choice question: one
        // Return keeps the save the slot holds. The yes leads to the ad only
        // when ads are shown.
        DialogPopup* dialog = HostOf(this)->ShowDialog(Text(kOverwriteKindPrefix + std::to_string(slot) + kOverwriteKindSuffix),
                                                       Localized(kOverwriteTitleKey), LocalizedFormat(kOverwriteMessageKey, int64_t(slot) + 1),
                                                       Localized(kSaveDeclineKey), Localized(AdsHeld() ? kSaveReplaceKey : kSaveAcceptKey), nullptr,
                                                       Bind(kTextCallback, this, "OnAccepted", 1), true, true, nullptr);
        if (Alive(dialog)) dialog->set_CloseWithChain(false);
        return;
    }
    if (AdsHeld())
    {
        state = kAd;
        return;
    }
    HostOf(this)->ShowDialog(Text(""), Localized(kSaveAdTitleKey), Localized(kSaveAdMessageKey), Localized(kSaveAcceptKey), Localized(kSaveDeclineKey),
                             Bind(kTextCallback, this, "OnAccepted", 1), nullptr, true, true, nullptr);
}

void SaveGameFlow::ShowAd(const char* reason)
{
    Log(std::string("save flow: ad step ") + reason);
    AdController* ads = Ads();
    if (!AdsHeld() && std::string(reason) != kSaveSkipReason && Alive(ads))
    {
        ads->set_onFailed(Bind(kTextCallback, this, "OnAdFailed", 1));
        ads->set_onClosed(Bind(kTextCallback, this, "OnAdClosed", 1));
        if (ads->IsReady())
            ads->RequestPluginAd();
        else
            ads->Setup(true, true);
        return;
    }
    state = kSave;
}

// The person agreed to the ad; that none came is no reason to lose the save.
// It goes on once the ad's notice is closed, or at once when there is none.
void SaveGameFlow::OnAdFailed(String* text)
{
    AdController* ads = Ads();
    if (Alive(ads))
    {
        ads->set_onFailed(nullptr);
        ads->set_onClosed(nullptr);
    }
    Log("save flow: ad failed " + (text ? ScriptRuntime::StringToUtf8(text) : std::string()));
    AnalyticsTracker::SendAttributionThreeParams(Text("save_ad_failed"), Text("slot"), Text(std::to_string(slot)));
    if (ToastPopup* notice = Alive(ads) ? ads->WaitPopup() : nullptr)
        notice->onClose = ScriptRuntime::CombineDelegates(notice->onClose, Bind(kTextCallback, this, "OnAdNoticeClosed", 1));
    else
        state = kSave;
}

void SaveGameFlow::OnAdClosed(String*)
{
    if (AdController* ads = Ads(); Alive(ads))
    {
        ads->set_onFailed(nullptr);
        ads->set_onClosed(nullptr);
    }
    Save();
}

void SaveGameFlow::Save()
{
    CloseToast(savingNotice);
    savingNotice = ShowWaitingToast(HostOf(this), kSavingKey);
    Manager()->SaveToSlot(slot, Bind(kFlagCallback, this, "OnSaved", 1));
}

void SaveGameFlow::OnSaved(bool result)
{
    CloseToast(savingNotice);
    HostOf(this)->BroadcastRefresh(Text(kSaveRefreshEvent));
    Finish(result);
}

void DefineSaveGameFlow(ScriptRuntime::ModuleBuilder& m)
{
    using F = SaveGameFlow;
    m.DefineClass<F>(kAppNamespace, "SaveGameFlow")
        .Parent<PopupHostClient>()
        .Field("slot", &F::slot)
        .Field("state", &F::state)
        .Field("savingNotice", &F::savingNotice, "ToastPopup")
        .Field("signInSince", &F::signInSince, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&F::Constructor>(".ctor")
        .Method<&F::Request>("Request", {"slot"})
        .Override()
        .Method<&F::Cancel>("Cancel")
        .Method<&F::Poll>("Poll")
        .Override()
        .Method<&F::Update>("Update")
        .Method<&F::OnRetry>("OnRetry", {"text"})
        .Method<&F::OnContinueOffline>("OnContinueOffline")
        .Method<&F::OnAccepted>("OnAccepted", {"text"})
        .Method<&F::OnAdFailed>("OnAdFailed", {"text"})
        .Method<&F::OnAdNoticeClosed>("OnAdNoticeClosed", {"text"})
        .Method<&F::OnAdClosed>("OnAdClosed", {"text"})
        .Method<&F::OnSignInDone>("OnSignInDone", {"signedIn"})
        .Method<&F::Save>("Save")
        .Method<&F::OnSaved>("OnSaved", {"result"});
}
} // namespace Kavrim
