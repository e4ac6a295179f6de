/*
 * Looks up the script methods by name and keeps them until the metadata's generation changes or
 * the runtime stops. Each call checks both under one lock and returns a copy of the table, so a
 * caller should ask again rather than keep its copy across a domain change.
 */
#include "Runtime/Web/WebRequestScriptMethods.h"

#include <mutex>

namespace
{
ScriptRuntime::Class* s_DownloadHandlerClass;
ScriptRuntime::Class* s_WebRequestUtilsClass;
// The class pointers above are filled through these addresses.
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.dll", "VororEngine.Networking", "DownloadHandler", &s_DownloadHandlerClass},
    {"VororEngine.dll", "VororEngineInternal", "WebRequestUtils", &s_WebRequestUtilsClass},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0, 0};

std::mutex s_Mutex;
WebRequestScriptMethods s_Methods;
// 0 stands for nothing resolved.
uint32_t s_ResolvedGeneration = 0;

ScriptingMethodPtr Find(ScriptRuntime::Class* klass, const char* name, int paramCount)
{
    return klass != nullptr ? ScriptRuntime::FindMethod(klass, name, paramCount) : nullptr;
}
} // namespace

WebRequestScriptMethods GetWebRequestScriptMethods()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (!ScriptRuntime::IsRunning())
    {
        // Method pointers of a stopped runtime must not be handed out; the 0 below makes the next
        // running call resolve again.
        s_Methods = WebRequestScriptMethods();
        s_ResolvedGeneration = 0;
        return s_Methods;
    }
    // The metadata's generation moves on with every new domain.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (s_Metadata.generation != s_ResolvedGeneration)
    {
        s_Methods.receiveData = Find(s_DownloadHandlerClass, "ReceiveData", 2);
        s_Methods.getProgress = Find(s_DownloadHandlerClass, "GetProgress", 0);
        s_Methods.receiveContentLength = Find(s_DownloadHandlerClass, "ReceiveContentLength", 1);
        s_Methods.completeContent = Find(s_DownloadHandlerClass, "CompleteContent", 0);
        s_Methods.redirectTo = Find(s_WebRequestUtilsClass, "RedirectTo", 2);
        s_ResolvedGeneration = s_Metadata.generation;
    }
    return s_Methods;
}
