// A native component and a script class whose fields the binding cache's
// tests animate.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/EngineScripts.h"

class ScriptBehaviour;

class BindingProbe : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(BindingProbe, Behaviour)
public:
    BindingProbe(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()
    // Counts the awakes that follow animated writes (mode 16).
    void Awake(int awakeMode) override
    {
        if (awakeMode == 16)
            ++animatedAwakes;
        Behaviour::Awake(awakeMode);
    }

    int animatedAwakes = 0;
    float m_Speed = 0;
    bool m_Visible = false;
    uint8_t m_Flag = 0;
    float m_Locked = 0;
    ColorRGBAf m_Tint;
    int32_t m_Count = 0;
};

struct CacheProbeScript : VororEngine::ScriptBehaviour
{
    float speed;
    bool visible;
    VororEngine::GameObject* target;
};

// The object model with BindingProbe, the animation module (and so the
// binding cache) and the script
// runtime with the probe script, once per program.
void StartBindingCacheProbes();
// A behaviour running the probe script, on `go`.
ScriptBehaviour& AddProbeScript(GameObject& go);
CacheProbeScript& ProbeScriptOf(ScriptBehaviour& behaviour);
