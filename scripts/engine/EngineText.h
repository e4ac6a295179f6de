// Text of the script API: the runtime's composite formatting used by the value
// types' ToString, and the logging chain from Debug down to the engine log.
#pragma once

#include <cstdint>
#include <string>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
struct VororString
{
    // Composite formatting: "{index}" or "{index:Fn}" (n decimals) per item;
    // "{{" and "}}" are literal braces. A bad item or index raises ArgumentException.
    static ScriptRuntime::String* Format(ScriptRuntime::String* format, ScriptRuntime::Array* args);
};

// An object's text for formatting: numbers with `decimals` (-1: as they
// are), strings as they are, other objects through their own ToString when
// they have one; null gives the empty text.
std::string ObjectText(ScriptRuntime::Object* value, int decimals);

// Formats C++-side float values with a literal format (value types' ToString).
ScriptRuntime::String* FormatFloats(const char* format, const float* values, int count);

enum LogType : int32_t
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4
};

// Calls on an ILogHandler ("VororEngine.ILogHandler": LogFormat, then
// LogException), dispatched to the handler's own class.
struct LogHandlerCalls
{
    static void LogFormat(ScriptRuntime::Object* handler, int32_t logType, ScriptRuntime::Object* context, ScriptRuntime::String* format,
                          ScriptRuntime::Array* args);
    static void LogException(ScriptRuntime::Object* handler, ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context);
};

// The default logger's handler: formats and hands the text to the engine log.
struct DebugLogHandler : ScriptRuntime::Object
{
    void LogFormat(int32_t logType, ScriptRuntime::Object* context, ScriptRuntime::String* format, ScriptRuntime::Array* args);
    void LogException(ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context);
};

// A logger over any ILogHandler: filters by log type, turns messages into
// text and passes what it lets through to the handler.
struct Logger : ScriptRuntime::Object
{
    ScriptRuntime::Object* logHandler; // an ILogHandler
    bool logEnabled;
    int32_t filterLogType;

    void Construct(ScriptRuntime::Object* handler);
    ScriptRuntime::Object* get_logHandler() const { return logHandler; }
    void set_logHandler(ScriptRuntime::Object* value) { logHandler = value; }
    bool get_logEnabled() const { return logEnabled; }
    void set_logEnabled(bool value) { logEnabled = value; }
    int32_t get_filterLogType() const { return filterLogType; }
    void set_filterLogType(int32_t value) { filterLogType = value; }

    // Exceptions pass whatever the filter says; other types up to the filter (signed).
    bool IsLogTypeAllowed(int32_t logType) const { return logEnabled && (logType == LogType_Exception || logType <= filterLogType); }
    // "Null" for null, else the object's own text.
    static ScriptRuntime::String* GetString(ScriptRuntime::Object* message);
    // A dropped message costs the filter test only: the checks are inline.
    void Log(int32_t logType, ScriptRuntime::Object* message) { Log(logType, message, nullptr); }
    void Log(int32_t logType, ScriptRuntime::Object* message, ScriptRuntime::Object* context)
    {
        if (IsLogTypeAllowed(logType))
            LogAllowed(logType, message, context);
    }
    void LogFormat(int32_t logType, ScriptRuntime::String* format, ScriptRuntime::Array* args) { LogFormat(logType, nullptr, format, args); }
    void LogFormat(int32_t logType, ScriptRuntime::Object* context, ScriptRuntime::String* format, ScriptRuntime::Array* args)
    {
        if (IsLogTypeAllowed(logType))
            LogHandlerCalls::LogFormat(logHandler, logType, context, format, args);
    }
    // No type filter: only logEnabled holds exceptions back.
    void LogException(ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context);

private:
    void LogAllowed(int32_t logType, ScriptRuntime::Object* message, ScriptRuntime::Object* context);
};

// Script class "VororEngine.Debug".
struct DebugApi
{
    static Logger* s_Logger; // made by the class constructor

    static Logger* get_logger();
    static void Log(ScriptRuntime::Object* message) { get_logger()->Log(LogType_Log, message, nullptr); }
    static void Log(ScriptRuntime::Object* message, ScriptRuntime::Object* context) { get_logger()->Log(LogType_Log, message, context); }
    static void LogFormat(ScriptRuntime::String* format, ScriptRuntime::Array* args) { get_logger()->LogFormat(LogType_Log, nullptr, format, args); }
    static void LogError(ScriptRuntime::Object* message) { get_logger()->Log(LogType_Error, message, nullptr); }
    static void LogError(ScriptRuntime::Object* message, ScriptRuntime::Object* context) { get_logger()->Log(LogType_Error, message, context); }
    static void LogErrorFormat(ScriptRuntime::String* format, ScriptRuntime::Array* args) { get_logger()->LogFormat(LogType_Error, nullptr, format, args); }
    static void LogErrorFormat(ScriptRuntime::Object* context, ScriptRuntime::String* format, ScriptRuntime::Array* args)
    {
        get_logger()->LogFormat(LogType_Error, context, format, args);
    }
    static void LogWarning(ScriptRuntime::Object* message) { get_logger()->Log(LogType_Warning, message, nullptr); }
    static void LogWarning(ScriptRuntime::Object* message, ScriptRuntime::Object* context) { get_logger()->Log(LogType_Warning, message, context); }
    static void LogWarningFormat(ScriptRuntime::Object* context, ScriptRuntime::String* format, ScriptRuntime::Array* args)
    {
        get_logger()->LogFormat(LogType_Warning, context, format, args);
    }
    // A developer's line, not a person's: the engine log's detail, printed with
    // the player's --verbose or in a debug build. The logger's switch and
    // filter hold it back as they hold Log.
    static void LogDetail(ScriptRuntime::Object* message);
    static void LogException(ScriptRuntime::ExceptionObject* exception) { get_logger()->LogException(exception, nullptr); }
    static void LogException(ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context)
    {
        get_logger()->LogException(exception, context);
    }
};
} // namespace VororEngine
