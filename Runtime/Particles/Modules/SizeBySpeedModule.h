#pragma once

// Size by speed: the drawn size times the curve at the particle's speed
// mapped through `range` onto 0…1, never below 0.

#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/Modules/SizeModule.h"

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        curve.Reset(kMinMaxCurveCurve, 1.0f);
        y.Reset(kMinMaxCurveCurve, 1.0f);
        z.Reset(kMinMaxCurveCurve, 1.0f);
        range = Vector2f(0.0f, 1.0f);
        separateAxes = false;
    }
    // Keeps the ends at least 0.001 apart by lowering the start.
    void CheckConsistency();

    void Update(const ParticleStorage& storage, ParticleSizeArrays sizes) const;
    void ApplyToParticle(const ParticleRecord& particle, bool is3D, float* size) const;

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(range, "range");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range;
    bool separateAxes;
};

// Animatable values by index: 0 enabled, 1–3 the scalars of curve (x), y and
// z, 4 and 5 the range's ends (unchecked: equal ends map every speed to 0 or 1).
VR_MODULE_PROPERTY_BINDINGS(SizeBySpeedModule, 6);
