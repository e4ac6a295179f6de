#include "Runtime/IMGUI/GUIDispatcher.h"

#include <algorithm>

GUIDispatcher::GUIDispatcher()
    : m_States{GUIDisplayState(0), GUIDisplayState(1), GUIDisplayState(2), GUIDisplayState(3),
               GUIDisplayState(4), GUIDisplayState(5), GUIDisplayState(6), GUIDisplayState(7)}
{
}

void GUIDispatcher::Register(IGUIBehaviour* behaviour)
{
    Unregister(behaviour);
    m_Behaviours.push_back(behaviour);
}

void GUIDispatcher::Unregister(IGUIBehaviour* behaviour)
{
    std::erase(m_Behaviours, behaviour);
}

void GUIDispatcher::DispatchEvent(InputEvent& event, bool isInput)
{
    const int display = ClampDisplay(event.displayIndex);
    GUIDisplayState& state = m_States[static_cast<size_t>(display)];
    state.Event() = event;
    state.pixelsPerPoint = 1.f;
    if (m_Behaviours.empty())
    {
        m_MouseUsed = false;
        return;
    }

    const int tab = TabDirection(event);
    // A private copy, so behaviours may register or leave during the walk.
    m_Walk = m_Behaviours;
    m_LayoutList.clear();
    bool used = false;
    for (IGUIBehaviour* b : m_Walk)
    {
        if ((b->DisplayMask() & (1 << display)) == 0)
            continue;
        if (b->UsesLayout())
            m_LayoutList.push_back(b);
        else if (!used && b->IsAlive())
            used = b->DoGUI(state, false);
    }

    m_DispatchList.clear();
    if (!m_LayoutList.empty())
    {
        const int32_t type = state.Event().type;
        state.Event().type = kGUILayout;
        for (IGUIBehaviour* b : m_LayoutList)
        {
            if (!b->IsAlive())
                continue;
            b->DoGUI(state, true);
            m_DispatchList.push_back(Entry{state.depth, b});
        }
        std::stable_sort(m_DispatchList.begin(), m_DispatchList.end(),
            [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
        state.Event().type = type;
    }

    if (!isInput)
    {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        for (auto it = m_DispatchList.rbegin(); it != m_DispatchList.rend(); ++it)
            if (it->behaviour->IsAlive())
                it->behaviour->DoGUI(state, true);
    }
    else
    {
        state.mouseUsed = m_MouseUsed ? 1 : 0;
        for (const Entry& e : m_DispatchList)
        {
            if (used)
                break;
            if (e.behaviour->IsAlive())
                used = e.behaviour->DoGUI(state, true);
        }
        if (event.type == kGUIMouseDown && !used)
            state.keyboardControl = 0;
        if (event.type == kGUIMouseDown || event.type == kGUIMouseUp)
            state.mouseUsed = (used || state.mouseUsed) ? 1 : 0;
    }

    if (tab != 0 && !used && !m_DispatchList.empty())
    {
        std::vector<const GUIControlIDList*> lists;
        lists.reserve(m_DispatchList.size());
        for (const Entry& e : m_DispatchList)
            lists.push_back(&e.behaviour->controlIDs);
        state.keyboardControl = FindNextKeyboardControl(lists, tab > 0);
    }

    m_MouseUsed = state.mouseUsed != 0;
    event.type = state.Event().type;
}
