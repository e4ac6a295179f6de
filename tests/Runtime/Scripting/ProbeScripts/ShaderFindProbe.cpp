// ShaderFindProbe (in "ProbeScripts.dll"): its Start prints, for each text of
// its "names" field, the name of the shader Shader.Find gives for it
// ("ShaderFindProbe Diffuse -> Standard"), or "none".
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineText.h"

namespace ProbeScripts
{
namespace
{
struct ShaderFindProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Array* names; // string[]

    void Start()
    {
        const intptr_t count = names ? ScriptRuntime::GetArrayLength(names) : 0;
        for (intptr_t i = 0; i < count; ++i)
        {
            auto* name = static_cast<ScriptRuntime::String*>(ScriptRuntime::ArrayGetRef(names, i));
            VororEngine::Shader* shader = VororEngine::Shader::Find(name);
            const std::string found = shader ? ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(shader)) : "none";
            VororEngine::DebugApi::Log(ScriptRuntime::NewString(("ShaderFindProbe " + ScriptRuntime::StringToUtf8(name) + " -> " + found).c_str()));
        }
    }
};
} // namespace

void DefineShaderFindProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ShaderFindProbe>("", "ShaderFindProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("names", &ShaderFindProbe::names, "System.String[]")
        .Method<&ShaderFindProbe::Start>("Start");
}
} // namespace ProbeScripts
