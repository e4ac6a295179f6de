#pragma once

// Angular velocity over the particle's life, in radians per second.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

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
