// Scene loads, unloads and active-scene changes reach the script API's scene events.
#pragma once

// The script manager installs these while it lives.
void InstallScriptSceneEvents();
void RemoveScriptSceneEvents();
