/*
 * Packs native values into an argument list, calls script methods through the runtime, and carries
 * exceptions both ways: those thrown by scripts become log entries, and native failures are raised
 * as script exceptions. A call adds its arguments in parameter order and then goes through Invoke,
 * which hands a thrown exception to LogException unless logging is off. LogException gets its
 * texts from ExtractExceptionInfo, which itself calls script methods, so those inner calls run
 * with logging off. The script methods used for this come from the core class table, and each may
 * be null.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
const char kNoFileText[] = "currently not available on corvane";
// Given to StackTraceUtility.SetProjectFolder before the first clean-up.
const char kProjectFolderPlaceholder[] = "CORVANETOBEIMPLEMENTED";
// A single slot: setting a listener replaces the previous one, and null turns the callback off.
Scripting::ExceptionReportListener gListener = nullptr;
// Atomic so that when several threads clean up traces at once, exactly one of them sees false and
// sends the folder.
std::atomic<bool> gProjectFolderSet{false};

// Calls a StackTraceUtility member without reporting its own exception.
ScriptingObjectPtr InvokeQuietly(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    // With logging on, a failure in here would go to LogException, which calls these same script
    // methods again and could recurse without end.
    invocation.logException = false;
    return invocation.Invoke(exception);
}
} // namespace

// ---- arguments ----

bool ScriptingArguments::IsValueKind(int kind)
{
    // Value kinds keep their data in this object's own slots; the kinds listed here point at
    // something outside it. A new reference kind must be added to the list, or CopyFrom will point
    // it at a slot instead of its object.
    return kind != kString && kind != kObject && kind != kStruct && kind != kArray && kind != kOutObject;
}

// Returns the slot for the caller to write through its own type. The argument pointer leads into
// this same object, so a plain member-wise copy would still point at the source's slots; CopyFrom
// exists to avoid that.
void* ScriptingArguments::AddValueSlot(int kind)
{
    const int i = m_Count++;
    m_Kinds[i] = kind;
    // Clears the whole slot first, because a narrow type such as the bool of AddBoolean overwrites
    // only part of it.
    m_Values[i] = 0;
    m_Pointers[i] = &m_Values[i];
    return &m_Values[i];
}

// Stores the pointer as given and copies nothing, so what it points to must stay alive until the
// call is done.
void ScriptingArguments::AddReference(int kind, void* pointer)
{
    const int i = m_Count++;
    m_Kinds[i] = kind;
    m_Pointers[i] = pointer;
}

void ScriptingArguments::AddBoolean(bool value) { *static_cast<bool*>(AddValueSlot(kBoolean)) = value; }
void ScriptingArguments::AddInt(int32_t value) { *static_cast<int32_t*>(AddValueSlot(kInt)) = value; }
void ScriptingArguments::AddFloat(float value) { *static_cast<float*>(AddValueSlot(kFloat)) = value; }
void ScriptingArguments::AddEnum(int32_t value) { *static_cast<int32_t*>(AddValueSlot(kEnum)) = value; }
void ScriptingArguments::AddInt64(int64_t value) { *static_cast<int64_t*>(AddValueSlot(kInt64)) = value; }
void ScriptingArguments::AddIntPtr(void* value) { *static_cast<void**>(AddValueSlot(kIntPtr)) = value; }
void ScriptingArguments::AddString(const char* utf8) { AddReference(kString, Scripting::NewString(utf8)); }

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    m_Count = other.m_Count;
    for (int i = 0; i < m_Count; ++i)
    {
        m_Kinds[i] = other.m_Kinds[i];
        m_Values[i] = other.m_Values[i];
        // Values are re-pointed at this object's own slots, so the copy outlives the source.
        // References are shared: an out argument in the copy still writes to the original caller's
        // variable.
        m_Pointers[i] = IsValueKind(m_Kinds[i]) ? static_cast<void*>(&m_Values[i]) : other.m_Pointers[i];
    }
}

// Drops surplus trailing arguments but never adds missing ones. With three arguments and a
// one-parameter method the count becomes 1; with none it stays 0 while 1 is returned, so the
// caller can compare the two.
int ScriptingArguments::AdjustToMethod(ScriptingMethodPtr method)
{
    const int count = ScriptRuntime::GetMethodParamCount(method);
    if (m_Count > count)
        m_Count = count;
    return count;
}

// ---- invocation ----

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr object, const char* methodName)
    : m_Method(object ? Scripting::GetMethodByName(ScriptRuntime::GetObjectClass(object), methodName, -1) : nullptr), m_Object(object)
{
}

// A null class leaves the method null. Invoke does not test for that, but InvokeIfArgumentsMatch
// does.
ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : m_Method(klass ? Scripting::GetMethodByName(klass, methodName, -1) : nullptr)
{
}

ScriptingInvocation::ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
    : m_Method(Scripting::FindMethod(assembly, nameSpace, className, methodName))
{
}

// The exception pointer must not be null, as it is cleared before the call. A null result can mean
// a thrown exception or a method that returned null; only the exception tells them apart.
ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    // An instance takes precedence; without one the class context is passed as the target.
    void* target = m_Object.Get() ? static_cast<void*>(m_Object.Get()) : static_cast<void*>(m_ClassContext);
    ScriptingObjectPtr result = ScriptRuntime::Invoke(m_Method, target, GetPointers(), exception);
    if (*exception == nullptr)
        return result;
    if (logException)
        Scripting::LogException(*exception, objectInstanceIDContextForException);
    return nullptr;
}

bool ScriptingInvocation::InvokeBoolean(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr r = Invoke(exception);
    // The result arrives boxed, so it is tested before unboxing; an exception or a null result
    // reads as false.
    return *exception == nullptr && r.Get() != nullptr && *static_cast<bool*>(ScriptRuntime::Unbox(r));
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr r = Invoke(exception);
    // Zero stands for an exception and a null result as well as a real 0; check the exception to
    // tell them apart.
    return *exception == nullptr && r.Get() != nullptr ? *static_cast<int32_t*>(ScriptRuntime::Unbox(r)) : 0;
}

ScriptingStringPtr ScriptingInvocation::InvokeString(ScriptingExceptionPtr* exception)
{
    // The cast is unchecked, so the method must be one that returns a string.
    return static_cast<ScriptingStringPtr>(Invoke(exception).Get());
}

ScriptingObjectPtr ScriptingInvocation::InvokeIfArgumentsMatch(ScriptingExceptionPtr* exception)
{
    // The count must be equal, not merely sufficient; on a mismatch nothing is called and the
    // caller's exception variable is left untouched.
    if (m_Method == nullptr || GetCount() != ScriptRuntime::GetMethodParamCount(m_Method))
        return nullptr;
    ScriptingExceptionPtr local = nullptr;
    return Invoke(exception ? exception : &local);
}

// ---- exception reports ----

namespace Scripting
{
void ResetStackTraceProjectFolder()
{
    // The next trace clean-up sends the project folder again. Relaxed order is enough because the
    // flag guards no other data.
    gProjectFolderSet.store(false, std::memory_order_relaxed);
}

// Writes the output only on success, so callers fill it with the raw trace beforehand and keep
// that text when the clean-up is absent or fails.
void PostprocessStackTrace(const char* raw, core::string& out)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The flag is set before the call, so an exception report raised by that call does not come
    // back into this branch. It is set even when the method is missing, and then stays set until
    // the reset.
    if (!gProjectFolderSet.exchange(true) && core.setProjectFolder != nullptr)
    {
        ScriptingInvocation folder(core.setProjectFolder);
        folder.AddString(kProjectFolderPlaceholder);
        folder.Invoke();
    }
    if (core.postprocessStacktrace == nullptr)
        return;
    ScriptingInvocation clean(core.postprocessStacktrace);
    clean.AddString(raw);
    clean.AddBoolean(true);
    ScriptingExceptionPtr failure = nullptr;
    ScriptingStringPtr text = static_cast<ScriptingStringPtr>(InvokeQuietly(clean, &failure).Get());
    if (failure != nullptr)
    {
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return;
    }
    out = StringToCoreString(text);
}

void ExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info)
{
    // Defaults come first so that each early return below still leaves a file, line and error
    // number.
    info.file = kNoFileText;
    info.line = -1;
    info.errorNum = 0;
    if (exception == nullptr)
        return;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.extractStringFromExceptionInternal == nullptr)
    {
        // No engine assembly: the runtime's own texts.
        info.message = ScriptRuntime::DescribeException(exception).c_str();
        if (exception->stackTrace != nullptr)
        {
            info.stackTrace = StringToCoreString(exception->stackTrace);
            info.processedStackTrace = info.stackTrace;
        }
        return;
    }
    ScriptingInvocation extract(core.extractStringFromExceptionInternal);
    ScriptingObjectPtr message, stackTrace;
    // The order must match the script method's parameters: the exception, then the two strings it
    // hands back.
    extract.AddObject(exception);
    extract.AddOutObject(&message);
    extract.AddOutObject(&stackTrace);
    ScriptingExceptionPtr failure = nullptr;
    InvokeQuietly(extract, &failure);
    if (failure != nullptr)
    {
        const core::string text = FormatString("Couldn't extract exception string from exception (another exception of class '%s' was thrown while "
                                               "processing the stack trace)",
                                               ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(failure)));
        // The mode flag makes AppendManagedStackTrace return at once, so reporting this failure
        // does not start another script stack walk.
        DebugLogMessage(text.c_str(), 0, "", 0, kLogModeError | kLogModeDontExtractStacktrace);
        return;
    }
    if (message.Get() != nullptr)
        info.message = StringToCoreString(static_cast<ScriptingStringPtr>(message.Get()));
    if (stackTrace.Get() != nullptr)
        info.stackTrace = StringToCoreString(static_cast<ScriptingStringPtr>(stackTrace.Get()));
    // Fallback for when the clean-up leaves its output unwritten.
    info.processedStackTrace = info.stackTrace;
    PostprocessStackTrace(info.stackTrace.c_str(), info.processedStackTrace);
}

void AppendManagedStackTrace(const CoreString& message, CoreString& strippedStackTrace, CoreString& stackTrace, int errorNum, CoreString& file,
                             int* line, int mode, int instanceID)
{
    (void)message, (void)errorNum, (void)instanceID;
    // Runs before any script call: a thread not attached to the runtime cannot run script code.
    if ((mode & kLogModeDontExtractStacktrace) != 0 || !ScriptRuntime::IsCurrentThreadAttached())
        return;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.extractStackTrace == nullptr)
        return;
    ScriptingInvocation extract(core.extractStackTrace);
    ScriptingExceptionPtr failure = nullptr;
    ScriptingStringPtr text = static_cast<ScriptingStringPtr>(InvokeQuietly(extract, &failure).Get());
    if (failure != nullptr)
    {
        ConsolePrintf("Failed to extract corvane stacktrace from Log message\n");
        return;
    }
    core::string trace = StringToCoreString(text);
    if (trace.empty())
        return;
    // Entries of script code carry their place in the trace; native ones add theirs.
    constexpr int kFromScript = 0x4000;
    if ((mode & kFromScript) == 0)
        trace = FormatString("%s\n[%s line %d]", trace.c_str(), file.c_str(), line != nullptr ? *line : 0);
    core::string processed = trace;
    PostprocessStackTrace(trace.c_str(), processed);
    stackTrace = processed;
    strippedStackTrace = processed;
}

void LogException(ScriptingExceptionPtr exception, int instanceID, const char* prefix)
{
    ScriptingExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    core::string message = prefix ? core::string(prefix) : core::string();
    message += info.message;
    DebugLogEntry entry = {};
    // The entry holds bare pointers into the message and info locals, so both must stay unchanged
    // until it has been printed.
    entry.message = message.c_str();
    entry.strippedStackTrace = info.processedStackTrace.c_str();
    entry.stackTrace = info.stackTrace.c_str();
    entry.errorNum = 0;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = kLogModeScriptingError | kLogModeException;
    entry.instanceID = instanceID;
    PrintLogEntryToConsole(entry);
    if (gListener != nullptr)
        gListener(exception, instanceID);
}

void SetExceptionReportListener(ExceptionReportListener listener)
{
    gListener = listener;
}

void RunDefaultConstructorAndLog(ScriptingObjectPtr object)
{
    if (object.Get() == nullptr)
        return;
    // Looks for a constructor without parameters; a class that has none is left alone, with
    // nothing logged.
    ScriptingMethodPtr ctor = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(object), ".ctor", 0, false);
    if (ctor == nullptr)
        return;
    ScriptingInvocation invocation(object, ctor);
    invocation.Invoke();
}

namespace
{
[[noreturn]] void RaiseFormatted(const char* nameSpace, const char* name, const char* format, va_list args)
{
    char buffer[5120];
    // Text beyond 5119 characters is cut off, and the buffer still ends in a terminator.
    vsnprintf(buffer, sizeof(buffer), format, args);
    ScriptingExceptionPtr e = nullptr;
    // Engine exceptions are looked up in the engine's image; other namespaces pass no image.
    if (std::strcmp(nameSpace, "VororEngine") == 0)
    {
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        e = ScriptRuntime::NewException(common.engineImage, nameSpace, name, buffer);
    }
    else
        e = ScriptRuntime::NewException(nullptr, nameSpace, name, buffer);
    // If the named class yields no exception, a plain system Exception carries the same text, so
    // something is still thrown.
    if (e == nullptr)
        e = ScriptRuntime::NewSystemException("Exception", buffer);
    ScriptRuntime::Throw(e);
}
} // namespace

// The enclosing function must name its last fixed parameter "format", because va_start refers to
// it by that name.
#define VR_RAISE(ns, name)                 \
    va_list args;                          \
    va_start(args, format);                \
    RaiseFormatted(ns, name, format, args);

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...) { VR_RAISE(nameSpace, className) }
void RaiseVororException(const char* format, ...) { VR_RAISE("VororEngine", "VororException") }
void RaiseArgumentException(const char* format, ...) { VR_RAISE("System", "ArgumentException") }
void RaiseInvalidOperationException(const char* format, ...) { VR_RAISE("System", "InvalidOperationException") }
void RaiseOutOfRangeException(const char* format, ...) { VR_RAISE("System", "IndexOutOfRangeException") }
void RaiseNullExceptionFormatted(const char* format, ...) { VR_RAISE("System", "NullReferenceException") }
#undef VR_RAISE

void RaiseArgumentNullException(const char* parameterName)
{
    ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException(parameterName));
}

void RaiseNullReferenceException()
{
    ScriptRuntime::Throw(ScriptRuntime::NewSystemException("NullReferenceException", ""));
}

// Hands a non-null pointer straight back, so the check can sit inside an expression.
void* RaiseIfNull(void* pointer)
{
    if (pointer == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewSystemException("NullReferenceException", "(null)"));
    return pointer;
}
} // namespace Scripting
