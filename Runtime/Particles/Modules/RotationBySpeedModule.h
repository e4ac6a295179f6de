#pragma once

// Angular velocity by speed: the curves at the particle's speed mapped
// through `range` onto 0…1, added after the rotation over life.

#include <cstddef>
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        x.Reset(kMinMaxCurveScalar, 0.0f);
        y.Reset(kMinMaxCurveScalar, 0.0f);
        curve.Reset(kMinMaxCurveScalar, 0.7853982f);
        separateAxes = false;
        range = Vector2f(0.0f, 1.0f);
    }
    // Keeps the ends at least 0.001 apart by raising the end.
    void CheckConsistency();

    void Update(ParticleStorage& storage, size_t first, size_t end, float randomizeDirection) const;

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(range, "range");
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
    Vector2f range;
};

// Animatable values by index: 0 enabled, 1–3 the scalars of x, y and curve
// (z), 4 and 5 the range's ends (unchecked: equal ends map every speed to 0 or 1).
VR_MODULE_PROPERTY_BINDINGS(RotationBySpeedModule, 6);
