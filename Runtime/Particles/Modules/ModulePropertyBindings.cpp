/*
 * Lets a system's jobs finish before an animated write, and converts floats to integers without an
 * out-of-range cast.
 */
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"

#include "Runtime/Particles/ParticleSystem.h"

void SyncBeforeBindingWrite(ParticleSystem* system)
{
    if (system != nullptr)
        system->SyncJobs(true);
}

int32_t BindingInteger(float value)
{
    if (value != value)
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return value >= 2147483648.0f ? INT32_MAX : int32_t(value);
}
