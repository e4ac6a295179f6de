#include "scripts/engine/EngineApplication.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
ScriptRuntime::DelegateObject* Application::s_LogCallbackHandler = nullptr;
ScriptRuntime::DelegateObject* Application::s_LogCallbackHandlerThreaded = nullptr;

namespace
{
ScriptRuntime::Class* LogCallbackClass()
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Application/LogCallback");
}

// Handlers must be LogCallback delegates.
ScriptRuntime::DelegateObject* Checked(ScriptRuntime::DelegateObject* handler)
{
    return static_cast<ScriptRuntime::DelegateObject*>(ScriptRuntime::CastClass(handler, LogCallbackClass()));
}
} // namespace

void Application::add_logMessageReceived(ScriptRuntime::DelegateObject* handler)
{
    s_LogCallbackHandler = ScriptRuntime::CombineDelegates(s_LogCallbackHandler, Checked(handler));
    EngineCall::Application_SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceived(ScriptRuntime::DelegateObject* handler)
{
    s_LogCallbackHandler = ScriptRuntime::RemoveDelegate(s_LogCallbackHandler, Checked(handler));
}

void Application::add_logMessageReceivedThreaded(ScriptRuntime::DelegateObject* handler)
{
    s_LogCallbackHandlerThreaded = ScriptRuntime::CombineDelegates(s_LogCallbackHandlerThreaded, Checked(handler));
    EngineCall::Application_SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceivedThreaded(ScriptRuntime::DelegateObject* handler)
{
    s_LogCallbackHandlerThreaded = ScriptRuntime::RemoveDelegate(s_LogCallbackHandlerThreaded, Checked(handler));
}

void Application::CallLogCallback(ScriptRuntime::String* logString, ScriptRuntime::String* stackTrace, int32_t type, bool invokedOnMainThread)
{
    if (s_LogCallbackHandler != nullptr && invokedOnMainThread)
        ScriptRuntime::CallDelegate<void>(s_LogCallbackHandler, logString, stackTrace, type);
    if (s_LogCallbackHandlerThreaded != nullptr)
        ScriptRuntime::CallDelegate<void>(s_LogCallbackHandlerThreaded, logString, stackTrace, type);
}

void Application::ExternalEval(ScriptRuntime::String* script)
{
    std::string text = ScriptRuntime::StringToUtf8(script);
    if (!text.empty() && text.back() != ';')
        text += ';';
    EngineCall::Application_Internal_ExternalCall(ScriptRuntime::NewStringWithLength(text.data(), text.size()));
}

ScriptRuntime::DelegateObject* UnhandledExceptionHandler::s_Catcher = nullptr;

void UnhandledExceptionHandler::RegisterUECatcher()
{
    if (s_Catcher != nullptr)
        return;
    ScriptRuntime::Class* self = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "UnhandledExceptionHandler");
    s_Catcher = ScriptRuntime::NewDelegate(ScriptRuntime::FindCorlibClass("System", "UnhandledExceptionEventHandler"), nullptr,
                                           ScriptRuntime::FindMethod(self, "HandleUnhandledException", 2));
    ScriptRuntime::AddUnhandledExceptionHandler(ScriptRuntime::GetDomain(), s_Catcher);
}

void UnhandledExceptionHandler::HandleUnhandledException(ScriptRuntime::Object* sender, ScriptRuntime::UnhandledExceptionEventArgsObject* args)
{
    (void)sender;
    ScriptRuntime::Object* thrown = args != nullptr ? args->exceptionObject : nullptr;
    if (!ScriptRuntime::IsInstance(thrown, ScriptRuntime::FindCorlibClass("System", "Exception")))
    {
        EngineCall::UnhandledExceptionHandler_NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
        return;
    }
    auto* exception = static_cast<ScriptRuntime::ExceptionObject*>(thrown);
    PrintException(exception);
    const std::string type = ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(exception));
    EngineCall::UnhandledExceptionHandler_NativeUnhandledExceptionHandler(ScriptRuntime::NewString(type.c_str()), exception->message,
                                                                         exception->stackTrace);
}

void UnhandledExceptionHandler::PrintException(ScriptRuntime::ExceptionObject* exception)
{
    for (ScriptRuntime::ExceptionObject* e = exception; e != nullptr; e = e->innerException)
        DebugApi::LogException(e);
}
} // namespace VororEngine
