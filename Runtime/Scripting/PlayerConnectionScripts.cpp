/*
 * Turns connection events and settings updates into script calls, made on the spot. Each function
 * fetches its method handle from the core scripting classes at the time of the event, and a null
 * handle drops the event silently.
 */
#include "Runtime/Scripting/PlayerConnectionScripts.h"

#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace Scripting
{
namespace
{
void ConnectionChange(ScriptingMethodPtr method, int playerId)
{
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddInt(playerId);
    invocation.Invoke();
}
} // namespace

void PlayerConnectionConnected(int playerId) { ConnectionChange(GetCoreScriptingClasses().playerConnectionConnected, playerId); }

void PlayerConnectionDisconnected(int playerId) { ConnectionChange(GetCoreScriptingClasses().playerConnectionDisconnected, playerId); }

void PlayerConnectionMessage(const void* data, uint64_t size, uint64_t playerId, const char* messageId)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().playerConnectionMessage;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddIntPtr(const_cast<void*>(data));
    invocation.AddInt64(int64_t(size));
    // The id crosses as a signed number: one above 2^63 - 1 arrives negative, 2^64 - 1 as -1.
    invocation.AddInt64(int64_t(playerId));
    // A null id goes over as an empty string, so the argument count stays the same.
    invocation.AddString(messageId != nullptr ? messageId : "");
    invocation.Invoke();
}

void RemoteSettingsUpdated()
{
    if (ScriptingMethodPtr method = GetCoreScriptingClasses().remoteSettingsCallOnUpdate)
    {
        ScriptingInvocation invocation(method);
        invocation.Invoke();
    }
}
} // namespace Scripting
