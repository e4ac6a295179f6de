#pragma once

#include <vector>

#include "Runtime/Core/String.h"

// The process's start-up arguments, program name first. Read from the system
// on first use unless the start-up code records them itself.
void SetCommandLineArguments(int argc, const char* const* argv);
// The engine's start-up: keeps the arguments, sets the run flags (batch mode,
// test run, automated) and applies "-stackTraceLogType None|ScriptOnly|Full"
// (exact case; any other value changes nothing).
void InitializeCommandLineOptions(int argc, const char* const* argv);

// True when an argument equals "-" followed by the name (ASCII case-insensitive).
bool HasCommandLineOption(const core::string& name);
// The arguments after the first "-name", up to the next option (an argument
// starting with "-" that has a second character; a lone "-" is a value).
std::vector<core::string> GetCommandLineValues(const core::string& name);
// The first of those, or empty.
core::string GetCommandLineValue(const core::string& name);
inline core::string GetFirstCommandLineOptionValue(const core::string& name) { return GetCommandLineValue(name); }

// The player loop's batch-mode flag: set from "-batchmode" at start-up, then
// by the host's frame function before every frame.
bool IsBatchMode();
void SetBatchMode(bool batch);
// "-runTests" or "-runEditorTests"; "-automated".
bool IsTestRun();
bool IsAutomatedRun();
// None of batch mode, a test run and an automated run.
bool IsInteractiveRun();
