// Stands for the share record of the app's platform services, whose owner
// has not landed: its invitation text is the code itself. An owner replaces
// this file and ShareStandIn.cpp. The share sheet's native functions are the
// social layer's (shims/SocialKit).
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

#include "shims/SocialKit/SocialKit.h"

namespace Kavrim
{
struct ShareInfo : ScriptRuntime::Object
{
    // The text that invites another player to the room of that code.
    ScriptRuntime::String* BuildShareTextFor(ScriptRuntime::String* code) { return code; }
};

void DefineShareStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
