// TitleScreen: the title scene's hub, the first menu after the boot scene.
// Start-up (once per launch, when auto sign-in is stored as on): the sign-in
// wait, the first-launch bookkeeping and the offline notice; every visit:
// the sign-in sequence, the banner loop, the back key (the quit question),
// the debug language switch and the periodic check. Its menu: play (the
// resume question, the rate prompt or the play menu), the options screen,
// the web pages and the news, and the road into the game, which raises the
// loading scene's name on the start relay.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
struct AdController;
struct AppManager;
struct FrameworkListener;
struct GameServicesManager;
struct TextEventRelay;

// Literals of the title screen.
inline constexpr const char* kRatePromptRequestKey = "RatePromptRequest";
inline constexpr const char* kNoLanguageCode = "none";
inline constexpr const char* kLanguagePathPrefix = "Localization/Texts_";
inline constexpr const char* kCancelAxis = "Cancel";
inline constexpr const char* kWebTargetChildName = "WebPageTarget";
inline constexpr const char* kWebCloseChildName = "WebCloseButton";
inline constexpr const char* kBackReason = "#back";
inline constexpr const char* kAdFreeChoice = "free";
inline constexpr const char* kDelayedStartMethod = "AfterStart";
inline constexpr float kBusySeconds = 0.2f;
inline constexpr float kPeriodicCheckSeconds = 120.0f;
inline constexpr int32_t kTabKey = 9;
// The option enumeration: one row each on the options screen, never row 3.
inline constexpr int32_t kOptionValueCount = 6;

struct TitleScreen : UIManager
{
    ScriptRuntime::Object* tracker;
    AdController* ads;
    AppManager* app;
    ScriptRuntime::Object* webPages; // WebPageScreen
    ScriptRuntime::Object* social;
    VororEngine::Behaviour* startupHidden;
    GameServicesManager* gameServices;
    VororEngine::Component* optionsPopupPrefab;
    VororEngine::Component* morePopupPrefab;
    VororEngine::Component* accountPopupPrefab;
    VororEngine::Component* playPopupPrefab;
    VororEngine::Component* servicesPopupPrefab;
    TextEventRelay* startEvent;
    VororEngine::GameObject* webPanel;
    VororEngine::GameObject* hiddenOnStart;
    VororEngine::GameObject* shownOnEnable;
    VororEngine::Component* hiddenAtStart;
    VororEngine::Component* menuPanel;
    VororEngine::GameObject* newsBadge;
    bool bannerShowing;
    bool busy;
    bool backKept;   // a back press came while a press before it was busy: it is answered once the title is free
    bool busyByBack; // the busy press was a back: a back after it is the same press again (its echo from a page, a second way)
    bool startupDone;
    VororEngine::GameObject* webCloseButton;
    VororEngine::Component* webPageTarget;
    ScriptRuntime::ListObject* optionValues; // List<int>
    bool lastAdSwitch;
    float nextPeriodicCheck;
    // The promotions' listener: started once at the first start-up.
    FrameworkListener* promotions;

    void Constructor() { UIManager::Constructor(); }
    // The hub's screen owner is itself: its popups go on its own stack.
    UIManager* GetUIManager() { return this; }
    void OnScreenReady() {}
    void ChangeScene(ScriptRuntime::String* scene);
    void OnScreenCommand(ScriptRuntime::String*) {}

    void Prepare();
    void OnEnable() { Prepare(); }
    void Start();
    void Update();
    void OnBack();
    void OnBackKey() { OnBack(); }
    void Activate();
    void Deactivate();
    void AfterStart() {}

    void ShowBanner();
    void HideBanner();
    void HideBannerAndReset();
    void ReloadBanner();
    void OnBannerReloaded();
    void RefreshBadges();
    void HideMenuExtras();
    void ShowOfflineNotice(bool ok);
    void QuitApp(ScriptRuntime::String* answer);
    ScriptRuntime::Object* BannerRefreshLoop();
    ScriptRuntime::Object* StartupSequence();
    ScriptRuntime::Object* SignInSequence();
    static void SetLanguage(ScriptRuntime::String* code);
    // Tab's choice: the code after the stored one; the first when the stored
    // one is the last or not in the list.
    static ScriptRuntime::String* NextLanguageCode(ScriptRuntime::Array* codes, ScriptRuntime::String* stored);

    // The menu.
    void OnPlayButton();
    void OpenPlayPopup();
    void OnRateNow(ScriptRuntime::String* answer);
    void OnRateLater(ScriptRuntime::String* answer);
    // The promotion's answers: its first opens the store page and asks no more.
    void OnPromoOpen(ScriptRuntime::String* answer);
    void OnPromoLater(ScriptRuntime::String*) {}
    void OnModeChosen(ScriptRuntime::String* choice);
    void ShowInterstitialThenStart();
    void OnInterstitialClosed(ScriptRuntime::String* unit);
    // No ad to show (the local ad layer has none, ever): the game starts all the same.
    void OnInterstitialFailed(ScriptRuntime::String* reason);
    void OnNewGame(ScriptRuntime::String* answer);
    void OnContinue(ScriptRuntime::String* answer);
    void OnResumeAnswer(ScriptRuntime::String* answer) { OnContinue(answer); }
    void StartGame();
    // The lobbies' start of linked or online play, in the hub's play mode.
    void StartPlay() { StartGame(); }
    void OnOptionsButton();
    void OnMoreButton();
    void OnWebPagesButton();
    void OnNewsButton();
    void SetWebCloseVisible(bool visible);
    void OnWebClosed();
    void OnWebClosedToPlay();
    void RetryWebPages() { OnWebPagesButton(); }
    void ClearBusy();

    // Internal steps.
    void ShowResumeQuestion();
    PopupBase* CreatePopup(VororEngine::Component* prefab, const char* options);
    bool SoundOn();
};

void DefineTitleScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
