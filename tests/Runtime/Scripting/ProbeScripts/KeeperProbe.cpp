// KeeperProbe (in "ProbeScripts.dll"): a scriptable object stored with the
// data. It prints "KeeperProbe OnEnable <note>" and "KeeperProbe OnDisable
// <note>" as the engine calls them.
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct KeeperProbe : VororEngine::ScriptableObject
{
    ScriptRuntime::String* note;

    void Say(const char* event)
    {
        const std::string text = std::string("KeeperProbe ") + event + " " + (note ? ScriptRuntime::StringToUtf8(note) : std::string());
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
    void OnEnable() { Say("OnEnable"); }
    void OnDisable() { Say("OnDisable"); }
};
} // namespace

void DefineKeeperProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<KeeperProbe>("", "KeeperProbe")
        .Parent<VororEngine::ScriptableObject>()
        .Field("note", &KeeperProbe::note)
        .Method<&KeeperProbe::OnEnable>("OnEnable")
        .Method<&KeeperProbe::OnDisable>("OnDisable");
}
} // namespace ProbeScripts
