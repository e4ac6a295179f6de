// "ProbeScripts.dll": a script module with one component, Probe, that prints
// its life cycle to the console ("Probe Awake", ..., "Probe Update <frame>"),
// and from Start its serialised settings when any is set
// ("Probe settings note=<text> count=<n> partner=<yes|no>"), and the engine
// message "Probe OnApplicationFocus <true|false>"; SkinProbe (below); and
// OpenURLProbe (OpenURLProbe.h) and ClickProbe (ClickProbe.h).
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace ProbeScripts
{
struct Probe : VororEngine::ScriptBehaviour
{
    int32_t frame;
    // Serialised settings, printed by Start when any is set.
    ScriptRuntime::String* note;
    int32_t count;
    VororEngine::Object* partner;

    void Awake();
    void OnEnable();
    void Start();
    void Update();
    void OnDisable();
    void OnDestroy();
    void OnApplicationFocus(bool focus);
};

// Prints, from Start, the GUI skin the script GUI falls back to when no skin
// is set: "SkinProbe skin=<name> styles=<n> button=<padding left> <fixed
// height> <background name> hslider=<fixed height> textfield=<found|missing>".
struct SkinProbe : VororEngine::ScriptBehaviour
{
    void Start();
};
} // namespace ProbeScripts

// Registers "ProbeScripts.dll" with the runtime: data naming it opens it then.
void RegisterProbeScriptModule();
