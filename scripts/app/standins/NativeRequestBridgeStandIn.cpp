/*
 * Logs native requests and passes answers on to subscribed handlers. The two sides are not linked:
 * Request produces no answer by itself, and handlers hear one when a caller hands it to
 * RaiseResult. The handler chain and the initialised flag are static, so all users of the bridge
 * share them.
 */
#include "scripts/app/standins/NativeRequestBridgeStandIn.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
ScriptRuntime::DelegateObject* NativeRequestBridge::resultReceived = nullptr;
bool NativeRequestBridge::initialised = false;

void NativeRequestBridge::add_ResultReceived(ScriptRuntime::DelegateObject* handler)
{
    // Combining returns the joined delegate, so the result must be stored back or the new handler
    // is lost. The first handler is joined to null.
    resultReceived = ScriptRuntime::CombineDelegates(resultReceived, handler);
}

void NativeRequestBridge::remove_ResultReceived(ScriptRuntime::DelegateObject* handler)
{
    resultReceived = ScriptRuntime::RemoveDelegate(resultReceived, handler);
}

void NativeRequestBridge::Request(int32_t kind)
{
    VelmoraDebug::Log(ScriptRuntime::NewString(("native request " + std::to_string(kind)).c_str()));
    // Goes true with the first request of any kind; none of the bridge's methods sets it back.
    initialised = true;
}

void NativeRequestBridge::RaiseResult(ScriptRuntime::String* answer)
{
    // The field is null before the first handler is added and after the last is removed. An answer
    // raised then is dropped, not kept for a later subscriber.
    if (resultReceived) ScriptRuntime::CallDelegate<void>(resultReceived, answer);
}

bool AppServicesStub::QueryFlag()
{
    VelmoraDebug::Log(ScriptRuntime::InternString("services: query"));
    return false;
}

void DefineNativeRequestBridgeStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using B = NativeRequestBridge;
    // In C++ the event is a bare DelegateObject, so its script type, an Action taking a string, is
    // named for the field and for both handler parameters.
    m.DefineClass<B>(kAppNamespace, "NativeRequestBridge")
        .StaticField("resultReceived", &B::resultReceived, "System.Action`1[System.String]", ScriptRuntime::kFieldPrivate)
        .StaticField("initialised", &B::initialised, ScriptRuntime::kFieldPrivate)
        .Method<&B::add_ResultReceived>("add_ResultReceived", {"handler"})
        .ParamType(0, "System.Action`1[System.String]")
        .Method<&B::remove_ResultReceived>("remove_ResultReceived", {"handler"})
        .ParamType(0, "System.Action`1[System.String]")
        .Method<&B::Request>("Request", {"kind"})
        .Method<&B::RaiseResult>("RaiseResult", {"answer"});
    m.DefineClass<AppServicesStub>(kAppNamespace, "AppServicesStub").Method<&AppServicesStub::QueryFlag>("QueryFlag");
}
} // namespace Kavrim
