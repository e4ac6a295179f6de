/*
 * Runs the title screen: it sets up language, music and services, answers the menu buttons and the
 * back key, shows the banner ad, and hands over to the game. Start prepares the scene and launches
 * three coroutines, for start-up, sign-in and the banner, while Update polls input, the resume
 * question and the periodic check. Paths into play meet in StartGame, which hides the banner,
 * marks a load as under way and raises the start event. The busy, backKept and busyByBack flags
 * are shared by the play button, the back key and the timer that releases them. DefineTitleScreen
 * registers the class with the script runtime under the same method names the callbacks are bound
 * by.
 */
#include "scripts/app/framework/TitleScreen.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/AudioController.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/menus/DeepLinkingManager.h"
#include "scripts/app/menus/FrameworkListener.h"
#include "scripts/app/menus/HintOverlay.h"
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/menus/PromoViews.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using MenuFlow::Online;
using ScriptRuntime::Class;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// Delegate type for the dialog answers: one string argument. TextHandler pairs it with an argument
// count of 1, and the two have to agree.
constexpr const char* kTextAction = "System.Action`1[System.String]";
constexpr const char* kResumeTitleKey = "title_resume_title";
constexpr const char* kResumeMessageKey = "title_resume_message";
constexpr const char* kResumeNewKey = "title_resume_new";
constexpr const char* kResumeContinueKey = "title_resume_continue";
constexpr const char* kQuitTitleKey = "title_quit_title";
constexpr const char* kQuitMessageKey = "title_quit_message";
constexpr const char* kQuitYesKey = "title_quit_yes";
constexpr const char* kQuitNoKey = "title_quit_no";
constexpr const char* kOfflineNoticeTitleKey = "title_offline_title";
constexpr const char* kOfflineNoticeMessageKey = "title_offline_message";
constexpr const char* kStartLogText = "TitleScreen: leaving for the game";
constexpr float kSignInPollSeconds = 0.5f;
constexpr float kStartupPollSeconds = 0.2f;
constexpr float kOfflineCheckSeconds = 2.5f;
constexpr float kBannerShownSeconds = 10.0f;
constexpr float kBannerPollSeconds = 1.0f;
constexpr float kDelayedStartSeconds = 2.0f;
// Both resume answers reach the auto-save through this slot number: a new game deletes its file,
// continuing takes its path.
constexpr int32_t kAutoSaveSlot = -1;

Class* s_TitleScreen = nullptr;
Class* s_PopupHost = nullptr;
Class* s_RectTransform = nullptr;
Class* s_StartupIterator = nullptr;
Class* s_SignInIterator = nullptr;
Class* s_BannerIterator = nullptr;
Class* s_Int32 = nullptr;
// Each row names a managed class and the static that receives it. A nested class is written as
// outer/inner, so the iterator rows have to match the names DefineTitleScreen gives to NestedIn
// classes.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "TitleScreen", &s_TitleScreen},
    {kAppAssembly, kAppNamespace, "TitleScreen/StartupIterator", &s_StartupIterator},
    {kAppAssembly, kAppNamespace, "TitleScreen/SignInIterator", &s_SignInIterator},
    {kAppAssembly, kAppNamespace, "TitleScreen/BannerIterator", &s_BannerIterator},
    {kAppAssembly, kAppNamespace, "PopupHost", &s_PopupHost},
    {"VororEngine.dll", "VororEngine", "RectTransform", &s_RectTransform},
    {"mscorlib.dll", "System", "Int32", &s_Int32},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
// Code that uses the class pointers above calls this first; before the table has been processed
// they are still null.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

String* L(const char* key) { return Localization::Get(ScriptRuntime::InternString(key)); }
// The method is given as a string, so the compiler does not notice a wrong name. Renaming a
// handler means changing it here at the call, and in DefineTitleScreen.
DelegateObject* TextHandler(TitleScreen* t, const char* method) { return BoundCallback(kTextAction, t, method, 1); }
DelegateObject* Handler(TitleScreen* t, const char* method) { return BoundCallback("System.Action", t, method, 0); }

AppManager* Manager(TitleScreen* t)
{
    // The manager is looked up again once the cached one is no longer alive, so the result can
    // differ between calls. Callers have to expect null, which stands for no live manager.
    if (!Alive(t->app)) t->app = AppManager::get_Instance();
    return Alive(t->app) ? t->app : nullptr;
}

// With no manager the answer is true: as long as it is unknown whether ads are allowed, none are
// shown.
bool AdsHeldBack(TitleScreen* t)
{
    AppManager* m = Manager(t);
    return !m || m->AdsSuppressed() || m->IsInAdGracePeriod();
}

// The rate prompt was asked for and is not up yet.
// An online game waits for this player to come back: nothing stands before the way back to it.
bool OnlineGameWaits() { return OnlineRoomSecondsLeft() > 0; }

// The request is a stored preference, so it can be made outside this screen and is found here on
// the next visit. Update asks this every frame; ratePromptShowing is what turns the answer to
// false once the prompt is up.
bool RatePromptRequested(TitleScreen* t) { return Prefs::GetInt(kRatePromptRequestKey, 0) == 1 && !t->ratePromptShowing && !OnlineGameWaits(); }

// The title is where a join link joins: a link that came elsewhere waits for this.
void AnnounceLobbyReady()
{
    if (EventHub::get_Instance()) EventHub::TriggerEvent(ScriptRuntime::InternString(kLobbyReadyEvent));
}

// ---- coroutines ------------------------------------------------------------------

struct StartupIterator : ScriptRuntime::IteratorObject
{
    TitleScreen* owner;

    // Returning true tells the scheduler to go on: it waits on current, then calls MoveNext again,
    // which resumes at the case numbered next.
    bool Yield(ScriptRuntime::Object* wait, int32_t next)
    {
        current = wait;
        state = next;
        return true;
    }
    // State -1 matches no numbered case, so a further MoveNext lands in default and ends again
    // instead of repeating work.
    bool End()
    {
        current = nullptr;
        state = -1;
        return false;
    }
    // Two routes through the states. A first launch goes 0, 1, 2: wait a second, store the
    // first-run switches, wait again, then enable ads. Any later launch finishes inside case 0
    // with the connection check and the promotion, and sets startupDone.
    bool MoveNext()
    {
        Enter();
        GameServicesManager* services = owner->gameServices;
        switch (state)
        {
        // Yielding with 0 as the next state repeats this same case, so it polls every 0.2 seconds
        // while there is no popup hub and sign-in is still pending. As soon as either changes, the
        // sequence moves on.
        case 0:
            if (!Popups::HubOf(owner->owner) && Alive(services) && services->signInPending)
                return Yield(VororEngine::NewWaitForSeconds(kStartupPollSeconds), 0);
            if (AppPrefs::IsFirstLaunch()) return Yield(VororEngine::NewWaitForSeconds(1.0f), 1);
            if (!Online())
            {
                // The check answers later through ShowOfflineNotice, which tests the connection
                // again itself; the sequence does not wait for it.
                if (ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance(); Alive(monitor))
                    monitor->CheckConnection(BoundCallback("System.Action`1[System.Boolean]", owner, "ShowOfflineNotice", 1), kOfflineCheckSeconds);
            }
            if (PopupHost* root = owner->root; Alive(root) && !OnlineGameWaits() && root->ShouldShowPromo())
                root->ShowPromo(TextHandler(owner, "OnPromoOpen"), TextHandler(owner, "OnPromoLater"));
            owner->startupDone = true;
            return End();
        case 1:
            // The first-launch mark is cleared before the switches are written, so the next start
            // takes the shorter route through case 0.
            AppPrefs::SetFirstLaunch(0);
            AppPrefs::SetRunSwitchA(1);
            AppPrefs::SetAdSwitch(1);
            AppPrefs::SetRunSwitchC(1);
            return Yield(VororEngine::NewWaitForSeconds(kBusySeconds), 2);
        case 2:
            // The controller is tested again here because a wait lies between the switches and
            // this step.
            if (Alive(owner->ads)) owner->ads->set_AdsEnabled(true);
            return End();
        default:
            return End();
        }
    }
};

// Waits until a popup hub exists, looking every half second, and then does its work in a single
// step. It either starts the kept sign-in or clears signInPending, which the start-up sequence may
// be waiting on.
struct SignInIterator : ScriptRuntime::IteratorObject
{
    TitleScreen* owner;

    bool MoveNext()
    {
        if (state < 0) return false;
        if (!Popups::HubOf(owner->owner))
        {
            current = VororEngine::NewWaitForSeconds(kSignInPollSeconds);
            return true;
        }
        // The routine is marked as finished before the work starts, so each way out below can
        // simply return false.
        state = -1;
        current = nullptr;
        GameServicesManager* services = owner->gameServices;
        if (!Alive(services)) return false;
        // The sign-in kept from the last run is taken up once, at launch: a
        // later visit of the title (after a game) finds it as it was left.
        if (services->autoSignIn && !services->IsSignedIn())
        {
            // Cleared before the call, so that a later run of this routine does not authenticate a
            // second time. signInPending is left as it is on this branch, since the answer is
            // still to come.
            services->autoSignIn = false;
            GameServicesManager::Authenticate(BoundCallback("System.Action`1[System.Boolean]", services, "OnAuthenticated", 1));
        }
        else
            services->signInPending = false;
        return false;
    }
};

// Runs as long as its owner lives. State 1 means that the banner was showing when the last wait
// began, state 2 that it was not. A banner that appears during a one-second poll is therefore
// noticed at the next poll and gets a full ten seconds before its first reload: noticed at second
// 4, reloaded at second 14.
struct BannerIterator : ScriptRuntime::IteratorObject
{
    TitleScreen* owner;

    bool MoveNext()
    {
        if (state < 0 || !Alive(owner)) return false;
        if (state == 1 && owner->bannerShowing && Alive(owner->ads))
            owner->ReloadBanner();
        // bannerShowing is read after the reload, not before it, because ReloadBanner can end in
        // HideBanner; the loop then falls back to the short poll.
        state = owner->bannerShowing ? 1 : 2;
        current = VororEngine::NewWaitForSeconds(owner->bannerShowing ? kBannerShownSeconds : kBannerPollSeconds);
        return true;
    }
};

// Only creates the iterator and ties it to its screen. The steps run once the returned object is
// passed to StartCoroutine.
template <class I> ScriptRuntime::Object* NewRoutine(TitleScreen* owner, Class* klass)
{
    Enter();
    auto* it = static_cast<I*>(ScriptRuntime::NewObject(klass));
    it->owner = owner;
    return it;
}
} // namespace

// ---- start-up and the frame ------------------------------------------------------

void TitleScreen::Prepare()
{
    Enter();
    if (ScriptRuntime::GetStringLength(VelmoraDebug::get_ConfigText()) == 0)
    {
        try
        {
            VelmoraDebug::LoadConfig();
        }
        catch (const ScriptRuntime::ScriptThrow&)
        {
            // No configuration text in this build: the facade keeps its empty text.
        }
    }
    if (Alive(startupHidden)) startupHidden->set_enabled(false);
    nextPeriodicCheck = EngineCall::Time_get_time() + 0.5f;
    if (!Alive(root)) root = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_PopupHost));
    if (Alive(root)) root->menuScreen = this;
    if (Alive(shownOnEnable)) EngineCall::GameObject_SetActive(shownOnEnable, true);
}

namespace
{
// The interface follows the chosen language: its texts come from that
// language's column from now on, the labels shown change at once, and the
// choice is kept for the next start.
void ApplyInterfaceLanguage(String* code)
{
    if (!code) return;
    const int32_t language = AppLanguageOfCode(LowerAscii(Utf8(code)));
    if (language == AppLanguage_Unset) return;
    Localization::languageSource = 1;
    Localization::StoreLanguage(language);
    Localization::LoadTable(language);
    Localization::RefreshAll();
}

// The title's music is the music source's own clip.
VororEngine::AudioClip* MenuMusic(TitleScreen* t)
{
    AudioController* a = FindAudioController(t->audio);
    return a && Alive(a->musicSource) ? a->musicSource->get_clip() : nullptr;
}
} // namespace

// The order matters in several places: the language comes first so that later texts use it, and
// the popup spawner gets its owner before a popup can be made. Services, flags and references are
// set before the coroutines that read them are started.
void TitleScreen::Start()
{
    Enter();
    // A language chosen on an earlier run is the interface's language.
    if (String* chosen = AppConfig::GetGameLanguage(); chosen && Utf8(chosen) != kNoLanguageCode) ApplyInterfaceLanguage(chosen);
    // The hub is its own screen owner: the scene's popups go on its stack.
    owner = this;
    if (Alive(root))
        if (PopupSpawner* spawner = root->GetFactory()) spawner->owner = this;
    Open(ScriptRuntime::InternString(""));
    // The menu music fades in at the stored volume (each visit: from the game too).
    if (AudioController* a = FindAudioController(audio); a && Alive(a->musicSource) && Alive(root))
    {
        a->musicSource->set_volume(AudioController::GetStoredVolume());
        PlayMusic(MenuMusic(this));
    }
    if (Alive(hiddenAtStart)) EngineCall::GameObject_SetActive(hiddenAtStart->get_gameObject(), false);
    if (Alive(menuPanel))
    {
        // Brings the panel back to the centre horizontally and in depth but keeps its height: a
        // local position of (120, -40, 5) becomes (0, -40, 0).
        auto* rect = static_cast<VororEngine::Object*>(ScriptRuntime::As(EngineCall::GameObject_get_transform(menuPanel->get_gameObject()), s_RectTransform));
        VororEngine::Vector3 at{0, 0, 0};
        EngineCall::Transform_INTERNAL_get_localPosition(rect, &at);
        at.x = 0;
        at.z = 0;
        EngineCall::Transform_INTERNAL_set_localPosition(rect, &at);
    }
    // A requested rate prompt takes the place of the remaining start-up: no coroutines, no
    // promotions and no delayed start on this visit. A step that every visit needs has to stand
    // above this test. The lobby event is still raised, because join links wait for it.
    if (RatePromptRequested(this))
    {
        StartCoroutine(ShowRatePrompt());
        AnnounceLobbyReady();
        return;
    }
    if (!Alive(gameServices)) gameServices = GameServicesManager::get_Instance();
    RefreshBadges();
    lastAdSwitch = AppManager::IsAdSwitchOn();
    // The app manager's start-up notice comes from this scene's web page screen.
    if (AppManager* m = Manager(this); m && Alive(webPages) && !Alive(m->pageScreen)) m->pageScreen = webPages;
    // References assigned in the scene win; the lookup by child name fills in just those that are
    // missing. A child that is not found leaves its field unset, and the code using the close
    // button tests for that.
    if (Alive(webPanel))
    {
        ScriptRuntime::Object* panel = EngineCall::GameObject_get_transform(webPanel);
        if (!Alive(webPageTarget))
            if (auto* t = static_cast<VororEngine::Component*>(EngineCall::Transform_Find(panel, ScriptRuntime::InternString(kWebTargetChildName))))
                webPageTarget = t;
        if (!Alive(webCloseButton))
            if (auto* t = static_cast<VororEngine::Component*>(EngineCall::Transform_Find(panel, ScriptRuntime::InternString(kWebCloseChildName))))
                webCloseButton = t->get_gameObject();
    }
    if (webPages) CallNamed<void, ScriptRuntime::DelegateObject*>(webPages, "set_OnClosed", Handler(this, "OnWebClosed"));
    // launchFlag belongs to the services object and is cleared here, so the start-up sequence runs
    // once for it and not again after a game. signInPending has to be set before the sequence
    // starts, because its first step reads it.
    if (Alive(gameServices) && gameServices->launchFlag)
    {
        gameServices->launchFlag = false;
        gameServices->signInPending = gameServices->autoSignIn;
        StartCoroutine(StartupSequence());
    }
    VelmoraDebug::Log(ScriptRuntime::NewString(AppPrefs::IsFirstLaunch() ? "first launch: yes" : "first launch: no"));
    StartCoroutine(SignInSequence());
    StartCoroutine(BannerRefreshLoop());
    // The promotions start with the title; a later visit finds them started.
    if (Alive(promotions))
    {
        if (!Alive(promotions->owner)) promotions->owner = root;
        promotions->InitFramework();
    }
    HideMenuExtras();
    EngineCall::Screen_set_sleepTimeout(-1);
    // Arms the resume question for this visit. Update asks it when its other conditions hold, and
    // disarms it.
    if (AppManager* m = Manager(this)) m->resumeQuestion = m->GetStoredFlag();
    // The method is started by name after two seconds, so its registered name and
    // kDelayedStartMethod have to stay the same.
    Invoke(ScriptRuntime::InternString(kDelayedStartMethod), kDelayedStartSeconds);
    // The title is in front from its start, not only once a screen over it
    // has closed: the back key asks the quit question from the first frame.
    if (StackCount() == 0) UIManager::Activate();
    AnnounceLobbyReady();
}

void TitleScreen::Update()
{
    Enter();
    if (RatePromptRequested(this)) StartCoroutine(ShowRatePrompt());
    // Both inputs are joined in one test, so a press that registers as key and as cancel button in
    // the same frame calls OnBack once.
    if (EngineCall::Input_GetKeyDownInt(27) || EngineCall::Input_GetButtonDown(ScriptRuntime::InternString(kCancelAxis))) OnBack();
    // A debug build's language switch; elsewhere Tab moves the focus.
    if (EngineCall::Debug_get_isDebugBuild() && EngineCall::Input_GetKeyDownInt(kTabKey))
    {
        String* stored = AppConfig::GetGameLanguage();
        String* next = NextLanguageCode(AppConfig::languageCodes, stored);
        if (next)
        {
            VororEngine::DebugApi::LogDetail(ScriptRuntime::NewString(("language: " + Utf8(next)).c_str()));
            SetLanguage(next);
        }
    }
    AppManager* m = Manager(this);
    if (m && Online() && m->HasResumeState() && m->GetStoredFlag() && m->resumeQuestion)
    {
        // Disarmed before the dialog is shown; otherwise the next frame would meet the same
        // conditions and open another one.
        m->resumeQuestion = false;
        ShowResumeQuestion();
    }
    if (AppManager::IsAdSwitchOn() != lastAdSwitch) lastAdSwitch = AppManager::IsAdSwitchOn();
    // While offline the due time is not moved, so an overdue check starts in the first frame that
    // finds the connection back. Once it has started, the next one is kPeriodicCheckSeconds away.
    if (EngineCall::Time_get_time() > nextPeriodicCheck && Online())
    {
        nextPeriodicCheck = EngineCall::Time_get_time() + kPeriodicCheckSeconds;
        if (m) m->StartPeriodicCheck();
    }
    // Repeated every frame so that the badge follows the version state even when something outside
    // this screen changes it.
    RefreshBadges();
}

// Returns the code after the stored one and wraps at the end. With en, de, fr: de gives fr; fr
// gives en, because the loop stops before the last entry; a null or unlisted code also gives en. A
// list with one entry gives that entry, and an empty list gives null, which the caller takes as no
// change.
String* TitleScreen::NextLanguageCode(ScriptRuntime::Array* codes, String* stored)
{
    const int32_t n = ScriptRuntime::GetArrayLength(codes);
    if (n == 0) return nullptr;
    const std::string want = stored ? Utf8(stored) : std::string();
    for (int32_t i = 0; i + 1 < n; ++i)
        if (Utf8(ScriptRuntime::ArrayAt<String*>(codes, i)) == want) return ScriptRuntime::ArrayAt<String*>(codes, i + 1);
    return ScriptRuntime::ArrayAt<String*>(codes, 0);
}


// The choice is written to the configuration before it is applied, and Start reads it from there
// on the next visit. The code that stands for no language is ignored, so it cannot overwrite an
// earlier choice.
void TitleScreen::SetLanguage(String* code)
{
    if (!code || Utf8(code) == kNoLanguageCode) return;
    AppConfig::SetGameLanguage(code);
    ApplyInterfaceLanguage(code);
    AppManager* m = AppManager::get_Instance();
    if (Alive(m) && !m->get_Services()) ScriptRuntime::ThrowNullReference();
    VelmoraDebug::Warn(ScriptRuntime::NewString((std::string(kLanguagePathPrefix) + Utf8(code)).c_str()));
}

// Ends the lock that OnPlayButton and OnBack set, and answers a back press kept meanwhile. busy
// has to be false before OnBack is called, or OnBack would only keep the press again with no timer
// left to release it. Since backKept is a flag and not a count, several presses during one lock
// are answered once.
void TitleScreen::ClearBusy()
{
    busy = false;
    if (!backKept) return;
    backKept = false;
    OnBack();
}

// One press is answered by one layer, tried in this order: hint, web page, promotion carousel,
// rate prompt, the title itself, and last whatever popup handling the base class does. Then the
// title is locked for kBusySeconds. Example: play is pressed and back follows at once; busyByBack
// is false, so the press is kept and ClearBusy answers it. After a first back, a second one within
// the lock is dropped.
void TitleScreen::OnBack()
{
    if (busy)
    {
        // A back after a back is the same press again (the key and the
        // controller's back, a page's own back a frame later); one after
        // another press, as the menu it opens comes up, is kept and answered
        // once the title is free.
        if (!busyByBack) backKept = true;
        return;
    }
    busy = busyByBack = true;
    if (HintOverlay* hints = HintOverlay::get_Instance(); Alive(hints) && hints->BackPressed())
    {
        // A hint over the title took the press.
    }
    else if (Alive(webPanel) && EngineCall::GameObject_get_activeInHierarchy(webPanel))
    {
        if (webPages) CallNamed<void>(webPages, "Close");
    }
    else if (auto* carousel = static_cast<PromoCarouselPanel*>(ScriptRuntime::As(PromoService::s_Carousel, AppClassNamed("PromoCarouselPanel")));
             Alive(carousel) && carousel->IsShowing())
    {
        carousel->Close();
    }
    else if (Alive(ratePrompt))
    {
        EngineCall::Application_Quit();
    }
    else if (get_IsActive())
    {
        if (Alive(root))
            // Stay first (and selected), as in every two-choice question: one Return keeps the app.
            root->ShowDialog(ScriptRuntime::InternString(""), L(kQuitTitleKey), L(kQuitMessageKey), L(kQuitNoKey), L(kQuitYesKey),
                             nullptr, TextHandler(this, "QuitApp"), true, true, nullptr);
    }
    else
    {
        HandleBack(ScriptRuntime::InternString(kBackReason));
    }
    RunAfterDelay(this, Handler(this, "ClearBusy"), kBusySeconds);
}

// The answer text is not used; the parameter is there because dialog handlers are bound as
// delegates taking one string.
void TitleScreen::QuitApp(String*) { EngineCall::Application_Quit(); }

// A missing relay is raised as the script's own null reference error rather than being passed
// over.
void TitleScreen::ChangeScene(String* scene)
{
    if (!startEvent) ScriptRuntime::ThrowNullReference();
    startEvent->Raise(scene);
}

// Called when the title comes to the front. The banner is set explicitly either way, so one left
// over from before does not stay up once ads are held back.
void TitleScreen::Activate()
{
    UIManager::Activate();
    if (AdsHeldBack(this))
        HideBanner();
    else
        ShowBanner();
}

void TitleScreen::Deactivate()
{
    UIManager::Deactivate();
    HideBanner();
}

// ---- banner and badges -----------------------------------------------------------

void TitleScreen::ShowBanner()
{
    if (!Alive(ads) || !Online() || !ads->IsNativeAdLoaded(AdController::PrimarySlot) || AdsHeldBack(this) || !ads->get_AdsEnabled()) return;
    bannerShowing = true;
    ads->ShowAd(AdController::PrimarySlot, true);
}

// The flag is cleared even without a controller, because the refresh loop goes by it.
void TitleScreen::HideBanner()
{
    bannerShowing = false;
    if (Alive(ads)) ads->ShowAd(AdController::PrimarySlot, false);
}

void TitleScreen::HideBannerAndReset()
{
    HideBanner();
    if (Alive(ads)) ads->requestPending = false;
}

// Goes straight on to OnBannerReloaded without waiting for the new ad to arrive; ShowBanner checks
// for itself whether one is loaded.
void TitleScreen::ReloadBanner()
{
    if (Alive(ads)) ads->ReloadAd(AdController::PrimarySlot);
    OnBannerReloaded();
}

// Both conditions are tested again because the title may have lost the front, or ads may have been
// suppressed, since the banner was put up.
void TitleScreen::OnBannerReloaded()
{
    if (get_IsActive() && !AdsHeldBack(this))
        ShowBanner();
    else
        HideBanner();
}

void TitleScreen::RefreshBadges()
{
    if (Alive(newsBadge)) EngineCall::GameObject_SetActive(newsBadge, AppManager::IsNewVersion());
}

void TitleScreen::HideMenuExtras()
{
    if (Alive(hiddenOnStart)) EngineCall::GameObject_SetActive(hiddenOnStart, false);
}

// Bound by name as the answer to the start-up connection check. The screen is tested with Alive
// before its game object is asked for, since it may have been destroyed while the check was
// running.
void TitleScreen::ShowOfflineNotice(bool ok)
{
    // The answer comes seconds later: a person gone on to the game is told nothing there.
    if (ok || Online() || !Alive(root) || !Alive(this) || !EngineCall::GameObject_get_activeInHierarchy(get_gameObject())) return;
    root->ShowMessage(ScriptRuntime::InternString(""), L(kOfflineNoticeTitleKey), L(kOfflineNoticeMessageKey), nullptr);
}

ScriptRuntime::Object* TitleScreen::BannerRefreshLoop() { return NewRoutine<BannerIterator>(this, s_BannerIterator); }
ScriptRuntime::Object* TitleScreen::StartupSequence() { return NewRoutine<StartupIterator>(this, s_StartupIterator); }
ScriptRuntime::Object* TitleScreen::SignInSequence() { return NewRoutine<SignInIterator>(this, s_SignInIterator); }

// ---- the menu --------------------------------------------------------------------

// An app without an audio controller plays no interface sounds and no music.
bool TitleScreen::SoundOn() { return Alive(root) && root->get_SoundOn() && FindAudioController(audio); }


// Returns null when the prefab, the root, the spawner or the new popup is missing. Callers either
// ignore the result or test it before using it.
PopupBase* TitleScreen::CreatePopup(VororEngine::Component* prefab, const char* options)
{
    if (!Alive(prefab) || !Alive(root)) return nullptr;
    PopupSpawner* factory = root->GetFactory();
    if (!factory) return nullptr;
    PopupBase* popup = factory->CreateFrom(prefab, ScriptRuntime::InternString(options));
    return Alive(popup) ? popup : nullptr;
}

// Button texts and handlers are passed in the same order, Continue and then New, so changing the
// order of one pair means changing the other too.
void TitleScreen::ShowResumeQuestion()
{
    if (!Alive(root)) return;
    // Continue first (and selected): a new game deletes the auto-save, which one Return must not do.
    root->ShowDialog(ScriptRuntime::InternString(""), L(kResumeTitleKey), L(kResumeMessageKey), L(kResumeContinueKey), L(kResumeNewKey),
                     TextHandler(this, "OnContinue"), TextHandler(this, "OnNewGame"), true, true, nullptr);
}

// Clearing busyByBack lets a back press made during this lock be kept instead of dropped. A
// waiting online game goes straight to the play popup, ahead of the resume question and the rate
// prompt. Both answers to the rate prompt open the play popup as well, so the press on play is not
// lost.
void TitleScreen::OnPlayButton()
{
    if (busy) return;
    busy = true;
    busyByBack = false;
    AppManager* m = Manager(this);
    if (OnlineGameWaits())
        OpenPlayPopup();
    else if (m && m->HasResumeState())
        ShowResumeQuestion();
    else if (Alive(root) && root->ShouldShowRatePrompt(0))
        root->ShowRatePrompt(TextHandler(this, "OnRateNow"), TextHandler(this, "OnRateLater"), this);
    else
        OpenPlayPopup();
    if (SoundOn()) PlayInterfaceSound(kSoundButton);
    RunAfterDelay(this, Handler(this, "ClearBusy"), kBusySeconds);
}

void TitleScreen::OpenPlayPopup() { CreatePopup(playPopupPrefab, ""); }

// The play menu first: what the store page's opening says shows over it.
void TitleScreen::OnRateNow(String*)
{
    OpenPlayPopup();
    if (Alive(root)) root->OpenStoreReview();
}

void TitleScreen::OnRateLater(String*) { OpenPlayPopup(); }

void TitleScreen::OnPromoOpen(String*)
{
    AppManager::SetPromptDoneFlag(1);
    if (Alive(root)) root->OpenStorePage();
}

void TitleScreen::OnModeChosen(String* choice)
{
    // A missing choice counts as not ad-free, so it can still lead to an interstitial when online
    // and ads are allowed.
    const bool adFree = choice && Utf8(choice) == kAdFreeChoice;
    if (Alive(root)) root->set_PlayMode(kPlayOneDevice);
    if (Online() && !AdsHeldBack(this) && !adFree)
        ShowInterstitialThenStart();
    else
        StartGame();
}

// Each branch has a way on to StartGame: without a controller at once, otherwise through the
// closed or failed handler, or directly when Setup reports that no request can be made. If Setup
// returns true, the start waits for one of the two handlers.
void TitleScreen::ShowInterstitialThenStart()
{
    if (!Alive(ads))
    {
        StartGame();
        return;
    }
    // Both handlers are attached before the ad is shown or requested, so an answer given during
    // that call already finds them.
    ads->onInterstitialClosed = TextHandler(this, "OnInterstitialClosed");
    ads->onFailed = TextHandler(this, "OnInterstitialFailed");
    if (ads->IsReady())
        ads->ShowInterstitial();
    else
    {
        VelmoraDebug::Log(ScriptRuntime::InternString("TitleScreen: no interstitial ready"));
        // A controller that cannot ask for one will never answer: play at once.
        if (!ads->Setup(true, true)) OnInterstitialClosed(nullptr);
    }
}

void TitleScreen::OnInterstitialFailed(String*) { OnInterstitialClosed(nullptr); }

// Both handlers are taken off before the game starts, so a second answer from the same ad cannot
// start it again. Also called with null when no ad will come; the argument is not used.
void TitleScreen::OnInterstitialClosed(String*)
{
    if (Alive(ads))
    {
        ads->onInterstitialClosed = nullptr;
        ads->onFailed = nullptr;
    }
    if (Alive(root)) root->set_PlayMode(kPlayOneDevice);
    StartGame();
}

// The pending path is cleared as well as the file, because a path left from an earlier choice
// would otherwise still point to a saved state. Without a manager nothing happens and the title
// stays.
void TitleScreen::OnNewGame(String*)
{
    AppManager* m = Manager(this);
    if (!m) return;
    AppManager::SetResumeFlag(0);
    AppServices* services = m->get_Services();
    if (!services) ScriptRuntime::ThrowNullReference();
    services->DeleteSlotFile(kAutoSaveSlot);
    services->set_PendingStatePath(nullptr);
    if (Alive(root)) root->set_PlayMode(kPlayOneDevice);
    StartGame();
}

// Hands the auto-save's path to the services for the game to pick up, and leaves the file itself
// in place. The resume flag is cleared here too, as for a new game.
void TitleScreen::OnContinue(String*)
{
    AppManager* m = Manager(this);
    if (!m) return;
    AppManager::SetResumeFlag(0);
    AppServices* services = m->get_Services();
    if (!services) ScriptRuntime::ThrowNullReference();
    services->set_PendingStatePath(services->GetSlotPath(kAutoSaveSlot));
    if (Alive(root)) root->set_PlayMode(kPlayOneDevice);
    StartGame();
}

// The common last step before the game. The relay is tested before s_GameLoading is set, so a
// missing one does not leave the loading mark on with no load following.
void TitleScreen::StartGame()
{
    VororEngine::DebugApi::LogDetail(ScriptRuntime::InternString(kStartLogText));
    // The music fades out with the title rather than breaking off.
    if (AudioController* a = FindAudioController(audio)) a->FadeOutMusic();
    HideBanner();
    if (Alive(ads)) ads->onInterstitialClosed = nullptr;
    if (!startEvent) ScriptRuntime::ThrowNullReference();
    // A pause pressed from here until the game is up pauses it; one pressed
    // since a slot was picked for this load already counts.
    if (!StatusPopupManager::s_GameLoading) StatusPopupManager::s_PauseAskedWhileLoading = false;
    // Set before the event is raised, so that whatever runs in answer to it already sees the load
    // as under way.
    StatusPopupManager::s_GameLoading = true;
    startEvent->Raise(ScriptRuntime::InternString(kLoadingSceneName));
}

void TitleScreen::OnOptionsButton()
{
    Enter();
    PopupBase* options = CreatePopup(optionsPopupPrefab, "");
    if (!options) return;
    options->set_CloseWithChain(false);
    // Filled once with 0 up to kOptionValueCount - 1 and used again for later popups. ListAdd gets
    // the address of v because the elements are plain integers, not objects.
    if (!optionValues)
    {
        optionValues = ScriptRuntime::NewList(s_Int32);
        for (int32_t v = 0; v < kOptionValueCount; ++v) ScriptRuntime::ListAdd(optionValues, &v);
    }
    // Setup is looked up by name and argument count on the popup's actual class. The array below
    // has to follow its parameter order: screen, menu music, values. A popup without such a method
    // still opens, just without these values.
    if (const ScriptRuntime::Method* setup = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(options), "Setup", 3))
    {
        void* args[] = {this, MenuMusic(this), optionValues};
        ScriptRuntime::Invoke(setup, options, args, nullptr);
    }
}

void TitleScreen::OnMoreButton() { CreatePopup(morePopupPrefab, ""); }

void TitleScreen::SetWebCloseVisible(bool visible)
{
    if (Alive(webCloseButton)) EngineCall::GameObject_SetActive(webCloseButton, visible);
}

// The panel is moved to the front and switched on before the page is opened in it. Calls on
// webPages go by name with the signature spelled out in the template arguments, so both have to
// match the method on the other side. Offline, a dialog offers a retry instead; the sound plays in
// both cases.
void TitleScreen::OnWebPagesButton()
{
    if (Online() && Alive(webPanel) && webPages)
    {
        EngineCall::Transform_SetAsLastSibling(EngineCall::GameObject_get_transform(webPanel));
        EngineCall::GameObject_SetActive(webPanel, true);
        String* address = CallNamed<String*>(webPages, "Refresh");
        CallNamed<void, String*, VororEngine::Component*, bool, bool, bool, DelegateObject*>(webPages, "Open", address, webPageTarget, true, true,
                                                                                              false, Handler(this, "OnWebClosed"));
        HideBanner();
        SetWebCloseVisible(true);
    }
    else if (Alive(root))
    {
        root->ShowOfflineDialog(ScriptRuntime::InternString(""), Handler(this, "RetryWebPages"), nullptr, true);
    }
    if (SoundOn()) PlayInterfaceSound(kSoundOpened);
}

void TitleScreen::OnNewsButton()
{
    if (Online() && Alive(webPanel) && webPages)
    {
        // The version is marked as seen before the badges are refreshed, so the badge goes out
        // with this press. Offline this step is not reached and the badge stays.
        AppManager::MarkVersionSeen(false);
        RefreshBadges();
        String* address = CallNamed<String*>(webPages, "BuildNewsEntry");
        CallNamed<void, String*, VororEngine::Component*, bool, bool, bool, DelegateObject*>(webPages, "Open", address, webPageTarget, true, true,
                                                                                              true, Handler(this, "OnWebClosed"));
        HideBanner();
        SetWebCloseVisible(true);
        EngineCall::Transform_SetAsLastSibling(EngineCall::GameObject_get_transform(webPanel));
        EngineCall::GameObject_SetActive(webPanel, true);
    }
    else if (Alive(root))
    {
        root->ShowOfflineDialog(ScriptRuntime::InternString(""), Handler(this, "RetryWebPages"), nullptr, true);
    }
    if (SoundOn()) PlayInterfaceSound(kSoundOpened);
}

// Bound both as the page screen's closed handler in Start and as the last argument of Open. It
// undoes what opening did: panel off, banner back if ads are allowed, close button hidden.
void TitleScreen::OnWebClosed()
{
    if (Alive(webPanel)) EngineCall::GameObject_SetActive(webPanel, false);
    if (!AdsHeldBack(this)) ShowBanner();
    SetWebCloseVisible(false);
    if (SoundOn()) PlayInterfaceSound(kSoundClosed);
}

// Like OnWebClosed, but it goes on to the play popup and leaves the banner hidden.
void TitleScreen::OnWebClosedToPlay()
{
    if (Alive(webPanel)) EngineCall::GameObject_SetActive(webPanel, false);
    SetWebCloseVisible(false);
    if (SoundOn()) PlayInterfaceSound(kSoundClosed);
    OpenPlayPopup();
}

// Registers the fields and methods under the names used for string lookups elsewhere, such as the
// delegate handlers and kDelayedStartMethod. Override applies to the method entered just before
// it, so the two have to stay together when entries are moved. The class is kept in title because
// the iterators are nested in it.
void DefineTitleScreen(ScriptRuntime::ModuleBuilder& m)
{
    using T = TitleScreen;
    using ScriptRuntime::kFieldPrivate;
    Class* title = m.DefineClass<T>(kAppNamespace, "TitleScreen")
                       .Parent<UIManager>()
                       .Implements("IScreenOwner")
                       .Field("tracker", &T::tracker, "System.Object")
                       .Field("ads", &T::ads, "AdController")
                       .Field("app", &T::app, "AppManager", kFieldPrivate)
                       .Field("webPages", &T::webPages, "WebPageScreen")
                       .Field("social", &T::social, "System.Object", kFieldPrivate)
                       .Field("startupHidden", &T::startupHidden)
                       .Field("gameServices", &T::gameServices, "GameServicesManager", kFieldPrivate)
                       .Field("optionsPopupPrefab", &T::optionsPopupPrefab)
                       .Field("morePopupPrefab", &T::morePopupPrefab)
                       .Field("accountPopupPrefab", &T::accountPopupPrefab)
                       .Field("playPopupPrefab", &T::playPopupPrefab)
                       .Field("servicesPopupPrefab", &T::servicesPopupPrefab)
                       .Field("startEvent", &T::startEvent, "TextEventRelay")
                       .Field("webPanel", &T::webPanel)
                       .Field("hiddenOnStart", &T::hiddenOnStart)
                       .Field("shownOnEnable", &T::shownOnEnable)
                       .Field("hiddenAtStart", &T::hiddenAtStart)
                       .Field("menuPanel", &T::menuPanel)
                       .Field("newsBadge", &T::newsBadge)
                       .Field("bannerShowing", &T::bannerShowing, kFieldPrivate)
                       .Field("busy", &T::busy, kFieldPrivate)
                       .Field("backKept", &T::backKept, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
                       .Field("busyByBack", &T::busyByBack, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
                       .Field("startupDone", &T::startupDone, kFieldPrivate)
                       .Field("webCloseButton", &T::webCloseButton)
                       .Field("webPageTarget", &T::webPageTarget)
                       .Field("optionValues", &T::optionValues, "System.Collections.Generic.List`1[System.Int32]", kFieldPrivate)
                       .Field("lastAdSwitch", &T::lastAdSwitch, kFieldPrivate)
                       .Field("nextPeriodicCheck", &T::nextPeriodicCheck, kFieldPrivate)
                       .Field("promotions", &T::promotions, "FrameworkListener")
                       .Method<&T::Constructor>(".ctor")
                       .Method<&T::GetUIManager>("GetUIManager")
                       .Method<&T::OnScreenReady>("OnScreenReady")
                       .Method<&T::ChangeScene>("ChangeScene", {"scene"})
                       .Method<&T::OnScreenCommand>("OnScreenCommand", {"command"})
                       .Method<&T::Prepare>("Prepare")
                       .Method<&T::OnEnable>("OnEnable")
                       .Method<&T::Start>("Start")
                       .Method<&T::Update>("Update")
                       .Method<&T::OnBack>("OnBack")
                       .Method<&T::OnBackKey>("OnBackKey")
                       .Override()
                       .Method<&T::Activate>("Activate")
                       .Override()
                       .Method<&T::Deactivate>("Deactivate")
                       .Override()
                       .Method<&T::AfterStart>("AfterStart")
                       .Method<&T::ShowBanner>("ShowBanner")
                       .Method<&T::HideBanner>("HideBanner")
                       .Method<&T::HideBannerAndReset>("HideBannerAndReset")
                       .Method<&T::ReloadBanner>("ReloadBanner")
                       .Method<&T::OnBannerReloaded>("OnBannerReloaded")
                       .Method<&T::RefreshBadges>("RefreshBadges")
                       .Method<&T::HideMenuExtras>("HideMenuExtras")
                       .Method<&T::ShowOfflineNotice>("ShowOfflineNotice", {"ok"})
                       .Method<&T::QuitApp>("QuitApp", {"answer"})
                       .Method<&T::BannerRefreshLoop>("BannerRefreshLoop")
                       .Method<&T::StartupSequence>("StartupSequence")
                       .Method<&T::SignInSequence>("SignInSequence")
                       .Method<&T::SetLanguage>("SetLanguage", {"code"})
                       .Method<&T::NextLanguageCode>("NextLanguageCode", {"codes", "stored"})
                       .ParamType(0, "System.String[]")
                       .Method<&T::OnPlayButton>("OnPlayButton")
                       .Method<&T::OpenPlayPopup>("OpenPlayPopup")
                       .Method<&T::OnRateNow>("OnRateNow", {"answer"})
                       .Method<&T::OnRateLater>("OnRateLater", {"answer"})
                       .Method<&T::OnInterstitialFailed>("OnInterstitialFailed", {"reason"})
                       .Method<&T::OnPromoOpen>("OnPromoOpen", {"answer"})
                       .Method<&T::OnPromoLater>("OnPromoLater", {"answer"})
                       .Method<&T::OnModeChosen>("OnModeChosen", {"choice"})
                       .Method<&T::ShowInterstitialThenStart>("ShowInterstitialThenStart")
                       .Method<&T::OnInterstitialClosed>("OnInterstitialClosed", {"unit"})
                       .Method<&T::OnNewGame>("OnNewGame", {"answer"})
                       .Method<&T::OnContinue>("OnContinue", {"answer"})
                       .Method<&T::OnResumeAnswer>("OnResumeAnswer", {"answer"})
                       .Method<&T::StartGame>("StartGame")
                       .Method<&T::StartPlay>("StartPlay")
                       .Method<&T::OnOptionsButton>("OnOptionsButton")
                       .Method<&T::OnMoreButton>("OnMoreButton")
                       .Method<&T::OnWebPagesButton>("OnWebPagesButton")
                       .Method<&T::OnNewsButton>("OnNewsButton")
                       .Method<&T::SetWebCloseVisible>("SetWebCloseVisible", {"visible"})
                       .Method<&T::OnWebClosed>("OnWebClosed")
                       .Method<&T::OnWebClosedToPlay>("OnWebClosedToPlay")
                       .Method<&T::RetryWebPages>("RetryWebPages")
                       .Method<&T::ClearBusy>("ClearBusy")
                       .Get();
    // These three methods return plain objects in C++, so they are declared separately as
    // enumerator methods. A new coroutine on this screen needs a line here, an iterator class
    // below and a row in kClasses.
    VororEngine::DeclareEnumeratorMethod(title, "BannerRefreshLoop");
    VororEngine::DeclareEnumeratorMethod(title, "StartupSequence");
    VororEngine::DeclareEnumeratorMethod(title, "SignInSequence");
    m.DefineClass<StartupIterator>("", "StartupIterator")
        .NestedIn(title)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &StartupIterator::owner)
        .Method<&StartupIterator::MoveNext>("MoveNext")
        .Override();
    m.DefineClass<SignInIterator>("", "SignInIterator")
        .NestedIn(title)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &SignInIterator::owner)
        .Method<&SignInIterator::MoveNext>("MoveNext")
        .Override();
    m.DefineClass<BannerIterator>("", "BannerIterator")
        .NestedIn(title)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &BannerIterator::owner)
        .Method<&BannerIterator::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
