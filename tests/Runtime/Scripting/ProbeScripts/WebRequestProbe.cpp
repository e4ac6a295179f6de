// WebRequestProbe (in "ProbeScripts.dll"): from Start, sends a GET of its
// serialised `url` through a new web request's transport into a buffer and
// prints "WebRequestProbe status <status> bytes <body length> error <code>"
// ("WebRequestProbe no request" when the web module has not started).
#include <string>

#include "Runtime/Web/VororWebRequest.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
struct WebRequestProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* url;

    void Start()
    {
        VororWebRequest* request = VororWebRequest::Create();
        if (request == nullptr)
        {
            VororEngine::DebugApi::Log(ScriptRuntime::NewString("WebRequestProbe no request"));
            return;
        }
        auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        request->SetDownloadHandler(buffer);
        const std::string target = ScriptRuntime::StringToUtf8(url);
        request->m_Url = target.c_str();
        ResponseRecord& response = request->m_Responses.AppendResponse();
        TransportiPhone& transport = request->m_Transport;
        const int32_t error = transport.Send(request->m_Url, request->m_Timeout, request->m_Method, request->m_CustomMethod,
                                             request->m_TransferOption1, request->m_TransferOption2, &request->m_RequestHeaders,
                                             request->GetUploadHandler(), buffer, &response);
        transport.WaitAndClose();
        transport.ReleaseConnection();
        const std::string text = "WebRequestProbe status " + std::to_string(response.status.GetStatusCode()) + " bytes " +
                                 std::to_string(buffer->GetDataLength()) + " error " + std::to_string(error);
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
        buffer->Release();
        request->Release();
    }
};

void DefineWebRequestProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<WebRequestProbe>("", "WebRequestProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("url", &WebRequestProbe::url)
        .Method<&WebRequestProbe::Start>("Start");
}
} // namespace ProbeScripts
