/*
 * Links ad events to the running game: an event may request a follow-up ad and pause the game, and
 * closing certain ads resumes it. Awake publishes the instance and finds the ad controller that
 * follow-up requests depend on. Pausing and resuming go through the game owner and do nothing
 * while none is alive.
 */
#include "scripts/app/services/AdBreakPauser.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/services/SmallServices.h"
#include "scripts/engine/EngineGenerics.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
AdBreakPauser* AdBreakPauser::s_Instance = nullptr;

void AdBreakPauser::Awake()
{
    // Set ahead of the early return, so the instance is published even when a controller is
    // already assigned.
    s_Instance = this;
    if (Alive(adController)) return;
    auto* main = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(kMainSceneObjectName)));
    // The class is looked up by name and may be absent; adController then stays unset and
    // follow-up requests show no ad.
    ScriptRuntime::Class* controller = AppClassNamed("AdController");
    if (Alive(main) && controller) adController = VororEngine::GameObjectGenerics::GetComponent(main, controller);
}

void AdBreakPauser::OnAdEvent(int32_t kind, bool pause)
{
    // Kinds 0 to 2 request a follow-up; kind 3 skips it but still pauses when pause is true.
    if (kind >= 0 && kind <= 2)
    {
        ScriptRuntime::Class* self = ScriptRuntime::GetObjectClass(this);
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(self, "System.Action`1[System.Boolean]");
        // The callback is found by name and parameter count, so renaming FollowUpDone means
        // changing this string and its registration together.
        RequestFollowUpAd(0, ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(self, "FollowUpDone", 1)));
    }
    if (pause) PauseEmulator();
}

void AdBreakPauser::RequestFollowUpAd(int32_t kind, ScriptRuntime::DelegateObject* callback)
{
    // Other kinds return without invoking the callback.
    if (kind != 0 && kind != 1) return;
    // IsReady holds the controller's three gates: initialised, enabled, an interstitial loaded.
    const bool show = Alive(adController) && CallNamed<bool>(adController, "IsReady");
    if (show) CallNamed<void>(adController, "ShowInterstitial");
    // Runs before this method returns, without waiting for the ad to close.
    if (callback) ScriptRuntime::CallDelegate<void, bool>(callback, !show);
}

void AdBreakPauser::OnAdClosed(int32_t kind)
{
    // Closing kind 0 leaves the game's state untouched.
    if (kind == 1 || kind == 2) ResumeEmulator();
}

// Without a game to hold there is nothing to pause or resume.
void AdBreakPauser::PauseEmulator()
{
    if (Alive(gameOwner)) gameOwner->Pause();
}

void AdBreakPauser::ResumeEmulator()
{
    if (Alive(gameOwner)) gameOwner->Resume();
}

void DefineAdBreakPauser(ScriptRuntime::ModuleBuilder& m)
{
    using P = AdBreakPauser;
    // ParamType index 1 is callback, counting from kind at 0; its type name matches the delegate
    // class built in OnAdEvent.
    m.DefineClass<P>(kAppNamespace, "AdBreakPauser")
        .Parent<VororEngine::ScriptBehaviour>()
        .StaticField("s_Instance", &P::s_Instance, "AdBreakPauser")
        .Field("adController", &P::adController, "AdController")
        .Field("gameOwner", &P::gameOwner, "EmuDriver", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&P::get_Instance>("get_Instance")
        .Method<&P::Awake>("Awake")
        .Method<&P::SetGameOwner>("SetGameOwner", {"owner"})
        .Method<&P::OnAdEvent>("OnAdEvent", {"kind", "pause"})
        .Method<&P::RequestFollowUpAd>("RequestFollowUpAd", {"kind", "callback"})
        .ParamType(1, "System.Action`1[System.Boolean]")
        .Method<&P::OnAdClosed>("OnAdClosed", {"kind"})
        .Method<&P::PauseEmulator>("PauseEmulator")
        .Method<&P::ResumeEmulator>("ResumeEmulator")
        .Method<&P::FollowUpDone>("FollowUpDone", {"shown"})
        .Method<&P::Inert1>("Inert1")
        .Method<&P::Inert2>("Inert2");
}
} // namespace Kavrim
