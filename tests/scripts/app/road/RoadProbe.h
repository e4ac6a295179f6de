// The road probe: a component for the player's tests, kept across scene
// loads from the boot scene on. It only watches: it prints each scene it
// finds itself in, the emulator driver's state, the cartridge's pad 1 word
// (work RAM 0xFF0004), the selected control, the popups as they open and
// close, and where on the window a named control is; it writes the bridge's
// RGB24 picture buffer when the game pauses. The tests act through the
// player's input (its --input script) or the window, as a person does.
#pragma once

void RegisterRoadProbeModule();
