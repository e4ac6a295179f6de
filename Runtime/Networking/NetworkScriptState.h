// A script's own state serialiser: "OnSerializeNetworkView" called with a
// script BitStream bound to the packer for the length of the call.
#pragma once

#include <cstdint>

#include "Runtime/Networking/NetworkViewID.h"

class ScriptBehaviour;
class StatePacker;

// What the script's NetworkMessageInfo carries: timestamp -1 and sender -1 while sending.
struct NetworkStateInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};

void SerializeScriptState(ScriptBehaviour& script, StatePacker& packer, const NetworkStateInfo& info);
