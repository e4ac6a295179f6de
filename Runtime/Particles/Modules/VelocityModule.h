#pragma once

// Velocity over the particle's life, in the system's space or in world space.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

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
