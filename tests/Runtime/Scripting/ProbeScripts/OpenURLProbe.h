// OpenURLProbe (in "ProbeScripts.dll"): from Start, opens its serialised
// `url` with VororEngine.Application::OpenURL and prints
// "OpenURLProbe opened <url>".
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace ProbeScripts
{
struct OpenURLProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* url;

    void Start();
};

void DefineOpenURLProbe(ScriptRuntime::ModuleBuilder& m);
} // namespace ProbeScripts
