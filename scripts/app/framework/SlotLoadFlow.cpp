/*
 * Takes a chosen save slot through a check, an optional question about an ad and the start of the
 * game. Request writes the first step into requestedStep; each Poll makes a waiting step the
 * current one and runs it. Check goes on to Load or Ask, while Ask requests nothing itself and
 * leaves the flow waiting for the dialog's or the ad controller's callbacks. Declining the
 * question resets the flow, and an ad that closes leads on to loading.
 */
#include "scripts/app/framework/SlotLoadFlow.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;
using ScriptRuntime::String;

void SlotLoadFlow::Constructor()
{
    PopupHostClient::Constructor();
    ads = Ads();
}

// Only records the choice; the check itself runs in a later Poll. A second request before that
// replaces the slot.
void SlotLoadFlow::Request(int32_t chosen)
{
    slot = chosen;
    requestedStep = kCheck;
    // The game loads from here (its slot's checks take a few frames): a pause pressed now is kept for it.
    StatusPopupManager::s_GameLoading = true;
    StatusPopupManager::s_PauseAskedWhileLoading = false;
    Log("load flow: slot " + std::to_string(slot) + " step " + std::to_string(requestedStep));
}

void SlotLoadFlow::Reset()
{
    // Poll ignores a requested step equal to the current one, so clearing the current step as well
    // lets the next request run its check again.
    currentStep = kNone;
    requestedStep = kNone;
    // Nothing loads after all.
    StatusPopupManager::s_GameLoading = false;
    StatusPopupManager::s_PauseAskedWhileLoading = false;
}

void SlotLoadFlow::Poll()
{
    if (requestedStep == kNone || requestedStep == currentStep) return;
    currentStep = requestedStep;
    // Cleared before the step runs, because the step may write its successor here; clearing
    // afterwards would lose it. Offline, for example, one Poll runs Check, which asks for kLoad,
    // and the next Poll runs Load.
    requestedStep = kNone;
    switch (currentStep)
    {
    case kCheck: Check(); break;
    case kAsk: Ask(); break;
    case kLoad: Load(); break;
    default: break;
    }
}

// A slot on this device loads whatever the connection or the sign-in: a
// person without web services, or offline for a while, keeps every save. An
// empty slot loads nothing.
void SlotLoadFlow::Check()
{
    Log("load flow: check slot " + std::to_string(slot));
    if (!AppServices::get_Instance()->SlotPresent(slot))
    {
        // Also takes back the loading flag that Request raised.
        Reset();
        return;
    }
    // Offline no ad could come: the question would only stand in the way.
    requestedStep = AdsHeld() || !Online() ? kLoad : kAsk;
}

void SlotLoadFlow::Ask()
{
    // The question's own keys answer it: none is kept for the game.
    StatusPopupManager::s_GameLoading = false;
    if (!host) ScriptRuntime::ThrowNullReference();
    // Agreeing leads to ShowAd, the other two callbacks to ResetWith. They are bound by name, so
    // the names must stay those registered in DefineSlotLoadFlow.
    host->ShowDialog(ScriptRuntime::NewString(""), Localized(kLoadAdTitleKey), Localized(kLoadAdMessageKey), Localized(kAffirmativeKey),
                     Localized(kNegativeKey), Bind(kTextCallback, this, "ShowAd", 1), Bind(kTextCallback, this, "ResetWith", 1), true, true,
                     Bind(kTextCallback, this, "ResetWith", 1));
}

void SlotLoadFlow::ShowAd(String*)
{
    if (!Alive(ads)) ScriptRuntime::ThrowNullReference();
    // The callbacks are set before the ad is requested or set up, so that an answer arriving at
    // once already finds them.
    ads->set_onClosed(Bind(kTextCallback, this, "OnAdClosed", 1));
    ads->set_onFailed(Bind(kTextCallback, this, "OnAdFailed", 1));
    ads->set_onVideoResult(Bind(kTextCallback, this, "OnAdVideoResult", 1));
    if (ads->IsReady())
        ads->RequestPluginAd();
    else
    {
        Log("load flow: ads not ready, setting up");
        ads->Setup(true, true);
    }
}

void SlotLoadFlow::OnAdClosed(String*)
{
    if (Alive(ads))
    {
        // Removed so that a later ad, shown for another purpose, does not start a load from here.
        ads->set_onClosed(nullptr);
        ads->set_onFailed(nullptr);
        ads->set_onVideoResult(nullptr);
    }
    requestedStep = kLoad;
}

void SlotLoadFlow::OnAdFailed(String*)
{
    if (!Alive(ads))
    {
        requestedStep = kLoad;
        return;
    }
    ads->set_onClosed(nullptr);
    ads->set_onFailed(nullptr);
    ads->set_onVideoResult(nullptr);
    // With a notice on screen the load waits until it closes; combining keeps the handlers the
    // notice already has. Without one, loading is requested at once.
    if (ToastPopup* notice = ads->WaitPopup())
        notice->onClose = ScriptRuntime::CombineDelegates(notice->onClose, Bind(kTextCallback, this, "OnAdNoticeClosed", 1));
    else
        requestedStep = kLoad;
}

void SlotLoadFlow::OnAdVideoResult(String*)
{
    // Only this handler is dropped: the closed and failed ones stay, since they are what moves the
    // flow on.
    if (Alive(ads)) ads->set_onVideoResult(nullptr);
    AnalyticsTracker::SendAttributionThreeParams(Text(kInterstitialFailedEvent), Text(kInterstitialFailedParameter), Text(kInterstitialFailedValue));
}

void SlotLoadFlow::Load()
{
    AppServices* services = AppServices::get_Instance();
    // The slot's path and boost state are handed over before StartGame, so that they are in place
    // when the game starts.
    services->set_PendingStatePath(services->GetSlotPath(slot));
    services->set_BoostUsed(services->IsSlotBoosted(slot));
    if (!host) ScriptRuntime::ThrowNullReference();
    host->set_PlayMode(1);
    VororEngine::Object* title = host->get_MenuScreen();
    if (!Alive(title)) ScriptRuntime::ThrowNullReference();
    CallNamed<void>(title, "StartGame");
}

void DefineSlotLoadFlow(ScriptRuntime::ModuleBuilder& m)
{
    using F = SlotLoadFlow;
    m.DefineClass<F>(kAppNamespace, "SlotLoadFlow")
        .Parent<PopupHostClient>()
        .Field("ads", &F::ads, "AdController")
        .Field("slot", &F::slot)
        .Field("currentStep", &F::currentStep)
        .Field("requestedStep", &F::requestedStep)
        .Method<&F::Constructor>(".ctor")
        .Method<&F::Request>("Request", {"slot"})
        .Override()
        .Method<&F::RequestLoad>("RequestLoad")
        .Method<&F::Poll>("Poll")
        .Override()
        .Method<&F::Reset>("Reset")
        .Method<&F::ResetWith>("ResetWith", {"text"})
        .Method<&F::ShowAd>("ShowAd", {"text"})
        .Method<&F::OnAdClosed>("OnAdClosed", {"text"})
        .Method<&F::OnAdFailed>("OnAdFailed", {"text"})
        .Method<&F::OnAdNoticeClosed>("OnAdNoticeClosed", {"text"})
        .Method<&F::OnAdVideoResult>("OnAdVideoResult", {"text"});
}
} // namespace Kavrim
