/*
 * Fills the trigger module's binding table; a row's position is its index: 0 enabled, 1
 * radiusScale.
 */
#include "Runtime/Particles/Modules/TriggerModulePropertyBindings.h"

const ModuleBindingRow<TriggerModule> TriggerModulePropertyBindings::kRows[2] = {
    BindFlag<TriggerModule>("TriggerModule.enabled", &TriggerModule::enabled),
    BindFloat<TriggerModule>("TriggerModule.radiusScale", &TriggerModule::radiusScale),
};
