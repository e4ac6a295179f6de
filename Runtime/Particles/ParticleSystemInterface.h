#pragma once

// What the engine core asks of the particle module (GetParticleSystemInterface):
// that no particle job still runs before it reads scene data.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
    virtual void SyncAllJobs() = 0;
};
