#pragma once

// Size over the particle's life: the drawn size is the stored one times the
// curve at the particle's normalised age, never below 0. The stored sizes
// stay; the renderer's copies (or one particle's) are scaled.

#include <cstddef>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
struct ParticleRecord;

// The size arrays of one frame: x only, or x, y and z.
struct ParticleSizeArrays
{
    float* axis[3];
    bool is3D;
};

// Multiplies sizes first…first+lanes−1 by max(0, curve value at t with r),
// one curve per axis with separate axes, else `curves[0]` for every axis.
void ScaleSizes4(const MinMaxCurve* const curves[3], bool separateAxes, const float t[4], const float r[4], ParticleSizeArrays sizes,
    size_t first, size_t lanes);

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

    // Every particle of the storage.
    void Update(const ParticleStorage& storage, ParticleSizeArrays sizes) const;
    // One particle's size (one float, or three with is3D).
    void ApplyToParticle(const ParticleRecord& particle, bool is3D, float* size) const;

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

// Animatable values by index: 0 enabled, 1–3 the scalars of curve (x), y and z.
VR_MODULE_PROPERTY_BINDINGS(SizeModule, 4);
