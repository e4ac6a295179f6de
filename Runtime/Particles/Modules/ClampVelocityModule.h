#pragma once

// Only the base record for now: the module's fields and behaviour join it
// with the module itself.

#include "Runtime/Particles/ParticleSystemModule.h"

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() { ResetToDefaults(); }
    void ResetToDefaults() { enabled = false; }

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { ParticleSystemModule::Transfer(transfer); }
};
