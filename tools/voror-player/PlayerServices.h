#pragma once

#include "Classes/Voror/EngineHost.h"

// The player's start-up splash and first scene behind the host's services:
// the splash begun, asked and paused through the player's splash, the first
// scene loaded while it shows and handed to the host held from activation.
void InstallPlayerSplashServices(EngineServices& services);
