#pragma once

// The online probe module ("OnlineProbe.dll"): plays the web API's part of
// online play in the player. It opens the online join lobby and hands it the
// server record the web API would name (the test's game server on loopback);
// when the lobby starts play it shows the game screen, whose driver then runs
// online. It prints the status popups and the pause menu as they come and go,
// takes "pause" and "resume" commands from a file as a player would, and from
// a given console frame on prints the console's hash.
void RegisterOnlineProbeModule();
