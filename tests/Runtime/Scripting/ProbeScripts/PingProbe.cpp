// PingProbe (in "ProbeScripts.dll"): from Start, pings its serialised
// `address` through the script Ping and prints "PingProbe done <true|false>
// time <milliseconds>". The worker answers on its own thread; a guard keeps a
// lost answer from hanging the player.
#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
struct PingProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* address;

    void Start()
    {
        auto* ping = static_cast<VororEngine::Ping*>(
            ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Ping")));
        ping->Construct(address);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ping->get_isDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string text =
            std::string("PingProbe done ") + (ping->get_isDone() ? "true" : "false") + " time " + std::to_string(ping->get_time());
        ping->DestroyPing();
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
};

void DefinePingProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<PingProbe>("", "PingProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("address", &PingProbe::address)
        .Method<&PingProbe::Start>("Start");
}
} // namespace ProbeScripts
