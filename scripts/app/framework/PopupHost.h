// PopupHost: the app's one popup host. It makes the standard popups (titled
// message, notice, two-button dialog, toast, the connection and offline
// dialogs) through the scene's popup spawner and carries the app-wide play
// mode, the sound-effects switch and the registered screens.
#pragma once

#include <string>
#include <string_view>

#include "Runtime/Scripting/EngineScripts.h"

namespace ScriptRuntime
{
template <class T> class ClassBuilder;
}

namespace Kavrim
{
struct PopupSpawner;
struct MessagePopup;
struct DialogPopup;
struct ToastPopup;

// The options text that picks the second dialog prefab, and the reason that
// picks the share message of the connection dialog.
inline constexpr const char* kSpecialDialogOptions = "#dialog2";
inline constexpr const char* kShareReason = "share";
inline constexpr const char* kSoundKey = "SoundOn";
// Localization keys of the connection and offline dialogs.
inline constexpr const char* kConnectionTitleKey = "popup_connection_title";
inline constexpr const char* kConnectionMessageKey = "popup_connection_message";
inline constexpr const char* kConnectionShareMessageKey = "popup_connection_share_message";
inline constexpr const char* kOfflineTitleKey = "popup_offline_title";
inline constexpr const char* kOfflineMessageKey = "popup_offline_message";
inline constexpr const char* kConfirmLabelKey = "popup_ok";
inline constexpr const char* kCancelLabelKey = "popup_cancel";

struct PopupHost : VororEngine::ScriptBehaviour
{
    int32_t playMode; // 0 none, 1 one device, 2 local link, 3 online
    ScriptRuntime::String* soundKey;
    bool soundOn;
    PopupSpawner* spawner;
    VororEngine::Object* menuScreen;
    VororEngine::Object* gameScreen;
    VororEngine::Object* pushService;
    VororEngine::Component* toastPrefab;
    VororEngine::Component* dialogPrefab;
    VororEngine::Component* specialDialogPrefab;
    VororEngine::Component* messagePrefab;
    // The app root's members (scripts/app/services/AppRoot.cpp).
    ScriptRuntime::String* defaultText;
    ScriptRuntime::String* statusText;
    bool upgraded;
    int32_t promptMark; // bit 0: the rating prompt was shown in this run
    int32_t hostNumber;
    ScriptRuntime::Object* objectRef;
    VororEngine::Object* startScreen;
    VororEngine::Object* statusManager;
    VororEngine::Component* sceneComponent;
    VororEngine::Component* promoPrefab;
    VororEngine::Component* twoTextPrefab;
    VororEngine::Component* ratePrefab; // the rating prompt's dialog; the plain dialog when unset
    // The store's page for the app: an address with "{0}" where the store id
    // goes, and the store id when the build names its own (else the
    // configuration's). No address is built in: empty opens nothing.
    ScriptRuntime::String* storePage;
    ScriptRuntime::String* storeId;
    VororEngine::Object* bootScreen; // BootScreen: the start scene's screen, for the request notice's answer

    void Constructor();
    int32_t get_PlayMode() { return playMode; }
    void set_PlayMode(int32_t mode) { playMode = mode; }
    bool get_SoundOn() { return soundOn; }
    void SetSoundOn(bool on);
    VororEngine::Object* get_MenuScreen() { return menuScreen; }
    VororEngine::Object* get_GameScreen() { return gameScreen; }
    VororEngine::Object* get_PushService() { return pushService; }

    PopupSpawner* GetFactory();
    MessagePopup* ShowMessage(ScriptRuntime::String* options, ScriptRuntime::String* title, ScriptRuntime::String* message,
                              ScriptRuntime::DelegateObject* onClose);
    MessagePopup* ShowNotice(ScriptRuntime::String* options, ScriptRuntime::String* message, bool showButton,
                             ScriptRuntime::DelegateObject* onClose);
    DialogPopup* ShowDialog(ScriptRuntime::String* options, ScriptRuntime::String* title, ScriptRuntime::String* message,
                            ScriptRuntime::String* firstLabel, ScriptRuntime::String* secondLabel, ScriptRuntime::DelegateObject* onFirst,
                            ScriptRuntime::DelegateObject* onSecond, bool showClose, bool cancelable, ScriptRuntime::DelegateObject* onClose);
    // A two-button dialog cloned from the given prefab (a dialog of its own kind).
    DialogPopup* ShowDialogFrom(VororEngine::Component* prefab, ScriptRuntime::String* options, ScriptRuntime::String* title,
                                ScriptRuntime::String* message, ScriptRuntime::String* firstLabel, ScriptRuntime::String* secondLabel,
                                ScriptRuntime::DelegateObject* onFirst, ScriptRuntime::DelegateObject* onSecond, bool showClose, bool cancelable,
                                ScriptRuntime::DelegateObject* onClose);
    ToastPopup* ShowToast(ScriptRuntime::String* options, ScriptRuntime::String* text, ScriptRuntime::DelegateObject* onClose);
    DialogPopup* ShowConnectionDialog(ScriptRuntime::DelegateObject* onRetry, ScriptRuntime::DelegateObject* onCancel,
                                      ScriptRuntime::String* reason, bool cancelable);
    DialogPopup* ShowOfflineDialog(ScriptRuntime::String* options, ScriptRuntime::DelegateObject* onRetry,
                                   ScriptRuntime::DelegateObject* onCancel, bool cancelable);

    // The app root's wake-up, upgrade check, rating prompt and promotion.
    void Awake();
    void Start();
    void LoadEnabledFlag();
    bool CheckUpgrade();
    ScriptRuntime::String* get_StatusText() { return statusText; }
    void set_StatusText(ScriptRuntime::String* text) { statusText = text; }
    int32_t get_HostNumber() { return hostNumber; }
    ScriptRuntime::Object* get_ObjectRef() { return objectRef; }
    void set_ObjectRef(ScriptRuntime::Object* o) { objectRef = o; }
    void set_StartScreen(VororEngine::Object* screen) { startScreen = screen; }
    VororEngine::Object* get_BootScreen() { return bootScreen; }
    void set_BootScreen(VororEngine::Object* screen) { bootScreen = screen; }
    void set_StatusManager(VororEngine::Object* manager) { statusManager = manager; }
    VororEngine::Object* GetScreen();
    static int32_t GetRatePromptCount();
    static void SetRatePromptCount(int32_t n);
    static bool IsRated();
    static void SetRatedFlag(int32_t n);
    static int32_t GetPromoCount();
    static void SetPromoCount(int32_t n);
    bool ShouldShowRatePrompt(int32_t trigger);
    DialogPopup* ShowRatePrompt(ScriptRuntime::DelegateObject* onAccept, ScriptRuntime::DelegateObject* onDecline, ScriptRuntime::Object* extra);
    void OpenStoreReview();
    // Opens the store page when one is configured; says so in the log either way, and on
    // screen when there is none.
    void OpenStorePage();
    // A message saying what an action did on this host: the title's and the message's
    // keys, "{0}" in the message standing for the detail.
    static void ShowOutcome(const char* titleKey, const char* messageKey, const std::string& detail = std::string());
    // The store page's address, or empty when no page or no store id is configured.
    std::string StorePageAddress();
    bool ShouldShowPromo();
    DialogPopup* ShowPromo(ScriptRuntime::DelegateObject* first, ScriptRuntime::DelegateObject* second);
    DialogPopup* ShowTwoTextPopup(int32_t kind, ScriptRuntime::String* first, ScriptRuntime::String* second,
                                  ScriptRuntime::DelegateObject* onFirst, ScriptRuntime::DelegateObject* onSecond);
    void RefreshFactory();
    void BroadcastRefresh(ScriptRuntime::String* argument);

    DialogPopup* ShowRetryDialog(ScriptRuntime::String* options, ScriptRuntime::String* titleKey, ScriptRuntime::String* messageKey,
                                 ScriptRuntime::DelegateObject* onRetry, ScriptRuntime::DelegateObject* onCancel, bool cancelable);
};

void DefinePopupHost(ScriptRuntime::ModuleBuilder& m);
// The app root's fields and members, added to the class PopupHost defines.
void DefineAppRootMembers(ScriptRuntime::ClassBuilder<PopupHost>& b);

// Compares two version texts part by part at '.' ("1.2.10" < "1.3"; a
// missing part counts as 0). False when a part is not a whole number.
bool CompareVersionTexts(std::string_view a, std::string_view b, int& order);
} // namespace Kavrim
