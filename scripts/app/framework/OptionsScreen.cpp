/*
 * Drives a settings popup whose switches act on app-wide services and whose buttons open further
 * popups. Awake sets which panels show, Start looks up the video player and fills the labels, and
 * Update runs two countdowns, one for the opening scroll and one for the label refresh. The
 * handlers share the cached root, the popup host, which RefreshLabels looks up again once it is
 * lost. Handlers that need the network leave a callback with the reachability monitor when
 * offline, then ask the host for a dialog whose button starts a new check.
 */
#include "scripts/app/framework/OptionsScreen.h"

#include <string>

#include "EngineCallWrappers.h"
#include "platform/Wrapper.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/video/VideoPlayerPlugin.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/ShareInfo.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/framework/WebPagePanel.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppSettings.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/SocialManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using MenuFlow::Online;
using ScriptRuntime::Class;
using ScriptRuntime::String;
using VororEngine::GameObject;

// The delegate type must fit the methods given to StoreRetry: one bool argument, no result. The
// Retry methods take that bool and ignore it.
constexpr const char* kCheckCallback = "System.Action`1[System.Boolean]";

// These class slots stay null until Enter has run, so a method that reads s_PopupHost calls Enter
// first.
Class* s_PopupHost = nullptr;
Class* s_Int32 = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "PopupHost", &s_PopupHost},
    {"mscorlib.dll", "System", "Int32", &s_Int32},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Accepts an object that was never assigned or is already destroyed, so a scene that lacks some of
// the panels still sets up the rest.
void SetShown(GameObject* go, bool on)
{
    if (Alive(go)) EngineCall::GameObject_SetActive(go, on);
}

void SetLabel(VororEngine::UI::Text* label, bool on)
{
    if (Alive(label)) label->set_text(OptionsScreen::SwitchText(on));
}

// Stores the retry the offline dialog's button runs (through Recheck).
void StoreRetry(OptionsScreen* self, const char* method)
{
    // The monitor has a single callback slot: storing a retry replaces the one stored before, so
    // the last action refused for lack of a network is the one that runs.
    if (ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance(); Alive(monitor))
        monitor->retryCallback = BoundCallback(kCheckCallback, self, method, 1);
}

// Null when there is no live monitor; the dialog calls below are then made with a null callback.
ScriptRuntime::DelegateObject* RecheckCallback()
{
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    return Alive(monitor) ? BoundCallback("System.Action", monitor, "Recheck", 0) : nullptr;
}


} // namespace

// Both countdowns are set here and again in Begin, so they hold usable values even before Start
// has run.
void OptionsScreen::Constructor()
{
    PopupBase::Constructor();
    startDelay = kOptionsStartDelaySeconds;
    labelRefresh = kOptionsLabelRefreshSeconds;
}

String* OptionsScreen::SwitchText(bool on) { return Localization::Get(ScriptRuntime::InternString(on ? kOptionsOnKey : kOptionsOffKey)); }

// Keeps who opened the popup and chooses the visible rows. A null list shows each row but the
// hidden one, while an empty list hides them all. With a list of 1 and 3, row 1 is shown; row 0 is
// hidden because it is not listed and row 3 because it equals kHiddenOptionRow.
void OptionsScreen::Setup(UIManager* openedBy, VororEngine::Object* music, ScriptRuntime::ListObject* rows)
{
    Enter();
    opener = openedBy;
    openerMusic = music;
    // The opener and its music are stored before this return, as OnSoundClicked needs them even
    // when the popup has no row container.
    if (!Alive(rowsParent)) return;
    for (int32_t row = 0; row < kOptionValueCount; ++row)
    {
        // The container may hold fewer children than there are option values; children beyond
        // kOptionValueCount are left as they are.
        if (row >= rowsParent->get_childCount()) break;
        GameObject* go = rowsParent->GetChild(row)->get_gameObject();
        // A null list counts as listed from the start, which also skips the search. Duplicates in
        // the list do no harm, and numbers that fit no row match nothing.
        bool listed = !rows;
        for (int32_t i = 0; !listed && i < ScriptRuntime::ListCount(rows); ++i)
            listed = *static_cast<int32_t*>(ScriptRuntime::ListElementAddress(rows, i)) == row;
        SetShown(go, listed && row != kHiddenOptionRow);
    }
}

// Runs from Awake, before the popup's first frame, and gives the panels their starting state
// whatever the scene was saved with.
void OptionsScreen::SetupPanels()
{
    SetShown(panel1, false);
    SetShown(panel2, true);
    // The selection moves to panel2 only after that panel has been switched on above.
    if (VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current; Alive(events) && Alive(panel2)) events->SetSelection(panel2);
    SetShown(panel3, true);
    SetShown(panel7, false);
    SetShown(panel6, false);
    FindWebPagePanel(webPagePanel, webPageTarget, webPageExtra);
    SetShown(panel4, true);
    SetShown(panel5, false);
    // RefreshLabels leaves the notification label alone: it is written here and in
    // OnNotificationsClicked, so a flag changed elsewhere while the popup is open does not show in
    // it.
    SetLabel(notificationLabel, AppSettings::GetFlagDefaultOn());
    SetShown(panel8, false);
}

void OptionsScreen::Begin()
{
    // Looked up here and kept, so that OnSoundClicked need not search by type on each click. A
    // player already set and alive is not replaced.
    if (!Alive(videoPlayer)) videoPlayer = static_cast<VideoPlayerPlugin*>(MenuFlow::FindOfType("VideoPlayerPlugin"));
    RefreshLabels();
    startDelay = kOptionsStartDelaySeconds;
    labelRefresh = kOptionsLabelRefreshSeconds;
}

void OptionsScreen::Tick()
{
    // Done in the first Tick and not repeated. The flag is set before the manager is looked up, so
    // this is one attempt even when no focus manager is alive.
    if (!focusRegistered)
    {
        focusRegistered = true;
        if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus)) focus->SetActivePanel(get_gameObject());
    }
    // Runs out once: after the step that takes startDelay to zero or below, this test keeps the
    // block shut. At 0.016 s a frame, the 0.1 s delay ends in the seventh frame (0.004 s is left
    // after six), and the list then scrolls to its start.
    if (startDelay > 0)
    {
        startDelay -= EngineCall::Time_get_deltaTime();
        // The scroller is held as a plain component and called by name, so the member is checked
        // for before the call.
        if (startDelay <= 0 && HasMember(listScroller, "ScrollToStart", 1)) CallNamed<void>(listScroller, "ScrollToStart", kOptionsScrollSeconds);
    }
    if (labelRefresh > 0)
    {
        labelRefresh -= EngineCall::Time_get_deltaTime();
        if (labelRefresh <= 0)
        {
            // Restarts from the full interval and drops the overshoot, so refreshes come slightly
            // more than a second apart, and a single long frame causes just one refresh.
            labelRefresh = kOptionsLabelRefreshSeconds;
            RefreshLabels();
        }
    }
}

// Also the place where root is repaired: the handlers call it when their cached host is gone, then
// test root again. The host is a component on the root object named by kAppRootObjectName; without
// it root stays as it was and the sound label is given off.
void OptionsScreen::RefreshLabels()
{
    Enter();
    if (!Alive(root))
        if (GameObject* app = SceneUtils::FindRootObject(ScriptRuntime::InternString(kAppRootObjectName)); Alive(app))
            root = static_cast<PopupHost*>(ScriptRuntime::As(app->GetComponent(VororEngine::TypeOf(s_PopupHost)), s_PopupHost));
    AppManager* app = AppManager::get_Instance();
    // Cloud saving reads as on only while someone is signed in, even if the stored switch is on.
    // The Alive test comes first because the last term calls a method on app.
    SetLabel(cloudLabel, Alive(app) && GameServicesManager::SignedInNow() && app->get_CloudSaveOn());
    ShowSoundLabel(Alive(root) && root->get_SoundOn());
}

// On or off as the person chose; on a host without an audio device, that there is none.
void OptionsScreen::ShowSoundLabel(bool on)
{
    if (!EmuAudioOutputAvailable())
    {
        if (Alive(soundLabel)) soundLabel->set_text(Localization::Get(ScriptRuntime::InternString(kOptionsNoAudioKey)));
        return;
    }
    SetLabel(soundLabel, on);
}

// Flips the host's sound switch, then brings the label, the opener's music and the video volume
// into line with the new value.
void OptionsScreen::OnSoundClicked()
{
    // One attempt to find the host again. The switch itself lives there, so without a host the
    // click ends in a null reference exception before anything has changed.
    if (!Alive(root)) RefreshLabels();
    if (!Alive(root)) ScriptRuntime::ThrowNullReference();
    const bool on = !root->get_SoundOn();
    root->SetSoundOn(on);
    ShowSoundLabel(on);
    if (Alive(opener))
    {
        // Switching on restarts music only if the opener handed some over in Setup; switching off
        // stops the opener's music either way.
        if (on && Alive(openerMusic))
            opener->PlayMusic(openerMusic);
        else if (!on)
            opener->StopMusic();
    }
    if (Alive(videoPlayer)) videoPlayer->SetVolume(on ? 1.0f : 0.0f);
    RefreshLabels();
}

// One button with three outcomes. Signed in, it flips cloud saving; online but not signed in, it
// offers the sign-in dialog; offline, it shows the connection dialog. The stored retry runs this
// whole choice again, so its outcome depends on the state at that moment.
void OptionsScreen::OnCloudClicked()
{
    AppManager* app = AppManager::get_Instance();
    GameServicesManager* services = GameServicesManager::get_Instance();
    if (Alive(app) && Alive(services) && services->IsSignedIn())
    {
        app->set_CloudSaveOn(!app->get_CloudSaveOn());
        RefreshLabels();
    }
    else if (Online())
    {
        if (Alive(services)) services->ShowSignInDialog();
    }
    else if (Alive(root))
    {
        // The retry is stored before the dialog opens, because the dialog's button can start the
        // recheck as soon as it is on screen.
        StoreRetry(this, "RetryCloud");
        root->ShowConnectionDialog(RecheckCallback(), nullptr, nullptr, true);
    }
}

// The flag is flipped and read back, and the label follows it. The push service is told only if it
// can be reached through root; without it the flag and the label still change.
void OptionsScreen::OnNotificationsClicked()
{
    AppSettings::SetFlag(AppSettings::GetFlagDefaultOn() ? 0 : 1);
    const bool on = AppSettings::GetFlagDefaultOn();
    Class* pushClass = AppClassNamed("PushService");
    auto* push = Alive(root) && pushClass ? static_cast<PushService*>(ScriptRuntime::As(root->get_PushService(), pushClass)) : nullptr;
    if (Alive(push))
    {
        if (on)
        {
            // Loading comes before the register coroutine starts, and on the way off storing comes
            // before the unregister coroutine, so the registration is read or kept before the
            // service begins its work.
            push->LoadRegistration();
            push->StartCoroutine(push->Register());
        }
        else
        {
            push->StoreRegistration();
            push->StartCoroutine(PushService::Unregister());
        }
    }
    SetLabel(notificationLabel, on);
}

void OptionsScreen::OnShareClicked()
{
    if (Online())
    {
        // Share content is required only when online; offline the click goes to the dialog without
        // looking at it.
        if (!shareContent) ScriptRuntime::ThrowNullReference();
        SocialManager::ShareText(shareContent->BuildShareText());
    }
    else if (Alive(root))
    {
        StoreRetry(this, "RetryShare");
        root->ShowConnectionDialog(RecheckCallback(), nullptr, ScriptRuntime::InternString(kShareReason), true);
    }
    if (Popups::SoundOn(root)) PlayInterfaceSound(kSoundOpened);
}

// Makes a popup from a prefab through the host's factory. It returns null when the host, the
// factory or the prefab is missing, so a caller that uses the result must test it, as
// OnDialogClicked does.
PopupBase* OptionsScreen::Spawn(VororEngine::Component* prefab)
{
    if (!Alive(root)) RefreshLabels();
    PopupSpawner* factory = Alive(root) ? root->GetFactory() : nullptr;
    if (!Alive(factory) || !Alive(prefab)) return nullptr;
    return factory->CreateFrom(prefab, nullptr);
}

// By the controller as it is now, plugged in or not, whether or not a game
// has played since: the pad's own state follows only a game's frames.
void OptionsScreen::OnMappingClicked() { Spawn(Popups::ControlsChoice(firstMappingPrefab, secondMappingPrefab)); }

void OptionsScreen::OnOnlinePageClicked()
{
    if (Online())
    {
        Spawn(onlinePagePrefab);
        return;
    }
    StoreRetry(this, "RetryOnlinePage");
    if (Alive(root)) root->ShowOfflineDialog(ScriptRuntime::InternString(""), RecheckCallback(), nullptr, true);
}

void OptionsScreen::OnWebPagesClicked()
{
    if (Online())
    {
        // The close handler is passed by name, so renaming OnWebPagesClosed means changing this
        // string and its registration too.
        OpenWebPagePanel({webPagePanel, webPageTarget, webPageExtra}, this, "OnWebPagesClosed", "options");
    }
    else
    {
        StoreRetry(this, "RetryCloud");
        if (Alive(root)) root->ShowOfflineDialog(ScriptRuntime::InternString(""), RecheckCallback(), nullptr, true);
    }
    if (Popups::SoundOn(root)) PlayInterfaceSound(kSoundOpened);
}

void OptionsScreen::OnWebPagesClosed()
{
    HideWebPagePanel({webPagePanel, webPageTarget, webPageExtra});
    if (Popups::SoundOn(root)) PlayInterfaceSound(kSoundClosed);
}

void OptionsScreen::OnExtraClicked() { Spawn(extraPrefab); }

void OptionsScreen::OnDialogClicked()
{
    if (PopupBase* popup = Spawn(dialogPrefab)) popup->set_Cancelable(true);
}

// Asks get_Root for the host instead of using the cached root. A missing host throws, while a
// missing factory or prefab just opens nothing.
void OptionsScreen::OpenFromRoot()
{
    PopupHost* host = get_Root();
    if (!Alive(host)) ScriptRuntime::ThrowNullReference();
    if (PopupSpawner* factory = host->GetFactory(); Alive(factory) && Alive(rootPrefab)) factory->CreateFrom(rootPrefab, nullptr);
}

void OptionsScreen::OnCloseClicked() { Popups::Close(this, Popups::Literal(kTrueLiteral)); }

// Registers the class with the script runtime. The method names given as strings to StoreRetry and
// OpenWebPagePanel appear again in this list and must stay equal to it.
void DefineOptionsScreen(ScriptRuntime::ModuleBuilder& m)
{
    // Run-time state, never stored with a scene.
    constexpr uint32_t kState = ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    using O = OptionsScreen;
        // Fields marked kState are filled while running; the prefab, panel and label fields carry
        // no such mark and are stored with the scene. ParamType counts from 0, so 1 is music and 2
        // is rows, whose C++ types are too general to name the script type.
        m.DefineClass<O>(kAppNamespace, "OptionsScreen")
        .Parent<PopupBase>()
        .Field("firstMappingPrefab", &O::firstMappingPrefab)
        .Field("secondMappingPrefab", &O::secondMappingPrefab)
        .Field("onlinePagePrefab", &O::onlinePagePrefab)
        .Field("extraPrefab", &O::extraPrefab)
        .Field("rootPrefab", &O::rootPrefab)
        .Field("dialogPrefab", &O::dialogPrefab)
        .Field("panel1", &O::panel1)
        .Field("panel2", &O::panel2)
        .Field("panel3", &O::panel3)
        .Field("panel4", &O::panel4)
        .Field("panel5", &O::panel5)
        .Field("panel6", &O::panel6)
        .Field("panel7", &O::panel7)
        .Field("panel8", &O::panel8)
        .Field("webPagePanel", &O::webPagePanel)
        .Field("webPageTarget", &O::webPageTarget)
        .Field("webPageExtra", &O::webPageExtra)
        .Field("listScroller", &O::listScroller)
        .Field("rowsParent", &O::rowsParent)
        .Field("cloudLabel", &O::cloudLabel, "VororEngine.UI.Text")
        .Field("soundLabel", &O::soundLabel, "VororEngine.UI.Text")
        .Field("notificationLabel", &O::notificationLabel, "VororEngine.UI.Text")
        .Field("opener", &O::opener, "UIManager", kState)
        .Field("openerMusic", &O::openerMusic, "VororEngine.AudioClip", kState)
        .Field("startDelay", &O::startDelay, kState)
        .Field("labelRefresh", &O::labelRefresh, kState)
        .Field("shareContent", &O::shareContent, "ShareInfo")
        .Field("focusRegistered", &O::focusRegistered, kState)
        .Field("videoPlayer", &O::videoPlayer, "VideoPlayerPlugin", kState)
        .Method<&O::Constructor>(".ctor")
        .Method<&O::Setup>("Setup", {"opener", "music", "rows"})
        .ParamType(1, "VororEngine.AudioClip")
        .ParamType(2, "System.Collections.Generic.List`1[System.Int32]")
        .Method<&O::Awake>("Awake")
        .Method<&O::Start>("Start")
        .Method<&O::Update>("Update")
        .Method<&O::SetupPanels>("SetupPanels")
        .Method<&O::Begin>("Begin")
        .Method<&O::Tick>("Tick")
        .Method<&O::RefreshLabels>("RefreshLabels")
        .Method<&O::OnCloseClicked>("OnCloseClicked")
        .Method<&O::OnSoundClicked>("OnSoundClicked")
        .Method<&O::OnCloudClicked>("OnCloudClicked")
        .Method<&O::OnNotificationsClicked>("OnNotificationsClicked")
        .Method<&O::OnShareClicked>("OnShareClicked")
        .Method<&O::OnMappingClicked>("OnMappingClicked")
        .Method<&O::OnOnlinePageClicked>("OnOnlinePageClicked")
        .Method<&O::OnWebPagesClicked>("OnWebPagesClicked")
        .Method<&O::OnWebPagesClosed>("OnWebPagesClosed")
        .Method<&O::OnExtraClicked>("OnExtraClicked")
        .Method<&O::OnDialogClicked>("OnDialogClicked")
        .Method<&O::OpenFromRoot>("OpenFromRoot")
        .Method<&O::RetryCloud>("RetryCloud", {"online"})
        .Method<&O::RetryShare>("RetryShare", {"online"})
        .Method<&O::RetryOnlinePage>("RetryOnlinePage", {"online"});
}
} // namespace Kavrim
