// MenuFocusManager: controller navigation of the menus. When a panel comes to
// the front it selects the panel's default element: its field when it asks
// for typing, else from a table (panel or scene name → element index); while
// a controller is the active device it
// draws a highlight frame around the selection, sounds each move and scrolls
// a list so that the selection shows.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineScenes.h"

namespace VororEngine::UI { struct ScrollRect; }

namespace Kavrim
{
struct PopupHost;
struct AudioController;

inline constexpr const char* kSelectionTablePath = "Data/FocusTable";
inline constexpr const char* kFirstSpecialElementName = "BackButton";
inline constexpr const char* kSecondSpecialElementName = "CloseButton";
inline constexpr const char* kFocusWarningPrefix = "MenuFocusManager: ";
inline constexpr int32_t kDefaultHighlightMargin = 15;

struct MenuFocusManager : VororEngine::ScriptBehaviour
{
    PopupHost* host;
    AudioController* audio;
    VororEngine::GameObject* highlightPrefab;
    VororEngine::Vector3 firstNamedOffset;
    VororEngine::Vector3 secondNamedOffset;
    VororEngine::GameObject* highlight;
    int32_t highlightMargin;
    VororEngine::GameObject* activePanel;
    VororEngine::GameObject* lastSelected;
    bool framedBeforeInput; // the frame stands on an offer that came before any press
    ScriptRuntime::DictionaryObject* selectionTable; // Dictionary<string, object>
    VororEngine::UI::ScrollRect* cachedScrollView;
    ScriptRuntime::Array* cachedListElements; // Button[]
    ScriptRuntime::DelegateObject* sceneLoadedHandler; // rebinds the canvas camera after each scene load

    static MenuFocusManager* s_Instance;
    static MenuFocusManager* get_Instance() { return s_Instance; }

    void Constructor() { highlightMargin = kDefaultHighlightMargin; }
    PopupHost* get_Host() { return host; }
    void set_Host(PopupHost* v) { host = v; }
    AudioController* get_Audio() { return audio; }
    void set_Audio(AudioController* v) { audio = v; }

    void Initialize();
    void LoadSelectionTable();
    void BindCanvasCamera();
    void OnSceneLoaded(VororEngine::Scene scene, int32_t mode);
    void OnDestroy();
    void SetActivePanel(VororEngine::GameObject* panel);
    void RestoreSelection(VororEngine::GameObject* panel);
    // The panel takes the focus back, as it does when a popup over it closes,
    // on that element where the element is still up.
    void ReturnFocus(VororEngine::GameObject* panel, VororEngine::GameObject* element);
    void Update();
    void TrackSelection();
    void KeepSelectionOnPanel();
    bool OnPanel(VororEngine::GameObject* go);
    // The panel's default control: its first field when it asks for typing,
    // else the table's element when it names one, else its first button;
    // null for a panel the table keeps unselected.
    VororEngine::GameObject* TableChoice(VororEngine::GameObject* panel);
    // An offer that opens by itself, before the person has pressed anything,
    // starts on its default with the frame on it: the first Return answers
    // what the frame shows.
    // `element` when given, else the panel's default.
    void FrameChoice(VororEngine::GameObject* panel, VororEngine::GameObject* element = nullptr);
    VororEngine::GameObject* NearestOnPanelToward(VororEngine::GameObject* from, VororEngine::GameObject* toward);
    void LateUpdate();
    void MoveHighlight(VororEngine::GameObject* target);
    void ScrollIntoView(VororEngine::GameObject* element);
};

void DefineMenuFocusManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
