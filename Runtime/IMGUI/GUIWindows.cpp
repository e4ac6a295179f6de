/*
 * Records the windows GUI code asks for and runs their script functions at the right point of an
 * event. On layout, BeginGUIWindows marks windows unused, DoGUIWindow stores the rect, handles and
 * GUI state of those still wanted, and EndGUIWindows drops the rest and runs the remaining ones.
 * BeginGUIWindows hands an input event to at most one window, using handles kept since layout;
 * EndGUIWindows repaints. A modal window sits outside the sorted list and is painted by
 * RepaintGUIModalWindow. All of this lives in state.windows, which DoGUIWindow creates on first
 * use.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/IMGUI/GUIScriptHooks.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
void ReleaseHandle(uint32_t& handle)
{
    // The handle is zeroed even when no hook is set, so releasing it twice does nothing the second
    // time.
    if (handle != 0 && GetGUIScriptHooks().releaseHandle != nullptr)
        GetGUIScriptHooks().releaseHandle(handle);
    handle = 0;
}

// The GUI values a window pass changes and puts back.
struct SavedGUIState
{
    explicit SavedGUIState(GUIDisplayState& s)
        : state(s), matrix(s.ClipStack().GUIMatrix()), color(s.color), backgroundColor(s.backgroundColor),
          contentColor(s.contentColor), enabled(s.enabled)
    {
    }
    ~SavedGUIState()
    {
        // The live event is passed along because the mouse position is expressed through the
        // current matrix and has to change back with it.
        state.ClipStack().SetMatrix(state.Event(), matrix);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
    }

    GUIDisplayState& state;
    Matrix4x4f matrix;
    GUIColor color, backgroundColor, contentColor;
    int32_t enabled;
};

bool ModalActive(const GUIWindowSet& set, bool noModal) { return set.modal && !noModal; }

GUIWindowRecord* FindEventWindow(GUIDisplayState& state, bool noModal)
{
    GUIWindowSet& set = *state.windows;
    const bool modal = ModalActive(set, noModal);
    switch (state.Event().type)
    {
        case kGUIMouseDown:
        {
            // Cleared before the search, so a press that hits no window takes the focus away.
            set.focusedWindowID = -1;
            GUIWindowRecord* w = modal ? set.modal.get() : FindGUIWindowUnderMouse(state);
            if (w != nullptr)
            {
                // Sort numbers the list from 0, so -1 puts this window in front: with orders 0, 1,
                // 2, a press on the last makes it 0 and the others 1 and 2. A modal window is not
                // in the list and is unaffected by the sort.
                w->order = -1;
                set.focusedWindowID = w->id;
                set.Sort();
            }
            return w;
        }
        case kGUIMouseUp:
        case kGUIMouseMove:
        case kGUIMouseDrag:
            if (modal)
                return set.modal.get();
            // While a control is hot, the focused window keeps getting the events, so a drag goes
            // on after the mouse leaves its rect.
            return state.ControlState().hotControl == 0 ? FindGUIWindowUnderMouse(state) : FindFocusedGUIWindow(state);
        case kGUIScrollWheel:
        case 9:
        case 10:
        case 15:
            return modal ? set.modal.get() : FindGUIWindowUnderMouse(state);
        case kGUIRepaint:
            // This governs the GUI code outside windows, which must not show hover under a window
            // or behind a modal one. Null is returned because painting waits for EndGUIWindows.
            state.ControlState().hoverAllowed = !modal && FindGUIWindowUnderMouse(state) == nullptr;
            return nullptr;
        case kGUILayout:
            // DoGUIWindow sets the flag again for windows still requested in this layout;
            // DestroyUnusedWindows removes those left false.
            for (const std::unique_ptr<GUIWindowRecord>& w : set.windows)
                w->used = false;
            if (modal)
                set.modal->used = false;
            return nullptr;
        default:
            return modal ? set.modal.get() : FindFocusedGUIWindow(state);
    }
}

void DestroyUnusedWindows(GUIWindowSet& set, bool noModal)
{
    // Runs backwards so that an erase does not shift the indexes still to be visited.
    for (size_t i = set.windows.size(); i-- > 0;)
        if (!set.windows[i]->used)
        {
            set.windows.erase(set.windows.begin() + static_cast<std::ptrdiff_t>(i));
            set.needsSort = true;
        }
    if (set.focusedWindowID != -1)
    {
        const auto focused = std::find_if(set.windows.begin(), set.windows.end(),
            [&](const std::unique_ptr<GUIWindowRecord>& w) { return w->id == set.focusedWindowID; });
        if (focused == set.windows.end())
            set.focusedWindowID = -1;
    }
    if (!noModal && set.modal && !set.modal->used)
        set.modal.reset();
}
} // namespace

void GUIWindowRecord::ReleaseHandles()
{
    ReleaseHandle(function);
    ReleaseHandle(skin);
    ReleaseHandle(styleHandle);
    // The pointer is dropped together with the style's handle, so nothing draws with it until
    // DoGUIWindow stores a new one.
    style = nullptr;
}

GUIWindowRecord* GUIWindowSet::Find(int32_t id)
{
    for (const std::unique_ptr<GUIWindowRecord>& w : windows)
        if (w->id == id)
            return w.get();
    return modal && modal->id == id ? modal.get() : nullptr;
}

void GUIWindowSet::Sort()
{
    // Index 0 is the front window: hit tests take the first match and repaint runs from the end.
    // Sorting moves the owning pointers, not the records, so window pointers held elsewhere stay
    // valid.
    std::stable_sort(windows.begin(), windows.end(),
        [](const std::unique_ptr<GUIWindowRecord>& a, const std::unique_ptr<GUIWindowRecord>& b) { return a->order < b->order; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->order = static_cast<int32_t>(i);
    needsSort = false;
}

void GUIWindowSet::ReleaseDelegates()
{
    // The records stay; BeginGUIWindows skips a window whose function is 0 until DoGUIWindow fills
    // it again.
    for (const std::unique_ptr<GUIWindowRecord>& w : windows)
        w->ReleaseHandles();
    if (modal)
        modal->ReleaseHandles();
}

GUIRect DoGUIWindow(GUIDisplayState& state, int32_t id, int32_t instanceID, const GUIRect& rect, GUIWindowCall& call)
{
    if (!state.windows)
        state.windows = std::make_unique<GUIWindowSet>();
    GUIWindowSet& set = *state.windows;
    // This function owns the call's handles from the start, so a refused call must release them
    // here.
    auto refuse = [&](const char* message, const GUIRect& result) {
        LogError(message);
        ReleaseHandle(call.function);
        ReleaseHandle(call.skin);
        ReleaseHandle(call.styleHandle);
        return result;
    };
    if (set.current != nullptr)
        return refuse("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.", GUIRect{});

    GUIWindowRecord* window = set.Find(id);
    if (window == nullptr)
    {
        if (call.modal && set.modal)
            return refuse("You cannot show two modal windows at once", rect);
        auto record = std::make_unique<GUIWindowRecord>();
        record->id = id;
        record->instanceID = instanceID;
        window = record.get();
        if (call.modal)
            set.modal = std::move(record);
        else
        {
            set.windows.push_back(std::move(record));
            set.needsSort = true;
        }
    }
    else if (call.modal && set.modal.get() != window)
    {
        // With another modal window already shown, the call still goes on and updates this one as
        // an ordinary window.
        if (set.modal)
            LogError("Attempting to show modal windows at once; the newer windows will not be modal");
        else
        {
            for (auto it = set.windows.begin(); it != set.windows.end(); ++it)
                if (it->get() == window)
                {
                    // The record keeps its address, so window remains usable below. The loop has
                    // to stop after the erase, which invalidates the iterator.
                    set.modal = std::move(*it);
                    set.windows.erase(it);
                    break;
                }
            set.needsSort = true;
        }
    }

    // A rect from MoveGUIWindow wins over the caller's once. Moved to x = 50 while the script
    // passes 10, the window returns 50 now; if the script passes 10 again next time, it goes back
    // to 10.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = std::move(call.title);
    // The old handles must go before the new ones overwrite them. The exchanges then leave zeros
    // in the call, so that the record is the sole owner.
    window->ReleaseHandles();
    window->function = std::exchange(call.function, 0u);
    window->skin = std::exchange(call.skin, 0u);
    window->styleHandle = std::exchange(call.styleHandle, 0u);
    window->style = call.style;
    window->used = true;
    // The function runs later, when these values may have changed, so CallGUIWindowFunction puts
    // this snapshot back first.
    window->enabled = state.enabled != 0;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.ClipStack().GUIMatrix();
    window->forceRect = call.forceRect ? 1 : 0;
    return window->rect;
}

GUIRect GetGUIWindowRect(GUIDisplayState& state, int32_t id)
{
    GUIWindowRecord* window = state.windows ? state.windows->Find(id) : nullptr;
    return window ? window->rect : GUIRect{};
}

void MoveGUIWindow(GUIDisplayState& state, int32_t id, const GUIRect& rect)
{
    GUIWindowRecord* window = state.windows ? state.windows->Find(id) : nullptr;
    if (window == nullptr)
        return;
    const GUIRect& r = window->rect;
    // An unchanged rect does not set the flag, which would otherwise make the next DoGUIWindow
    // ignore the caller's rect.
    if (r.x != rect.x || r.y != rect.y || r.width != rect.width || r.height != rect.height)
    {
        window->rect = rect;
        window->moved = true;
    }
}

GUIWindowRecord* FindFocusedGUIWindow(GUIDisplayState& state)
{
    if (!state.windows || state.windows->focusedWindowID == -1)
        return nullptr;
    return state.windows->Find(state.windows->focusedWindowID);
}

GUIWindowRecord* FindGUIWindowUnderMouse(GUIDisplayState& state)
{
    if (!state.windows)
        return nullptr;
    GUIWindowSet& set = *state.windows;
    const InputEvent& event = state.Event();
    if (set.modal && set.modal->rect.Contains(event.mousePosition[0], event.mousePosition[1]))
        return set.modal.get();
    for (const std::unique_ptr<GUIWindowRecord>& w : set.windows)
    {
        // Each window is tested under its own matrix. The copy protects the real event's mouse
        // position, but the clip stack keeps the last matrix set, which the callers here undo
        // through SavedGUIState.
        InputEvent copy = event;
        state.ClipStack().SetMatrix(copy, w->matrix);
        if (w->rect.Contains(copy.mousePosition[0], copy.mousePosition[1]))
            return w.get();
    }
    return nullptr;
}

// Colours, enabled and matrix are left changed on return, so callers hold a SavedGUIState around
// this; focus, control list and clip are put back here.
void CallGUIWindowFunction(GUIDisplayState& state, GUIWindowRecord& window)
{
    GUIWindowSet& set = *state.windows;
    InputEvent& event = state.Event();
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled ? 1 : 0;
    state.ClipStack().SetMatrix(event, window.matrix);
    // While this is set, DoGUIWindow refuses calls, which keeps windows from nesting.
    set.current = &window;

    const bool inside = window.rect.Contains(event.mousePosition[0], event.mousePosition[1]);
    if (event.type == kGUIRepaint && inside)
        state.mouseUsed = 1;
    const int32_t savedFocus = state.focusFlag;
    const bool focused = set.focusedWindowID == window.id;
    state.focusFlag = (savedFocus != 0 && focused) ? 1 : 0;
    // Drawn before the clip is pushed, since the window's rect is in outer coordinates. Focus is
    // passed as the on flag, so a focused window can use the style's on backgrounds.
    if (window.style != nullptr && event.type == kGUIRepaint)
        DrawGUIStyle(*window.style, state, window.rect, window.title, GUIDrawFlags{inside, false, focused, false});

    float scroll[2] = {}, render[2] = {};
    state.ClipStack().Push(event, window.rect, scroll, render, false);
    GUIControlIDList* previous = state.CurrentList();
    const int32_t previousWindow = state.runningWindowID;
    // Control IDs come from the window's own list, so controls in other windows do not shift them.
    state.BeginOnGUI(window.controlIDs);
    state.runningWindowID = window.id;
    state.focusFlag = focused ? 1 : 0;
    if (GetGUIScriptHooks().callWindowFunction != nullptr)
        GetGUIScriptHooks().callWindowFunction(window, state);
    state.EndOnGUI();
    state.SetCurrentList(previous);
    state.runningWindowID = previousWindow;
    state.ClipStack().Pop(state.Event());
    set.current = nullptr;
    state.focusFlag = savedFocus;
}

void BeginGUIWindows(GUIDisplayState& state, bool resetClip, bool noModal)
{
    if (!state.windows)
        return;
    GUIWindowSet& set = *state.windows;
    {
        SavedGUIState saved(state);
        if (resetClip)
            state.ClipStack().BeginEvent(state.Event());
        // Hit tests rely on front-to-back order, so sorting comes before the search.
        if (set.needsSort)
            set.Sort();
        if (GUIWindowRecord* w = FindEventWindow(state, noModal); w != nullptr && w->function != 0)
            CallGUIWindowFunction(state, *w);
        if (ModalActive(set, noModal))
        {
            // Read after the modal window has had its turn. Pointer events left over are turned
            // into ignored ones so that GUI behind it does not react; moves, drags and releases
            // still pass while a control is hot.
            const int32_t t = state.Event().type;
            const bool pointer = t >= kGUIMouseUp && t <= kGUIMouseDrag && state.ControlState().hotControl == 0;
            if (t == kGUIMouseDown || t == kGUIScrollWheel || pointer)
                state.Event().type = kGUIIgnore;
        }
    }
    // Runs after the inner scope has ended, because restoring the saved matrix still works on the
    // clip stack.
    if (resetClip)
        state.ClipStack().EndEvent(state.Event());
}

void EndGUIWindows(GUIDisplayState& state, bool noModal)
{
    if (!state.windows)
        return;
    GUIWindowSet& set = *state.windows;
    // Kept from the start, as a window function may change the event's type and the release at the
    // end depends on the original one.
    const int32_t type = state.Event().type;
    {
        SavedGUIState saved(state);
        if (type == kGUIRepaint)
        {
            GUIWindowRecord* hovered = set.modal ? set.modal.get() : FindGUIWindowUnderMouse(state);
            // Back to front, so the front window is painted last and lands on top. Only the window
            // under the mouse may show hover, and none may while a modal one exists.
            for (size_t i = set.windows.size(); i-- > 0;)
            {
                GUIWindowRecord& w = *set.windows[i];
                state.ControlState().hoverAllowed = &w == hovered && !set.modal;
                CallGUIWindowFunction(state, w);
            }
            state.ControlState().hoverAllowed = noModal || !set.modal;
        }
        else if (type == kGUILayout)
        {
            // Comes first so that windows no longer requested do not run; the sort then closes the
            // gaps in the order numbers.
            DestroyUnusedWindows(set, noModal);
            if (set.needsSort)
                set.Sort();
            if (ModalActive(set, noModal))
                CallGUIWindowFunction(state, *set.modal);
            for (size_t i = 0; i < set.windows.size(); ++i)
                CallGUIWindowFunction(state, *set.windows[i]);
        }
    }
    // Layout keeps the handles for the next event's BeginGUIWindows. With an active modal window
    // they are also kept, for RepaintGUIModalWindow to use and then release.
    if (type != kGUILayout && (noModal || !set.modal))
        set.ReleaseDelegates();
}

void RepaintGUIModalWindow(GUIDisplayState& state)
{
    if (!state.windows)
        return;
    GUIWindowSet& set = *state.windows;
    if (state.Event().type == kGUIRepaint)
    {
        // EndGUIWindows turned hover off for the windows behind; the modal one gets it back here.
        state.ControlState().hoverAllowed = true;
        if (set.modal)
        {
            SavedGUIState saved(state);
            CallGUIWindowFunction(state, *set.modal);
        }
    }
    if (state.Event().type != kGUILayout)
        set.ReleaseDelegates();
}
