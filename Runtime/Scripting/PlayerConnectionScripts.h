// The native edge of a development tool's connection: connection changes and
// tool-to-player messages handed to the scripts' PlayerConnection. A script
// exception (a message id that is no GUID, a failing subscriber) is logged
// here and goes no further.
#pragma once

#include <cstdint>

namespace Scripting
{
void PlayerConnectionConnected(int playerId);
void PlayerConnectionDisconnected(int playerId);
// The bytes are copied by the script side before this returns.
void PlayerConnectionMessage(const void* data, uint64_t size, uint64_t playerId, const char* messageId);
// Tells remote-settings subscribers that new settings arrived.
void RemoteSettingsUpdated();
} // namespace Scripting
