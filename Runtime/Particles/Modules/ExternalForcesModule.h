#pragma once

// The scene's wind sources acting on particles. The main thread takes a
// snapshot of every source before a system's update job starts (the job
// never reads the sources); each step then pushes the particles along the
// directional sources and towards the centres of the spherical ones whose
// sphere reaches the system's bounds. One multiplier scales them all.

#include <cstddef>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

// One wind source as the job sees it: nine words.
struct WindRecord
{
    Vector3f position;  // world position
    Vector3f direction; // forward axis with the source's scale, not normalised
    int32_t mode;       // 0 directional, 1 spherical, any other acts on nothing
    float radius;
    float strength;     // main strength times its pulse at the snapshot time
};
static_assert(sizeof(WindRecord) == 9 * 4, "one wind record is nine words");

// The sources of one system update, in the sources' list order; freed with
// the update data.
struct WindSnapshot
{
    dynamic_array<WindRecord> zones{kMemTempJobAlloc};
    float time = 0.0f;
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        multiplier = 1.0f;
    }

    // Main thread: one record per wind source at `time` seconds.
    static void GatherWindZones(WindSnapshot& snapshot, float time);
    // The pulse factor strength is multiplied by: 1 + magnitude × the mean of
    // three cosines (0.333, so a frequency of 0 gives 1 + 0.999 × magnitude).
    static float PulsedStrength(float strength, float magnitude, float frequency, float time);

    // Particles [first, end) over dt seconds. `worldToSimulation` is null for
    // a world-space system; `bounds` the system's last bounds, in simulation space.
    void Update(ParticleStorage& storage, size_t first, size_t end, float dt, const WindSnapshot& wind,
        const Matrix4x4f* worldToSimulation, const MinMaxAABB& bounds) const;

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }

    float multiplier;
};

// Animatable values: 0 enabled, 1 multiplier.
VR_MODULE_PROPERTY_BINDINGS(ExternalForcesModule, 2);
