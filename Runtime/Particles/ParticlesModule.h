#pragma once

// The particle module's object behind IParticleSystem, its start-up and
// shutdown callbacks, and the particle lights' light-culling callback.

#include "Runtime/Particles/ParticleSystemInterface.h"

class ParticlesModule : public IParticleSystem
{
public:
    void SyncAllJobs() override;
};

// Installs the module's initialise (creates the module object and publishes
// it) and cleanup (frees it, publishes null).
void RegisterParticlesModuleCallbacks();
void InitializeParticlesModule();
void CleanupParticlesModule();

// Registers the lights callback once: the first system that finishes an
// update with its lights module on does it; a full list logs and the next
// such system tries again.
void EnsureParticleLightsCallback();
bool IsParticleLightsCallbackRegistered();
void UnregisterParticleLightsCallback();
