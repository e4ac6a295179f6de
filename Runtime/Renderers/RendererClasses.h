#pragma once

#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/Renderer.h"

// Registers the renderer base, the mesh filter and every renderer class of this
// module; a program that names it has them in its class table.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gRendererClasses;
