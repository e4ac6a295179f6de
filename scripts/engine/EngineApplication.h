// VororEngine.Application: application facts, log-message events and the
// text that external calls build.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
struct Application
{
    // Handlers (Application/LogCallback delegates) for main-thread lines and for every line.
    static ScriptRuntime::DelegateObject* s_LogCallbackHandler;
    static ScriptRuntime::DelegateObject* s_LogCallbackHandlerThreaded;

    static void add_logMessageReceived(ScriptRuntime::DelegateObject* handler);
    static void remove_logMessageReceived(ScriptRuntime::DelegateObject* handler);
    static void add_logMessageReceivedThreaded(ScriptRuntime::DelegateObject* handler);
    static void remove_logMessageReceivedThreaded(ScriptRuntime::DelegateObject* handler);
    static void CallLogCallback(ScriptRuntime::String* logString, ScriptRuntime::String* stackTrace, int32_t type, bool invokedOnMainThread);
    // Logs the call "name(arguments);" that a page's script would run.
    static void ExternalCall(ScriptRuntime::String* functionName, ScriptRuntime::Array* args);
    static void ExternalEval(ScriptRuntime::String* script);
};

// The script domain's last resort: exceptions nothing caught are logged with
// their inner exceptions and handed to the engine for the crash report.
struct UnhandledExceptionHandler
{
    static ScriptRuntime::DelegateObject* s_Catcher; // the domain's handler, made once

    // Run once after the assemblies are loaded.
    static void RegisterUECatcher();
    static void HandleUnhandledException(ScriptRuntime::Object* sender, ScriptRuntime::UnhandledExceptionEventArgsObject* args);
    static void PrintException(ScriptRuntime::ExceptionObject* exception);
};
} // namespace VororEngine
