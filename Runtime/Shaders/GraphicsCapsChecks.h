#pragma once

// Whether the device is good enough for the player, and which deferred paths
// it offers; decided once when the engine's graphics start.

#include "Runtime/Core/String.h"

struct GraphicsCaps;

// Empty when the device will do, else why not. `renderer` is the device type
// and `colorSpace` the project's active colour space (1: linear).
core::string CheckGraphicsCapsAtStartup(const GraphicsCaps& caps, int renderer, int colorSpace);
// Reads the current device and colour space.
core::string CheckGraphicsCapsAtStartup(const GraphicsCaps& caps);

// `physicalMemoryMB` 0 means unknown.
void UpdateDeferredSupport(GraphicsCaps& caps, int physicalMemoryMB);
