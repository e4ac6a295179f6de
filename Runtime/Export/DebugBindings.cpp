// The bottom of the script log chain: script log types become engine log
// entries marked as coming from script code.
#include "EngineBindings.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kFromScript = 0x4000;
// Where script log entries say they come from.
constexpr const char* kSourceName = "Runtime/Export/DebugBindings.cpp";
constexpr int kSourceLine = 51;

int ModeForLogType(int32_t logType)
{
    switch (logType)
    {
        case kLogTypeError: return 0x100 | kFromScript;
        case kLogTypeAssert: return 0x200000 | kFromScript;
        case kLogTypeWarning: return 0x200 | kFromScript;
        case kLogTypeLog: return 0x400 | kFromScript;
        case kLogTypeException: return 0x20000 | kFromScript;
        default: return 0x200000 | kFromScript;
    }
}

// The context object is only read on the main thread, where engine objects may be touched.
int ContextInstanceID(ScriptRuntime::Object* context)
{
    if (!Thread::CurrentThreadIsMainThread())
        return 0;
    const Object* native = static_cast<const Object*>(Binding::CachedPtr(context));
    return native ? native->GetInstanceID() : 0;
}
} // namespace

namespace EngineBinding
{
void DebugLogHandler_Internal_Log(int32_t logType, ScriptRuntime::String* message, ScriptRuntime::Object* context)
{
    const std::string text = ScriptRuntime::StringToUtf8(message);
    DebugLogMessage(text.c_str(), 0, kSourceName, kSourceLine, ModeForLogType(logType), ContextInstanceID(context));
}

// A developer's line: printed only while the console shows its detail (--verbose, a debug build).
void DebugLogHandler_Internal_LogDetail(ScriptRuntime::String* message)
{
    const std::string text = ScriptRuntime::StringToUtf8(message);
    DebugLogMessage(text.c_str(), 0, kSourceName, kSourceLine, ModeForLogType(kLogTypeLog) | kLogModeDetail, 0);
}

void DebugLogHandler_Internal_LogException(ScriptRuntime::Object* exception, ScriptRuntime::Object* context)
{
    if (exception == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("exception"));
    // The same entry as an exception the engine caught: StackTraceUtility's message and stack.
    Scripting::LogException(static_cast<ScriptRuntime::ExceptionObject*>(exception), ContextInstanceID(context));
}
} // namespace EngineBinding
