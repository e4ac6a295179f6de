/*
 * Registers the online client's state and calls as a script component, so that lookups by member
 * name find them. An instance starts with no input frame received (-1), and Awake publishes it as
 * the shared instance. The state flags, frame number and buffer are plain storage that callers set
 * and read through the accessors, while the send and receive calls do nothing.
 */
#include "scripts/app/standins/OnlineClientStandIn.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
// Null until some instance's Awake runs: get_Instance creates nothing, so callers can get null. If
// several instances wake, the last one wins.
OnlineClientStandIn* OnlineClientStandIn::s_Instance = nullptr;

void DefineOnlineClientStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using C = OnlineClientStandIn;
    using ScriptRuntime::kFieldPrivate;
    // The script name differs from the C++ type's name, and callers depend on the script one.
    // FramesQueued is newestInputFrame minus the frame asked for: with 12 newest, frame 10 gives
    // 2; with the initial -1, frame 0 gives -1. GetInputsForFrame is declared as NetData though it
    // returns a plain null Object.
    m.DefineClass<C>(kAppNamespace, "OnlineClient")
        .Parent<VororEngine::ScriptBehaviour>()
        .StaticField("s_Instance", &C::s_Instance, "OnlineClient", kFieldPrivate)
        .Field("stateRequested", &C::stateRequested, kFieldPrivate)
        .Field("stateReceived", &C::stateReceived, kFieldPrivate)
        .Field("receivedStateFrame", &C::receivedStateFrame, kFieldPrivate)
        .Field("receivedState", &C::receivedState, "System.Byte[]", kFieldPrivate)
        .Field("newestInputFrame", &C::newestInputFrame, kFieldPrivate)
        .Method<&C::Constructor>(".ctor")
        .Method<&C::Awake>("Awake")
        .Method<&C::get_Instance>("get_Instance")
        .ReturnType("OnlineClient")
        .Method<&C::get_stateRequested>("get_stateRequested")
        .Method<&C::set_stateRequested>("set_stateRequested", {"value"})
        .Method<&C::get_stateReceived>("get_stateReceived")
        .Method<&C::set_stateReceived>("set_stateReceived", {"value"})
        .Method<&C::get_receivedStateFrame>("get_receivedStateFrame")
        .Method<&C::set_receivedStateFrame>("set_receivedStateFrame", {"value"})
        .Method<&C::get_receivedState>("get_receivedState")
        .ReturnType("System.Byte[]")
        .Method<&C::set_receivedState>("set_receivedState", {"value"})
        .ParamType(0, "System.Byte[]")
        .Method<&C::FramesQueued>("FramesQueued", {"frame"})
        .Method<&C::GetInputsForFrame>("GetInputsForFrame", {"frame"})
        .ReturnType("NetData")
        .Method<&C::ProcessReceived>("ProcessReceived")
        .Method<&C::SendStartMessage>("SendStartMessage")
        .Method<&C::SendPad>("SendPad", {"pad"})
        .ParamType(0, "System.Byte[]")
        .Method<&C::SendState>("SendState", {"state", "frame"})
        .ParamType(0, "System.Byte[]");
}
} // namespace Kavrim
