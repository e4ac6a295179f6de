#include "Runtime/Export/EngineCallRegistry.h"

#include "shims/ScriptRuntime/ScriptRuntime.h"

// Engine events that reach script code (FontBindings.cpp).
void InstallFontScriptHooks();
// What coroutines wait on when they yield a download or an operation (WWWBindings.cpp).
void InstallCoroutineYieldHooks();

void RegisterScriptInternalCalls()
{
    for (size_t i = 0; i < kEngineCallCount; ++i)
        ScriptRuntime::AddInternalCall(kEngineCallTable[i].name, kEngineCallTable[i].binding);
    InstallFontScriptHooks();
    InstallCoroutineYieldHooks();
}
