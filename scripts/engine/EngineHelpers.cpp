/*
 * Registers the delegate helpers with the script runtime, so that script code can create delegates
 * and read back their methods.
 */
#include "scripts/engine/EngineHelpers.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
void DefineDelegateHelpers(ScriptRuntime::ModuleBuilder& m)
{
    // Both creators share one script name and differ by parameters: the static one takes the type
    // first and has no target.
    m.DefineClass<ScriptRuntime::Object>("VororEngine.Events", "DelegateHelpers")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&DelegateHelpers::CreateDelegate>("CreateDelegate", {"method", "type", "target"})
        .ParamType(0, "System.Reflection.MethodInfo")
        .ParamType(1, "System.Type")
        .Method<&DelegateHelpers::CreateStaticDelegate>("CreateDelegate", {"type", "method"})
        .ParamType(0, "System.Type")
        .ParamType(1, "System.Reflection.MethodInfo")
        .Method<&DelegateHelpers::GetMethodInfo>("GetMethodInfo", {"dlg"});
}
} // namespace VororEngine
