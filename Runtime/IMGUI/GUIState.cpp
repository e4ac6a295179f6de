/*
 * Hands out control IDs that stay the same from one pass to the next, and works out what type of
 * event a control should see. BeginOnGUI rewinds a behaviour's ID list; GetControlID then walks it
 * in call order and, on key-down events, notes the controls around the keyboard focus.
 * FindNextKeyboardControl reads those notes to move the focus on Tab. The ID counter and the hot
 * control sit in one GUIControlState that the displays share, while keyboard focus and control
 * names belong to a display.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>

GUIControlState& GetGUIControlState()
{
    static GUIControlState state;
    return state;
}

void GUIControlIDList::BeginPass()
{
    position = 0;
    first = last = previous = next = -1;
    hasKeyboardControl = false;
    tabState = kBeforeKeyboardControl;
}

// The scan starts at the position, so the order of hints decides the match. With stored hints A,
// B, C, asking for A and then C moves the position past B; a later B finds no match and gets a new
// record at the end.
int32_t GUIControlIDList::FindOrAdd(int32_t hint, bool focusable, int32_t& nextControlID)
{
    for (size_t i = static_cast<size_t>(std::max(position, 0)); i < records.size(); ++i)
    {
        if (records[i].hint != hint)
            continue;
        position = static_cast<int32_t>(i + 1);
        if (records[i].id != 0)
            return records[i].id;
        break;
    }
    ControlIDRecord record;
    record.hint = hint;
    record.id = nextControlID++;
    record.focusable = focusable;
    records.push_back(record);
    position = static_cast<int32_t>(records.size());
    return record.id;
}

GUIDisplayState::GUIDisplayState(int displayIndex)
    : m_ControlState(&GetGUIControlState()), m_DisplayIndex(displayIndex)
{
    m_OwnEvent.Init(displayIndex);
}

// Defined here because the header only forward-declares GUIWindowSet, and the unique_ptr member
// needs the full type to delete it.
GUIDisplayState::~GUIDisplayState() = default;

void GUIDisplayState::BeginOnGUI(GUIControlIDList& list)
{
    m_CurrentList = &list;
    color = backgroundColor = contentColor = GUIColor();
    enabled = 1;
    changed = 0;
    depth = 1;
    list.BeginPass();
    ++nestingDepth;
}

void GUIDisplayState::EndOnGUI()
{
    // Tooltips gathered during the pass are gone after this, so they must be read before it.
    pendingControlName.clear();
    mouseTooltip.clear();
    keyboardTooltip.clear();
    m_CurrentList = nullptr;
    --nestingDepth;
}

int32_t GUIDisplayState::GetControlID(int32_t hint, int32_t focusType, const GUIRect* rect)
{
    GUIControlState& control = *m_ControlState;
    // Outside a pass no list remembers the ID, so each call takes a fresh one.
    if (m_CurrentList == nullptr)
        return control.nextControlID++;

    int32_t id = -1;
    if (m_Event->type != kGUIUsed)
    {
        GUIControlIDList& list = *m_CurrentList;
        const bool focusable = (focusType & 1) != 0 || focusType > 2;
        id = list.FindOrAdd(hint, focusable, control.nextControlID);

        // With the focus on 5 and controls 4, 5 and 6 called in order, first and previous become
        // 4, next and last become 6. Disabled controls are left out, so Tab skips them.
        if (m_Event->type == kGUIKeyDown && enabled == 1 && focusable)
        {
            if (list.tabState == GUIControlIDList::kAfterKeyboardControl)
            {
                list.next = id;
                list.tabState = GUIControlIDList::kDone;
            }
            else if (list.tabState == GUIControlIDList::kBeforeKeyboardControl)
            {
                if (list.first == -1)
                    list.first = id;
                if (id == keyboardControl)
                {
                    list.tabState = GUIControlIDList::kAfterKeyboardControl;
                    list.hasKeyboardControl = true;
                }
                else
                    list.previous = id;
            }
            list.last = id;
        }
        if (rect != nullptr && m_Event->type != kGUILayout && focusable && list.position > 0)
            list.records[static_cast<size_t>(list.position - 1)].rect = *rect;
    }
    // Focus type 2 leaves the pending name for the next control.
    if (focusType != 2 && !pendingControlName.empty())
    {
        SetControlName(pendingControlName, id, runningWindowID);
        pendingControlName.clear();
    }
    return id;
}

void GUIDisplayState::SetControlName(const std::string& name, int32_t controlID, int32_t windowID)
{
    // Drops entries that share either the ID or the name, so neither is listed twice.
    std::erase_if(m_Names, [&](const NamedControl& n) { return n.controlID == controlID || n.name == name; });
    m_Names.push_back(NamedControl{name, controlID, windowID});
}

int32_t GUIDisplayState::NameToControlID(const std::string& name) const
{
    for (const NamedControl& n : m_Names)
        if (n.name == name)
            return n.controlID;
    return -1;
}

int32_t FindNextKeyboardControl(const std::vector<const GUIControlIDList*>& lists, bool forward)
{
    const int count = static_cast<int>(lists.size());
    if (count == 0)
        return 0;
    int k = -1;
    for (int i = 0; i < count; ++i)
        if (lists[static_cast<size_t>(i)]->hasKeyboardControl)
        {
            k = i;
            break;
        }
    if (forward)
    {
        if (k >= 0 && lists[static_cast<size_t>(k)]->next != -1)
            return lists[static_cast<size_t>(k)]->next;
        // The search wraps and reaches the focused list last: with three lists and the focus in
        // list 2 it tries 0, 1, 2.
        int start = k >= 0 ? (k + 1) % count : 0;
        for (int n = 0; n < count; ++n)
        {
            const GUIControlIDList* list = lists[static_cast<size_t>((start + n) % count)];
            if (list->first != -1)
                return list->first;
        }
    }
    else
    {
        if (k >= 0 && lists[static_cast<size_t>(k)]->previous != -1)
            return lists[static_cast<size_t>(k)]->previous;
        int start = k >= 0 ? (k - 1 + count) % count : count - 1;
        for (int n = 0; n < count; ++n)
        {
            const GUIControlIDList* list = lists[static_cast<size_t>((start - n + count) % count)];
            if (list->last != -1)
                return list->last;
        }
    }
    return 0;
}

int TabDirection(const InputEvent& event)
{
    // Accepts characters 9 (Tab) and 25, which differ just in the 16 bit.
    if (event.type != kGUIKeyDown || (event.character | 16) != 25)
        return 0;
    return (event.modifiers & 1) != 0 ? -1 : 1;
}

namespace
{
bool IsClipFilteredPointerEvent(int32_t t)
{
    return t == 0 || t == 1 || t == 9 || t == 10 || t == 16;
}
}

int32_t GetEventType(GUIDisplayState& state, const InputEvent& event)
{
    const int32_t t = event.type;
    if (state.enabled != 0)
    {
        // Moves and drags are not in the filtered set, so they still pass when the mouse is
        // outside the clip.
        if (IsClipFilteredPointerEvent(t) && !state.ClipStack().MouseInside())
            return kGUIIgnore;
        return t;
    }
    return (t == kGUIRepaint || t == kGUILayout || t == kGUIUsed) ? t : kGUIIgnore;
}

int32_t GetEventTypeForControl(GUIDisplayState& state, const InputEvent& event, int32_t controlID)
{
    const GUIControlState& control = state.ControlState();
    if (control.hotControl == 0)
        return GetEventType(state, event);
    const int32_t t = event.type;
    const bool inside = state.ClipStack().MouseInside();
    const bool pointer = (t >= 0 && t <= 3) || t == 20 || t == 21;
    const bool keys = t == 4 || t == 5 || t == 6;
    if (!pointer && !keys)
        return t;
    if (state.enabled == 0)
        return kGUIIgnore;
    // The hot control keeps getting pointer events outside the clip, so a press that began on it
    // can still be released there.
    if (inside || controlID == control.hotControl || (keys && controlID == state.keyboardControl))
        return t;
    return kGUIIgnore;
}
