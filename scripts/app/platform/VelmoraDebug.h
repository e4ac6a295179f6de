// VelmoraDebug: the app's own logging facade. The app's scripts write their
// diagnostic lines through it; every logging entry takes what the caller
// composed and writes nothing. It also keeps a configuration text read from a
// text resource, which the game screen loads on awake while it is still empty.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
// The text resource LoadConfig reads.
inline constexpr const char* kDebugConfigResource = "VelmoraDebugConfig";

struct VelmoraDebug
{
    static ScriptRuntime::String* s_ConfigText; // "" until LoadConfig runs, never null

    // Loads the configuration text resource and keeps its text; a missing
    // resource raises the null-reference error. Each call reads it again.
    static void LoadConfig();
    static ScriptRuntime::String* get_ConfigText();

    // Logging entries: empty bodies, by design.
    static void Log(ScriptRuntime::Object*) {}
    static void LogTag(ScriptRuntime::String*, ScriptRuntime::Object*) {}
    static void LogTagObject(ScriptRuntime::Object*, ScriptRuntime::String*, ScriptRuntime::Object*) {}
    static void Warn(ScriptRuntime::Object*) {}
    static void WarnTag(ScriptRuntime::String*, ScriptRuntime::Object*) {}
    static void WarnTagObject(ScriptRuntime::Object*, ScriptRuntime::String*, ScriptRuntime::Object*) {}
    static void ErrorTag(ScriptRuntime::String*, ScriptRuntime::Object*) {}
    // The facade's other entries, which nothing calls.
    static void Error(ScriptRuntime::Object*) {}
    static void Info(ScriptRuntime::Object*) {}
    static void Verbose(ScriptRuntime::Object*) {}
    static void Trace(ScriptRuntime::Object*) {}
    static void Notice(ScriptRuntime::Object*) {}
    static void Critical(ScriptRuntime::Object*) {}
    static void Exception(ScriptRuntime::Object*) {}
};

void DefineVelmoraDebug(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
