#pragma once

// The trigger module's animatable values, kept apart from the module itself.

#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/Modules/TriggerModule.h"

VR_MODULE_PROPERTY_BINDINGS(TriggerModule, 2);
