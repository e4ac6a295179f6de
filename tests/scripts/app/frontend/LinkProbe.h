#pragma once

// The link probe module ("LinkProbe.dll"): a probe that plays the menu's part
// of local link play in the player. It opens the mode popup, then hosts
// through it and prints the room code, or joins by typing a given code; when
// the lobby starts play it shows the game screen, whose driver then runs
// linked. From a given console frame on it prints the console's hash.
void RegisterLinkProbeModule();
