// VororEngine.StackTraceUtility: the text of script call stacks and exceptions
// as the log shows them. The engine calls ExtractStackTrace,
// ExtractStringFromExceptionInternal, PostprocessStacktrace and
// SetProjectFolder by name.
#pragma once

#include <string_view>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
struct StackTraceUtility
{
    static ScriptRuntime::String* projectFolder; // empty until SetProjectFolder

    // The folder with the path separator pair applied; null raises NullReferenceException.
    static void SetProjectFolder(ScriptRuntime::String* folder);
    // The current script call stack without its innermost frame (the caller's own entry).
    static ScriptRuntime::String* ExtractStackTrace();
    // One line per frame with a method: "Ns.Type:Method(Param, Param)", then
    // " (at file:line)" when the frame has a file and is not one of the log's own frames.
    static ScriptRuntime::String* ExtractFormattedStackTrace(ScriptRuntime::StackTraceObject* trace);
    // message: the innermost exception's "Type: message" line; stackTrace: its
    // stack first, each outer stack after a "Rethrow as <line>" line, then the
    // current call stack. Null or a non-exception raises ArgumentException.
    static void ExtractStringFromExceptionInternal(ScriptRuntime::Object* exception, ScriptRuntime::String*& message,
                                                   ScriptRuntime::String*& stackTrace);
    // Cleans a trace line by line for the log (null gives the empty text); with
    // strip, runs of class-library frames collapse to their last one.
    static ScriptRuntime::String* PostprocessStacktrace(ScriptRuntime::String* text, bool stripEngineInternalInformation);
    // Whether the name (a string; anything else raises InvalidCastException) starts like a class-library frame.
    static bool IsSystemFrame(ScriptRuntime::Object* name);
};

// What the engine passes to SetProjectFolder before its first clean-up.
inline constexpr const char* kProjectFolderPlaceholder = "CORVANETOBEIMPLEMENTED";
} // namespace VororEngine
