// FindProbe (in "ProbeScripts.dll"): its Start prints how many objects of its
// own class Object.FindObjectsOfType<T> finds ("FindProbe finds N"), and
// whether FindObjectOfType<T> gives one of them.
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"

namespace ProbeScripts
{
namespace
{
struct FindProbe : VororEngine::ScriptBehaviour
{
    void Start()
    {
        ScriptRuntime::Class* own = ScriptRuntime::GetObjectClass(this);
        ScriptRuntime::Array* found = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(own);
        const intptr_t count = found ? ScriptRuntime::GetArrayLength(found) : -1;
        bool self = false;
        for (intptr_t i = 0; i < count; ++i)
            self = self || ScriptRuntime::ArrayGetRef(found, i) == this;
        const std::string text = "FindProbe finds " + std::to_string(count) + (self ? " itself" : " others") +
                                 (VororEngine::ObjectApi::FindObjectOfTypeGeneric(own) != nullptr ? " first" : " none");
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
};
} // namespace

void DefineFindProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<FindProbe>("", "FindProbe").Parent<VororEngine::ScriptBehaviour>().Method<&FindProbe::Start>("Start");
}
} // namespace ProbeScripts
