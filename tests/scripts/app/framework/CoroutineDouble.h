// Coroutines as the engine runs them, for the framework's tests: the first
// step runs in StartCoroutine, a WaitForSeconds resumes once the game time
// reaches its end, a custom wait while its keepWaiting says so.
#pragma once

#include <map>
#include <vector>

#include "Runtime/Scripting/EngineScripts.h"
#include "tests/support/EngineDouble.h"

namespace CoroutineDouble
{
struct Running
{
    std::vector<ScriptRuntime::Object*> routines;
    std::map<ScriptRuntime::Object*, double> resumeAt;
};
Running& TheRunning();
// Replaces the double's start and stop calls.
void Install();
// One step of every routine whose wait is over, at the world's time.
void StepAll();
} // namespace CoroutineDouble
