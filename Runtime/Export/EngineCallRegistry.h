// The registry of engine calls: every binding of Runtime/Export/EngineCalls.txt
// entered into the script runtime under its call name before the domain exists.
#pragma once

#include <cstddef>

#include "shims/ScriptRuntime/ScriptRuntime.h"

struct EngineCallEntry
{
    const char* name;
    ScriptRuntime::InternalCallBinding binding;
};

// Generated from the list, one entry per call name and alias.
extern const EngineCallEntry kEngineCallTable[];
extern const size_t kEngineCallCount;

// Registers every entry of the table. Runs before the script runtime starts;
// a name registered again keeps its last binding.
void RegisterScriptInternalCalls();
