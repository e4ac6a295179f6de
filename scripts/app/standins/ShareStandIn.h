// Stands for the share sheet's native functions and the share record of the
// app's platform services, whose owners have not landed. On this host there
// is no share sheet: the functions take their texts and show nothing, and the
// share record's invitation text is the code itself. An owner replaces this
// file and ShareStandIn.cpp.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

extern "C"
{
    void ShareScreenShot(const char* imagePath, const char* text);
    void ShareText(const char* text);
    void ShareUrlAndHashtag(const char* address, const char* text);
}

namespace Kavrim
{
struct ShareInfo : ScriptRuntime::Object
{
    // The text that invites another player to the room of that code.
    ScriptRuntime::String* BuildShareTextFor(ScriptRuntime::String* code) { return code; }
};

void DefineShareStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
