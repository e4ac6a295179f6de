#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "scripts/engine/EngineText.h"

namespace ProbeScripts
{
namespace
{
void Say(const char* text)
{
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
}

void DefineProbeScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Probe>("", "Probe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("frame", &Probe::frame, ScriptRuntime::kFieldPrivate)
        .Field("note", &Probe::note)
        .Field("count", &Probe::count)
        .Field("partner", &Probe::partner)
        .Method<&Probe::Awake>("Awake")
        .Method<&Probe::OnEnable>("OnEnable")
        .Method<&Probe::Start>("Start")
        .Method<&Probe::Update>("Update")
        .Method<&Probe::OnDisable>("OnDisable")
        .Method<&Probe::OnDestroy>("OnDestroy")
        .Method<&Probe::OnApplicationFocus>("OnApplicationFocus", {"focus"});
}
} // namespace

void Probe::Awake() { Say("Probe Awake"); }
void Probe::OnEnable() { Say("Probe OnEnable"); }
void Probe::Start()
{
    Say("Probe Start");
    if (note == nullptr && count == 0 && partner == nullptr)
        return;
    std::string text = "Probe settings note=" + ScriptRuntime::StringToUtf8(note) + " count=" + std::to_string(count) +
                       " partner=" + (partner != nullptr && partner->m_CachedPtr != nullptr ? "yes" : "no");
    Say(text.c_str());
}
void Probe::OnDisable() { Say("Probe OnDisable"); }
void Probe::OnDestroy() { Say("Probe OnDestroy"); }
void Probe::OnApplicationFocus(bool focus) { Say(focus ? "Probe OnApplicationFocus true" : "Probe OnApplicationFocus false"); }

void Probe::Update()
{
    // The Update of frame n is the component's n-th.
    ++frame;
    char text[48];
    std::snprintf(text, sizeof(text), "Probe Update %d", int(frame));
    Say(text);
}
} // namespace ProbeScripts

void RegisterProbeScriptModule()
{
    ScriptRuntime::RegisterModule("ProbeScripts.dll", &ProbeScripts::DefineProbeScripts);
}

void ProvideProbeScriptModule(const char* assemblyName)
{
    if (std::strcmp(assemblyName, "ProbeScripts.dll") == 0)
        RegisterProbeScriptModule();
}
