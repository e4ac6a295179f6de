// The immediate-mode GUI module: starts and ends the dispatcher, joins it to
// the script layer and to the player loop.
#pragma once

struct PlayerLoopCallbacks;
struct ModuleClassRegistrar;

// The input step (field 50) and the repaint hook (116).
void InstallIMGUIHooks(PlayerLoopCallbacks& loop);

void InitializeIMGUIModule();
void CleanupIMGUIModule();

extern ModuleClassRegistrar gIMGUIModuleRegistrar;
