#pragma once

#include "Runtime/Core/String.h"

// The process's start-up arguments, program name first. Read from the system
// on first use unless the start-up code records them itself.
void SetCommandLineArguments(int argc, const char* const* argv);

// True when an argument equals "-" followed by the name (ASCII case-insensitive).
bool HasCommandLineOption(const core::string& name);
// The argument after the first "-name" when it is not itself an option; empty otherwise.
core::string GetFirstCommandLineOptionValue(const core::string& name);
