/*
 * Keeps names and control IDs paired one to one by dropping an ID's old name before storing the
 * new one.
 */
#include "Runtime/IMGUI/NamedControlMap.h"

void NamedControlMap::Set(const std::string& name, int controlID, int extra)
{
    for (auto it = m_Controls.begin(); it != m_Controls.end(); ++it)
    {
        if (it->second.controlID == controlID)
        {
            m_Controls.erase(it);
            break;
        }
    }
    // After Set("a", 5), Set("b", 5) leaves only "b"; Set("a", 7) would instead overwrite the
    // entry of "a".
    NamedControl& control = m_Controls[name];
    control.controlID = controlID;
    control.extra = extra;
}

const NamedControl* NamedControlMap::Find(const std::string& name) const
{
    auto it = m_Controls.find(name);
    return it == m_Controls.end() ? nullptr : &it->second;
}
