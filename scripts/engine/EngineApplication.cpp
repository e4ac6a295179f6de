#include "scripts/engine/EngineApplication.h"

#include <string>

#include "EngineCallWrappers.h"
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
} // namespace VororEngine
