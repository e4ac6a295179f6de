#include "Runtime/Particles/ParticlesModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
    ParticlesModule* s_Module = nullptr;

    // The lights module offers its light instances to the camera here.
    void DispatchParticleLights(int, const LightCullingInput&, std::vector<ActiveLight>&, void*) {}
}

void ParticlesModule::SyncAllJobs()
{
    ParticleSystem::SyncAllJobs();
}

void InitializeParticlesModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = VR_NEW(ParticlesModule, kMemParticles)();
    SetParticleSystemInterface(s_Module);
}

void CleanupParticlesModule()
{
    if (s_Module == nullptr)
        return;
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
