#pragma once

// Angular velocity over the particle's life, in radians per second, added to
// what the step's other rotation modules give; the sign is the particle's
// random turning direction.

#include <cstddef>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        x.Reset(kMinMaxCurveScalar, 0.0f);
        y.Reset(kMinMaxCurveScalar, 0.0f);
        curve.Reset(kMinMaxCurveScalar, 0.7853982f);
        separateAxes = false;
    }

    // Particles [first, end); `randomizeDirection` is the Initial module's threshold.
    void Update(ParticleStorage& storage, size_t first, size_t end, float randomizeDirection) const;
    // The rotation particles born with an age have gathered over it.
    void CatchUpNewParticles(ParticleStorage& storage, size_t first, size_t end, float randomizeDirection) const;

    static const char* GetTypeString() { return "RotationModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve; // z, and the only one without separate axes
    bool separateAxes;
};

// +1 or −1 for a particle seed, the same in every rotation module.
float ParticleRotationSign(uint32_t seed, float randomizeDirection);
void ParticleRotationSigns4(const uint32_t seeds[4], float randomizeDirection, float sign[4]);

// Animatable values by index: 0 enabled, 1–3 the scalars of x, y and curve (z).
VR_MODULE_PROPERTY_BINDINGS(RotationModule, 4);
