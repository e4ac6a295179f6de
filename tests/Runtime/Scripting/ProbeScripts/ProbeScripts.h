// "ProbeScripts.dll": a script module with one component, Probe, that prints
// its life cycle to the console ("Probe Awake", ..., "Probe Update <frame>").
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace ProbeScripts
{
struct Probe : VororEngine::ScriptBehaviour
{
    int32_t frame;

    void Awake();
    void OnEnable();
    void Start();
    void Update();
    void OnDisable();
    void OnDestroy();
};
} // namespace ProbeScripts

// Registers "ProbeScripts.dll" with the runtime.
void RegisterProbeScriptModule();
// Registers it only when the assembly asked for is "ProbeScripts.dll" (a
// script assembly provider for programs that run data naming it).
void ProvideProbeScriptModule(const char* assemblyName);
