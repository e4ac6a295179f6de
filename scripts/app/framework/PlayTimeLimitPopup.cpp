/*
 * Counts down a play allowance while the emulator runs, draws what is left as a pie and offers a
 * way on once it is spent. Prepare builds the mesh and the step rotation; after that UpdateTimer
 * spends the frame time, passes the remaining share to DrawPie and sets timeUp. OnTimeUp acts only
 * on that flag and opens one of three dialogs. The ways to go on, with an ad, without one or after
 * a failed one, meet in ContinuePlaying, which refills the clock and clears timeUp. The vertex and
 * triangle lists are reused between frames and must hold SeedFan's starting points whenever
 * DrawPie begins.
 */
#include "scripts/app/framework/PlayTimeLimitPopup.h"

#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/SaveSlotEntry.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/standins/AppOnlineSettingsStandIn.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineMeshes.h"
#include "scripts/engine/EngineRenderers.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;
using ScriptRuntime::String;
using VororEngine::Vector3;

namespace
{
// The mesh's position channel and its float values, as the engine numbers them.

VororEngine::Component* EngineComponentOn(VororEngine::GameObject* go, const char* name)
{
    // The class is looked up by name at run time. A class that is not found, a null object and a
    // destroyed component all come back as nullptr, so callers need only one test.
    ScriptRuntime::Class* klass = AppClassNamed(name);
    if (!go || !klass) return nullptr;
    VororEngine::Component* c = go->GetComponent(VororEngine::TypeOf(klass));
    return Alive(c) ? c : nullptr;
}

// Minutes and seconds, each with the pad in front when it is 9 or less.
std::string ClockText(int32_t minutes, int32_t seconds)
{
    // 125 seconds arrive as 2 minutes and 5 seconds and give "02:05" before the suffix; from 10
    // upwards no pad is added.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%d%s%s%d%s", minutes <= 9 ? kClockPad : "", minutes, kClockSeparatorText, seconds <= 9 ? kClockPad : "",
                  seconds, kClockSuffix);
    return buffer;
}

// Searched for on each call rather than kept, so no pointer to a destroyed host can linger here.
PopupHost* Host() { return static_cast<PopupHost*>(FindOfType("PopupHost")); }
} // namespace

void PlayTimeLimitPopup::Constructor()
{
    PopupBase::Constructor();
    // Both start equal and above zero, because UpdateTimer divides one by the other. This value
    // stands until ResetAllowance replaces it.
    totalSeconds = remainingSeconds = kInitialAllowance;
    // Must stay at one degree: UpdateTimer passes a segment count out of 360, so a step of 2 would
    // carry a full pie round twice.
    angleStep = 1.0f;
    radius = kPieRadius;
    // The lists are made once here; SeedFan and DrawPie only empty and refill them.
    vertices = ScriptRuntime::NewList(AppClassNamed("VororEngine.Vector3"));
    triangles = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Int32"));
}

// Until a live emulator is bound the clock stands still, and WatchAd throws without a live
// adController.
void PlayTimeLimitPopup::Bind(AdController* ads, EmuDriver* driver)
{
    adController = ads;
    emulator = driver;
}

// Total and remainder change together, so the pie starts full again.
void PlayTimeLimitPopup::ResetAllowance() { totalSeconds = remainingSeconds = 2.0f * float(AppOnlineSettings::PlayTimeValue()); }

// Leaves the centre at index 0, a rim point at 1 and that point turned by one step at 2, which is
// what DrawPie expects on entry. stepRotation must be set before this runs, since the third point
// comes from it.
void PlayTimeLimitPopup::SeedFan()
{
    ScriptRuntime::ListClear(vertices);
    ScriptRuntime::ListClear(triangles);
    const Vector3 centre{0, 0, 0}, rim{0, radius, 0};
    const Vector3 next = stepRotation * rim;
    for (const Vector3& v : {centre, rim, next}) ScriptRuntime::ListAdd(vertices, &v);
}

void PlayTimeLimitPopup::Prepare()
{
    ScriptRuntime::Class* meshClass = AppClassNamed("VororEngine.Mesh");
    pieMesh = static_cast<VororEngine::Mesh*>(ScriptRuntime::NewObject(meshClass));
    pieMesh->Construct();
    // Either component may be missing. Without a filter the mesh is built but not attached;
    // without a renderer the text stays visible.
    pieFilter = static_cast<VororEngine::MeshFilter*>(EngineComponentOn(pieObject, "VororEngine.MeshFilter"));
    pieRenderer = static_cast<VororEngine::Renderer*>(EngineComponentOn(pieObject, "VororEngine.Renderer"));
    stepRotation = VororEngine::Quaternion::Euler(0, 0, angleStep);
    SeedFan();
    // Taken from totalSeconds again, so an allowance set after construction but before this call
    // is the one that counts.
    remainingSeconds = totalSeconds;
    // The pie shows the time where it can draw; a clock without one keeps its text.
    if (timeText && pieRenderer) SetObjectShown(static_cast<VororEngine::GameObject*>(EngineCall::Component_get_gameObject(timeText)), false);
    // Read back so that ContinuePlaying adds to the stored number; with nothing stored it starts
    // from 0.
    continueCount = Prefs::GetInt(kContinueCountKey, 0);
    if (pieRenderer) EngineCall::Renderer_set_sortingOrder(pieRenderer, kPieSortingOrder);
}

void PlayTimeLimitPopup::UpdateTimer()
{
    // Only a running game spends the allowance: not one still loading, nor an unbound clock.
    if (Alive(emulator) && emulator->get_State() == kEmuRunning) remainingSeconds -= EngineCall::Time_get_deltaTime();
    // The fraction is dropped: with 0.5 seconds left the clock already reads zero, while timeUp
    // still waits for remainingSeconds itself to reach 0.
    const int32_t whole = int32_t(remainingSeconds);
    // Turns the share that is left into degrees: 150 of 600 seconds is 0.25, then 25, then 90
    // segments. Once the remainder is below zero the count is zero or negative, which DrawPie
    // treats as an empty pie.
    DrawPie(int32_t(remainingSeconds / totalSeconds * 100.0f * 3.6f));
    // The text is required even where the pie has replaced it on screen, because it is written on
    // every update.
    if (!timeText) ScriptRuntime::ThrowNullReference();
    if (remainingSeconds <= 0)
    {
        timeUp = true;
        timeText->set_text(Localized(kTimeUpKey));
    }
    else
        timeText->set_text(Text(ClockText(whole / 60, whole % 60)));
    // Follows timeUp in both directions, so a refill locks the button again on the next update.
    if (continueButton) continueButton->set_interactable(timeUp);
}

void PlayTimeLimitPopup::DrawPie(int32_t segments)
{
    // With 2 segments or fewer the loop below would add no triangle, so the object is hidden
    // instead. The lists are untouched and still hold the seed for the next call.
    if (segments < 3)
    {
        if (pieObject) SetObjectShown(pieObject, false);
        return;
    }
    if (pieObject) SetObjectShown(pieObject, true);
    // Emptied first, so that old triangles do not point past the end of a vertex list that gets
    // shorter as the pie shrinks.
    pieMesh->Clear();
    // Runs segments - 2 times: 3 segments give the single triangle 0, 2, 1 from the seed, 90 give
    // 88 triangles.
    for (int32_t i = 1; i < segments - 1; ++i)
    {
        const int32_t last = ScriptRuntime::ListCount(vertices) - 1;
        for (int32_t index : {0, last, last - 1}) ScriptRuntime::ListAdd(triangles, &index);
        // The next rim point is the last one turned by one more step. It is computed into a local
        // before ListAdd, which may move the storage that the element address points into.
        const Vector3 next = stepRotation * *static_cast<Vector3*>(ScriptRuntime::ListElementAddress(vertices, last));
        ScriptRuntime::ListAdd(vertices, &next);
    }
    // Vertices go in before the triangles, whose indices refer to them.
    pieMesh->SetVertices(vertices);
    pieMesh->SetTriangles(triangles, 0);
    // A scene whose pie carries no mesh filter keeps the text alone.
    if (pieFilter) pieFilter->set_sharedMesh(pieMesh);
    // Back to the three starting points; otherwise the next frame would add its fan to this one.
    SeedFan();
}

void PlayTimeLimitPopup::OnTimeUp()
{
    // Keeps a second dialog from opening over the first. limitDialog is not reset on closing;
    // Alive turns false once the popup is destroyed, and a later call can then offer again.
    if (!timeUp || Alive(limitDialog)) return;
    PopupHost* host = Host();
    if (!host) ScriptRuntime::ThrowNullReference();
    CallGameScreen(host, "PauseForAd");
    const int32_t value = AppOnlineSettings::PlayTimeValue();
    // Shared by the two branches that differ only in message and first button. Callbacks are bound
    // by method name and argument count, so the names must match those in
    // DefinePlayTimeLimitPopup. The second button and the close both lead to OnDismissed.
    auto dialog = [&](const char* textKey, const char* first) {
        return host->ShowDialog(Text(""), ToUpperText(Localized(kLimitTitleKey)), LocalizedFormat(textKey, value), Localized(kLimitAcceptKey),
                                Localized(kLimitDeclineKey), MenuFlow::Bind(kTextCallback, this, first, 1),
                                MenuFlow::Bind(kTextCallback, this, "OnDismissed", 1), true, true, MenuFlow::Bind(kTextCallback, this, "OnDismissed", 1));
    };
    // Tested before the connection, since continuing without an ad needs none. The offline dialog
    // at the end is not stored in limitDialog, so its retry passes the guard above and makes both
    // tests afresh.
    if (AdsHeld())
        limitDialog = dialog(kLimitContinueKey, "ContinuePlaying");
    else if (Online())
    {
        CallGameScreen(host, "set_Interrupted", true);
        limitDialog = dialog(kLimitAdOfferKey, "WatchAd");
    }
    else
        host->ShowOfflineDialog(Text(""), MenuFlow::Bind(kPlainCallback, this, "RetryTimeUp", 0), MenuFlow::Bind(kTextCallback, this, "OnDismissed", 1), true);
}

void PlayTimeLimitPopup::WatchAd(String*)
{
    Log("play time: watching an ad");
    if (Alive(limitDialog))
    {
        auto* dialog = static_cast<DialogPopup*>(ScriptRuntime::CastClass(limitDialog, AppClassNamed("DialogPopup")));
        dialog->resultCallback = ScriptRuntime::RemoveDelegate(dialog->resultCallback, MenuFlow::Bind(kTextCallback, this, "WatchAd", 1));
    }
    AnalyticsTracker::SendAttributionThreeParams(Text("playtime_ad"), Text("requested"), Text(""));
    // Raised before the request and lowered in ContinuePlaying, which the closed and the failed ad
    // both reach.
    if (PopupHost* host = Host()) CallGameScreen(host, "set_AdRunning", true);
    if (!Alive(adController)) ScriptRuntime::ThrowNullReference();
    // Both handlers are in place before anything is requested, so an ad that closes or fails at
    // once still finds them.
    adController->set_onClosed(MenuFlow::Bind(kTextCallback, this, "ContinuePlaying", 1));
    adController->set_onFailed(MenuFlow::Bind(kTextCallback, this, "OnAdFailed", 1));
    if (adController->IsReady())
        adController->RequestPluginAd();
    else
    {
        Log("play time: ads not ready, setting up");
        adController->Setup(true, true);
    }
}

// Reached from the dialog's first button while ads are held, from a closed ad and from OnAdFailed;
// the text argument is not used.
void PlayTimeLimitPopup::ContinuePlaying(String*)
{
    if (Manager()->AdsSuppressed()) AnalyticsTracker::SendAttributionThreeParams(Text("playtime_continue"), Text("without_ad"), Text(""));
    ++continueCount;
    Prefs::SetInt(kContinueCountKey, continueCount);
    PopupHost* host = Host();
    if (host)
    {
        CallGameScreen(host, "set_AdRunning", false);
        CallGameScreen(host, "set_Interrupted", false);
    }
    if (Alive(adController))
    {
        // Detached so that a later event from the controller cannot refill the clock a second
        // time.
        adController->set_onClosed(nullptr);
        adController->set_onFailed(nullptr);
    }
    // The refill and the flag belong together: with remainingSeconds still at 0 or less, the next
    // UpdateTimer would set timeUp again.
    remainingSeconds = totalSeconds;
    timeUp = false;
    // The refill and the clean-up hold even without an emulator; resuming, rewinding and the sound
    // need a live one.
    if (!Alive(emulator)) return;
    if (host) CallGameScreen(host, "ResumePlay");
    emulator->StartRewind();
    if (Alive(sound)) sound->Play();
}

// The offer's dialog is gone once its button was pressed: an ad that cannot
// come lets play go on, as the ad break does, rather than hold the game.
void PlayTimeLimitPopup::OnAdFailed(String* text)
{
    if (Alive(adController)) adController->set_onFailed(nullptr);
    AnalyticsTracker::SendAttributionThreeParams(Text("playtime_ad_failed"), Text("reason"), Text(""));
    ContinuePlaying(text);
}

// Declining stops the game under the used-up clock: the game screen asks
// whether to leave; staying keeps the clock's continue button, which offers again.
void PlayTimeLimitPopup::OnDismissed(String*)
{
    // Nothing is refilled here, so timeUp stays true and UpdateTimer keeps the button
    // interactable.
    if (PopupHost* host = Host()) CallGameScreen(host, "ShowLeaveDialog");
}

void PlayTimeLimitPopup::SetPieVisible(bool visible)
{
    // Switches the renderer and not pieObject, because DrawPie sets the object's shown state on
    // each update and would undo a hide.
    if (!pieRenderer) ScriptRuntime::ThrowNullReference();
    EngineCall::Renderer_set_enabled(pieRenderer, visible);
}

void PlayTimeLimitPopup::SetButtonEnabled(bool enabled)
{
    // Switches the component itself; interactable is a separate state that UpdateTimer rewrites
    // each time.
    if (!continueButton) ScriptRuntime::ThrowNullReference();
    continueButton->set_enabled(enabled);
}

void DefinePlayTimeLimitPopup(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using P = PlayTimeLimitPopup;
    // Prepare and UpdateTimer are registered as Start and Update. OnTimeUp binds its callbacks by
    // the names given here, so renaming one means changing both places.
    m.DefineClass<P>(kAppNamespace, "PlayTimeLimitPopup")
        .Parent<PopupBase>()
        .Field("timeText", &P::timeText, "VororEngine.UI.Text")
        .Field("totalSeconds", &P::totalSeconds, kFieldPrivate)
        .Field("continueButton", &P::continueButton, "VororEngine.UI.Selectable")
        .Field("pieObject", &P::pieObject)
        .Field("sound", &P::sound, "VororEngine.AudioSource")
        .Field("remainingSeconds", &P::remainingSeconds, kFieldPrivate)
        .Field("timeUp", &P::timeUp, kFieldPrivate)
        .Field("adController", &P::adController, "AdController", kFieldPrivate)
        .Field("emulator", &P::emulator, "EmuDriver", kFieldPrivate)
        .Field("pieRenderer", &P::pieRenderer, "VororEngine.Renderer", kFieldPrivate)
        .Field("pieFilter", &P::pieFilter, "VororEngine.MeshFilter", kFieldPrivate)
        .Field("angleStep", &P::angleStep, kFieldPrivate)
        .Field("vertices", &P::vertices, "System.Collections.Generic.List`1[VororEngine.Vector3]", kFieldPrivate)
        .Field("triangles", &P::triangles, "System.Collections.Generic.List`1[System.Int32]", kFieldPrivate)
        .Field("stepRotation", &P::stepRotation, kFieldPrivate)
        .Field("radius", &P::radius, kFieldPrivate)
        .Field("pieMesh", &P::pieMesh, "VororEngine.Mesh", kFieldPrivate)
        .Field("limitDialog", &P::limitDialog, "DialogPopup", kFieldPrivate)
        .Field("continueCount", &P::continueCount, kFieldPrivate)
        .Field("analytics", &P::analytics)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Bind>("Bind", {"ads", "driver"})
        .Method<&P::ResetAllowance>("ResetAllowance")
        .Method<&P::Prepare>("Start")
        .Method<&P::UpdateTimer>("Update")
        .Method<&P::DrawPie>("DrawPie", {"segments"})
        .Method<&P::OnTimeUp>("OnTimeUp")
        .Method<&P::WatchAd>("WatchAd", {"text"})
        .Method<&P::ContinuePlaying>("ContinuePlaying", {"text"})
        .Method<&P::OnAdFailed>("OnAdFailed", {"text"})
        .Method<&P::OnDismissed>("OnDismissed", {"text"})
        .Method<&P::RetryTimeUp>("RetryTimeUp")
        .Method<&P::SetPieVisible>("SetPieVisible", {"visible"})
        .Method<&P::SetButtonEnabled>("SetButtonEnabled", {"enabled"});
}
} // namespace Kavrim
