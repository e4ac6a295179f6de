// Stands for OnlineClient, the online game's client (online protocol), until
// the online module's own lands: the flags, buffers and calls the emulator
// driver and the online runner use, with nothing behind the sends. The
// runner and the driver reach it by member name only.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct OnlineClientStandIn : VororEngine::ScriptBehaviour
{
    static OnlineClientStandIn* s_Instance;

    bool stateRequested;
    bool stateReceived;
    int32_t receivedStateFrame;
    ScriptRuntime::Array* receivedState;
    int32_t newestInputFrame; // the newest input frame received, -1 for none

    void Constructor() { newestInputFrame = -1; }
    void Awake() { s_Instance = this; }
    static OnlineClientStandIn* get_Instance() { return s_Instance; }
    bool get_stateRequested() { return stateRequested; }
    void set_stateRequested(bool value) { stateRequested = value; }
    bool get_stateReceived() { return stateReceived; }
    void set_stateReceived(bool value) { stateReceived = value; }
    int32_t get_receivedStateFrame() { return receivedStateFrame; }
    void set_receivedStateFrame(int32_t value) { receivedStateFrame = value; }
    ScriptRuntime::Array* get_receivedState() { return receivedState; }
    void set_receivedState(ScriptRuntime::Array* value) { receivedState = value; }
    int32_t FramesQueued(int32_t frame) { return newestInputFrame - frame; }
    ScriptRuntime::Object* GetInputsForFrame(int32_t) { return nullptr; }
    void ProcessReceived() {}
    void SendStartMessage() {}
    void SendPad(ScriptRuntime::Array*) {}
    void SendState(ScriptRuntime::Array*, int32_t) {}
};
} // namespace Kavrim
