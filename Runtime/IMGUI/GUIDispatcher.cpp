/*
 * Hands input and repaint events to the registered GUI behaviours of a display. ProcessInputEvents
 * and RepaintDisplay both go through DispatchEvent, which copies the event into the display's
 * state and lets RunDispatch do a layout pass followed by the real event. Scripts may start
 * another dispatch or unregister behaviours in the middle of one, so each nesting level walks its
 * own lists, and Unregister blanks entries in all the active ones. The single dispatcher is
 * created on first use and listens for player suspend and resume until it is destroyed.
 */
#include "Runtime/IMGUI/GUIDispatcher.h"

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/IMGUI/GUIScriptHooks.h"
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<GUIDispatcher> g_Dispatcher;
// Dispatches nest (a script may cause another); the innermost display is current.
std::vector<int> g_DisplayStack;

// The player's lists for pausing and for coming back from a pause.

// A paused player draws and handles no GUI.
void SuspendGUI() { GetGUIControlState().suspended = true; }
void ResumeGUI() { GetGUIControlState().suspended = false; }

// Tied to the scope, so the display is taken off again on every way out of DispatchEvent, the
// early return included.
struct DisplayScope
{
    explicit DisplayScope(int display) { g_DisplayStack.push_back(display); }
    ~DisplayScope() { g_DisplayStack.pop_back(); }
};
} // namespace

GUIScriptHooks& GetGUIScriptHooks()
{
    static GUIScriptHooks hooks;
    return hooks;
}

GUIDispatcher& GetGUIDispatcher()
{
    if (!g_Dispatcher)
    {
        // The callbacks are registered together with the creation, so they are added once per
        // dispatcher; DestroyGUIDispatcher takes them off again.
        g_Dispatcher = std::make_unique<GUIDispatcher>();
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks[kPlayerSuspendList].Register(&SuspendGUI);
        callbacks[kPlayerResumeList].Register(&ResumeGUI);
    }
    return *g_Dispatcher;
}

// Does not create the dispatcher: null before the first GetGUIDispatcher and after destruction.
GUIDispatcher* GetGUIDispatcherPtr() { return g_Dispatcher.get(); }
void DestroyGUIDispatcher()
{
    if (!g_Dispatcher)
        return;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks[kPlayerSuspendList].Unregister(&SuspendGUI);
    callbacks[kPlayerResumeList].Unregister(&ResumeGUI);
    // With the resume callback gone, nothing here would clear a flag left set by a pause.
    GetGUIControlState().suspended = false;
    g_Dispatcher.reset();
}

GUIDisplayState& GetGUIDisplayState(int display) { return GetGUIDispatcher().DisplayState(display); }
int GetCurrentGUIDisplay() { return g_DisplayStack.empty() ? 0 : g_DisplayStack.back(); }
GUIDisplayState& GetCurrentGUIDisplayState() { return GetGUIDisplayState(GetCurrentGUIDisplay()); }

// The clip stack scales its projection by the pixels per point of the display being dispatched.
float GetCurrentGUIPixelsPerPoint() { return g_Dispatcher ? GetCurrentGUIDisplayState().pixelsPerPoint : 1.f; }

GUIDispatcher::GUIDispatcher()
    : m_States{GUIDisplayState(0), GUIDisplayState(1), GUIDisplayState(2), GUIDisplayState(3),
               GUIDisplayState(4), GUIDisplayState(5), GUIDisplayState(6), GUIDisplayState(7)}
{
    for (int d = 0; d < kGUIDisplayCount; ++d)
        m_LastEvents[static_cast<size_t>(d)].Init(d);
}

void GUIDispatcher::Register(IGUIBehaviour* behaviour)
{
    // Keeps a behaviour in the list once and moves it to the end. This also blanks it in running
    // walks, so registering again during a dispatch skips it for the rest of that dispatch.
    Unregister(behaviour);
    m_Behaviours.push_back(behaviour);
}

void GUIDispatcher::Unregister(IGUIBehaviour* behaviour)
{
    std::erase(m_Behaviours, behaviour);
    // A behaviour that leaves during a walk (of any nested dispatch) is skipped for the rest of it.
    for (size_t i = 0; i < m_WalkDepth; ++i)
    {
        Walk& w = *m_Walks[i];
        // Entries are set to null, not erased, because RunDispatch is still iterating over these
        // vectors; its null tests rely on this.
        std::replace(w.behaviours.begin(), w.behaviours.end(), behaviour, static_cast<IGUIBehaviour*>(nullptr));
        std::replace(w.layout.begin(), w.layout.end(), behaviour, static_cast<IGUIBehaviour*>(nullptr));
        for (Entry& e : w.dispatch)
            if (e.behaviour == behaviour)
                e.behaviour = nullptr;
    }
}

void GUIDispatcher::ProcessInputEvents(GUIEventManager& queue)
{
    // Saved before any dispatch, so a later repaint starts from the newest event even if that
    // event gets used and erased.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        if (const InputEvent* last = queue.FindLastForDisplay(d))
            m_LastEvents[static_cast<size_t>(d)] = *last;
    std::vector<size_t> used;
    for (size_t j = 0; j < queue.Count(); ++j)
    {
        InputEvent copy = *queue.At(j);
        // Mouse moves are not dispatched and stay in the queue.
        if (copy.type == kGUIMouseMove)
            continue;
        if ((copy.type == kGUIMouseDown || copy.type == kGUIMouseUp || copy.type == kGUIKeyDown) && GetGUIScriptHooks().realtime)
            m_LastInputTime[static_cast<size_t>(ClampDisplay(copy.displayIndex))] = GetGUIScriptHooks().realtime();
        DispatchEvent(copy, true);
        if (copy.type == kGUIUsed)
            used.push_back(j);
    }
    // Erases from the back so that the remaining indices stay right: with 1 and 3 used, erasing 1
    // first would move 3 to 2.
    for (size_t i = used.size(); i-- > 0;)
        queue.Erase(used[i]);
}

void GUIDispatcher::RepaintDisplay(int display)
{
    // The repaint inherits the other fields of the display's last event, such as the pointer
    // position.
    InputEvent repaint = m_LastEvents[static_cast<size_t>(ClampDisplay(display))];
    repaint.type = kGUIRepaint;
    repaint.displayIndex = display;
    DispatchEvent(repaint, false);
}

void GUIDispatcher::DispatchEvent(InputEvent& event, bool isInput)
{
    const int display = ClampDisplay(event.displayIndex);
    DisplayScope scope(display);
    GUIDisplayState& state = m_States[static_cast<size_t>(display)];
    if (GetGUIScriptHooks().makeMasterEventCurrent != nullptr)
        GetGUIScriptHooks().makeMasterEventCurrent(display);
    state.Event() = event;
    state.pixelsPerPoint = 1.f;
    // With no behaviours the event keeps its type, so the caller does not count it as used.
    if (m_Behaviours.empty())
    {
        if (state.windows)
            state.windows->ReleaseDelegates();
        m_MouseUsed = false;
        return;
    }
    RunDispatch(state, event, isInput);
    if (state.windows)
        state.windows->ReleaseDelegates();
    // Carried into the next input event by RunDispatch; a repaint clears it.
    m_MouseUsed = state.mouseUsed != 0;
    if (m_MouseUsed && GetGUIScriptHooks().setMouseMoved != nullptr)
        GetGUIScriptHooks().setMouseMoved();
    // Only the type goes back, which is how ProcessInputEvents learns of a used event. The pointer
    // values changed along the way stay in the display state.
    event.type = state.Event().type;
}

// Behaviours without layout get the event at once. The others first run a layout pass that also
// yields their depth, and then receive the real event in depth order.
void GUIDispatcher::RunDispatch(GUIDisplayState& state, const InputEvent& event, bool isInput)
{
    const int display = ClampDisplay(event.displayIndex);
    const int tab = TabDirection(event);
    // Dispatches nest (a script may cause another): each level walks lists of its own, kept for their capacity.
    if (m_Walks.size() <= m_WalkDepth)
        m_Walks.push_back(std::make_unique<Walk>());
    // The walks are held by pointer, so this reference survives when a nested dispatch makes
    // m_Walks grow.
    Walk& w = *m_Walks[m_WalkDepth];
    // Counts this walk as active, which is what makes Unregister reach its lists, and uncounts it
    // on leaving.
    struct Level
    {
        size_t& depth;
        explicit Level(size_t& d) : depth(d) { ++depth; }
        ~Level() { --depth; }
    } level(m_WalkDepth);
    // A private copy, so behaviours may register or leave during the walk.
    w.behaviours = m_Behaviours;
    w.layout.clear();
    bool used = false;
    for (IGUIBehaviour* b : w.behaviours)
    {
        // The mask has one bit per display: display 2 tests the value 4.
        if (b == nullptr || (b->DisplayMask() & (1 << display)) == 0)
            continue;
        if (b->UsesLayout())
            w.layout.push_back(b);
        else if (!used && b->IsAlive())
            used = b->DoGUI(state, false);
    }

    // Read before the layout pass, so a modal window that goes away during layout still counts
    // below.
    const bool hasModal = state.windows && state.windows->modal;
    w.dispatch.clear();
    if (!w.layout.empty())
    {
        // The layout pass borrows the event, so the real type is kept here and put back
        // afterwards, whatever the behaviours did to it.
        const int32_t type = state.Event().type;
        state.Event().type = kGUILayout;
        BeginGUIWindows(state, false, false);
        for (size_t i = 0; i < w.layout.size(); ++i)
        {
            IGUIBehaviour* b = w.layout[i];
            if (b == nullptr || !b->IsAlive())
                continue;
            b->DoGUI(state, true);
            // The slot is read again because DoGUI may have unregistered this behaviour, which
            // blanks the slot but not b. The depth has to be taken now, before the next behaviour
            // runs.
            if (w.layout[i] != nullptr)
                w.dispatch.push_back(Entry{state.depth, b});
        }
        state.ClipStack().BeginEvent(state.Event());
        EndGUIWindows(state, false);
        state.ClipStack().EndEvent(state.Event());
        // Lowest depth first, with ties in registration order. Input walks this list forwards and
        // repaint backwards, so what is drawn last, on top, is asked first.
        std::stable_sort(w.dispatch.begin(), w.dispatch.end(),
            [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
        state.Event().type = type;
    }

    if (!isInput)
    {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        BeginGUIWindows(state, true, false);
        bool windowsDrawn = false;
        // For depths 0, 0, 3 this draws the 3, then the windows, then both 0s over them.
        for (size_t i = w.dispatch.size(); i-- > 0;)
        {
            if (IGUIBehaviour* b = w.dispatch[i].behaviour; b != nullptr && b->IsAlive())
                b->DoGUI(state, true);
            // The windows go right after the last behaviour drawn behind them.
            if (!windowsDrawn && (i == 0 || w.dispatch[i - 1].depth < 1))
            {
                windowsDrawn = true;
                state.ClipStack().BeginEvent(state.Event());
                EndGUIWindows(state, true);
                state.ClipStack().EndEvent(state.Event());
            }
        }
        // Comes after all behaviours and windows, so the modal window ends up on top.
        if (hasModal || (state.windows && state.windows->modal))
        {
            state.ClipStack().BeginEvent(state.Event());
            RepaintGUIModalWindow(state);
            state.ClipStack().EndEvent(state.Event());
        }
    }
    else
    {
        state.mouseUsed = m_MouseUsed ? 1 : 0;
        bool windowsDone = false;
        for (size_t i = 0; i < w.dispatch.size() && !used; ++i)
        {
            const Entry& e = w.dispatch[i];
            // Windows take their turn before the first behaviour of depth 1 or more, matching the
            // drawing order: for depths 0, 0, 3 both 0s are asked first. Without such a behaviour
            // the turn comes at the last entry, and a modal window moves it to the very start.
            const bool windowsNow = !windowsDone && (e.depth >= 1 || i + 1 == w.dispatch.size() || (i == 0 && hasModal));
            if (windowsNow)
            {
                windowsDone = true;
                BeginGUIWindows(state, true, false);
                used = state.Event().type == kGUIUsed;
            }
            if (!used && e.behaviour != nullptr && e.behaviour->IsAlive())
                used = e.behaviour->DoGUI(state, true);
            // Not tied to used: once BeginGUIWindows has run, the matching end must follow even if
            // a window took the event.
            if (windowsNow)
            {
                state.ClipStack().BeginEvent(state.Event());
                EndGUIWindows(state, true);
                state.ClipStack().EndEvent(state.Event());
            }
        }
        // Also catches an event marked as used by code that did not return true.
        used = used || state.Event().type == kGUIUsed;
        // A press that nobody used takes the keyboard focus away.
        if (event.type == kGUIMouseDown && !used)
            state.keyboardControl = 0;
        // A press or release can set the flag but not clear one carried over from earlier input.
        if (event.type == kGUIMouseDown || event.type == kGUIMouseUp)
            state.mouseUsed = (used || state.mouseUsed) ? 1 : 0;
    }

    // An unused tab moves the keyboard focus. A focused window confines the search to its own
    // controls; otherwise the behaviours' controls are searched in depth order, and the sign of
    // tab picks the direction.
    if (tab != 0 && !used && !w.dispatch.empty())
    {
        std::vector<const GUIControlIDList*> lists;
        if (GUIWindowRecord* focused = FindFocusedGUIWindow(state))
            lists.push_back(&focused->controlIDs);
        else
            for (const Entry& e : w.dispatch)
                if (e.behaviour != nullptr)
                    lists.push_back(&e.behaviour->controlIDs);
        state.keyboardControl = FindNextKeyboardControl(lists, tab > 0);
    }
}
