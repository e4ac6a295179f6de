// HintOverlay: four one-time hints over the game, each a panel with a
// localized text, a highlight on the element the hint is about (drawn above
// the overlay through a canvas of its own) and a close button that answers
// only after a short wait. Which hints were seen is stored per installation;
// hint 3 counts as seen from the first start, so it never shows. While hint 0
// or 1 is up the touch controls are off (hint 1 also pauses the emulator,
// and closing hint 0 resumes what a hint paused); while hint 2 or 3 is up the ads are off. The
// overlay lives across scenes. Hint 0 points at the game screen's menu bar,
// where a HintTarget marks the element.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineScenes.h"

namespace VororEngine::UI
{
struct Text;
struct Button;
} // namespace VororEngine::UI

namespace Kavrim
{
struct AdController;
struct EmuDriver;

enum HintKind : int32_t
{
    HintKind_Menu = 0,
    HintKind_Controls = 1,
    HintKind_Saves = 2,
    HintKind_Online = 3,
};
inline constexpr int32_t kHintCount = 4;
inline constexpr int32_t kNoHint = 4;
inline constexpr const char* kHintSeenKeyPrefix = "HintSeen";
inline constexpr const char* kHintTextKeyPrefix = "hint_";
inline constexpr const char* kHintAdControllerObject = "AdController";
inline constexpr float kHintPausingCloseDelay = 2.0f;
inline constexpr float kHintCloseDelay = 1.0f;
inline constexpr int32_t kHintAnchorSortingOrder = 5;

struct HintOverlay : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* panel;
    VororEngine::UI::Text* hintText;
    VororEngine::UI::Button* closeButton;
    VororEngine::Component* overlayCanvas;  // Canvas
    VororEngine::GameObject* highlightPrefab;
    VororEngine::GameObject* highlight;
    VororEngine::Component* anchorCanvas;   // Canvas
    VororEngine::Component* anchorRaycaster; // GraphicRaycaster on it
    EmuDriver* emuDriver;
    AdController* adController;
    int32_t currentHint;
    ScriptRuntime::Array* seenFlags; // int[4]
    ScriptRuntime::DelegateObject* onClosed; // System.Action
    ScriptRuntime::DelegateObject* sceneLoadedHandler;
    bool closeArmed; // the close button answers (its short wait is over)
    bool closeAsked; // pressed during the wait: closes once it is over
    bool pausedPlay; // a hint paused running play, which closing hint 0 resumes

    static HintOverlay* s_Instance;
    static HintOverlay* get_Instance() { return s_Instance; }

    void Constructor() { currentHint = kNoHint; }
    void Awake();
    void Start();
    void OnDestroy();
    void OnSceneLoaded(VororEngine::Scene scene, int32_t mode);
    void LoadSeenFlags();
    void Show(int32_t kind, VororEngine::Object* anchor, ScriptRuntime::DelegateObject* closed);
    void Close(int32_t kind);
    // The close button's listener: closes the hint that is open.
    void OnCloseClicked() { Close(currentHint); }
    // The close button's and the back key's press: at once, or once the wait is over.
    void AskToClose();
    // The back key while a hint is up: it closes the hint once the hint may
    // close, and is taken either way, so that it never reaches the screen
    // under the hint. False when no hint is up.
    bool BackPressed();
    // A question that came from outside (a clicked link) comes before the
    // hint up, if any: the hint goes as its OK takes it.
    void GiveWay();
    int32_t get_CurrentHint() { return currentHint; }
    void set_CurrentHint(int32_t value) { currentHint = value; }
    ScriptRuntime::Object* ShowRoutine(int32_t kind, VororEngine::Object* anchor, ScriptRuntime::DelegateObject* closed);
    ScriptRuntime::Object* PauseAtEndOfFrame();
    ScriptRuntime::Object* ResumeAtEndOfFrame();

    bool Seen(int32_t kind);
    EmuDriver* Driver();
};

// Marks the element a hint points at, where a screen looks for it by type.
struct HintTarget : VororEngine::ScriptBehaviour
{
};

void DefineHintOverlay(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
