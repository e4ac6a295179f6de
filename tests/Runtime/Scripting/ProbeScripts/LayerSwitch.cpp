// LayerSwitch (in "ProbeScripts.dll"): a scene's script that moves its game
// object to layer "layer" in the Update of frame "atFrame" and prints
// "LayerSwitch frame=<n> layer=<layer>" when it does.
#include <cstdio>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct LayerSwitch : VororEngine::ScriptBehaviour
{
    int32_t atFrame;
    int32_t layer;

    void Update()
    {
        const int32_t frame = EngineCall::Time_get_frameCount();
        if (frame != atFrame)
            return;
        EngineCall::GameObject_set_layer(get_gameObject(), layer);
        char text[64];
        std::snprintf(text, sizeof(text), "LayerSwitch frame=%d layer=%d", int(frame), int(layer));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineLayerSwitch(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<LayerSwitch>("", "LayerSwitch")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("atFrame", &LayerSwitch::atFrame)
        .Field("layer", &LayerSwitch::layer)
        .Method<&LayerSwitch::Update>("Update");
}
} // namespace ProbeScripts
