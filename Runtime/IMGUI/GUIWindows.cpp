#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Logging/LogAssert.h"

GUIWindowRecord* GUIWindowSet::Find(int32_t id)
{
    for (const std::unique_ptr<GUIWindowRecord>& w : windows)
        if (w->id == id)
            return w.get();
    return modal && modal->id == id ? modal.get() : nullptr;
}

GUIRect DoGUIWindow(GUIDisplayState& state, int32_t id, int32_t instanceID, const GUIRect& rect,
    const std::string& title, bool forceRect, bool modal)
{
    if (!state.windows)
        state.windows = std::make_unique<GUIWindowSet>();
    GUIWindowSet& set = *state.windows;
    if (set.current != nullptr)
    {
        LogError("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return GUIRect{};
    }

    GUIWindowRecord* window = set.Find(id);
    if (window == nullptr)
    {
        if (modal && set.modal)
        {
            LogError("You cannot show two modal windows at once");
            return rect;
        }
        auto record = std::make_unique<GUIWindowRecord>();
        record->id = id;
        record->instanceID = instanceID;
        window = record.get();
        if (modal)
            set.modal = std::move(record);
        else
            set.windows.push_back(std::move(record));
        set.needsSort = true;
    }
    else if (modal && set.modal.get() != window)
    {
        if (set.modal)
            LogError("Attempting to show modal windows at once; the newer windows will not be modal");
        else
        {
            for (auto it = set.windows.begin(); it != set.windows.end(); ++it)
                if (it->get() == window)
                {
                    set.modal = std::move(*it);
                    set.windows.erase(it);
                    break;
                }
            set.needsSort = true;
        }
    }

    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = title;
    window->used = true;
    window->enabled = state.enabled != 0;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.ClipStack().GUIMatrix();
    window->forceRect = forceRect ? 1 : 0;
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
    if (r.x != rect.x || r.y != rect.y || r.width != rect.width || r.height != rect.height)
    {
        window->rect = rect;
        window->moved = true;
    }
}
