#pragma once

// One frame of every playing particle system: the update hook, the jobs, the finish hook.

#include "Runtime/Particles/ParticleSystem.h"

namespace particletest
{
inline void RunParticleFrame(ParticleFrameTime& time, float dt)
{
    time.deltaTime = dt;
    time.gameTime += dt;
    ParticleSystem::UpdateAll(time);
    ParticleSystem::FinishAll();
}
} // namespace particletest
