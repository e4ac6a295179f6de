#pragma once

#include "Runtime/IMGUI/GUIState.h"

#include <array>
#include <memory>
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
    // The frame's input step: every queued event but mouse moves; the used ones leave the queue.
    void ProcessInputEvents(GUIEventManager& queue);
    // The display's repaint, after its cameras.
    void RepaintDisplay(int display);

    GUIDisplayState& DisplayState(int display) { return m_States[static_cast<size_t>(ClampDisplay(display))]; }
    bool MouseUsed() const { return m_MouseUsed; }
    float LastInputTime(int display) const { return m_LastInputTime[static_cast<size_t>(ClampDisplay(display))]; }
    size_t BehaviourCount() const { return m_Behaviours.size(); }

    static int ClampDisplay(int display) { return display < 0 || display >= kGUIDisplayCount ? 0 : display; }

private:
    struct Entry
    {
        int32_t depth;
        IGUIBehaviour* behaviour;
    };

    struct Walk
    {
        std::vector<IGUIBehaviour*> behaviours;
        std::vector<IGUIBehaviour*> layout;
        std::vector<Entry> dispatch;
    };

    void RunDispatch(GUIDisplayState& state, const InputEvent& event, bool isInput);

    std::vector<IGUIBehaviour*> m_Behaviours;
    std::vector<std::unique_ptr<Walk>> m_Walks;
    size_t m_WalkDepth = 0;
    std::array<GUIDisplayState, kGUIDisplayCount> m_States;
    std::array<InputEvent, kGUIDisplayCount> m_LastEvents;
    std::array<float, kGUIDisplayCount> m_LastInputTime{};
    bool m_MouseUsed = false;
};

// The one dispatcher, made on first use and freed by DestroyGUIDispatcher.
GUIDispatcher& GetGUIDispatcher();
GUIDispatcher* GetGUIDispatcherPtr();
void DestroyGUIDispatcher();

GUIDisplayState& GetGUIDisplayState(int display);
// The display of the innermost event being dispatched; 0 when none.
int GetCurrentGUIDisplay();
GUIDisplayState& GetCurrentGUIDisplayState();
