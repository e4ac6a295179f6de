#pragma once

// The deep-link join probe module ("DeepLinkJoinProbe.dll"): the title
// screen's stand-in for the popup host (it prints the play mode StartGame
// finds and quits the player), and, when asked, the raiser of the lobby-ready
// event once the scene's DeepLinkingManager waits for it.
void RegisterDeepLinkJoinProbeModule();
