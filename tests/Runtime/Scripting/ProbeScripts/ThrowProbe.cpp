#include "tests/Runtime/Scripting/ProbeScripts/ThrowProbe.h"

namespace ProbeScripts
{
void ThrowProbe::Inner() { ScriptRuntime::ThrowSystemException("InvalidOperationException", "ThrowProbe inner failure"); }

void ThrowProbe::Start()
{
    // The inner exception is thrown through an invocation, so that it has a stack of its own.
    const ScriptRuntime::Method* inner = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "Inner", 0);
    ScriptRuntime::ExceptionObject* caught = nullptr;
    ScriptRuntime::Invoke(inner, nullptr, nullptr, &caught);
    ScriptRuntime::ExceptionObject* outer = ScriptRuntime::NewSystemException("Exception", "ThrowProbe outer failure");
    outer->innerException = caught;
    ScriptRuntime::Throw(outer);
}

void DefineThrowProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ThrowProbe>("", "ThrowProbe").Parent<VororEngine::ScriptBehaviour>().Method<&ThrowProbe::Inner>("Inner").Method<&ThrowProbe::Start>("Start");
}
} // namespace ProbeScripts
