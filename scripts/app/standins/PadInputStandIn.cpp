// Stands for PadInput, the controller input's pad source: the two 12-byte pad
// records and the callback it runs when they change.
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct PadInput : VororEngine::ScriptBehaviour
{
    // Null until get_Pads first runs, so code in this class should go through the getter.
    ScriptRuntime::Array* pads; // byte[2][12]: pad 1, pad 2
    ScriptRuntime::DelegateObject* onInput;

    ScriptRuntime::Array* get_Pads()
    {
        // Built once and then handed out itself, not as a copy: bytes written by one holder are
        // seen by the others.
        if (!pads)
        {
            ScriptRuntime::Class* byteClass = ScriptRuntime::FindCorlibClass("System", "Byte");
            // The element class is byte[], which makes this an array of two arrays rather than one
            // block of 24 bytes.
            pads = ScriptRuntime::NewArray(ScriptRuntime::GetArrayClass(byteClass, 1), 2);
            // A new reference array holds nulls, so each pad needs its own record. They start as
            // zero bytes.
            for (int i = 0; i < 2; ++i) ScriptRuntime::ArraySetRef(pads, i, ScriptRuntime::NewArray(byteClass, kPadRecordBytes));
        }
        return pads;
    }
    // There is one callback slot: setting another replaces the earlier one, and null removes it.
    void set_OnInput(ScriptRuntime::DelegateObject* callback) { onInput = callback; }
};
} // namespace

void DefinePadInputStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using P = PadInput;
    // The C++ members are untyped Array and DelegateObject pointers, so the script types are given
    // by name.
    m.DefineClass<P>(kAppNamespace, "PadInput")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("pads", &P::pads, "System.Byte[][]", ScriptRuntime::kFieldPrivate)
        .Field("onInput", &P::onInput, "System.Action", ScriptRuntime::kFieldPrivate)
        .Method<&P::get_Pads>("get_Pads")
        .ReturnType("System.Byte[][]")
        .Method<&P::set_OnInput>("set_OnInput", {"value"})
        .ParamType(0, "System.Action");
}
} // namespace Kavrim
