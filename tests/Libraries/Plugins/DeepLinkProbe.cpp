// "DeepLinkProbe.dll": a component that prints each link message it receives,
// put on a scene object named "DeepLinkingManager" by the test data.
#include "tests/Libraries/Plugins/DeepLinkProbe.h"

#include <cstdio>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
// Turns each link message into one line of standard output, the method's name and then the text in
// brackets, so that a test can count the calls and compare the whole link.
// RegisterDeepLinkProbeModule ties the module's name to DefineDeepLinkProbe, which binds the two
// methods under the names that messages use.
struct DeepLinkProbe : VororEngine::ScriptBehaviour
{
    void OnDeepLinkCallBack(ScriptRuntime::String* url)
    {
        std::printf("DeepLinkProbe OnDeepLinkCallBack [%s]\n", ScriptRuntime::StringToUtf8(url).c_str());
        // Flushed at once: output sent to a file is buffered, and an abnormal end of the player
        // would lose the line.
        std::fflush(stdout);
    }
    void OnUniversalLinkCallBack(ScriptRuntime::String* url)
    {
        std::printf("DeepLinkProbe OnUniversalLinkCallBack [%s]\n", ScriptRuntime::StringToUtf8(url).c_str());
        std::fflush(stdout);
    }
};

void DefineDeepLinkProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<DeepLinkProbe>("", "DeepLinkProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&DeepLinkProbe::OnDeepLinkCallBack>("OnDeepLinkCallBack", {"url"})
        .Method<&DeepLinkProbe::OnUniversalLinkCallBack>("OnUniversalLinkCallBack", {"url"});
}
} // namespace

void RegisterDeepLinkProbeModule()
{
    ScriptRuntime::RegisterModule("DeepLinkProbe.dll", &DefineDeepLinkProbe);
}
