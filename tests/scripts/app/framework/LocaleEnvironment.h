// The locale variables the host reads its language from, set for a scope and
// restored after; the host forgets what it read at both ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Voror/DeviceInfo.h"

class LocaleEnvironment
{
public:
    explicit LocaleEnvironment(const char* lang)
    {
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* old = std::getenv(v);
            m_Saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(v);
        }
        setenv("LANG", lang, 1);
        HostResetDeviceInfo();
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : m_Saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        HostResetDeviceInfo();
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};
