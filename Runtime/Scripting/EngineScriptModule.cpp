// Script-side support of "VororEngine.dll" that the bridge itself relies on:
// coroutine steps, by-name calls and new yield instructions. The assembly's
// classes are defined by the script API's one definer.
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

using ScriptRuntime::String;
typedef ScriptRuntime::Object ScriptObject;

namespace VororEngine
{
// Writes the result as one byte, 1 or 0, for the native caller: Coroutine::Run passes the address
// of its own flag. A throw leaves the byte as it was, and Run then goes by the exception.
void SetupCoroutine::InvokeMoveNext(ScriptObject* enumerator, void* returnValueAddress)
{
    const ScriptRuntime::Method* moveNext = GetCommonScriptingClasses().iEnumeratorMoveNext;
    if (enumerator == nullptr || moveNext == nullptr)
        ScriptRuntime::ThrowNullReference();
    // Enumerators of one class follow each other: remember the last class's MoveNext.
    static const ScriptRuntime::Class* s_LastClass = nullptr;
    static const ScriptRuntime::Method* s_LastMoveNext = nullptr;
    // The pair starts as null, so the first call looks the method up; a run of calls on one class
    // then shares one lookup.
    if (enumerator->klass != s_LastClass)
    {
        s_LastMoveNext = ScriptRuntime::GetVirtualMethod(enumerator, moveNext);
        s_LastClass = enumerator->klass;
    }
    *static_cast<uint8_t*>(returnValueAddress) = ScriptRuntime::CallDirect<bool>(s_LastMoveNext, enumerator) ? 1 : 0;
}

ScriptObject* SetupCoroutine::InvokeMember(ScriptObject* target, String* name, ScriptObject* arg)
{
    if (target == nullptr)
        ScriptRuntime::ThrowNullReference();
    const std::string methodName = ScriptRuntime::StringToUtf8(name);
    // Looks for a method of that name with exactly one parameter, even when arg is null.
    const ScriptRuntime::Method* method = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), methodName.c_str(), 1);
    if (method == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(methodName.c_str()));
    ScriptRuntime::Class* param = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, 0));
    void* argument = arg;
    // The invocation takes a value-type argument as a pointer to the data inside the box, and a
    // reference as the object itself. A null arg skips both type tests and goes through as null.
    if (arg != nullptr && ScriptRuntime::IsClassValueType(param))
    {
        // No numeric conversion is made: a boxed Int32 for an Int64 parameter throws.
        if (ScriptRuntime::GetObjectClass(arg) != param)
        {
            const std::string text = "Object of type '" + ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(arg)) +
                                     "' cannot be converted to type '" + ScriptRuntime::GetClassFullName(param) + "'.";
            ScriptRuntime::ThrowSystemException("ArgumentException", text.c_str());
        }
        argument = ScriptRuntime::Unbox(arg);
    }
    else if (arg != nullptr && !ScriptRuntime::IsAssignableFrom(param, ScriptRuntime::GetObjectClass(arg)))
        ScriptRuntime::Throw(ScriptRuntime::NewInvalidCastException(ScriptRuntime::GetObjectClass(arg), param));
    ScriptRuntime::ExceptionObject* exception = nullptr;
    ScriptObject* result = ScriptRuntime::Invoke(method, target, &argument, &exception);
    // The target's own exception is thrown on to the caller.
    if (exception != nullptr)
        ScriptRuntime::Throw(exception);
    return result;
}

WaitForSeconds* NewWaitForSeconds(float seconds)
{
    static ScriptRuntime::Class* s_Class;
    static const ScriptRuntime::ClassReference kClasses[] = {{"VororEngine.dll", "VororEngine", "WaitForSeconds", &s_Class}};
    static ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
    // Fills s_Class through the kClasses entry, so it must come before NewObject.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* w = static_cast<WaitForSeconds*>(ScriptRuntime::NewObject(s_Class));
    w->m_Seconds = seconds;
    return w;
}

void DeclareEnumeratorMethod(ScriptRuntime::Class* klass, const char* methodName)
{
    // Runs through the whole list, so overloads that share the name are all marked; an unknown
    // name changes nothing.
    for (auto& method : klass->methods)
        if (method->name == methodName)
            method->returnSpec = ScriptRuntime::Detail::ParseTypeSpec("System.Collections.IEnumerator");
}

// Gives the System.Type object that component queries such as GetComponent take.
ScriptObject* TypeOf(ScriptRuntime::Class* klass)
{
    return ScriptRuntime::SystemTypeFromClass(klass);
}
} // namespace VororEngine
