// ThrowProbe (in "ProbeScripts.dll"): its Start throws an exception wrapping
// another ("Exception: ThrowProbe outer failure" around
// "InvalidOperationException: ThrowProbe inner failure", thrown in Inner), so
// that the player's exception report can be checked end to end.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace ProbeScripts
{
struct ThrowProbe : VororEngine::ScriptBehaviour
{
    static void Inner();
    void Start();
};

void DefineThrowProbe(ScriptRuntime::ModuleBuilder& m);
} // namespace ProbeScripts
