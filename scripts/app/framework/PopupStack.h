// The screen and popup base. Every screen controller and every popup is a
// UIManager: a hub with a stack of popups shown above it, a queue of pushes
// asked for before it opened, and a dim background kept directly below the
// top popup. Popups are PopupBase: shown with a scale-in, pushed on the hub
// their owner gives, closed with a result text whose markers steer the close.
// PopupSpawner makes a popup from a prefab and wires it to the hub's services.
#pragma once

#include <functional>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine::UI { struct Image; }
namespace ScriptRuntime
{
template <class T> class ClassBuilder;
}

namespace Kavrim
{
struct AudioController;
struct PopupHost;

// The literals every popup shares: the options and result markers, the
// separator of joined results and the names the hub finds or makes.
inline constexpr const char* kPopupRootName = "PopupCanvas";
inline constexpr const char* kDimObjectName = "PopupDim";
inline constexpr const char* kKeepVisibleMarker = "#keep";
inline constexpr const char* kCloseAllMarker = "#all";
inline constexpr const char* kCallbackMarker = "#cb";
inline constexpr const char* kSilentMarker = "#quiet";
// Opens the popup beside the stack: it takes neither the focus nor the
// pointer from the screen under it (a toast that only tells).
inline constexpr const char* kAsideMarker = "#aside";
inline constexpr const char* kResultSeparator = "|";
inline constexpr const char* kTrueLiteral = "true";
inline constexpr const char* kOpenStateName = "Open";
inline constexpr const char* kCloseStateName = "Close";
inline constexpr float kDimFadeInSeconds = 0.4f;
inline constexpr float kDimFadeOutSeconds = 0.2f;
inline constexpr float kDestroyDelaySeconds = 0.5f;
inline constexpr float kScaleInSeconds = 0.3f;

// The request notice's stored answer (1 while the question is still open)
// and the native bridge's three answers.
inline constexpr const char* kRequestAnswerKey = "RequestAnswer";
inline constexpr const char* kRequestDeclined = "declined";
inline constexpr const char* kRequestAccepted = "accepted";
inline constexpr const char* kRequestUnavailable = "unavailable";

// The interface sounds of the hub (AudioController's clip numbers).
enum InterfaceSound : int32_t
{
    kSoundButton = 0,
    kSoundSecondButton = 1,
    kSoundOpened = 2,
    kSoundClosed = 3,
};

struct PopupBase;

// A push asked for before the hub opened.
struct DialogItem
{
    PopupBase* dialog;
    ScriptRuntime::String* options;
};

struct UIManager : VororEngine::ScriptBehaviour
{
    VororEngine::VororEventTyped* openedEvent;
    bool isReady;
    bool isActive;
    ScriptRuntime::StackObject* popupStack;    // Stack<PopupBase>
    ScriptRuntime::ListObject* pendingDialogs; // List<DialogItem>
    VororEngine::Component* popupRoot;
    VororEngine::UI::Image* dimImage;
    VororEngine::GameObject* dimObject;
    ScriptRuntime::ListObject* reopenBuffer; // List<PopupBase>
    PopupHost* root;
    ScriptRuntime::Object* owner; // IScreenOwner
    AudioController* audio;
    ScriptRuntime::Object* host;
    // The rate prompt and the request notice (RatePrompt.cpp).
    PopupBase* ratePrompt;
    bool ratePromptShowing;
    PopupBase* requestNotice;
    bool requestNoticeShowing;

    static VororEngine::Color DimColor;

    void Constructor();
    bool get_IsReady() { return isReady; }
    bool get_IsActive() { return isActive; }
    PopupHost* get_Root() { return root; }
    void set_Root(PopupHost* v) { root = v; }
    ScriptRuntime::Object* get_Owner() { return owner; }
    void set_Owner(ScriptRuntime::Object* v) { owner = v; }
    AudioController* get_Audio() { return audio; }
    void set_Audio(AudioController* v) { audio = v; }
    ScriptRuntime::Object* get_Host() { return host; }
    void set_Host(ScriptRuntime::Object* v) { host = v; }

    void PlayMusic(VororEngine::Object* clip);
    void StopMusic();
    void SetMusicVolume(float volume);
    void PlayClip(VororEngine::Object* clip);
    // The interface sound, when the host's sound switch is on.
    void PlayInterfaceSound(int32_t number);

    // Virtual operations (the base bodies).
    bool CustomQuery() { return false; }
    void Open(ScriptRuntime::String* options);
    void OnBackKey() {}
    void Activate();
    void Deactivate() { isActive = false; }
    void HideView();
    void ShowView();
    void OnCommand(ScriptRuntime::String*) {}

    void PushPopup(PopupBase* popup, ScriptRuntime::String* options);
    void ClosePopupOnly(PopupBase* popup, ScriptRuntime::String* result);
    void ClosePopup(PopupBase* popup, ScriptRuntime::String* result);
    void HandleBack(ScriptRuntime::String* result);
    void UpdateDimBackground(int32_t siblingIndex);
    VororEngine::Vector2 GetCanvasSize();
    void InvokeCommand(ScriptRuntime::String* command);
    static VororEngine::Coroutine* RunAfterDelay(VororEngine::ScriptBehaviour* behaviour, ScriptRuntime::DelegateObject* callback, float seconds);

    // The rate prompt: a coroutine that shows it once the host can make popups.
    ScriptRuntime::Object* ShowRatePrompt();
    ScriptRuntime::Object* RatePromptRoutine() { return ShowRatePrompt(); }
    void OnRateAccepted(ScriptRuntime::String* data);
    void OnRateDismissed(ScriptRuntime::String* data);
    // The request notice: a coroutine like the rate prompt's; its close asks
    // the native request bridge, whose answer is stored once.
    ScriptRuntime::Object* ShowRequestNotice();
    ScriptRuntime::Object* RequestNoticeRoutine() { return ShowRequestNotice(); }
    void OnRequestNoticeClosed(ScriptRuntime::String* data);
    void OnRequestResult(ScriptRuntime::String* result);

    // Internal steps.
    bool FindPopupRoot();
    int32_t StackCount();
    PopupBase* StackTop();
    PopupBase* StackPopTop();
    // Takes the popup out wherever it is stacked; false when it is not.
    bool StackRemove(PopupBase* popup);
    void RevealTop(PopupBase* closed);
    void ShowAside(PopupBase* popup, ScriptRuntime::String* options);
    // Closes it when it was opened beside the stack; false when it was not.
    bool CloseAside(PopupBase* popup, ScriptRuntime::String* result);
    static bool IsAside(PopupBase* popup);
};

// The shared pending notice: a popup the game-services code keeps to take
// down when the player backs out of a popup.
extern PopupBase* g_PendingNotice;

struct PopupBase : UIManager
{
    VororEngine::VororEventTyped* closedEvent;
    bool closeWithChain;
    bool cancelable;
    bool closeAll;
    ScriptRuntime::DelegateObject* backClosedHandler; // BackClosedHandler(GameObject)
    ScriptRuntime::DelegateObject* resultCallback;    // Action<string>

    void Constructor();
    bool get_CloseWithChain() { return closeWithChain; }
    void set_CloseWithChain(bool v) { closeWithChain = v; }
    bool get_Cancelable() { return cancelable; }
    void set_Cancelable(bool v) { cancelable = v; }
    void InvokeOpenedEvent(ScriptRuntime::String* value);

    // Virtual operations (the base bodies).
    void CloseJoined(ScriptRuntime::Array* parts);
    void Close(ScriptRuntime::String* result);
    void Cancel(ScriptRuntime::String* result);
    void Show(ScriptRuntime::String* options);
    void OnClose(ScriptRuntime::String* result);

    // The hub of this popup's owner (null when it has none).
    UIManager* OwnerHub();
};

struct PopupSpawner : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Object* owner; // IScreenOwner
    PopupHost* popupHost;
    AudioController* audio;
    VororEngine::Component* prefab;
    ScriptRuntime::String* options;

    PopupBase* Create();
    PopupBase* CreateFrom(VororEngine::Component* popupPrefab, ScriptRuntime::String* popupOptions);
};

// Calls through the script's dispatch, so that a subclass's override runs.
namespace Popups
{
void Open(UIManager* hub, ScriptRuntime::String* options);
void Activate(UIManager* hub);
void Deactivate(UIManager* hub);
void HideView(UIManager* hub);
void ShowView(UIManager* hub);
void Close(PopupBase* popup, ScriptRuntime::String* result);
void Show(PopupBase* popup, ScriptRuntime::String* options);
void OnClose(PopupBase* popup, ScriptRuntime::String* result);
// The hub an IScreenOwner gives (null for no owner).
UIManager* HubOf(ScriptRuntime::Object* owner);
bool SoundOn(PopupHost* host);
ScriptRuntime::String* Literal(const char* text);
bool Contains(ScriptRuntime::String* text, const char* marker);
// What Options → Controls opens now: the controller's mapping with a
// controller plugged in, else the touch pad's editor.
VororEngine::Component* ControlsChoice(VororEngine::Component* touchEditor, VororEngine::Component* mapping);
// One of the two controls popups, given with the other's prefab (null for
// its own), gives way once to Controls's choice when that is the other:
// left by `leave`, the other opened in its place. A question over the popup
// is answered first.
void FollowTheControlsChoice(PopupBase* popup, VororEngine::Component* touchEditor, VororEngine::Component* mapping, bool& gaveWay,
                             const std::function<void()>& leave);
} // namespace Popups

// The localized text of the key with the product's name in place of its "{0}".
ScriptRuntime::String* LocalizedWithProductName(const char* key);

// A new UI object of that name showing one colour (a 1 x 1 texture through a
// sprite), with its image; the scene fader and the hub's dim background.
VororEngine::GameObject* NewColourImage(ScriptRuntime::String* name, VororEngine::Color colour, VororEngine::UI::Image** image);

void DefinePopupStack(ScriptRuntime::ModuleBuilder& m);
// The rate prompt's members on the hub's class builder, and its coroutine.
void DefineRatePrompt(ScriptRuntime::ModuleBuilder& m, ScriptRuntime::ClassBuilder<UIManager>& hub);
} // namespace Kavrim
