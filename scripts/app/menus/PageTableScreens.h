// The screens of the page table: each exercises one facility of the page
// system (navigation, popups, overlay and notice, hold buttons, countdown
// progress, text templates, language switching, the prefab pool). Each is a
// PageScreen that finds its controls by name under its root when it loads,
// listens to its buttons only while shown, and runs the base step first.
#pragma once

#include "scripts/app/framework/PageFlow.h"

namespace VororEngine::EventSystems { struct UiPointerEvent; }

namespace Kavrim
{
struct HoldButton;

// Pooled prefabs of the pool screen, by category.
inline constexpr const char* kPoolScreenPrefabA = "PoolRow";
inline constexpr const char* kPoolScreenPrefabB = "PoolIcon";
// Texts the screens show or write, where a test or a layout needs them.
inline constexpr const char* kHubNoticeText = "Notice from the hub";
inline constexpr const char* kTemplateText = "Hello {name}, you reached level {level}.";
inline constexpr const char* kProgressPrefix = "Progress ";
inline constexpr const char* kProgressSuffix = "%";
inline constexpr const char* kProgressJoin = " | ";
inline constexpr const char* kStatusWorking = "Working";
inline constexpr const char* kStatusFinished = "Finished";
inline constexpr const char* kProgressWorkLog = "ProgressScreen: background work";
inline constexpr const char* kProgressDoneLog = "ProgressScreen: background work done";

// An empty component that runs a screen's coroutines on its root.
struct CoroutineHost : VororEngine::ScriptBehaviour
{
};

// Page 2's main screen: back, a popup, the overlay for 5 s, a notice, the launcher.
struct HubScreen : PageScreen
{
    ScriptRuntime::Array* buttons; // Button[5], in the order found; an entry is null when missing
    CountdownTimer* countdown; // while the overlay it opened is up

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName) { PageScreen::Construct(screenId, resourceName, true, false, true); }
    void HubLoad();
    void HubShow();
    void HubTick(float seconds);
    void HubHide();
    void OnBack();
    void OnPopup();
    void OnOverlay();
    void OnNotice();
    void OnLauncher();
};

// Five hold buttons that open screens 4 to 8; the first reports press, hold and release.
struct LauncherScreen : PageScreen
{
    ScriptRuntime::Array* buttons; // HoldButton[5]

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName) { PageScreen::Construct(screenId, resourceName, true, true, false); }
    void LauncherLoad();
    void LauncherShow();
    void LauncherHide();
    void OnProgress();
    void OnTemplate();
    void OnLanguage();
    void OnPool();
    void OnGizmo();
    void OnPress(VororEngine::EventSystems::UiPointerEvent* e);
    void OnHold(VororEngine::EventSystems::UiPointerEvent* e);
    void OnRelease(VororEngine::EventSystems::UiPointerEvent* e);
};

// A 3 s countdown shown in percent, a status set by a coroutine, and work on a background thread.
struct ProgressScreen : PageScreen
{
    VororEngine::UI::Text* text;
    CountdownTimer* countdown;
    ScriptRuntime::String* progressText;
    ScriptRuntime::String* statusText;

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName);
    void ProgressLoad();
    void ProgressShow();
    void ProgressTick(float seconds);
    void ProgressHide();
    void ShowAgain(); // asks for this screen again; nothing calls it
    static void LogWork();
    static void LogDone();
};

// The status coroutine: the first status, 3 s of game time, the second.
struct ProgressStatusRoutine : ScriptRuntime::IteratorObject
{
    ProgressScreen* screen;

    bool MoveNext();
};

// A text filled from a template and a dictionary when shown.
struct TemplateTextScreen : PageScreen
{
    VororEngine::UI::Text* text;

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName) { PageScreen::Construct(screenId, resourceName, false, false, false); }
    void TemplateLoad();
    void TemplateShow();
};

// Two buttons that switch the language and refresh the labels.
struct LanguagePickScreen : PageScreen
{
    ScriptRuntime::Array* buttons; // Button[2]

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName) { PageScreen::Construct(screenId, resourceName, false, false, false); }
    void LanguageLoad();
    void LanguageShow();
    void LanguageHide();
    void OnFirstLanguage();
    void OnSecondLanguage();
};

// Takes instances of two pooled prefabs into a container and gives them back, last first.
struct PoolScreen : PageScreen
{
    ScriptRuntime::Array* buttons; // Button[4]
    VororEngine::GameObject* container;
    ScriptRuntime::ListObject* listA; // List<GameObject>
    ScriptRuntime::ListObject* listB;

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName);
    void PoolLoad();
    void PoolShow();
    void PoolHide();
    void OnTakeA();
    void OnGiveBackA();
    void OnTakeB();
    void OnGiveBackB();
};

// Only its prefab: the debug drawing it would ask for draws nothing in a player.
struct GizmoScreen : PageScreen
{
    void Construct(int32_t screenId, ScriptRuntime::String* resourceName) { PageScreen::Construct(screenId, resourceName, false, false, false); }
};

// Page 3's screen: one button back to page 2's launcher.
struct ReturnScreen : PageScreen
{
    VororEngine::UI::Button* button;

    void Construct(int32_t screenId, ScriptRuntime::String* resourceName) { PageScreen::Construct(screenId, resourceName, false, false, false); }
    void ReturnLoad();
    void ReturnShow();
    void ReturnHide();
    void OnReturn();
};

void DefinePageTableScreens(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
