// Calls from native code into script methods. A script exception never
// unwinds through native code: it comes back through an out slot and is
// reported against the instance ID of the object concerned.
#pragma once

#include <cstdint>

#include "Runtime/Core/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingArguments
{
public:
    enum { kMaxArguments = 12 };
    enum Kind
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 4,
        kObject = 5,
        kStruct = 6,
        kArray = 7,
        kEnum = 8,
        kInt64 = 9,
        kIntPtr = 10,
        kOutObject = 12
    };

    ScriptingArguments() = default;
    ScriptingArguments(const ScriptingArguments& other) { CopyFrom(other); }
    ScriptingArguments& operator=(const ScriptingArguments& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* value);
    void AddString(const char* utf8);
    void AddScriptingString(ScriptingStringPtr value) { AddReference(kString, value); }
    void AddObject(ScriptingObjectPtr value) { AddReference(kObject, value.Get()); }
    void AddStruct(void* record) { AddReference(kStruct, record); }
    void AddArray(ScriptingArrayPtr value) { AddReference(kArray, value); }
    void AddOutObject(ScriptingObjectPtr* slot) { AddReference(kOutObject, slot); }

    // Points string argument `index` at another string (one made later, on the thread that calls).
    void SetString(int index, ScriptingStringPtr value) { m_Pointers[index] = value; }

    int GetCount() const { return m_Count; }
    int GetKind(int index) const { return m_Kinds[index]; }
    void** GetPointers() { return m_Pointers; }
    // The method's parameter count; surplus arguments are dropped.
    int AdjustToMethod(ScriptingMethodPtr method);

private:
    static bool IsValueKind(int kind);
    void* AddValueSlot(int kind);
    void AddReference(int kind, void* pointer);
    void CopyFrom(const ScriptingArguments& other);

    // Only the first m_Count entries are ever read: left unset, so that an
    // invocation on the stack costs nothing to set up.
    uint64_t m_Values[kMaxArguments];
    void* m_Pointers[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count = 0;
};

class ScriptingInvocation : public ScriptingArguments
{
public:
    explicit ScriptingInvocation(ScriptingMethodPtr method) : m_Method(method) {}
    ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method) : m_Method(method), m_Object(object) {}
    ScriptingInvocation(ScriptingClassPtr klass, ScriptingMethodPtr method) : m_Method(method), m_ClassContext(klass) {}
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);
    ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className, const char* methodName);

    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    ScriptingObjectPtr Invoke()
    {
        ScriptingExceptionPtr ignored;
        return Invoke(&ignored);
    }
    bool InvokeBoolean(ScriptingExceptionPtr* exception);
    int32_t InvokeInt(ScriptingExceptionPtr* exception);
    ScriptingStringPtr InvokeString(ScriptingExceptionPtr* exception);
    // Calls only when the argument count equals the parameter count.
    ScriptingObjectPtr InvokeIfArgumentsMatch(ScriptingExceptionPtr* exception);

    ScriptingMethodPtr GetMethod() const { return m_Method; }
    ScriptingObjectPtr GetObject() const { return m_Object; }
    int objectInstanceIDContextForException = 0;
    bool logException = true;

private:
    ScriptingMethodPtr m_Method = nullptr;
    ScriptingObjectPtr m_Object;
    ScriptingClassPtr m_ClassContext = nullptr;
};

struct ScriptingExceptionInfo
{
    core::string message;
    core::string processedStackTrace;
    core::string stackTrace;
    int errorNum = 0;
    core::string file;
    int line = -1;
};

namespace Scripting
{
// One exception entry in the engine log with the instance ID as context.
void LogException(ScriptingExceptionPtr exception, int instanceID, const char* prefix = nullptr);
// Message and stack texts through the engine assembly's StackTraceUtility when
// it is loaded, else the runtime's own description and trace.
void ExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info);
// Cleans a raw script stack text for the log; `out` keeps its text when the clean-up is missing or fails.
void PostprocessStackTrace(const char* raw, core::string& out);
// The engine log's stack-trace hook: the script call stack of a log entry.
void AppendManagedStackTrace(const CoreString& message, CoreString& strippedStackTrace, CoreString& stackTrace, int errorNum,
                             CoreString& file, int* line, int mode, int instanceID);
// The next clean-up tells StackTraceUtility its project folder again (a new set of assemblies).
void ResetStackTraceProjectFolder();
void RunDefaultConstructorAndLog(ScriptingObjectPtr object);
// Told of every reported exception with its context (the console line does not carry it).
typedef void (*ExceptionReportListener)(ScriptingExceptionPtr exception, int instanceID);
void SetExceptionReportListener(ExceptionReportListener listener);

// Raise operations: script exceptions thrown into the script code that called
// the binding. They never return.
[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseVororException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseNullReferenceException();
void* RaiseIfNull(void* pointer);
} // namespace Scripting
