#pragma once

// The systems a particle's birth, collision or death starts.

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Particles/ParticleSystemModule.h"

enum SubEmitterType
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

// Bits of SubEmitterData::properties: what the new particles inherit.
enum SubEmitterInherit
{
    kSubEmitterInheritColor = 1 << 0,
    kSubEmitterInheritSize = 1 << 1,
    kSubEmitterInheritRotation = 1 << 2,
};

struct SubEmitterData
{
    ModuleReference<ParticleSystemReferenceTag> emitter;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0;

    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        subEmitters.clear();
    }

    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(subEmitters, "subEmitters");
    }

    dynamic_array<SubEmitterData> subEmitters{kMemDynamicArray};
};
