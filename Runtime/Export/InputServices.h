// The engine's side of host input: fills the host's input services so that
// published touches drive the simulated mouse and game controllers reach the
// input manager's joystick axes and buttons.
#pragma once

struct EngineServices;

void InstallInputServices(EngineServices& services);
