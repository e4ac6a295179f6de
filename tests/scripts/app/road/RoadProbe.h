// The road probe: a component for the player's tests, kept across scene
// loads from the boot scene on. It prints each scene it finds itself in and
// the emulator driver's state; when asked it presses Return in the title
// scene (the menu's buttons), holds Right in the game and prints the
// cartridge's pad 1 word (work RAM 0xFF0004), and pauses the game to write
// the bridge's RGB24 picture buffer to a file.
#pragma once

void RegisterRoadProbeModule();
