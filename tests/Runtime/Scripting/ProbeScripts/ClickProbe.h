// ClickProbe (in "ProbeScripts.dll"): on its first Update prints what its
// serialised `selectable` holds ("ClickProbe button normal=<r g b a>
// fade=<seconds> navigation=<mode> pressed=<trigger>"), on its second sends a
// left pointer click to its serialised `button` game object through the UI
// event system, and prints "ClickProbe clicked <text>" when its `Clicked`
// method is called (the target a stored button's click names) and
// "ClickProbe heard" when it is sent the message `Heard`.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace ProbeScripts
{
struct ClickProbe : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* button;
    VororEngine::ScriptBehaviour* selectable; // a UI Selectable
    int32_t frame;

    void Update();
    void Clicked(ScriptRuntime::String* text);
    void Heard();
    void PrintSelectable();
};

void DefineClickProbe(ScriptRuntime::ModuleBuilder& m);
} // namespace ProbeScripts
