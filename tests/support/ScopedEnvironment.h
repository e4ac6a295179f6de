#pragma once
// Environment variables changed for a scope and put back as they were when it
// ends, also when a failed assertion leaves the test early. Only the value a
// variable had before its first change is kept, so a variable set twice comes
// back to its original value. Header only.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const char* name, const std::string& value) { Set(name, value); }
    ~ScopedEnvironment() { Restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const char* name, const std::string& value)
    {
        Keep(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        Keep(name);
        unsetenv(name);
    }

    // A home folder of its own (made when missing) for the programs started
    // meanwhile: HOME and the XDG data, configuration and cache folders below
    // it, where the player keeps its preferences and saves.
    void SetHome(const std::string& home)
    {
        std::filesystem::create_directories(home);
        Set("HOME", home);
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            Set(variable, home + "/" + variable);
    }

    // Puts every changed variable back now, for callers that must act on the
    // restored environment (reset a cache, re-read the time zone).
    void Restore()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        saved_.clear();
    }

private:
    void Keep(const char* name)
    {
        for (const auto& entry : saved_)
            if (entry.first == name)
                return;
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
} // namespace testsupport
