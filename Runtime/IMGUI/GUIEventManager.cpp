/*
 * Holds the one shared event queue, whose events leave in arrival order unless Erase takes one out
 * by index.
 */
#include "Runtime/IMGUI/GUIEventManager.h"

bool GUIEventManager::Pop(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = std::move(m_Events.front());
    m_Events.pop_front();
    return true;
}

void GUIEventManager::Erase(size_t index)
{
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + std::ptrdiff_t(index));
}

const InputEvent* GUIEventManager::FindLastForDisplay(int display) const
{
    // Searched from the back, so the newest match wins; the pointer dies once that event leaves
    // the queue.
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == display)
            return &*it;
    return nullptr;
}

GUIEventManager& GetGUIEventManager()
{
    static GUIEventManager manager;
    return manager;
}
