#pragma once

#include "Runtime/IMGUI/GUIState.h"

#include <array>
#include <vector>

// A behaviour with an OnGUI method, as the dispatcher sees it.
class IGUIBehaviour
{
public:
    virtual ~IGUIBehaviour() = default;
    // Bit d set: receives the events of display d.
    virtual int DisplayMask() const { return 1; }
    virtual bool UsesLayout() const { return true; }
    // False once the object has been destroyed; it is then skipped.
    virtual bool IsAlive() const { return true; }
    // Runs OnGUI for the state's current event; true when the event ended up used.
    virtual bool DoGUI(GUIDisplayState& state, bool layout) = 0;

    GUIControlIDList controlIDs;
};

// Runs one OnGUI body between the clip stack's and the state's begin and end.
// `body` returns false when it threw; the clip stack is then emptied without the balance check.
template<class Body>
bool RunOnGUI(GUIDisplayState& state, GUIControlIDList& list, Body&& body)
{
    if (state.ControlState().suspended)
        return false;
    state.ClipStack().BeginEvent(state.Event());
    state.BeginOnGUI(list);
    if (!body())
    {
        state.ClipStack().Clear();
        state.EndOnGUI();
        return false;
    }
    state.EndOnGUI();
    state.ClipStack().EndEvent(state.Event());
    return state.Event().type == kGUIUsed;
}

constexpr int kGUIDisplayCount = 8;

// Keeps the registered GUI behaviours and sends them events.
class GUIDispatcher
{
public:
    GUIDispatcher();

    void Register(IGUIBehaviour* behaviour);
    void Unregister(IGUIBehaviour* behaviour);

    // Sends one event to the behaviours of its display; writes the final type back.
    void DispatchEvent(InputEvent& event, bool isInput);
    GUIDisplayState& DisplayState(int display) { return m_States[static_cast<size_t>(ClampDisplay(display))]; }
    bool MouseUsed() const { return m_MouseUsed; }

private:
    struct Entry
    {
        int32_t depth;
        IGUIBehaviour* behaviour;
    };
    static int ClampDisplay(int display) { return display < 0 || display >= kGUIDisplayCount ? 0 : display; }

    std::vector<IGUIBehaviour*> m_Behaviours;
    std::vector<IGUIBehaviour*> m_Walk;
    std::vector<IGUIBehaviour*> m_LayoutList;
    std::vector<Entry> m_DispatchList;
    std::array<GUIDisplayState, kGUIDisplayCount> m_States;
    bool m_MouseUsed = false;
};
