// PlayableProbe (in "ProbeScripts.dll"): from Start, asks a default
// PlayableHandle whether it is valid and prints "PlayableProbe default handle
// valid <true|false>".
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
struct PlayableProbe : VororEngine::ScriptBehaviour
{
    void Start()
    {
        VororEngine::PlayableHandle handle{};
        const std::string text = std::string("PlayableProbe default handle valid ") + (handle.IsValid() ? "true" : "false");
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
};

void DefinePlayableProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<PlayableProbe>("", "PlayableProbe").Parent<VororEngine::ScriptBehaviour>().Method<&PlayableProbe::Start>("Start");
}
} // namespace ProbeScripts
