#pragma once

// Size over the particle's life: one curve, or one per axis.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        // Ramps from 0 to 1 over the life.
        curve.Reset(kMinMaxCurveCurve, 1.0f);
        y.Reset(kMinMaxCurveCurve, 1.0f);
        z.Reset(kMinMaxCurveCurve, 1.0f);
        separateAxes = false;
    }

    static const char* GetTypeString() { return "SizeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    MinMaxCurve curve; // the uniform size, or x
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};
