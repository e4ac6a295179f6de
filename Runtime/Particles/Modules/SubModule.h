#pragma once

// The systems a particle's birth, collision or death starts.

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
class ParticleSystem;
struct EmissionState;
struct ParticleSystemUpdateData;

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

    // An upper bound of what GetSubEmitters writes.
    size_t GetSubEmitterCapacity() const;
    // The usable sub-systems (live, on an active game object), births, then
    // collisions, then deaths, each ordered by instance ID, repeats of one
    // system and kind left out. Returns the number written.
    size_t GetSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t& births, int32_t& collisions, int32_t& deaths) const;
    // Birth emissions of the living particles [first, end) over a step: dt[i − first]
    // each, or `uniformDt` when dt is null.
    void EmitBirth(ParticleSystemUpdateData& data, ParticleStorage& storage, size_t first, size_t end, const float* dt, float uniformDt) const;

    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(subEmitters, "subEmitters");
        if constexpr (TransferFunction::IsReading())
            if (transfer.IsVersionAtMost(1))
                ReadTwoPerKind(transfer);
    }

    dynamic_array<SubEmitterData> subEmitters{kMemDynamicArray};

private:
    // Older records kept two emitters per kind in fields of their own.
    template<class TransferFunction>
    void ReadTwoPerKind(TransferFunction& transfer)
    {
        static const char* const kNames[6] = { "subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1",
            "subEmitterDeath", "subEmitterDeath1" };
        subEmitters.clear();
        for (int i = 0; i < 6; ++i)
        {
            SubEmitterData data;
            transfer.Transfer(data.emitter, kNames[i]);
            data.type = i / 2;
            if (data.emitter.instanceID != 0)
                subEmitters.push_back(data);
        }
        if (subEmitters.empty())
            subEmitters.push_back(SubEmitterData());
    }
};
