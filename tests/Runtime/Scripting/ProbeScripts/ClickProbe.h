// ClickProbe (in "ProbeScripts.dll"): on its second Update sends a left
// pointer click to its serialised `button` game object through the UI
// event system, and prints "ClickProbe clicked <text>" when its `Clicked`
// method is called (the target a stored button's click names).
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace ProbeScripts
{
struct ClickProbe : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* button;
    int32_t frame;

    void Update();
    void Clicked(ScriptRuntime::String* text);
};

void DefineClickProbe(ScriptRuntime::ModuleBuilder& m);
} // namespace ProbeScripts
