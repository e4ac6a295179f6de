// LogFilter: a static front for debug lines that lets them through by level
// and by tag before they reach the framework's debug log (VelmoraDebug.Log).
// It starts switched off and only the log tap toggle switches it, so by
// default it passes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
// The tag held besides the null entry, and the one a null tag is written with.
inline constexpr const char* kLogFilterTag = "Kavrim";
inline constexpr const char* kLogFilterDefaultTag = "Log";

struct LogFilter
{
    static bool enabled;       // master switch, off
    static bool levelFilterOn; // the level path, open
    static int32_t minLevel;   // lowest level let through: 1
    static bool tagFilterOn;   // the tag path, open
    static ScriptRuntime::Array* tags; // String[2]: null, kLogFilterTag

    static void ClassConstructor();
    // The class constructor first: the switches are script statics, which
    // start at their initial values only once it has run in this domain.
    static void Ready();
    static void SetEnabled(bool on);
    static void Log(ScriptRuntime::String* message, int32_t level);
    static void Log(int32_t level, ScriptRuntime::String* message) { Log(message, level); }
    static void LogTagged(ScriptRuntime::String* tag, ScriptRuntime::String* message);
    static void Write(ScriptRuntime::String* message, ScriptRuntime::String* tag);

    // What the entries decide: whether a level passes, how many times a
    // tagged line is written (once per matching entry of `tags`).
    static bool LevelPasses(int32_t level);
    static int32_t TaggedWrites(ScriptRuntime::String* tag);
    // "[tag] message", or the message alone without a tag.
    static std::u16string Line(ScriptRuntime::String* message, ScriptRuntime::String* tag);
};

void DefineLogFilter(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
