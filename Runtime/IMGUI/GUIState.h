#pragma once

#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/IMGUI/GUIEventManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Event types as the GUI treats them (values beyond the input layer's own).
enum GUIEventType : int32_t
{
    kGUIMouseDown = 0,
    kGUIMouseUp = 1,
    kGUIMouseMove = 2,
    kGUIMouseDrag = 3,
    kGUIKeyDown = 4,
    kGUIKeyUp = 5,
    kGUIScrollWheel = 6,
    kGUIRepaint = 7,
    kGUILayout = 8,
    kGUIIgnore = 11,
    kGUIUsed = 12,
};

struct ControlIDRecord
{
    int32_t hint = 0;
    int32_t id = 0;
    bool focusable = false;
    GUIRect rect{-1.f, -1.f, -1.f, -1.f};
};

// One per OnGUI behaviour (and one per window): the control IDs handed out in
// a pass, so the same sequence of hints gets the same IDs in the next pass.
struct GUIControlIDList
{
    enum TabState : int32_t { kBeforeKeyboardControl = 1, kAfterKeyboardControl = 2, kDone = 3 };

    int32_t tabState = kBeforeKeyboardControl;
    int32_t first = -1;
    int32_t last = -1;
    int32_t previous = -1;
    int32_t next = -1;
    bool hasKeyboardControl = false;
    std::vector<ControlIDRecord> records;
    int32_t position = 0;

    void BeginPass();
    // The ID of the next record with this hint at or after the position, or a new one.
    int32_t FindOrAdd(int32_t hint, bool focusable, int32_t& nextControlID);
};

// Shared by all displays.
struct GUIControlState
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
    bool hoverAllowed = true;
    bool suspended = false;
};

GUIControlState& GetGUIControlState();

struct GUIColor
{
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
};

struct GUIWindowSet;

// The GUI state of one display.
class GUIDisplayState
{
public:
    explicit GUIDisplayState(int displayIndex = 0);
    ~GUIDisplayState();
    GUIDisplayState(const GUIDisplayState&) = delete;
    GUIDisplayState& operator=(const GUIDisplayState&) = delete;

    void BeginOnGUI(GUIControlIDList& list);
    void EndOnGUI();

    // focusType 1 (and odd values, and values above 2) is keyboard-focusable; 2 skips control naming.
    int32_t GetControlID(int32_t hint, int32_t focusType, const GUIRect* rect = nullptr);
    void SetControlName(const std::string& name, int32_t controlID, int32_t windowID);
    // -1 when no control has this name.
    int32_t NameToControlID(const std::string& name) const;

    InputEvent& Event() { return *m_Event; }
    // Makes another record the current event (the script's master event); null returns to the state's own.
    void SetEvent(InputEvent* event) { m_Event = event != nullptr ? event : &m_OwnEvent; }
    // A record about to be freed stops being current anywhere it is.
    void ForgetEvent(const InputEvent* event)
    {
        if (m_Event == event)
            m_Event = &m_OwnEvent;
    }
    int DisplayIndex() const { return m_DisplayIndex; }
    GUIClipStack& ClipStack() { return m_ClipStack; }
    GUIControlState& ControlState() { return *m_ControlState; }
    GUIControlIDList* CurrentList() { return m_CurrentList; }
    void SetCurrentList(GUIControlIDList* list) { m_CurrentList = list; }

    int32_t keyboardControl = 0;
    GUIColor color, backgroundColor, contentColor;
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t focusFlag = 1;
    int32_t mouseUsed = 0;
    int32_t nestingDepth = 0;
    float pixelsPerPoint = 1.f;
    // The window whose function is running; -1 none.
    int32_t runningWindowID = -1;
    std::string pendingControlName;
    std::string mouseTooltip;
    std::string keyboardTooltip;
    std::unique_ptr<GUIWindowSet> windows;

private:
    struct NamedControl
    {
        std::string name;
        int32_t controlID;
        int32_t windowID;
    };

    GUIControlState* m_ControlState;
    GUIControlIDList* m_CurrentList = nullptr;
    InputEvent m_OwnEvent;
    InputEvent* m_Event = &m_OwnEvent;
    GUIClipStack m_ClipStack;
    std::vector<NamedControl> m_Names;
    int m_DisplayIndex;
};

// Keyboard focus after Tab (forward) or Shift+Tab over the lists of one dispatch; 0 when nothing is focusable.
int32_t FindNextKeyboardControl(const std::vector<const GUIControlIDList*>& lists, bool forward);

// The Tab direction of an event: +1, -1 (Shift held) or 0 when it is no Tab key down.
int TabDirection(const InputEvent& event);

// The event type a script sees, given the GUI-enabled flag and the clip.
int32_t GetEventType(GUIDisplayState& state, const InputEvent& event);
int32_t GetEventTypeForControl(GUIDisplayState& state, const InputEvent& event, int32_t controlID);
// Of the state's current event.
inline int32_t GetEventType(GUIDisplayState& state) { return GetEventType(state, state.Event()); }
inline int32_t GetEventTypeForControl(GUIDisplayState& state, int32_t controlID)
{
    return GetEventTypeForControl(state, state.Event(), controlID);
}
