/*
 * Lets a script read or write its own state by calling its method with a new script stream that
 * points at the engine's packer. The packer carries the direction, so sending and receiving share
 * this one path.
 */
#include "Runtime/Networking/NetworkScriptState.h"

#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Networking/StatePacker.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
// The script NetworkMessageInfo's layout.
struct ScriptMessageInfo
{
    // The fields are handed to the script as raw struct data, so their order and types must match
    // the script's struct.
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};

// The packer pointer is stored directly behind the object header, where the script stream's first
// field lies.
void Bind(ScriptRuntime::Object* stream, StatePacker* packer)
{
    *reinterpret_cast<StatePacker**>(reinterpret_cast<char*>(stream) + ScriptRuntime::kObjectHeaderSize) = packer;
}
} // namespace

void SerializeScriptState(ScriptBehaviour& script, StatePacker& packer, const NetworkStateInfo& info)
{
    ScriptingMethodPtr method = script.GetMethod(kSerializeNetView);
    ScriptingObjectPtr instance = script.GetInstance();
    ScriptingClassPtr streamClass = Scripting::FindClass("VororEngine.dll", "VororEngine", "BitStream");
    if (method == nullptr || instance == nullptr || streamClass == nullptr)
        return;
    ScriptRuntime::Object* stream = ScriptRuntime::NewObject(streamClass);
    if (stream == nullptr)
        return;
    Bind(stream, &packer);
    ScriptMessageInfo scriptInfo{info.timestamp, info.sender, info.viewID};
    ScriptingInvocation invocation(instance, method);
    invocation.AddObject(stream);
    // A method with one parameter gets the stream alone.
    if (ScriptRuntime::GetMethodParamCount(method) == 2)
        invocation.AddStruct(&scriptInfo);
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // A script that kept the stream finds it unbound.
    Bind(stream, nullptr);
}
