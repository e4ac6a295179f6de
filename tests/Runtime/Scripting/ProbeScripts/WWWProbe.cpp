// WWWProbe (in "ProbeScripts.dll"): from Start, downloads its serialised
// `url` and then `echoUrl` through the legacy download object and prints
// "WWWProbe bytes <count> echo <body of the second> error <text>".
#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Web/WWW.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
// The finished download's bytes and error; a guard keeps a broken transfer from hanging the player.
bool Fetch(const std::string& url, std::string& bytes, std::string& error)
{
    WWW* www = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders(), false, Hash128(), 0);
    www->BlockUntilDone();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!www->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool done = www->IsDone();
    const uint8_t* data = www->GetData();
    bytes.assign(data != nullptr ? reinterpret_cast<const char*>(data) : "", data != nullptr ? size_t(www->GetSize()) : 0);
    const core::string text = www->GetError();
    error.assign(text.c_str(), text.size());
    WWW::Release(www);
    return done;
}
} // namespace

struct WWWProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* url;
    ScriptRuntime::String* echoUrl;

    void Start()
    {
        std::string bytes, echo, error, echoError;
        const bool done = Fetch(ScriptRuntime::StringToUtf8(url), bytes, error) &&
                          Fetch(ScriptRuntime::StringToUtf8(echoUrl), echo, echoError);
        const std::string text = done ? "WWWProbe bytes " + std::to_string(bytes.size()) + " echo " + echo + " error " + error + echoError
                                      : std::string("WWWProbe not done");
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
};

void DefineWWWProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<WWWProbe>("", "WWWProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("url", &WWWProbe::url)
        .Field("echoUrl", &WWWProbe::echoUrl)
        .Method<&WWWProbe::Start>("Start");
}
} // namespace ProbeScripts
