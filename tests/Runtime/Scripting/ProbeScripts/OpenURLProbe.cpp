/*
 * Start passes the script string to the engine and then logs it as UTF-8, while DefineOpenURLProbe
 * registers the class, its field and Start with the module.
 */
#include "tests/Runtime/Scripting/ProbeScripts/OpenURLProbe.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
void OpenURLProbe::Start()
{
    EngineCall::Application_OpenURL(url);
    // Logged after the call returns, whatever its outcome.
    const std::string text = "OpenURLProbe opened " + ScriptRuntime::StringToUtf8(url);
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
}

void DefineOpenURLProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<OpenURLProbe>("", "OpenURLProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("url", &OpenURLProbe::url)
        .Method<&OpenURLProbe::Start>("Start");
}
} // namespace ProbeScripts
