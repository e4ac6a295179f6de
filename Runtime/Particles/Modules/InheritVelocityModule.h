#pragma once

// Particles take on the moving emitter's velocity, scaled by a multiplier
// over their life: in the initial mode the velocity at birth, in the current
// mode the emitter's velocity now. Only a world-space system has an emitter
// velocity to inherit. A constant multiplier in the initial mode is applied
// once at birth; curves keep each particle's birth velocity and add it to the
// animated velocity every step.

#include <cstddef>
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

enum InheritVelocityMode : int32_t
{
    kInheritVelocityInitial = 0,
    kInheritVelocityCurrent = 1,
};

class InheritVelocityModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kRandomStream = 0x0033E627u;

    InheritVelocityModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        m_Mode = kInheritVelocityInitial;
        m_Curve.Reset(kMinMaxCurveScalar, 0.0f);
    }
    void CheckConsistency();

    // Whether birth has to keep each particle's emitter velocity.
    bool NeedsEmitterVelocity() const { return enabled && m_Mode == kInheritVelocityInitial && m_Curve.UsesMaxCurve(); }
    // New particles [first, end) born at normalised cycle time `t`.
    void InitializeParticles(ParticleStorage& storage, size_t first, size_t end, const Vector3f& emitterVelocity, float t,
        bool simulateInWorldSpace) const;
    // Particles [first, end), every step.
    void Update(ParticleStorage& storage, size_t first, size_t end, const Vector3f& emitterVelocity, bool simulateInWorldSpace) const;

    static const char* GetTypeString() { return "InheritVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Curve, "m_Curve");
    }

    int32_t m_Mode;
    MinMaxCurve m_Curve;
};

// Animatable values: 0 enabled, 1 the multiplier's scalar.
VR_MODULE_PROPERTY_BINDINGS(InheritVelocityModule, 2);
