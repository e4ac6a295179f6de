#pragma once

// Connects the scripting bridge to the player: its delayed calls go to the
// delayed call manager, its update lists to the behaviour managers.
void InstallPlayerScriptingHooks();
void RemovePlayerScriptingHooks();
