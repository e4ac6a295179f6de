#pragma once

// An acceleration over the particle's life along the system's axes or the
// world's, added to the stored velocity each step. In the random modes a
// particle keeps one draw for its life, or with `randomizePerFrame` the
// module's own generator draws anew every step. Particles born with an age
// get the closed form: the velocity and distance the force gave them since birth.

#include <cstddef>
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
struct ParticleSystemMainSettings;

class ForceModule : public ParticleSystemModule
{
public:
    // The stream of a particle's three lifelong draws.
    static constexpr uint32_t kRandomStream = 0x12460F3Bu;

    ForceModule()
    {
        x.Reset(kMinMaxCurveScalar, 1.0f);
        y.Reset(kMinMaxCurveScalar, 1.0f);
        z.Reset(kMinMaxCurveScalar, 1.0f);
        ResetToDefaults();
    }
    // Leaves `enabled` and the generator as they are: a reset system keeps
    // its force switched on, with zero curves.
    void ResetToDefaults()
    {
        x.Reset(kMinMaxCurveScalar, 0.0f);
        y.Reset(kMinMaxCurveScalar, 0.0f);
        z.Reset(kMinMaxCurveScalar, 0.0f);
        inWorldSpace = false;
        randomizePerFrame = false;
    }
    // Lane k of the per-step generator starts from the system's seed + 367·k.
    void ResetSeed(const ParticleSystemMainSettings& settings);

    // Particles [first, end) over a step of dt seconds. `toSimulation` turns
    // the module's vectors into the simulation space; null when both are the
    // same space. Each axis is read by its own mode.
    void Update(ParticleStorage& storage, size_t first, size_t end, float dt, const Matrix3x3f* toSimulation);
    // Particles [first, end) at their age: the velocity and displacement the
    // force gave them since birth, added in closed form.
    void UpdateProcedural(ParticleStorage& storage, size_t first, size_t end, const Matrix3x3f* toSimulation) const;
    // The displacement the force can cause within `duration` seconds; with
    // world space the box around its corners turned by `worldToSimulation`.
    MinMaxAABB CalculateProceduralBounds(const Matrix4x4f& worldToSimulation, float duration) const;

    static const char* GetTypeString() { return "ForceModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    MinMaxCurve x, y, z;
    bool inWorldSpace;
    bool randomizePerFrame;
    // Per-step draws; neither stored nor reset by a load.
    Rand4 random{0};
};

// Animatable values by index: 0 enabled, 1–3 the scalars of x, y and z,
// 4 randomizePerFrame.
VR_MODULE_PROPERTY_BINDINGS(ForceModule, 5);
