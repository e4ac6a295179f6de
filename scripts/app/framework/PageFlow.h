// The page system: pages (a scene and its screens), screens and popups that
// step through load, show, shown, hide, hidden and unload one step a frame,
// the back history, an overlay panel, a timed notice and a countdown timer.
// Screens and popups are prefabs from the resources put under one of two
// canvases the manager finds by name in the page's scene.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI { struct Button; struct Text; }

namespace Kavrim
{
// Names the page system finds or makes in the scene and the resources.
inline constexpr const char* kBackCanvasName = "BackCanvas";
inline constexpr const char* kFrontCanvasName = "FrontCanvas";
inline constexpr const char* kUiCameraName = "UICamera";
inline constexpr const char* kPageManagerName = "PageManager";
inline constexpr const char* kScreenLayerName = "ScreenLayer";
inline constexpr const char* kPopupLayerName = "PopupLayer";
inline constexpr const char* kOverlayName = "Overlay";
inline constexpr const char* kNoticeName = "Notice";
inline constexpr const char* kPagePrefabPrefix = "Pages/";
inline constexpr const char* kFirstPageScene = "Menu";
inline constexpr const char* kSecondPageScene = "Return";
inline constexpr int kHistoryLimit = 8;
inline constexpr int kPreloadsPerFrame = 2;

struct CountdownTimer : ScriptRuntime::Object
{
    float duration;
    float remaining;
    bool fired;

    void Construct() {}
    void ConstructWith(float seconds) { duration = remaining = seconds; }
    void Restart(float seconds);
    void Tick(float seconds);
    float Duration() { return duration; }
    float Progress() { return duration > 0 ? 1 - remaining / duration : 1; }
    bool IsDone() { return remaining <= 0; }
    bool ConsumeDone();
};

struct FlowScreen : ScriptRuntime::Object
{
    int32_t state;
    VororEngine::GameObject* root;
    ScriptRuntime::String* name;
    bool loaded;

    // The virtual operations, called through the script's dispatch.
    void Load();
    void Show();
    bool IsShown() { return true; }
    void Tick(float) {}
    void Hide() {}
    bool IsHidden() { return true; }
    void Unload() { loaded = false; }
};

struct PageScreen : FlowScreen
{
    int32_t id;
    bool preload;
    bool tracksClicks;
    bool pageLevel;

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName, bool preloaded, bool clicks, bool isPageLevel);
    void PageLoad();
    void PageShow();
};

struct PopupScreen : FlowScreen
{
    int32_t id;

    void Construct(int32_t type, ScriptRuntime::String* resourceName);
    void PopupLoad();
    void PopupHide() { loaded = false; }
    void Close() { state = 5; }
};

struct UiPage : ScriptRuntime::Object
{
    int32_t id;
    int32_t state;
    PageScreen* mainScreen;
    ScriptRuntime::ListObject* screens; // List<PageScreen>
    ScriptRuntime::String* sceneName;

    void Construct(int32_t pageId, ScriptRuntime::String* scene);
    void AddScreen(PageScreen* screen);
};

struct OverlayPanel : ScriptRuntime::Object
{
    VororEngine::GameObject* root;

    void Show(int32_t kind);
    void Hide();
};

struct TimedNotice : ScriptRuntime::Object
{
    VororEngine::UI::Text* label;
    VororEngine::GameObject* root;
    VororEngine::Object* animator;
    CountdownTimer* timer;

    void Show(ScriptRuntime::String* text, float seconds);
    void Hide();
    void Tick(float seconds);
};

struct PageManager : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* backCanvas;
    VororEngine::GameObject* frontCanvas;
    VororEngine::Object* uiCamera;
    ScriptRuntime::ListObject* pages;   // List<UiPage>
    ScriptRuntime::ListObject* history; // List<FlowScreen>
    ScriptRuntime::ListObject* popups;  // List<FlowScreen>
    UiPage* currentPage;
    UiPage* targetPage;
    FlowScreen* currentScreen;
    FlowScreen* targetScreen;
    OverlayPanel* overlay;
    TimedNotice* notice;
    ScriptRuntime::Object* unloadOperation;
    ScriptRuntime::Object* sceneOperation;
    int32_t loadIndex;

    static PageManager* s_Instance;

    static PageManager* get_Instance();
    void Construct();
    void Awake();
    void OnDestroy();
    void Update();
    void RegisterPages();
    void GoToPage(int32_t pageId, int32_t screenId);
    void ShowScreen(int32_t screenId);
    void PushHistory(FlowScreen* screen);
    FlowScreen* PopHistory();
    PopupScreen* OpenPopup(int32_t type);
    void CloseAllPopups(bool hideOverlay);
    void ShowOverlay(int32_t kind);
    void HideOverlay();
    void ShowNotice(ScriptRuntime::String* text, float seconds);
    void ShowNoticeMs(ScriptRuntime::String* text, int32_t milliseconds) { ShowNotice(text, float(milliseconds) / 1000.0f); }
    void FindCanvases();
    void EnsureOverlay();
    void EnsureNotice();
    // The frame's steps, with the frame time.
    void StepPage();
    void StepScreen(float seconds);
    void StepMainScreen(float seconds);
    void StepPopup(int32_t index, float seconds);
    // The full collection after a page is left, run on a thread of its own.
    static void CollectGarbage();
};

// Opens a page and screen once per run, at once or after a delay of scaled time.
struct DelayedPageOpener : VororEngine::ScriptBehaviour
{
    int32_t pageId;
    int32_t screenId;
    float delay;

    static bool hasOpened;

    void Start();
    void Update();
    void Open();
};

// Parts of a screen or popup, found among the root's descendants by name
// (depth-first); null when the root or the part or its component is missing.
VororEngine::UI::Button* FindButtonPart(VororEngine::GameObject* root, const char* name);
VororEngine::UI::Text* FindTextPart(VororEngine::GameObject* root, const char* name);
// A click of the button calls the target's parameterless method of that name.
void ListenToClick(VororEngine::UI::Button* button, ScriptRuntime::Object* target, const char* method);
// Removes every listener added at run time from the button's click event.
void ClearClicks(VororEngine::UI::Button* button);
// A plain line in the engine's log.
void WriteEngineLog(const char* text);

void DefinePageFlow(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
