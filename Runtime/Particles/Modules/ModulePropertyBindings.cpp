#include "Runtime/Particles/Modules/ModulePropertyBindings.h"

#include "Runtime/Particles/ParticleSystem.h"

void SyncBeforeBindingWrite(ParticleSystem* system)
{
    if (system != nullptr)
        system->SyncJobs(true);
}
