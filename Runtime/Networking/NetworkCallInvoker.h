// Calls a script method with the arguments an arriving remote call carries.
#pragma once

#include <cstdint>

#include "Runtime/Networking/NetworkViewID.h"
#include "shims/NetKit/NetKit.h"

class ScriptBehaviour;
namespace ScriptRuntime { struct Method; }

// Reads every parameter of `method` from `data` by its script type; on a full
// match calls the method on the component's script object. False when the
// parameters did not match (logged with the method and its class) or the
// method threw (logged against the component).
bool InvokeArrivingCall(ScriptBehaviour& component, const ScriptRuntime::Method* method, NetKit::BitStream& data, int32_t senderPlayer,
    uint32_t timestamp, const NetworkViewID& viewID);
