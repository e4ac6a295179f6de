#pragma once

// Velocity over the particle's life, in the system's space or in world space,
// added to the animated velocity each step; the stored velocity stays.

#include <cstddef>
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        x.Reset(kMinMaxCurveScalar, 0.0f);
        y.Reset(kMinMaxCurveScalar, 0.0f);
        z.Reset(kMinMaxCurveScalar, 0.0f);
        inWorldSpace = false;
    }

    // Particles [first, end). `toSimulation` turns the module's vectors into
    // the simulation space; null when both are the same space.
    void Update(ParticleStorage& storage, size_t first, size_t end, const Matrix3x3f* toSimulation) const;
    // Particles born with an age: moved as far as the velocity carried them
    // over it, and given the velocity they have reached.
    void CatchUpNewParticles(ParticleStorage& storage, size_t first, size_t end, const Matrix3x3f* toSimulation) const;
    // The displacement the module can add over `duration` seconds; with world
    // space the box around its corners turned by `worldToSimulation`.
    MinMaxAABB GetDisplacementBounds(float duration, const Matrix4x4f& worldToSimulation) const;

    static const char* GetTypeString() { return "VelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }

    MinMaxCurve x, y, z;
    bool inWorldSpace;
};

// Animatable values by index: 0 enabled, 1–3 the scalars of x, y and z.
VR_MODULE_PROPERTY_BINDINGS(VelocityModule, 4);
