// ScriptWebRequestProbe (in "ProbeScripts.dll"): from Start, sends a GET of its
// serialised `url` through the script API's VororWebRequest into a script
// download handler of its own, and once the request's operation is done
// prints "ScriptWebRequestProbe isError <true|false> error <text or (null)>
// bytes <received> completed <true|false>" and disposes of the request.
#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
struct ProbeDownload : VororEngine::DownloadHandlerScript
{
    int32_t received;
    bool completed;

    bool ReceiveData(ScriptRuntime::Array*, int32_t length)
    {
        received += length;
        return true;
    }
    void CompleteContent() { completed = true; }
};

struct ScriptWebRequestProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* url;
    VororEngine::VororWebRequest* request;
    ProbeDownload* download;
    ScriptRuntime::Object* operation;
    bool reported;

    void Start()
    {
        ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("ProbeScripts.dll");
        request = static_cast<VororEngine::VororWebRequest*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine.Networking", "VororWebRequest")));
        request->Construct(url);
        download = static_cast<ProbeDownload*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(image, "", "ProbeDownload")));
        download->Construct(ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), 16384));
        request->set_downloadHandler(download);
        operation = request->Send();
    }

    bool Done() { return static_cast<VororEngine::AsyncOperation*>(operation)->get_isDone(); }

    void Update()
    {
        if (reported || operation == nullptr)
            return;
        // Frames run back to back in the tests: each waits a little for the
        // transfer, so that a few hundred of them cover it on a busy machine.
        for (int i = 0; i < 20 && !Done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!Done())
            return;
        reported = true;
        ScriptRuntime::String* error = request->get_error();
        const std::string text = std::string("ScriptWebRequestProbe isError ") + (request->get_isError() ? "true" : "false") + " error " +
                                 (error != nullptr ? ScriptRuntime::StringToUtf8(error) : "(null)") + " bytes " + std::to_string(download->received) +
                                 " completed " + (download->completed ? "true" : "false");
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
        request->Dispose();
    }
};

void DefineScriptWebRequestProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ProbeDownload>("", "ProbeDownload")
        .Parent<VororEngine::DownloadHandlerScript>()
        .Field("received", &ProbeDownload::received, ScriptRuntime::kFieldPrivate)
        .Field("completed", &ProbeDownload::completed, ScriptRuntime::kFieldPrivate)
        .Method<&ProbeDownload::ReceiveData>("ReceiveData", {"data", "dataLength"}).ParamType(0, "System.Byte[]").Override()
        .Method<&ProbeDownload::CompleteContent>("CompleteContent").Override();
    m.DefineClass<ScriptWebRequestProbe>("", "ScriptWebRequestProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("url", &ScriptWebRequestProbe::url)
        .Field("request", &ScriptWebRequestProbe::request, ScriptRuntime::kFieldPrivate)
        .Field("download", &ScriptWebRequestProbe::download, ScriptRuntime::kFieldPrivate)
        .Field("operation", &ScriptWebRequestProbe::operation, ScriptRuntime::kFieldPrivate)
        .Field("reported", &ScriptWebRequestProbe::reported, ScriptRuntime::kFieldPrivate)
        .Method<&ScriptWebRequestProbe::Start>("Start")
        .Method<&ScriptWebRequestProbe::Update>("Update");
}
} // namespace ProbeScripts
