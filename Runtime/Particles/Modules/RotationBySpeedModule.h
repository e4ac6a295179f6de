#pragma once

// Only the base record for now: the module's fields and behaviour join it
// with the module itself.

#include "Runtime/Particles/ParticleSystemModule.h"

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() { ResetToDefaults(); }
    void ResetToDefaults() { enabled = false; }

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { ParticleSystemModule::Transfer(transfer); }
};
