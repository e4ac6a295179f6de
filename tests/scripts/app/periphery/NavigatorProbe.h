#pragma once

// The navigator probe module ("NavigatorProbe.dll"): a scene controller that
// prints what the SceneNavigator hands it (scene, data, the time since the
// scene woke, the event system and whether input is off) and then takes the
// next step of a fixed walk through the scenes, quitting the player at its end.
void RegisterNavigatorProbeModule();
