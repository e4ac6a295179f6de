// The scene component that runs the UI's input once per frame: its input
// modules, the selection, and the raycast and ordering of hits.
#pragma once

#include "scripts/ui/core/UICore.h"
#include "scripts/ui/eventsystems/EventData.h"

namespace VororEngine::EventSystems
{
// Input modules hold this as m_System: they call RefreshModules when they turn on or off,
// CollectHits to raycast a pointer and SetSelection to change the selection.
struct EventSystem : UI::UiComponentBase
{
    ScriptRuntime::ListObject* m_Modules; // List<InputModule>
    InputModule* m_ActiveModule;
    // StandaloneInputModule::Activate selects this when m_Selection is not alive.
    GameObject* m_InitialSelection;
    // When false, StandaloneInputModule sends no move, submit or cancel events; the selected
    // object still gets its update event.
    bool m_SendNavigation;
    // Distance a pressed pointer must travel before PointerModule::UpdatePointerDrag begins a
    // drag; with 0, the first movement is enough.
    int32_t m_DragThresholdPixels;
    GameObject* m_Selection;
    // Set by OnApplicationFocus and read by StandaloneInputModule::FocusBlocked, which can make
    // that module ignore input.
    bool m_FocusLost;
    bool m_Selecting;
    UiEvent* m_SelectionEventCache;

    static EventSystem* s_Primary;

    void Constructor();
    static EventSystem* get_primary() { return s_Primary; }
    static void set_primary(EventSystem* value) { s_Primary = value; }
    InputModule* get_activeModule() { return m_ActiveModule; }
    GameObject* get_selection() { return m_Selection; }
    bool get_isSelecting() { return m_Selecting; }
    bool get_focusLost() { return m_FocusLost; }
    GameObject* get_lastSelectedGameObject() { return nullptr; }

    void RefreshModules();
    void SetSelection(GameObject* object, UiEvent* record);
    void SetSelection(GameObject* object) { SetSelection(object, get_selectionEventCache()); }
    UiEvent* get_selectionEventCache();
    static int32_t CompareResults(const RaycastResult& a, const RaycastResult& b);
    void CollectHits(UiPointerEvent* pointer, ScriptRuntime::ListObject* results);
    bool IsPointerOverObject(int32_t sourceId);
    bool IsPointerOverObject() { return IsPointerOverObject(-1); }
    void OnEnable();
    void OnDisable();
    void OnApplicationFocus(bool hasFocus) { m_FocusLost = !hasFocus; }
    void Update();
    void SwitchModule(InputModule* module);
    ScriptRuntime::String* ToString();
};

void DefineEventSystemClass(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::EventSystems
