/*
 * Gathers printed log text through a console print hook into one static string, so two collectors
 * alive together would share the text, and the first one destroyed would remove the hook for both.
 */
#pragma once

#include "Runtime/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Collects what the engine log prints while it lives.
class GUILogText
{
public:
    GUILogText() { Text().clear(); SetConsolePrintHook(&Hook); }
    ~GUILogText() { SetConsolePrintHook(nullptr); }
    std::string Take() { std::string t = Text(); Text().clear(); return t; }

private:
    static std::string& Text() { static std::string t; return t; }
    static bool Hook(int, const char* format, va_list args)
    {
        char buffer[4096];
        // Longer messages are cut to 4095 characters plus the terminator.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Text() += buffer;
        return false;
    }
};
