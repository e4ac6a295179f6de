// The native end of the script domain's unhandled-exception handler: on the
// main thread the exception's texts are kept for the crash report. The
// process goes on: the script runtime recovers from uncaught exceptions, and
// stopping here would lose what has not been saved.
#include "EngineBindings.h"
#include "Runtime/Export/UnhandledExceptionRecord.h"

namespace
{
UnhandledExceptionRecord& Record()
{
    static UnhandledExceptionRecord record;
    return record;
}
} // namespace

const UnhandledExceptionRecord& GetUnhandledExceptionRecord()
{
    return Record();
}

void ClearUnhandledExceptionRecord()
{
    Record() = UnhandledExceptionRecord();
}

namespace EngineBinding
{
void UnhandledExceptionHandler_NativeUnhandledExceptionHandler(ScriptRuntime::String* type, ScriptRuntime::String* message,
                                                               ScriptRuntime::String* stackTrace)
{
    if (!ScriptRuntime::IsMainThread())
        return;
    UnhandledExceptionRecord& record = Record();
    record.reporting = true;
    record.type = ScriptRuntime::StringToUtf8(type);
    record.message = ScriptRuntime::StringToUtf8(message);
    record.stackTrace = ScriptRuntime::StringToUtf8(stackTrace);
}
} // namespace EngineBinding
