/*
 * Keeps a single module object behind the particle system interface and feeds particle lights into
 * light culling. The initialise and cleanup functions go to the engine as module callbacks; the
 * culling callback is registered separately, on demand. The function address and a null user
 * pointer together identify that callback, so registering, asking and unregistering must pass the
 * same pair.
 */
#include "Runtime/Particles/ParticlesModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"

namespace
{
    ParticlesModule* s_Module = nullptr;

    // Every listed system with lights offers its visible instances of the type.
    void DispatchParticleLights(int lightType, const LightCullingInput& input, std::vector<ActiveLight>& records, void*)
    {
        ActiveParticleSystems* active = GetActiveParticleSystems();
        if (active == nullptr)
            return;
        for (ParticleSystem* system : active->systems)
            if (system->GetModules().lights.enabled)
                system->GetModules().lights.AddVisibleLights(input, records, lightType);
    }
}

void ParticlesModule::SyncAllJobs()
{
    ParticleSystem::SyncAllJobs();
}

void InitializeParticlesModule()
{
    // A second call keeps the object already published.
    if (s_Module != nullptr)
        return;
    s_Module = VR_NEW(ParticlesModule, kMemParticles)();
    SetParticleSystemInterface(s_Module);
}

void CleanupParticlesModule()
{
    if (s_Module == nullptr)
        return;
    // The interface is cleared before the object is freed, so it is not left pointing at freed
    // memory.
    SetParticleSystemInterface(nullptr);
    DeleteWithLabel(s_Module, kMemParticles);
    s_Module = nullptr;
}

void RegisterParticlesModuleCallbacks()
{
    SetModuleCallbacks(kModuleParticles, &InitializeParticlesModule, &CleanupParticlesModule);
}

void EnsureParticleLightsCallback()
{
    if (!IsParticleLightsCallbackRegistered())
        RegisterLightCullingCallback(&DispatchParticleLights, nullptr);
}

bool IsParticleLightsCallbackRegistered()
{
    return IsLightCullingCallbackRegistered(&DispatchParticleLights, nullptr);
}

void UnregisterParticleLightsCallback()
{
    UnregisterLightCullingCallback(&DispatchParticleLights, nullptr);
}
