// Stands for the share sheet's native functions, whose owner has not landed.
// On this host there is no share sheet: the functions take their texts and
// show nothing. The share record itself is the framework's (ShareInfo.h),
// included here for the callers that reach it through this header. An owner
// replaces this file and ShareStandIn.cpp.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/framework/ShareInfo.h"

extern "C"
{
    void ShareScreenShot(const char* imagePath, const char* text);
    void ShareText(const char* text);
    void ShareUrlAndHashtag(const char* address, const char* text);
}

namespace Kavrim
{
void DefineShareStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
