// The pad probe: a scene component for the player's tests that prints the
// demo cartridge's pad 1 word (work RAM 0xFF0004) whenever it changes.
#pragma once

void RegisterPadProbeModule();
