// Starts the scripting bridge in the player: the script runtime, the player's
// hooks for queued calls and per-frame lists, and the runtime's safe point at
// the end of every frame.
#pragma once

// Starts the script runtime (bindings registered, then the domain) and joins
// it to the player. Call after the native classes are registered and numbered
// and before the global managers are read, so that the script manager in them
// is made by the bridge.
bool StartScriptingForPlayer(const char* managedFolder);
// Ends the script runtime once the engine's objects are gone.
void StopScriptingForPlayer();

// The joins alone: the player's hooks and the end-of-frame safe point.
void InstallScriptingPlayerBinding();
