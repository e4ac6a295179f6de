/*
 * Shows the link quality as an icon while popupHost reports play mode 3, and hides it otherwise.
 * Enabling starts a coroutine that checks once a second whether the last refresh is too old and,
 * if so, dims the icon. RefreshShown reaches the active indicator through s_Shown, which OnEnable
 * sets and OnDisable clears. Refresh restores full opacity and restarts the age count.
 */
#include "scripts/app/menus/LinkSignalIndicator.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// The monitor's coroutine: each step makes one check and then waits a second. It never finishes by
// itself, so OnDisable has to stop it. The owner must be set before it is started, as the first
// step already uses it.
struct SignalRoutine : ScriptRuntime::IteratorObject
{
    LinkSignalIndicator* owner;
    bool MoveNext()
    {
        owner->CheckStale();
        current = VororEngine::NewWaitForSeconds(1.0f);
        state = 1;
        return true;
    }
};
// Filled in by DefineLinkSignalIndicator, which has to run before an indicator is enabled in mode
// 3.
ScriptRuntime::Class* s_Routine = nullptr;
} // namespace

LinkSignalIndicator* LinkSignalIndicator::s_Shown = nullptr;

void LinkSignalIndicator::RefreshShown()
{
    if (Alive(s_Shown)) s_Shown->Refresh();
}

// OnEnable throws if no host was found here.
void LinkSignalIndicator::Awake() { popupHost = static_cast<PopupHost*>(MenuFlow::FindOfType("PopupHost")); }

void LinkSignalIndicator::OnEnable()
{
    if (!popupHost) ScriptRuntime::ThrowNullReference();
    // In any other mode neither the coroutine nor s_Shown is set, so RefreshShown does not reach
    // this indicator.
    if (popupHost->get_PlayMode() != 3)
    {
        if (iconRoot) SetObjectShown(iconRoot, false);
        return;
    }
    if (iconRoot) SetObjectShown(iconRoot, true);
    auto* routine = static_cast<SignalRoutine*>(ScriptRuntime::NewObject(s_Routine));
    routine->owner = this;
    monitor = StartCoroutine(routine);
    // Zero stands for no refresh yet: once the clock reads more than 5000, checks show the level
    // dimmed until the first Refresh.
    lastRefreshMs = 0;
    s_Shown = this;
}

// A missing client and a missing heartbeat both give level 0, so the icon falls to its first
// sprite instead of failing.
int32_t LinkSignalIndicator::CurrentLevel()
{
    OnlineClient* client = OnlineClient::get_Instance();
    HeartbeatMonitor* heartbeat = client ? client->get_Heartbeat() : nullptr;
    return heartbeat ? heartbeat->get_Quality() : 0;
}

void LinkSignalIndicator::Refresh()
{
    lastRefreshMs = AppClockNowMillis();
    ShowLevel(CurrentLevel(), false);
}

// The level indexes the sprite list directly, so with four sprites 0 to 3 are valid and 4 throws.
// Only the alpha of the tint is replaced; its colour stays as set.
void LinkSignalIndicator::ShowLevel(int32_t level, bool dimmed)
{
    if (!icon || !levelSprites) ScriptRuntime::ThrowNullReference();
    if (level < 0 || level >= ScriptRuntime::ListCount(levelSprites))
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "Index was out of range.");
    icon->set_sprite(*static_cast<VororEngine::Sprite**>(ScriptRuntime::ListElementAddress(levelSprites, level)));
    VororEngine::Color c = icon->get_tint();
    c.a = dimmed ? kDimmedAlpha : 1.0f;
    icon->set_tint(c);
}

void LinkSignalIndicator::CheckStale()
{
    // An age of exactly 5000 ms still counts as fresh. The level is read anew even when stale, so
    // a dimmed icon can still change its sprite; only Refresh makes it opaque again.
    if (AppClockNowMillis() - lastRefreshMs > kSignalStaleMillis) ShowLevel(CurrentLevel(), true);
}

void LinkSignalIndicator::OnDisable()
{
    if (monitor) StopCoroutine(monitor);
    monitor = nullptr;
    // Cleared only if it still points here, so that an indicator enabled in the meantime keeps its
    // place.
    if (s_Shown == this) s_Shown = nullptr;
}

void DefineLinkSignalIndicator(ScriptRuntime::ModuleBuilder& m)
{
    using L = LinkSignalIndicator;
    // The indicator's class is completed first because SignalRoutine is nested in it and needs its
    // handle.
    ScriptRuntime::Class* indicator = m.DefineClass<L>(kAppNamespace, "LinkSignalIndicator")
                                          .Parent<VororEngine::ScriptBehaviour>()
                                          .Field("iconRoot", &L::iconRoot)
                                          .Field("icon", &L::icon, "VororEngine.UI.Image")
                                          .Field("levelSprites", &L::levelSprites, "System.Collections.Generic.List`1[VororEngine.Sprite]")
                                          .Field("popupHost", &L::popupHost, "PopupHost", ScriptRuntime::kFieldPrivate)
                                          .Field("monitor", &L::monitor, "VororEngine.Coroutine", ScriptRuntime::kFieldPrivate)
                                          .Field("lastRefreshMs", &L::lastRefreshMs, ScriptRuntime::kFieldPrivate)
                                          .Method<&L::Awake>("Awake")
                                          .Method<&L::OnEnable>("OnEnable")
                                          .Method<&L::Refresh>("Refresh")
                                          .Method<&L::ShowLevel>("ShowLevel", {"level", "dimmed"})
                                          .Method<&L::OnDisable>("OnDisable")
                                          .Method<&L::CheckStale>("CheckStale")
                                          .Get();
    s_Routine = m.DefineClass<SignalRoutine>("", "SignalRoutine")
                    .NestedIn(indicator)
                    .Parent<ScriptRuntime::IteratorObject>()
                    .Field("owner", &SignalRoutine::owner, "LinkSignalIndicator")
                    .Method<&SignalRoutine::MoveNext>("MoveNext")
                    .Override()
                    .Get();
}
} // namespace Kavrim
