#pragma once

#include <map>
#include <string>

// The GUI state's named controls: name to control ID and an extra value.
struct NamedControl
{
    int controlID = 0;
    int extra = -1;
};

class NamedControlMap
{
public:
    // A control ID names one control: the first other name holding it (in
    // key order) gives it up.
    void Set(const std::string& name, int controlID, int extra = -1);
    const NamedControl* Find(const std::string& name) const;
    size_t Count() const { return m_Controls.size(); }

private:
    std::map<std::string, NamedControl> m_Controls;
};
