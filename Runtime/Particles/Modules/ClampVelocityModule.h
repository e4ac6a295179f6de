#pragma once

// Limits the particles' total velocity (stored plus animated) over their
// life: its length, or each component along the system's or the world's axes.
// Each step removes only a share of the excess (`dampen` per 1/30 s), so that
// particles slow down towards the limit; only the stored velocity changes.

#include <cstddef>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kRandomStream = 0x13371337u;

    ClampVelocityModule()
    {
        x.Reset(kMinMaxCurveScalar, 1.0f);
        y.Reset(kMinMaxCurveScalar, 1.0f);
        z.Reset(kMinMaxCurveScalar, 1.0f);
        magnitude.Reset(kMinMaxCurveScalar, 1.0f);
        ResetToDefaults();
    }
    // The curves keep their values: only construction sets them.
    void ResetToDefaults()
    {
        enabled = false;
        inWorldSpace = false;
        separateAxis = false;
        dampen = 1.0f;
    }
    // dampen into [0, 1]; the four scalars at least 0 (NaN reads as 0).
    void CheckConsistency();

    // The share of the excess one step of dt seconds removes.
    static float StepDamping(float dampen, float dt);
    // Particles [first, end). The two matrices turn simulation space into the
    // module's and back; null when both are the same space (and in magnitude
    // mode, where the length does not depend on the axes).
    void Update(ParticleStorage& storage, size_t first, size_t end, float dt, const Matrix3x3f* toModule,
        const Matrix3x3f* toSimulation) const;

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        // Stored in the reverse of the members' order.
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }

    MinMaxCurve x, y, z, magnitude;
    bool inWorldSpace;
    bool separateAxis;
    float dampen;
};

// Animatable values: 0 enabled, 1–3 the scalars of x, y and z, 4 magnitude's
// scalar, 5 dampen.
VR_MODULE_PROPERTY_BINDINGS(ClampVelocityModule, 6);
