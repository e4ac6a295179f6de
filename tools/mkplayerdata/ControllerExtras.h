#pragma once

// The animator controller lines of player data descriptions (ControllerExtras.cpp).
void RegisterPlayerDataControllerExtras();
