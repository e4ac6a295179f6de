// Stands for the app services' native request bridge and their stub query
// until the services' owner builds them: the bridge logs a request and
// marks itself initialised, and its result event is raised by whoever holds
// the answer (the platform layer; tests through RaiseResult). The stub's
// query answers false.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct NativeRequestBridge : ScriptRuntime::Object
{
    static ScriptRuntime::DelegateObject* resultReceived; // Action<string>
    static bool initialised;

    static void add_ResultReceived(ScriptRuntime::DelegateObject* handler);
    static void remove_ResultReceived(ScriptRuntime::DelegateObject* handler);
    static void Request(int32_t kind);
    static void RaiseResult(ScriptRuntime::String* answer);
};

struct AppServicesStub : ScriptRuntime::Object
{
    static bool QueryFlag();
};

void DefineNativeRequestBridgeStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
